// What the command line writes reaches its file whole, or the user is told: standard output on a
// full disk, a picture cut short by a file-size limit, a data log that cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_runner.h"
#include "build_paths.h"

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
    fs::path dir =
        qvr::testing::scratch_folder() / "output" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the program through the shell with `setup` before it (a limit, a trap) and standard
// output sent to `out`.
CliResult run_shell(const std::string& setup, const std::string& args, const std::string& out) {
    const fs::path dir = fresh_dir("shell");
    const std::string cmd = "sh -c \"" + setup + " exec " + QVR_CLI_PATH + " " + args + " >" +
                            out + " 2>" + (dir / "err").string() + "\"";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", slurp(dir / "err")};
}

TEST(CliOutput, StandardOutputThatCannotBeWrittenIsOneLineAndExit2) {
    const std::string full = std::strerror(ENOSPC);
    for (const char* args : {"defaults", "dump --json --simulate", "dump --simulate"}) {
        const CliResult r = run_shell("", args, "/dev/full");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err, "qvr62471-cli: standard output cannot be written: " + full + "\n")
            << args;
    }
    // A file-size limit stands for a disk that fills up part way.
    const fs::path dir = fresh_dir("limit");
    const CliResult r = run_shell("trap '' XFSZ; ulimit -f 1;", "defaults",
                                  (dir / "config.yaml").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(std::strerror(EFBIG)));
}

TEST(CliOutput, APictureThatCannotBeWrittenLeavesTheEarlierOne) {
    const fs::path dir = fresh_dir("plot");
    const std::string png = (dir / "run.png").string();
    const std::string args = "plot " + test_data("two_runs_data.csv") + " --output " + png;
    ASSERT_EQ(run_cli(args).status, 0);
    const std::string good = slurp(png);
    // 4 KiB of a picture several times that size.
    const CliResult r = run_shell("trap '' XFSZ; ulimit -f 8;", args, "/dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::StartsWith(png + ": "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(slurp(png), good);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(CliOutput, ADataLogThatCannotBeOpenedIsRefusedBeforeTheChipIsTouched) {
    const fs::path dir = fresh_dir("log");
    fs::create_directories(dir / "folder");
    ::mkfifo((dir / "fifo").c_str(), 0644);
    struct {
        std::string csv, says;
    } cases[] = {
        {(dir / "missing" / "x.csv").string(), (dir / "missing" / "x.csv").string() + ": " +
                                                   std::strerror(ENOENT)},
        {(dir / "folder").string(), (dir / "folder").string() + ": " + std::strerror(EISDIR)},
        {"''", "no file name given"},
        {(dir / "fifo").string(), (dir / "fifo").string() + ": it is a pipe that nobody reads"},
    };
    for (const auto& c : cases) {
        // No --duration would end a run that blocks: the pipe must not be waited on.
        const CliResult r = run_cli("monitor --simulate --samples 3 --csv " + c.csv);
        EXPECT_EQ(r.status, 2) << c.csv << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.csv;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Monitoring;"))) << c.csv;
        EXPECT_EQ(r.out, "") << c.csv;
    }
}

TEST(CliOutput, ADataLogThatFailsDuringTheRunStopsItAndRestores) {
    const CliResult r = run_cli("monitor --simulate --samples 5 --csv /dev/full");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Data logging failed: /dev/full: " +
                                 std::string(std::strerror(ENOSPC)) + "; 0 rows kept.\n"));
    EXPECT_THAT(r.err, HasSubstr("Registers restored."));
    EXPECT_FALSE(fs::exists("/dev/full_config.txt"));
}

}  // namespace
