// What the package ships beside the programs must not drift from them: the manual pages name
// every option --help names (and no other), each command's options under that command; the
// configurator prints the project's version; the bash completion offers what the program takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "form/form_test_support.h"
#include "build_paths.h"

namespace {

using Names = std::set<std::string>;

std::string read_file(const std::string& path) {
    std::ifstream f(path);
    EXPECT_TRUE(f.good()) << path;
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Standard output of a shell command (standard error dropped).
std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
    return out;
}

// Every "--name" in a text, whatever the help layout around it ("--port NAME", "[--all]",
// "-h,--help", "--csv=FILE"); a longer run of dashes or a dash inside a word is not one.
Names long_options(const std::string& text) {
    Names names;
    auto word_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text.compare(i, 2, "--") != 0 || (i > 0 && word_char(text[i - 1]))) continue;
        size_t end = i + 2;
        if (!std::isalnum(static_cast<unsigned char>(text[end]))) continue;
        while (end < text.size() && word_char(text[end])) ++end;
        names.insert(text.substr(i, end - i));
        i = end;
    }
    return names;
}

// A manual page as plain text for the option scan: troff's escaped minus "\-" is a dash and
// font changes vanish; comment lines go.
std::string man_text(const std::string& source) {
    std::string out;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".\\\"", 0) == 0) continue;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
                out += '-';
                ++i;
            } else if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
                i += 2;
            } else {
                out += line[i];
            }
        }
        out += '\n';
    }
    return out;
}

// The subsections of the COMMANDS section, by command name (the first word of ".SS").
std::map<std::string, std::string> command_sections(const std::string& man) {
    std::map<std::string, std::string> sections;
    std::istringstream lines(man);
    bool in_commands = false;
    std::string current;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            in_commands = line.find("COMMANDS") != std::string::npos;
            current.clear();
            continue;
        }
        if (!in_commands) continue;
        if (line.rfind(".SS", 0) == 0) {
            std::istringstream title(line.substr(3));
            title >> current;
            current.erase(std::remove(current.begin(), current.end(), '"'), current.end());
            sections[current];
            continue;
        }
        if (!current.empty()) sections[current] += line + "\n";
    }
    return sections;
}

std::string describe(const Names& names) {
    std::string s;
    for (const auto& n : names) s += n + " ";
    return s.empty() ? "(none)" : s;
}

Names minus(const Names& a, const Names& b) {
    Names out;
    for (const auto& n : a)
        if (!b.count(n)) out.insert(n);
    return out;
}

// --help and --version are every program's own options: a help text may or may not list them
// (it is what was asked for), so they are checked by running them instead.
const Names kStandard = {"--help", "--version"};

TEST(ManPages, CliPageNamesTheOptionsOfHelpCommandByCommand) {
    const std::string cli = QVR_CLI_PATH;
    const std::string man = man_text(read_file(std::string(QVR_PACKAGING_DIR) + "/qvr62471-cli.1"));
    const auto sections = command_sections(man);
    for (const char* command :
         {"image", "ports", "dump", "write", "sweep", "defaults", "monitor", "read", "decode",
          "verify", "diff", "plot", "summary"})
        EXPECT_EQ(sections.count(command), 1u) << "no subsection for " << command;

    const std::string general_help = output_of(cli + " --help");
    ASSERT_FALSE(general_help.empty());
    Names help_all = long_options(general_help);
    for (const auto& [command, text] : sections) {
        SCOPED_TRACE("command " + command);
        EXPECT_NE(general_help.find(command), std::string::npos)
            << "the man page has a command that --help does not list";
        const std::string help = output_of(cli + " " + command + " --help");
        ASSERT_FALSE(help.empty());
        const Names in_help = long_options(help);
        help_all.insert(in_help.begin(), in_help.end());
        // Every option the page gives the command, the command's help names.
        EXPECT_EQ(describe(minus(minus(long_options(text), in_help), kStandard)), "(none)")
            << "named for " << command << " in the man page but not in its --help";
        // A help of its own (not the general text again) names only the command's options.
        if (help != general_help) {
            EXPECT_EQ(describe(minus(
                          minus(minus(in_help, long_options(text)), long_options(general_help)),
                          kStandard)),
                      "(none)")
                << "in '" << command << " --help' but not in the man page's " << command;
        }
    }
    EXPECT_EQ(describe(minus(minus(help_all, long_options(man)), kStandard)), "(none)")
        << "options of --help missing from the man page";
    EXPECT_EQ(describe(minus(minus(long_options(man), help_all), kStandard)), "(none)")
        << "options of the man page that --help does not know";
}

TEST(ManPages, ConfiguratorPageNamesTheOptionsOfHelp) {
    const std::string man =
        man_text(read_file(std::string(QVR_PACKAGING_DIR) + "/qvr62471-configurator.1"));
    const std::string help = output_of(std::string(QVR_CONFIGURATOR_PATH) + " --help");
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(describe(minus(long_options(help), long_options(man))), "(none)");
    EXPECT_EQ(describe(minus(long_options(man), long_options(help))), "(none)");
}

TEST(ManPages, DocumentFilesEnvironmentAndExitStatus) {
    struct Page {
        const char* file;
        std::vector<const char*> must_name;
    };
    const Page pages[] = {
        {"qvr62471-cli.1",
         {".SH EXIT STATUS", ".SH FILES", ".SH ENVIRONMENT", "config.yaml", "_data.csv",
          "_config.txt", "60-qvr62471.rules"}},
        {"qvr62471-configurator.1",
         {".SH EXIT STATUS", ".SH FILES", ".SH ENVIRONMENT", "QVR62471/", "config.yaml",
          "config_monitoring.yaml", "tou.ini", "_data.csv", "_config.txt", "error_log.txt",
          "XDG_CONFIG_HOME", "HOME", "APPDATA", "QVR62471_TOU_KEY", "QT_QPA_PLATFORM",
          "share/qvr62471", "60-qvr62471.rules"}},
    };
    for (const Page& page : pages) {
        const std::string man =
            man_text(read_file(std::string(QVR_PACKAGING_DIR) + "/" + page.file));
        for (const char* name : page.must_name)
            EXPECT_NE(man.find(name), std::string::npos) << page.file << " does not name " << name;
    }
}

TEST(Version, ConfiguratorPrintsTheProjectVersionWithoutADisplay) {
    // No display and no QT_QPA_PLATFORM: --version must not need a window system.
    const std::string out = output_of("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                      std::string(QVR_CONFIGURATOR_PATH) + " --version");
    EXPECT_EQ(out, std::string("qvr62471-configurator ") + QVR_PROJECT_VERSION_TEXT + "\n");
}

// What the completion script offers for a command line; the cursor is on the last word.
// `program` stands in for qvr62471-cli when the script asks it for ports. The words offered are
// sorted and joined by `separator`.
std::string complete(const std::string& line, const std::string& program, const std::string& dir,
                     const std::string& separator = " ") {
    const std::string script = std::string(QVR_PACKAGING_DIR) + "/qvr62471-cli.bash-completion";
    const std::string cmd = "cd '" + dir +
                            "' && bash -c 'source \"$0\"; read -ra COMP_WORDS <<< \"$1\"; "
                            "[[ $1 == *\" \" ]] && COMP_WORDS+=(\"\"); COMP_WORDS[0]=\"$2\"; "
                            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qvr62471_cli; "
                            "printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | tr \"\\n\" \"" + separator + "\"' '" +
                            script + "' '" + line + "' '" + program + "'";
    std::string offered = output_of(cmd);
    while (!offered.empty() && std::isspace(static_cast<unsigned char>(offered.back())))
        offered.pop_back();
    while (offered.size() >= separator.size() &&
           offered.compare(offered.size() - separator.size(), separator.size(), separator) == 0)
        offered.resize(offered.size() - separator.size());
    return offered;
}

TEST(Completion, OffersCommandsOptionsFilesAndPorts) {
    qvr::testing::TempFolder dir;
    for (const char* f : {"a.yaml", "b.csv", "c.txt"}) std::ofstream(dir.file(f)) << "";
    std::filesystem::create_directories(dir.file("logs"));
    // The ports the adapter would list.
    const std::string fake_cli = dir.file("fake-cli");
    std::ofstream(fake_cli) << "#!/bin/sh\n[ \"$1\" = ports ] && printf 'ttyUSB0\\nttyUSB1\\n'\n";
    std::filesystem::permissions(fake_cli, std::filesystem::perms::owner_all);

    const struct {
        const char* line;
        const char* offered;
    } cases[] = {
        {"qvr62471-cli mo", "monitor"},
        {"qvr62471-cli d", "decode defaults diff dump"},
        {"qvr62471-cli --", "--help --version"},
        {"qvr62471-cli ports --", "--all --help --json"},
        {"qvr62471-cli dump --b", "--backend"},
        {"qvr62471-cli decode --", "--beta --help --json --rdiv --rth0 --t0"},
        {"qvr62471-cli monitor --port ", "ttyUSB0 ttyUSB1"},
        {"qvr62471-cli write ", "a.yaml logs"},
        {"qvr62471-cli monitor --csv ", "b.csv logs"},
        {"qvr62471-cli monitor --config ", "a.yaml logs"},
        {"qvr62471-cli write --backend ", "ad2 bridge rpi4"},
        {"qvr62471-cli --port ttyUSB0 read --r", "--rdiv --rth0"},
        {"qvr62471-cli monitor --rth0 ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(complete(c.line, fake_cli, dir.str()), c.offered)
            << "completing '" << c.line << "'";
    }
}

TEST(Completion, KeepsFileNamesWithSpacesWholeAndPassesShellcheck) {
    qvr::testing::TempFolder dir;
    for (const char* f : {"my run.yaml", "my run_data.csv", "my  two.yaml"})
        std::ofstream(dir.file(f)) << "";
    std::filesystem::create_directories(dir.file("my logs"));
    const struct {
        const char* line;
        const char* offered;
    } cases[] = {
        {"qvr62471-cli image my", "my  two.yaml|my logs|my run.yaml"},
        {"qvr62471-cli summary my", "my logs|my run_data.csv"},
        {"qvr62471-cli summary --",
         "--allow-truncated|--from|--help|--json|--storage-capacitance|--to"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(complete(c.line, "true", dir.str(), "|"), c.offered) << c.line;

    const std::string script = std::string(QVR_PACKAGING_DIR) + "/qvr62471-cli.bash-completion";
    if (std::system("command -v shellcheck >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "shellcheck is not installed (./scripts/setup.sh installs it)";
    EXPECT_EQ(std::system(("shellcheck -s bash '" + script + "'").c_str()), 0);
}

}  // namespace
