// The Monitoring tab's entries: their defaults and their file between program runs.
#include <gtest/gtest.h>

#include "monitoring_support.h"

namespace qvr::testing {
namespace {

TEST(MonitoringEntries, DefaultsAreTheTablesTexts) {
    const MonitoringEntries e;
    const char* expected[] = {"1.24e-08", "1.07e-05", "2.19e-09", "10000",
                              "3380",     "22000",    "298.15",   "135.0"};
    // The expected texts are matched to the names by position, so a change to the table's order or
    // length must be made in this array too.
    for (std::size_t i = 0; i < MONITORING_WIDGETS_TO_RESTORE.size(); ++i)
        EXPECT_EQ(e[MONITORING_WIDGETS_TO_RESTORE[i]], expected[i]);
    EXPECT_EQ(monitoring_entry_name("T0_MEAS"), "T0 [K]");
    // APM_W_SRCLP is a display of the run, not an entry: looking it up throws.
    EXPECT_THROW(e["APM_W_SRCLP"], InvalidArgument);
}

TEST(MonitoringEntries, FileRoundTripInTheReadersForm) {
    const auto dir = temp_folder();
    const auto path = (dir / "config_monitoring.yaml").string();
    RecordingDialogs dialogs;
    MonitoringEntries e;
    e.ALPHA_SRCLP = "1.50e-08";
    e.T0_MEAS = "300.50";
    save_monitoring_entries(path, e);
    // Saving writes each text as it was typed, so the trailing zeros of 1.50e-08 and 300.50 reach
    // the file.
    EXPECT_EQ(slurp(path),
              "ALPHA_SRCLP: 1.50e-08\nALPHA_SRCHP: 1.07e-05\nALPHA_LOAD: 2.19e-09\n"
              "RTH0_MEAS: 10000\nBETA_MEAS: 3380\nRDIV_MEAS: 22000\nT0_MEAS: 300.50\n"
              "I5V_CC: 135.0\n");
    MonitoringEntries back;
    load_monitoring_entries(path, back, dialogs);
    // Loading normalises the numbers: 1.50e-08 comes back as 1.5e-08 and 300.50 as 300.5, while
    // 10000 gains no decimal point.
    EXPECT_EQ(back.ALPHA_SRCLP, "1.5e-08");
    EXPECT_EQ(back.T0_MEAS, "300.5");
    EXPECT_EQ(back.RTH0_MEAS, "10000");
    EXPECT_EQ(dialogs.console_lines,
              std::vector<std::string>{"Succesfully loaded config_monitoring.yaml"});
}

TEST(MonitoringEntries, MissingOrIncompleteFileKeepsWhatItCannotRead) {
    const auto dir = temp_folder();
    const auto path = (dir / "config_monitoring.yaml").string();
    RecordingDialogs dialogs;
    MonitoringEntries e;
    load_monitoring_entries(path, e, dialogs);
    EXPECT_EQ(dialogs.console_lines,
              std::vector<std::string>{"No \"config_monitoring.yaml\" file found, loading default "
                                       "GUI monitoring configuration."});

    // Only two of the eight keys are present: both are taken, ALPHA_LOAD keeps its default, and a
    // single error line is reported.
    std::ofstream(path) << "ALPHA_SRCLP: 2.0e-08\nALPHA_SRCHP: 3.0e-05\n";
    dialogs.console_lines.clear();
    load_monitoring_entries(path, e, dialogs);
    EXPECT_EQ(e.ALPHA_SRCLP, "2e-08");
    EXPECT_EQ(e.ALPHA_SRCHP, "3e-05");
    EXPECT_EQ(e.ALPHA_LOAD, "2.19e-09");
    ASSERT_EQ(dialogs.console_lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(dialogs.console_lines[0].rfind("An error occurred: ", 0), 0u);
}

}  // namespace
}  // namespace qvr::testing
