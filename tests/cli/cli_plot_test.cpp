// plot and summary of a data log, as a script runs them without a display: the image has the
// size asked for and shows more than background, and a bad log stops with its file and line.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <vector>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;

fs::path out_dir() {
    fs::path dir = qvr::testing::scratch_folder() / "plot";
    fs::create_directories(dir);
    return dir;
}

TEST(CliPlot, WritesAnImageOfTheAskedSizeThatIsNotAllBackground) {
    const fs::path png = out_dir() / "run.png";
    // No display: the program picks the offscreen platform itself.
    auto r = run_cli("plot " + test_data("two_runs_data.csv") + " --output " + png.string() +
                     " --width 640 --height 480");
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage image(QString::fromStdString(png.string()));
    ASSERT_EQ(image.size(), QSize(640, 480));
    const QRgb background = image.pixel(0, 0);
    int other = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) other += image.pixel(x, y) != background;
    EXPECT_GT(other, 1000);
}

// The storage chart of a plot shows the chip's thresholds as the window does: dashed lines in
// the thresholds' own colours, from the configuration text the run wrote beside its log.
TEST(CliPlot, DrawsTheThresholdsOfTheLogsConfigurationText) {
    const fs::path dir = out_dir() / "thresholds";
    fs::create_directories(dir);
    const fs::path log = dir / "run_data.csv";
    fs::copy_file(test_data("two_runs_data.csv"), log, fs::copy_options::overwrite_existing);
    std::ofstream(dir / "run_config.txt") << "VERSION: 0x01\r\nVOVDIS: 0x06\r\nVCHRDY: 0x05\r\n"
                                             "VOVCH: 0x3A\r\n";
    // VOVDIS red, VCHRDY green, VOVCH blue; no trace of the run has these colours.
    const QRgb colours[] = {qRgb(0xc0, 0, 0), qRgb(0, 0x80, 0), qRgb(0, 0, 0xc0)};
    auto colours_drawn = [&](const std::string& csv) {
        const fs::path png = dir / "run.png";
        const auto r = run_cli("plot " + csv + " --output " + png.string() +
                               " --width 800 --height 600");
        EXPECT_EQ(r.status, 0) << r.err;
        const QImage image(QString::fromStdString(png.string()));
        std::vector<bool> found(std::size(colours), false);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                for (std::size_t k = 0; k < std::size(colours); ++k)
                    if (image.pixel(x, y) == colours[k]) found[k] = true;
        return found;
    };
    EXPECT_EQ(colours_drawn(log.string()), std::vector<bool>(3, true));
    // The same log with no configuration text beside it: no thresholds to draw.
    EXPECT_EQ(colours_drawn(test_data("two_runs_data.csv")), std::vector<bool>(3, false));
}

TEST(CliSummary, PrintsTheRunsNumbers) {
    auto r = run_cli("summary " + test_data("two_runs_data.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Duration: 1.631 s in 2 runs\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Balance: +1.0951e-02 J\n"), std::string::npos) << r.out;
}

TEST(CliPlot, BadLogsAndOptionsStopWithOneLine) {
    const fs::path dir = out_dir();
    const std::string cut = (dir / "cut.csv").string();
    {
        std::ifstream in(test_data("two_runs_data.csv"), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << all << "0.466,1,2.0e-0";
    }
    const std::string png = (dir / "x.png").string();
    struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"summary " + cut, 2, cut + ":7: the last row is cut short (--allow-truncated"},
        {"plot " + cut + " --output " + png, 2, cut + ":7: the last row is cut short"},
        {"summary " + test_data("cv_defaults.yaml"), 2, "cv_defaults.yaml:1: not a monitoring data log"},
        {"plot " + test_data("two_runs_data.csv"), 1, "plot needs --output"},
        {"plot " + test_data("two_runs_data.csv") + " --output " + png + " --width 0", 1, "--width"},
        {"plot " + test_data("two_runs_data.csv") + " --output " + (dir / "x.gif").string(), 2,
         ".png or .svg"},
        {"summary", 1, "RUN.csv is required"},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // Allowed, the cut row is reported and the rest is used.
    auto r = run_cli("summary --allow-truncated " + cut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(":7: the last row is cut short; the rows before it are used"),
              std::string::npos);
    EXPECT_NE(r.out.find("Samples: 5\n"), std::string::npos);
}

TEST(CliSimulate, ProfileOptionIsCheckedAndNeedsTheSimulatedKit) {
    EXPECT_EQ(run_cli("dump --simulate --profile step --seed 4").status, 0);
    auto r = run_cli("dump --simulate --profile night");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown harvest profile 'night' (one of day|constant|step)"),
              std::string::npos);
    EXPECT_EQ(run_cli("dump --port x --profile day").status, 1);
    EXPECT_NE(run_cli("dump --help").out.find("--profile day|constant|step"), std::string::npos);
}

}  // namespace
