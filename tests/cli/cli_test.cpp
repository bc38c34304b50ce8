/*
 * Runs the command line tool as a script would and checks its exit status, standard output and
 * standard error. The tests hold it to one scheme of statuses: 0 for success, 1 for a usage
 * mistake, 2 for a configuration file that cannot be used, 3 for a device that does not answer or
 * does not keep a value. Broken or swept configurations come from variant(), which edits one line
 * of a good file, and device commands run against the simulated kit or a port that does not exist.
 * The sweep tests also feed standard input, one Enter for each step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "cli_runner.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A copy of a data file with one line replaced (or removed when `with` is empty).
std::string variant(const std::string& base, const std::string& key, const std::string& with) {
    namespace fs = std::filesystem;
    std::ifstream in(test_data(base));
    // The counter gives each call its own file, so several cases of one table can vary the same
    // key without overwriting each other.
    static int count = 0;
    const fs::path p =
        qvr::testing::scratch_folder() / ("variant_" + key + "_" + std::to_string(count++) + ".yaml");
    std::ofstream out(p);
    std::string line;
    while (std::getline(in, line)) {
        // The key must open the line and be followed by its colon, so a longer key with the same
        // beginning is left alone. Only this one line changes: a value that continued on further
        // lines would leave them behind.
        if (line.rfind(key + ":", 0) == 0) {
            if (!with.empty()) out << with << "\n";
        } else {
            out << line << "\n";
        }
    }
    // The output stream is closed as the function returns, so the whole text is in the file before
    // a caller starts the command on it.
    return p.string();
}

}  // namespace

TEST(CliImage, PrintsTheExportLineOfBothSourceModes) {
    auto cv = run_cli("image " + test_data("cv_defaults.yaml"));
    EXPECT_EQ(cv.status, 0) << cv.err;
    EXPECT_EQ(cv.out,
              "0x00, 0x08, 0x0A, 0x00, 0x00, 0x06, 0x05, 0x3A, 0x05, 0x05, 0x30, 0x05, 0x01, 0xD1, "
              "0x18, 0xD1, 0x18, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, "
              "0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, "
              "0x00, 0x31, 0x37, 0x34, 0x32, 0x36\n");
    auto mppt = run_cli("image " + test_data("mppt_monitoring.yaml"));
    EXPECT_EQ(mppt.status, 0) << mppt.err;
    // Only the first 25 of the 48 values are compared here; the constant voltage case above pins
    // the complete line, including its last five.
    EXPECT_THAT(mppt.out, ::testing::StartsWith(
                              "0x00, 0x07, 0x09, 0x00, 0x00, 0x05, 0x05, 0x3A, 0x05, 0x1C, 0x35, "
                              "0x05, 0x55, 0x50, 0x18, 0xD1, 0x18, 0x00, 0x05, 0x3F, 0xFF, 0x01, "
                              "0x40, 0x01, 0x00"));
}

TEST(CliImage, BadInputGivesOneClearLineAndStatusTwo) {
    struct Case {
        std::string file;
        std::vector<std::string> expected;
    } cases[] = {
        {"/nonexistent/x.yaml", {"/nonexistent/x.yaml", "not found"}},
        {variant("cv_defaults.yaml", "VOVDIS", "VOVDIS: 3"), {"VOVDIS", "3.0", "int"}},
        {variant("cv_defaults.yaml", "BUCK_TMULT", "BUCK_TMULT: 5"), {"BUCK_TMULT", "5"}},
        {variant("cv_defaults.yaml", "VCHRDY", ""), {"VCHRDY", "missing"}},
        {variant("cv_defaults.yaml", "VOVCH", "VOVCH: [3.7"), {":", "VOVCH"}},
    };
    for (const auto& c : cases) {
        auto r = run_cli("image " + c.file);
        EXPECT_EQ(r.status, 2) << c.file << "\n" << r.out;
        // Exactly one newline means one line of error: no usage text and no second message after
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const auto& part : c.expected) EXPECT_THAT(r.err, HasSubstr(part)) << c.file;
        // Generated files carry "variant" in their path, and the error must name them too. The
        // nonexistent file already lists its path among the expected parts.
        if (c.file.find("variant") != std::string::npos) {
            EXPECT_THAT(r.err, HasSubstr(c.file));
        }
    }
}

TEST(CliUsage, UnknownCommandsAndMissingArgumentsExitOne) {
    // The list covers no command at all, a missing file, one file too many, a missing port value,
    // an unknown simulation, and dump with neither or both of --port and --simulate.
    for (const char* args : {"", "frobnicate", "image", "dump", "dump --port x --simulate",
                             "dump --port", "dump --simulate=kit", "image a.yaml b.yaml"}) {
        auto r = run_cli(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_THAT(r.err, HasSubstr("Usage: qvr62471-cli")) << args;
        // Usage goes to standard error alone, so a script that captures the output never takes it
        // for data.
        EXPECT_EQ(r.out, "") << args;
    }
    auto help = run_cli("--help");
    EXPECT_EQ(help.status, 0);
    // The line break, two spaces and trailing space around the name match an entry in the command
    // list, not a mention of the word elsewhere in the help.
    for (const char* command :
         {"image", "ports", "dump", "write", "sweep", "defaults", "monitor", "decode", "read"})
        EXPECT_THAT(help.out, HasSubstr(std::string("\n  ") + command + " ")) << command;
}

TEST(CliUsage, CommandHelpShowsThatCommandAlone) {
    auto image = run_cli("image --help");
    EXPECT_EQ(image.status, 0);
    EXPECT_THAT(image.out, HasSubstr("Usage: qvr62471-cli image [OPTIONS] FILE.yaml"));
    EXPECT_THAT(image.out, Not(HasSubstr("monitor")));
    EXPECT_THAT(image.out, Not(HasSubstr("--port")));

    auto monitor = run_cli("monitor --help");
    EXPECT_EQ(monitor.status, 0);
    EXPECT_THAT(monitor.out, HasSubstr("Usage: qvr62471-cli monitor"));
    for (const char* option : {"--port", "--simulate", "--samples", "--csv", "--rth0", "--t0"})
        EXPECT_THAT(monitor.out, HasSubstr(option)) << option;
    EXPECT_THAT(monitor.out, Not(HasSubstr("decode")));
}

TEST(CliUsage, AnUnknownOptionIsNamedWithTheNearestKnownOne) {
    // The misspelt names cover a missing letter, swapped letters and a wrong letter, in commands
    // as well as options. With --rht0=5 and --porr=ttyUSB0 the value after the equals sign must
    // not become part of the reported name.
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"image " + test_data("cv_defaults.yaml") + " --frobnicate", "unknown option --frobnicate"},
        {"dump --simulate --verbose", "unknown option --verbose"},
        {"monitor --simulate --sample 2", "unknown option --sample (did you mean --samples?)"},
        {"write x.yaml --simulate --prot ttyUSB0", "unknown option --prot (did you mean --port?)"},
        {"ports --al", "unknown option --al (did you mean --all?)"},
        {"decode --rht0=5", "unknown option --rht0 (did you mean --rth0?)"},
        {"imgae x.yaml", "unknown command 'imgae' (did you mean image?)"},
        {"--verison", "unknown option --verison (did you mean --version?)"},
        {"write x.yaml --simulate --porr=ttyUSB0", "unknown option --porr (did you mean --port?)"},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
        EXPECT_THAT(r.err, HasSubstr("Usage: qvr62471-cli")) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(CliUsage, SuggestionsComeFromThatCommandAndOnlyWhenClose) {
    // sweep takes no --json: nothing of sweep's is a slip away from it.
    const auto r = run_cli("sweep x.yaml --simulate --json");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("sweep: unknown option --json"));
    EXPECT_THAT(r.err, Not(HasSubstr("did you mean")));
    // monitor offers none of the back-ends it refuses.
    const auto monitor = run_cli("monitor --help");
    for (const char* refused : {"--backend", "--psu", "--scl", "--sda"})
        EXPECT_THAT(monitor.out, Not(HasSubstr(refused))) << refused;
}

TEST(CliUsage, HelpWrapsToEightyColumnsWhenNotATerminal) {
    for (const char* args : {"--help", "image --help", "monitor --help", "write --help",
                             "decode --help", "summary --help"}) {
        const auto r = run_cli(args);
        // Both streams are joined, so the width rule holds wherever the help is printed.
        const std::string text = r.out + r.err;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // Columns, not bytes: a UTF-8 sequence shows as one.
            const auto columns = std::count_if(line.begin(), line.end(),
                                               [](char c) { return (c & 0xC0) != 0x80; });
            // The count above skips UTF-8 continuation bytes, those of the form 10xxxxxx: a degree
            // sign, stored as 0xC2 0xB0, counts as one column.
            EXPECT_LE(columns, 80) << args << ": " << line;
            // Group headings in one style: "Options:", "Device:".
            if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos) {
                // The expected form is built from the line itself, lower case with a capital first
                // letter: "OPTIONS:" would give "Options:" and fail the comparison.
                std::string style = line;
                for (char& c : style) c = static_cast<char>(std::tolower(c));
                style[0] = static_cast<char>(std::toupper(style[0]));
                EXPECT_EQ(line, style) << args;
            }
        }
    }
    // A continued option description stays in its column.
    const auto write = run_cli("write --help").out;
    EXPECT_NE(write.find("\n" + std::string(30, ' ') + "--simulate=BEHAVIOUR"), std::string::npos)
        << write;
}

TEST(CliUsage, VersionIsTheProjectVersion) {
    auto r = run_cli("--version");
    EXPECT_EQ(r.status, 0);
    // MatchesRegex has to match the whole output, so nothing may precede the name or follow the
    // line break.
    EXPECT_THAT(r.out, ::testing::MatchesRegex("qvr62471-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

TEST(CliDevice, DumpAndWriteOnTheSimulatedKit) {
    auto dump = run_cli("dump --simulate");
    ASSERT_EQ(dump.status, 0) << dump.err;
    // One line for each of the 48 registers.
    EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 48);
    EXPECT_THAT(dump.out, HasSubstr("0x05 VOVDIS 0x06\n"));
    // 0xE4 is the last address of the register list, so this also shows that the dump reaches its
    // end.
    EXPECT_THAT(dump.out, HasSubstr("0xE4 PN4 0x36\n"));

    auto write = run_cli("write " + test_data("mppt_monitoring.yaml") + " --simulate");
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "Registers written successfully.\n");
}

TEST(CliDevice, AnAbsentPortReadsTheSameInEveryCommand) {
    const std::string message =
        "Could not write/read QVR registers.\nIs the EVK connected to the USB to I2C converter ?\n"
        "No such port: the adapter is unplugged or the port name is wrong.\n";
    const std::string file = test_data("cv_defaults.yaml");
    // The list gives sweep two settings to step through, so that it too has a reason to open the
    // port.
    const std::string listed = variant("cv_defaults.yaml", "BUCK_VLOAD", "BUCK_VLOAD: [\"OFF\", 1.8]");
    // The vector type is spelled out because a braced list mixing literals and std::string has no
    // single element type to deduce.
    for (const std::string& args : std::vector<std::string>{
             "dump", "read", "write " + file, "sweep " + listed, "monitor --samples 1"}) {
        auto r = run_cli(args + " --port ttyQVRnothere");
        EXPECT_EQ(r.status, 3) << args;
        EXPECT_THAT(r.err, HasSubstr(message)) << args << "\n" << r.err;
    }
}

TEST(CliSweep, WritesEveryCombinationOnEnter) {
    auto file = variant("cv_defaults.yaml", "BUCK_VLOAD", "BUCK_VLOAD: [\"OFF\", 1.8]");
    // Two settings, two line breaks: one Enter for each step.
    auto r = run_cli("sweep " + file + " --simulate", "\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out,
                HasSubstr("\tBUCK_VLOAD                    : ['OFF', 1.8]\n\t-> 2 combinations"));
    EXPECT_THAT(r.out, HasSubstr("Done !"));
}

// A step is only announced once the chip reads it back: a register that does not take the value
// or a kit that stopped answering ends the sweep with the report `write` gives.
TEST(CliSweep, StepThatDoesNotReadBackEndsTheSweep) {
    // The first step asks for 2.513, whose code is 0x06. With the register stuck at 0x2A the read
    // back already differs there, so neither setting may be announced.
    auto file = variant("cv_defaults.yaml", "VOVDIS", "VOVDIS: [2.513, 2.6]");
    struct {
        const char* simulate;
        std::string says;
    } cases[] = {
        {"stuck:VOVDIS=0x2A", "VOVDIS: wrote 0x"},
        {"silent", "Could not write/read QVR registers."},
    };
    for (const auto& c : cases) {
        auto r = run_cli("sweep " + file + " --simulate=" + c.simulate, "\n\n");
        EXPECT_EQ(r.status, 3) << c.simulate << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.simulate;
        EXPECT_THAT(r.out, Not(HasSubstr("Currently applied setting"))) << c.simulate;
        EXPECT_THAT(r.out, Not(HasSubstr("Done !"))) << c.simulate;
    }
    // The full wording is checked for the stuck register alone: the value read back ends its line,
    // and the count that follows must be 1, as the other registers took their values.
    auto stuck = run_cli("sweep " + file + " --simulate=stuck:VOVDIS=0x2A", "\n\n");
    EXPECT_THAT(stuck.err, HasSubstr(", read back 0x2A\n1 register(s) read back differently"));
}
