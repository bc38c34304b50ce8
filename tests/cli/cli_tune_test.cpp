// `tune` and the twin from outside, as a script meets them: the pick and its power checked
// against the models' numbers as the README states them, the file written with the best
// setting, the chip restored, refusals before the chip is touched; and a recording replayed at
// the kit's faster time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "build_paths.h"

namespace {

namespace fs = std::filesystem;

// The README's numbers of the twin.
constexpr double BOOST_EFFICIENCY = 0.8;
constexpr double PV_VOC = 2.0, PV_ISC = 10e-3, PV_IDEALITY = 2.0, PV_CELLS = 4, VT = 0.025693;
constexpr double TEG_VOC = 1.0, TEG_OHM = 10;

// The pv string's maximum power point at full light, by scanning its curve.
std::pair<double, double> pv_maximum() {
    const double a = PV_IDEALITY * PV_CELLS * VT;
    const double i0 = PV_ISC / std::expm1(PV_VOC / a);
    double best_v = 0, best_w = 0;
    for (double v = 0; v < PV_VOC; v += 1e-4) {
        const double w = v * (PV_ISC - i0 * std::expm1(v / a));
        if (w > best_w) best_v = v, best_w = w;
    }
    return {best_v, best_w};
}

fs::path temp_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() / "qvr_cli_tune" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The test configuration with both boosts on, as the user's own file.
fs::path user_config(const fs::path& dir) {
    std::ifstream in(test_data("mppt_monitoring.yaml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    s.replace(s.find("BOOSTHP_ENABLE: False"), 21, "BOOSTHP_ENABLE: True ");
    const fs::path path = dir / "mine.yaml";
    std::ofstream(path) << s;
    return path;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const char* const FAST_TUNE = " --windows 5 --settle 0.5 --json";

TEST(CliTune, PicksTheModelsBestRatioAndWritesIt) {
    const fs::path dir = temp_dir();
    const fs::path config = user_config(dir), best = dir / "best.yaml";
    struct {
        const char* source;
        double maximum_w;
    } cases[] = {{"pv", pv_maximum().second}, {"teg", TEG_VOC * TEG_VOC / (4 * TEG_OHM)}};
    for (const auto& c : cases) {
        const auto r = run_cli("tune " + config.string() + " --simulate=source:" + c.source +
                               ",profile:constant,speed:50 --output " + best.string() + FAST_TUNE);
        ASSERT_EQ(r.status, 0) << c.source << r.err;
        EXPECT_NE(r.err.find("Registers restored."), std::string::npos);
        const auto j = nlohmann::json::parse(r.out);
        ASSERT_EQ(j["settings"].size(), 6u);
        const int ratio = j["best"]["ratio"];
        const double got = j["best"]["average_W"];
        if (std::string(c.source) == "pv") {
            // Vmpp / Voc of the string is 0.779.
            EXPECT_TRUE(ratio == 75 || ratio == 80) << ratio;
            EXPECT_NEAR(pv_maximum().first / PV_VOC, 0.779, 0.001);
        } else {
            EXPECT_EQ(ratio, 50);
        }
        EXPECT_GE(got, 0.95 * BOOST_EFFICIENCY * c.maximum_w) << c.source;
        EXPECT_LE(got, 1.03 * BOOST_EFFICIENCY * c.maximum_w) << c.source;
        EXPECT_EQ(j["best"]["relative"], 1.0);
        // The written file is the user's with the ratio changed and nothing else.
        std::string expected = slurp(config);
        expected.replace(expected.find("SRC_MPPT_RATIO: 70"), 18,
                         "SRC_MPPT_RATIO: " + std::to_string(ratio));
        EXPECT_EQ(slurp(best), expected) << c.source;
    }
}

TEST(CliTune, LevelsFindTheLevelNearestVmppAndTheTableShowsEachSetting) {
    const fs::path dir = temp_dir();
    const auto r = run_cli("tune " + user_config(dir).string() +
                           " --simulate=source:pv,profile:constant,speed:50 --levels "
                           "1.0:2.0:0.1 --windows 5 --settle 0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("SETTING"), std::string::npos);
    EXPECT_NE(r.out.find("CV 1.000 V"), std::string::npos);
    EXPECT_NE(r.out.find("CV 2.000 V"), std::string::npos);
    const auto at = r.out.find("Best: CV ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const double level = std::stod(r.out.substr(at + 9));
    EXPECT_LE(std::fabs(level - pv_maximum().first), 0.1) << r.out;
}

TEST(CliTune, RefusalsComeBeforeTheChipAndAFailureRestores) {
    const fs::path dir = temp_dir();
    const std::string config = user_config(dir).string();
    for (const char* bad : {" --ratios 55", " --levels 1:2", " --ratios 50 --levels 1:2:0.1",
                            " --windows 0", " --settle -1", " --backend ad2"}) {
        const auto r = run_cli("tune " + config + " --simulate" + bad);
        EXPECT_EQ(r.status, 1) << bad << r.err;
    }
    EXPECT_EQ(run_cli("tune " + (dir / "none.yaml").string() + " --simulate").status, 2);
    // The adapter pulled out halfway: a device problem, and no file written.
    const auto r = run_cli("tune " + config + " --simulate=source:pv,speed:50,unplug-after:4" +
                           " --output " + (dir / "best.yaml").string() + FAST_TUNE);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_FALSE(fs::exists(dir / "best.yaml"));
}

// A tune in a child process, stopped by a signal once it has measured its first setting: the
// registers are restored and the status is the shell's for the signal.
TEST(CliTune, ASignalStopsItWithTheChipRestored) {
    const fs::path dir = temp_dir();
    const std::string config = user_config(dir).string();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path err_path = dir / ("err" + std::to_string(signal));
        int out_pipe[2];
        ASSERT_EQ(::pipe(out_pipe), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out_pipe[1], STDOUT_FILENO);
            std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
            (void)err;
            ::close(out_pipe[0]);
            ::close(out_pipe[1]);
            std::string args[] = {QVR_CLI_PATH, "tune", config,
                                  "--simulate=source:pv,profile:constant,speed:10",
                                  "--windows", "5", "--settle", "0.5"};
            char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                            args[4].data(), args[5].data(), args[6].data(), args[7].data(),
                            nullptr};
            ::execv(QVR_CLI_PATH, argv);
            ::_exit(127);
        }
        ::close(out_pipe[1]);
        // The table's heading, then the first setting's row.
        int lines = 0;
        for (char c; lines < 2 && ::read(out_pipe[0], &c, 1) == 1;)
            if (c == '\n') ++lines;
        EXPECT_EQ(lines, 2);
        ::kill(pid, signal);
        for (char c; ::read(out_pipe[0], &c, 1) == 1;) {
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out_pipe[0]);
        ASSERT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        const std::string err = slurp(err_path);
        EXPECT_NE(err.find("Stopping on SIG"), std::string::npos) << err;
        EXPECT_NE(err.find("Registers restored."), std::string::npos) << err;
    }
}

// The last row's total harvested energy and time of a data log.
std::pair<double, double> last_energy_and_time(const fs::path& csv) {
    std::ifstream in(csv);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    std::vector<std::string> fields;
    std::stringstream s(last);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    return {std::stod(fields.at(8)), std::stod(fields.at(0))};
}

TEST(CliTwin, ARecordingReplayedAtTheKitsSpeedGivesItsEnergyAgain) {
    const fs::path dir = temp_dir();
    const fs::path recorded = dir / "field.csv", replayed = dir / "bench.csv";
    // The plain kit's day: a fresh chip holds its source at 0 V, which the twin's sources
    // would take literally.
    auto r = run_cli("monitor --simulate=speed:100 --duration 60 --csv " +
                     recorded.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto [field_j, field_t] = last_energy_and_time(recorded);
    // The log's times are the kit's: a minute of it.
    EXPECT_GT(field_t, 55);
    EXPECT_LT(field_t, 65);
    r = run_cli("monitor --simulate=replay:" + recorded.string() +
                ",speed:100 --duration 60 --csv " + replayed.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto [bench_j, bench_t] = last_energy_and_time(replayed);
    ASSERT_GT(field_j, 0);
    // The replay samples other instants of the same day than the recording did, and a busy
    // machine misses other windows of the fast kit: the averages agree to 10 %. A replay that
    // lost the recording's power would be off by far more.
    EXPECT_NEAR(bench_j / bench_t, field_j / field_t, 0.10 * field_j / field_t);
    EXPECT_EQ(run_cli("monitor --simulate=replay:" + (dir / "none.csv").string()).status, 2);
}

}  // namespace
