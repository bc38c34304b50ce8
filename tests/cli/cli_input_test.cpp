// What the command line reads, as scripts hand it over: "-" for standard input, "--" before a
// name that begins with '-', pipes, and inputs too large to be what they claim, which are
// refused at their limit with one line. Files that are still read but hold a slip get a line
// that names the key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/cli_runner.h"
#include "build_paths.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

fs::path work_dir() {
    const fs::path dir =
        qvr::testing::scratch_folder() / "input";
    fs::create_directories(dir);
    return dir;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The defaults file with `line` put in place of the line that sets `key`.
std::string defaults_with(const std::string& key, const std::string& line) {
    const std::string defaults = text_of(test_data("cv_defaults.yaml"));
    const std::size_t at = defaults.find("\n" + key + ":") + 1;
    return defaults.substr(0, at) + line + defaults.substr(defaults.find('\n', at));
}

// A shell command line of its own (a pipe, a folder to run in), captured as run_cli does.
CliResult run_shell(const std::string& command) {
    const fs::path dir = work_dir();
    const fs::path out = dir / "shell_out", err = dir / "shell_err";
    const int raw = std::system(
        ("(" + command + ") >" + out.string() + " 2>" + err.string() + " </dev/null").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text_of(out.string()), text_of(err.string())};
}

TEST(CliInput, DashIsStandardInputAndDoubleDashEndsTheOptions) {
    const std::string file = test_data("cv_defaults.yaml");
    const std::string config = text_of(file);
    const std::string log = test_data("two_runs_data.csv");
    const std::string cli = QVR_CLI_PATH;
    const fs::path dir = work_dir();
    fs::copy_file(file, dir / "-odd.yaml", fs::copy_options::overwrite_existing);

    const CliResult image = run_cli("image " + file);
    const CliResult summary = run_cli("summary " + log);
    ASSERT_EQ(image.status, 0) << image.err;
    ASSERT_EQ(summary.status, 0) << summary.err;
    struct Case {
        const char* what;
        CliResult got;
        CliResult expected;
    } cases[] = {
        {"image -", run_cli("image -", config), image},
        {"image -- -odd.yaml",
         run_shell("cd " + dir.string() + " && " + cli + " image -- -odd.yaml"), image},
        {"a pipe", run_shell("cat " + file + " | " + cli + " image /dev/stdin"), image},
        {"diff FILE -", run_cli("diff " + file + " -", config), CliResult{0, "", ""}},
        {"summary -", run_cli("summary -", text_of(log)), summary},
    };
    // Only a file has a configuration text beside it, where the storage thresholds are.
    auto without_thresholds = [](std::string text) {
        const auto at = text.find("\nThresholds: n/a");
        return at == std::string::npos ? text : text.substr(0, at);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.status, c.expected.status) << c.got.err;
        if (c.expected.out.empty()) continue;
        EXPECT_EQ(without_thresholds(c.got.out), without_thresholds(c.expected.out));
    }
    // Standard input is named as such in a message about its content.
    const CliResult bad = run_cli("image -", "VOVDIS: [1\n");
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, ::testing::StartsWith("standard input:"));
}

TEST(CliInput, InputsPastTheirLimitAreRefusedWithOneLine) {
    const fs::path dir = work_dir();
    const std::string out = (dir / "huge.png").string();
    struct Case {
        const char* what;
        CliResult got;
        int status;
        const char* message;
    } cases[] = {
        {"a device that never ends", run_cli("image /dev/zero"), 2,
         "/dev/zero: the file is larger than 1 MiB"},
        {"a pipe that never ends",
         run_shell("cat /dev/zero | " + std::string(QVR_CLI_PATH) + " image -"), 2,
         "standard input: the file is larger than 1 MiB"},
        {"a folder", run_cli("image " + dir.string()), 2, "it is a folder"},
        {"decode given more than 64 KiB", run_cli("decode", std::string(70000, '0')), 2,
         "decode: standard input holds more than 64 KiB"},
        {"a picture larger than 256 MB",
         run_cli("plot " + test_data("two_runs_data.csv") + " --output " + out +
                 " --width 16384 --height 16384"),
         1, "is larger than an image of 256 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.status, c.status);
        EXPECT_THAT(c.got.err, HasSubstr(c.message));
        EXPECT_EQ(c.got.out, "");
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST(CliInput, ARepeatedKeyIsReadWithOneWarningNamingBothLines) {
    const fs::path dir = work_dir();
    const std::string later = (dir / "later.yaml").string();
    std::ofstream(later) << defaults_with("VOVDIS", "VOVDIS: 2.9");
    // The file gives 3.3 in its place, then 2.9 on its last line: the later one counts.
    const std::string twice = (dir / "twice.yaml").string();
    const std::string text = defaults_with("VOVDIS", "VOVDIS: 3.3") + "VOVDIS: 2.9\n";
    std::ofstream(twice) << text;
    // The number of the line that `at` is on.
    const auto line_of = [&](std::size_t at) {
        return std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 1);
    };
    const std::string first = line_of(text.find("\nVOVDIS:") + 1);
    const std::string last = line_of(text.rfind("VOVDIS:"));

    const CliResult r = run_cli("image " + twice);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, run_cli("image " + later).out);
    EXPECT_EQ(r.err, twice + ":" + last + ": VOVDIS is given twice, on lines " + first + " and " +
                         last + "; the value of line " + last + " is used\n");
}

TEST(CliInput, AnUnquotedOffWhereAWordIsTakenNamesTheKeyAndSaysToQuoteIt) {
    const fs::path dir = work_dir();
    const std::string file = (dir / "off.yaml").string();
    std::ofstream(file) << defaults_with("BUCK_VLOAD", "BUCK_VLOAD: OFF");
    const CliResult r = run_cli("image " + file);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("BUCK_VLOAD holds False"));
    EXPECT_THAT(r.err, HasSubstr("quote the word (BUCK_VLOAD: \"OFF\")"));
    // BUCK_TMULT's integer is right where it stands: no hint about it.
    EXPECT_THAT(r.err, Not(HasSubstr("write 4.0")));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
