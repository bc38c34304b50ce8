// qvr62471-cli monitor against the simulated kit, as a script or a person at a terminal uses it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "build_paths.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
    fs::path dir =
        qvr::testing::scratch_folder() / "monitor" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> lines_of(const std::string& text, const std::string& eol = "\n") {
    std::vector<std::string> lines;
    std::size_t from = 0, at;
    while ((at = text.find(eol, from)) != std::string::npos) {
        lines.push_back(text.substr(from, at - from));
        from = at + eol.size();
    }
    return lines;
}

TEST(CliMonitor, SamplesPrintedLoggedAndRegistersRestored) {
    const auto dir = fresh_dir("logged");
    auto r = run_cli("monitor --simulate --samples 3 --csv " + (dir / "run.csv").string() +
                     " --config " + test_data("cv_defaults.yaml") + " --alpha-srchp 2.0e-05");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto out = lines_of(r.out);
    ASSERT_EQ(out.size(), 3u) << r.out;
    EXPECT_THAT(out[0], StartsWith("0.000 s  SRCLP "));
    EXPECT_THAT(out[2], HasSubstr("  TEMP 25.00 °C  STO 3.600 V  SRC 0.645 V"));
    EXPECT_THAT(r.err, HasSubstr("Registers restored."));

    std::ifstream csv_file(dir / "run.csv", std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(csv_file), {}};
    const auto rows = lines_of(csv, "\r\n");
    ASSERT_EQ(rows.size(), 3u) << csv;  // header and the second and third samples
    EXPECT_THAT(rows[0], StartsWith("\xEF\xBB\xBFTIME,APM_SRCLP_RAW,"));
    std::ifstream config_file(dir / "run_config.txt");
    const std::string config{std::istreambuf_iterator<char>(config_file), {}};
    EXPECT_THAT(config, HasSubstr("SRCHP_ALPHA: 2.0e-05\n"));
    EXPECT_THAT(config, HasSubstr("\nAPM: 0x1F\n"));
    EXPECT_THAT(config, HasSubstr("Don't forget to write it to the qvr before logging the data\n"
                                  "BOOSTLP_ENABLE: True\n"));
    EXPECT_THAT(config, HasSubstr("\nSRC_MODE: \"Constant Voltage\"\nSRC_LVL: 1.005\n"));
}

TEST(CliMonitor, BadOptionsAreRefusedBeforeTheChipIsTouched) {
    struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"monitor", 1, "--port NAME or --simulate"},
        {"monitor --simulate --alpha-load abc", 1, "--alpha-load needs a number"},
        {"monitor --simulate --samples 0", 1, "--samples"},
        {"monitor --simulate --duration -1", 1, "--duration"},
        {"monitor --backend ad2", 1, "unknown option --backend"},  // the bridge alone can poll
        {"monitor --simulate --config /nonexistent/c.yaml", 2, "/nonexistent/c.yaml"},
        {"monitor --port ttyQVRNONE --samples 1", 3, "Could not write/read QVR registers."},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// `monitor --simulate` in a child process whose standard output is a pipe. After the first
// sample line `end` ends the run from outside (a signal, or the reader going away); the child's
// exit status and standard error come back.
struct EndedRun {
    std::string first_line;
    int raw_status = 0;
    std::string err;
};

EndedRun monitor_ended_by(const std::string& name, const std::function<void(pid_t, int)>& end,
                          std::vector<std::string> args = {"--simulate"}) {
    const auto dir = fresh_dir(name);
    const auto err_path = dir / "err";
    int out_pipe[2];
    EndedRun r;
    if (::pipe(out_pipe) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
        (void)err;
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        args.insert(args.begin(), {QVR_CLI_PATH, "monitor"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(QVR_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    char c;
    while (::read(out_pipe[0], &c, 1) == 1 && c != '\n') r.first_line += c;
    end(pid, out_pipe[0]);
    ::waitpid(pid, &r.raw_status, 0);
    ::close(out_pipe[0]);  // a second close of a closed end fails harmlessly
    std::ifstream err_file(err_path);
    r.err.assign(std::istreambuf_iterator<char>(err_file), {});
    return r;
}

// Every way out short of SIGKILL restores the chip first and says so: Ctrl-C, kill, a closed
// terminal or SSH session, Ctrl-\, the signals whose default would end the program, and
// `monitor ... | head`. The status is a shell's for the signal, except for Ctrl-C ending an
// open-ended run; a duration or a fault too far away to count is no end at all.
TEST(CliMonitor, EveryWayOutRestoresTheRegistersAndSaysSo) {
    auto drain = [](int fd) {
        char c;
        while (::read(fd, &c, 1) == 1) {
        }
    };
    auto by = [&](int signal) {
        return [&drain, signal](pid_t p, int fd) {
            ::kill(p, signal);
            drain(fd);
        };
    };
    using Args = std::vector<std::string>;
    struct {
        const char* name;
        std::function<void(pid_t, int)> end;
        Args args;
        int status;
        const char* says;
    } cases[] = {
        {"SIGINT", by(SIGINT), {"--simulate"}, 0, "Stopping on SIGINT"},
        {"SIGINT before the duration",
         by(SIGINT),
         {"--simulate", "--duration", "100"},
         130,
         "Stopping on SIGINT"},
        {"SIGTERM", by(SIGTERM), {"--simulate"}, 143, "Stopping on SIGTERM"},
        {"SIGHUP", by(SIGHUP), {"--simulate"}, 129, "Stopping on SIGHUP"},
        {"SIGQUIT", by(SIGQUIT), {"--simulate"}, 131, "Stopping on SIGQUIT"},
        {"SIGUSR1", by(SIGUSR1), {"--simulate"}, 138, "Stopping on SIGUSR1"},
        {"SIGALRM", by(SIGALRM), {"--simulate"}, 142, "Stopping on SIGALRM"},
        {"SIGXCPU", by(SIGXCPU), {"--simulate"}, 128 + SIGXCPU, "Stopping on SIGXCPU"},
        {"SIGTRAP", by(SIGTRAP), {"--simulate"}, 128 + SIGTRAP, "Stopping on SIGTRAP"},
        {"reader gone",
         [](pid_t, int fd) { ::close(fd); },
         {"--simulate"},
         141,
         "Standard output cannot be written any more"},
        {"reader gone, JSON Lines",
         [](pid_t, int fd) { ::close(fd); },
         {"--simulate", "--json"},
         141,
         "Standard output cannot be written any more"},
        {"duration 1e10",
         by(SIGTERM),
         {"--simulate", "--duration", "1e10"},
         143,
         "Stopping on SIGTERM"},
        {"unplug in 1e10 s", by(SIGINT), {"--simulate=unplug-after:1e10"}, 0, "Stopping on SIGINT"},
        {"silence in 1e10 s",
         by(SIGINT),
         {"--simulate=silent-after:1e10"},
         0,
         "Stopping on SIGINT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EndedRun r = monitor_ended_by(c.name, c.end, c.args);
        // The first line was read while the run went on: each line is flushed as printed.
        const bool json = c.args.back() == "--json";
        EXPECT_THAT(r.first_line, StartsWith(json ? "{\"" : "0.000 s"));
        ASSERT_TRUE(WIFEXITED(r.raw_status)) << "ended by signal " << WTERMSIG(r.raw_status);
        EXPECT_EQ(WEXITSTATUS(r.raw_status), c.status) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(r.err, HasSubstr("Registers restored."));
    }
}

// With --json a device failure ends with the error object every command prints on standard
// error, after the restore.
TEST(CliMonitor, DeviceFailureEndsWithTheJsonErrorObject) {
    struct {
        const char* simulate;
        const char* says;
    } cases[] = {
        {"silent", "Could not write/read QVR registers."},
        {"silent-after:0.5", "Could not write/read QVR registers."},
        {"unplug-after:0.5", "Could not write/read QVR registers."},
        {"reply-limit:20", "Could not write/read QVR registers."},
        {"ctrl-fallback-after:2", "I2C monitoring failed."},
        {"ctrl-fallback-after:2,stuck:CTRL=1", "Monitoring stopped: no monitor window for 1.165 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simulate);
        auto r = run_cli(std::string("monitor --json --simulate=") + c.simulate);
        EXPECT_EQ(r.status, 3) << r.err;
        const auto err = lines_of(r.err);
        ASSERT_FALSE(err.empty()) << r.err;
        EXPECT_THAT(err.back(), StartsWith("{\"error\":\""));
        EXPECT_THAT(err.back(), HasSubstr(c.says));
        EXPECT_THAT(err.back(), HasSubstr("\"exit\":3"));
    }
}

}  // namespace
