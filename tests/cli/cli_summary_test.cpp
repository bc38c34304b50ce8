// summary's energy budget: the thresholds from the configuration text beside the log, a span
// of the log's time, the user's storage, and the refusals of the new options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a scratch directory holding a log and, beside it, the run_config.txt from which
// summary takes its thresholds; the commands name only the log.
class CliSummaryBudget : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process reuse the name, so TearDown has to clear it.
        dir = fs::temp_directory_path() / ("qvr_cli_summary_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        log = (dir / "run_data.csv").string();
        fs::copy_file(test_data("two_runs_data.csv"), log, fs::copy_options::overwrite_existing);
        // As a run writes it: the registers raw, among other lines.
        std::ofstream(dir / "run_config.txt") << "RDIV: 1.0\r\nVERSION: 0x01\r\nVOVDIS: 0x06\r\n"
                                                 "VCHRDY: 0x05\r\nVOVCH: 0x3A\r\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string log;
};

TEST_F(CliSummaryBudget, ThresholdsSpanAndGivenStorage) {
    const CliResult text = run_cli("summary " + log);
    ASSERT_EQ(text.status, 0) << text.err;
    // The raw codes written by SetUp must come out in volts, for example 0x06 as 2.513 V.
    EXPECT_NE(text.out.find("Thresholds: VOVDIS 2.513 V, VCHRDY 2.550 V, VOVCH 3.788 V"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Harvest needed: "), std::string::npos);

    const CliResult span = run_cli("summary " + log + " --from 0.3 --to 1.2");
    ASSERT_EQ(span.status, 0) << span.err;
    // rfind from position 0 matches only at the very start, so these lines must open the output.
    EXPECT_EQ(span.out.rfind("Span: 0.300 s to 1.200 s\nDuration: 0.900 s\nSamples: 2\n", 0), 0u)
        << span.out;

    const CliResult json = run_cli("summary --json --storage-capacitance 0.5 " + log);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    const auto& budget = doc.at("budget");
    EXPECT_EQ(budget.at("capacitance").at("given_F"), 0.5);
    const double load = budget.at("load_W");
    const double v = 3.66;  // the last reading
    // The energy above the threshold divided by the load gives seconds: 0.5 F falling from 3.66 V
    // to 2.513 V releases 0.5 * (13.396 - 6.315) / 2 = 1.770 J.
    EXPECT_NEAR(budget.at("autonomy_to_VOVDIS").at("value_s").get<double>(),
                0.5 * (v * v - 2.513 * 2.513) / 2 / load, 1e-3);
    EXPECT_EQ(budget.at("thresholds").at("VCHRDY_V"), 2.55);
    // This command gave neither --from nor --to, so no span may be reported.
    EXPECT_FALSE(doc.contains("span"));
}

TEST_F(CliSummaryBudget, RefusesBadSpansAndStorage) {
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--storage-capacitance 0", "--storage-capacitance needs a capacitance"},
        {"--storage-capacitance x", "--storage-capacitance needs a capacitance"},
        {"--from -1", "--from needs a number of seconds"},
        {"--from 2 --to 1", "--to must not come before --from"},
    };
    // Zero is a number but no usable capacitance, so it gets the same message as text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = run_cli("summary " + log + " " + c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
