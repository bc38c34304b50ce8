// The chip's parameter interlocks on the Write tab, driven as a user drives them: a value is
// picked, the interlocks run at once and nest, and the boxes, values and states are checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "chip_form.h"
#include "core/form/qvr62471_tables.h"
#include "core/number_text.h"
#include "core/yaml_io.h"

namespace qvr {
namespace {

using testing::ChipForm;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Steps = std::vector<std::pair<std::string, std::string>>;

// Drives the Write tab's interlocks through ChipForm and compares the resulting row texts, row
// states, recorded boxes and saved files with fixed expectations. A set call changes a row's
// variable, whose notification runs the interlocks before the call returns, so a check can follow
// straight away. Entry text that is still being typed goes through type_keys instead and has no
// effect on other rows until commit_entries or an action that commits. Settings from a file arrive
// through read_file_with, which starts from the form's current settings and replaces the named
// ones. Table-driven tests build a new form per case, so no case inherits the settings or boxes of
// the one before.
const char* const kStorageIds[] = {"VOVDIS", "VCHRDY", "VCHRDYBUCK", "VOVCH", "BUCK_VLOAD"};

// The starting values are 2.513, 2.550, 2.550, 3.788 and OFF. In the first case 2.531 is still
// above the Vovdis of 2.513, so nothing is shown and nothing else moves. An equal value is
// refused: Vovdis 2.700 against Vchrdy 2.700 gives one box and puts the five boxes back at their
// starting values. The Vload case is the exception, since Vchrdybuck ends at 3.413 there and not
// at 2.550.
TEST(StorageThresholds, ForbiddenCombinationsShowTheirMessageAndResetTheThresholdsAndVload) {
    struct Case {
        const char* what;
        // Order matters, because the interlocks run after each step. The earlier steps are chosen
        // to be allowed, so the last one alone raises the box. Vchrdy goes to 2.700 first, for
        // instance, so that a Vovdis of 2.550 collides with Vchrdybuck at 2.550 and not with
        // Vchrdy.
        Steps steps;
        const char* message;             // the start of the box, or nothing
        // The texts stand in the order of kStorageIds; a change to one needs the same change in
        // the other.
        std::vector<std::string> after;  // VOVDIS, VCHRDY, VCHRDYBUCK, VOVCH, BUCK_VLOAD
    } cases[] = {
        {"one list step apart is enough",
         {{"VCHRDY", "2.531"}},
         nullptr,
         {"2.513", "2.531", "2.550", "3.788", "OFF"}},
        {"Vovdis equal to Vchrdy",
         {{"VCHRDY", "2.700"}, {"VOVDIS", "2.700"}},
         "Vovdis should be at least 100mV below Vchrdy.",
         {"2.513", "2.550", "2.550", "3.788", "OFF"}},
        {"Vovdis not below Vchrdybuck",
         {{"VCHRDY", "2.700"}, {"VOVDIS", "2.550"}},
         "Vovdis and Vload should be at least 100mV below Vchrdybuck.",
         {"2.513", "2.550", "2.550", "3.788", "OFF"}},
        // Vload was not below the new Vchrdybuck: it goes above Vload, not to its default.
        {"Vchrdybuck lowered to Vload",
         {{"VOVDIS", "2.400"}, {"BUCK_VLOAD", "2.5"}, {"VCHRDYBUCK", "2.494"}},
         "Vovdis and Vload should be at least 100mV below Vchrdybuck.",
         {"2.513", "2.550", "3.413", "3.788", "OFF"}},
        {"Vchrdy equal to Vovch",
         {{"VOVCH", "2.700"}, {"VCHRDYBUCK", "3.000"}, {"VCHRDY", "2.700"}},
         "Vchrdy should be at least 100mV below Vovch\n\n",
         {"2.513", "2.550", "2.550", "3.788", "OFF"}},
    };
    for (const auto& c : cases) {
        ChipForm f;
        for (const auto& [id, text] : c.steps) f.set(id, text);
        std::vector<std::string> after;
        for (const char* id : kStorageIds) after.push_back(f.text(id));
        EXPECT_EQ(after, c.after) << c.what;
        // A null message marks an allowed combination. The loop must go on to the next case here,
        // since there is no boxes[0] to look at.
        if (!c.message) {
            EXPECT_TRUE(f.dialogs.boxes.empty()) << c.what;
            continue;
        }
        // Exactly one box also shows that the reset's own writes raise no further message. The
        // assertion guards the indexing below and ends the whole test when it fails.
        ASSERT_EQ(f.dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(f.dialogs.boxes[0].title, "Error");
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // check and yields 0 on success.
        EXPECT_EQ(f.dialogs.boxes[0].text.rfind(c.message, 0), 0u) << f.dialogs.boxes[0].text;
        EXPECT_THAT(f.dialogs.boxes[0].text,
                    HasSubstr("\n\nSTO tab values and LOAD tab Vload value will be reset to "
                              "their default values when closing this error box."));
    }
}

// The reset writes OFF into Vload without running Vload's own interlock. BUCK_TMULT therefore
// keeps the ReadOnly state it got from 2.5, although a Vload that becomes OFF through a file greys
// it, as the Load tests show.
TEST(StorageThresholds, TheResetRunsNoOtherInterlockSoTheBuckTimingKeepsItsState) {
    ChipForm f;
    // With Vovdis at 2.400, the later Vchrdybuck of 2.494 stays above it and conflicts with the
    // Vload of 2.5 alone.
    f.set("VOVDIS", "2.400");
    f.set("BUCK_VLOAD", "2.5");
    ASSERT_EQ(f.state("BUCK_TMULT"), RowState::ReadOnly);
    f.set("VCHRDYBUCK", "2.494");
    EXPECT_EQ(f.text("BUCK_VLOAD"), "OFF");
    EXPECT_EQ(f.state("BUCK_TMULT"), RowState::ReadOnly);
}

TEST(StorageThresholds, ResettingTheTabPassesThroughForbiddenStepsWithoutAMessage) {
    ChipForm f;
    // The reset sets Vovdis to 2.513 while Vchrdy is still 2.456.
    f.set("VOVDIS", "2.400");
    // 2.456 is allowed next to a Vovdis of 2.400 but lies below the default of 2.513. That makes
    // the half-finished reset a forbidden combination, which is the situation under test.
    f.set("VCHRDY", "2.456");
    ASSERT_TRUE(f.dialogs.boxes.empty());
    f.model->reset_configuration();
    EXPECT_TRUE(f.dialogs.boxes.empty());
    EXPECT_EQ(f.text("VOVDIS"), "2.513");
    EXPECT_EQ(f.text("VCHRDY"), "2.550");
    // The flag must not outlive the reset.
    EXPECT_FALSE(f.model->reset_sto_elmt_cfg);
}

// Picking Vload keeps the user's Vload and moves Vchrdybuck instead. 2.5 is below the starting
// 2.550 and changes nothing; 2.8 is not, so Vchrdybuck goes to 3.413, which is above each Vload in
// the table, 3.3 included.
TEST(Load, AVloadNotBelowVchrdybuckLiftsVchrdybuckTo3413) {
    struct Case {
        const char* vload;
        const char* vchrdybuck;
        bool message;
        // Left null, Vchrdybuck keeps its starting 2.550. Only the equality case needs another
        // value, 3.000, to meet a Vload of 3.0.
        const char* vchrdybuck_before = nullptr;
    } cases[] = {{"2.5", "2.550", false},
                 {"2.8", "3.413", true},
                 {"3.3", "3.413", true},
                 // A Vload equal to Vchrdybuck is not below it.
                 {"3.0", "3.413", true, "3.000"}};
    for (const auto& c : cases) {
        ChipForm f;
        if (c.vchrdybuck_before) {
            f.set("VCHRDYBUCK", c.vchrdybuck_before);
            // Makes sure the preset was accepted; otherwise the case would compare Vload with some
            // other value and no longer test equality.
            ASSERT_EQ(f.text("VCHRDYBUCK"), c.vchrdybuck_before);
        }
        f.set("BUCK_VLOAD", c.vload);
        EXPECT_EQ(f.text("BUCK_VLOAD"), c.vload);
        EXPECT_EQ(f.text("VCHRDYBUCK"), c.vchrdybuck) << c.vload;
        // A Vload other than OFF opens the buck timing, whether or not Vchrdybuck had to move.
        EXPECT_EQ(f.state("BUCK_TMULT"), RowState::ReadOnly);
        if (!c.message) {
            EXPECT_TRUE(f.dialogs.boxes.empty());
            continue;
        }
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.boxes[0].text,
                  "Vload should be at least 100mV below Vchrdybuck.\n\nVchrdybuck is now set to "
                  "3.413, in order to be above Vload.");
    }
}

TEST(Load, AZeroVloadFromAFileIsShownAsOffAndGreysTheBuckTiming) {
    ChipForm f;
    // Opens the buck timing first, so the Disabled state checked below has to come from reading
    // the file and cannot be left over from start-up.
    f.set("BUCK_VLOAD", "2.5");
    f.read_file_with({{"BUCK_VLOAD", "0.0"}});
    EXPECT_EQ(f.text("BUCK_VLOAD"), "OFF");
    EXPECT_EQ(f.state("BUCK_TMULT"), RowState::Disabled);
    EXPECT_TRUE(f.dialogs.errors().empty());
}

TEST(SourceRegulation, ConstantVoltagePinsSrcLowAndMpptBringsBackTheUsersThreshold) {
    ChipForm f;
    // The defaults: constant voltage, the threshold pinned.
    EXPECT_EQ(f.text("SRC_LOW"), "Reserved");
    EXPECT_EQ(f.state("SRC_LOW"), RowState::Disabled);
    EXPECT_EQ(f.state("SRC_LVL"), RowState::ReadOnly);
    EXPECT_EQ(f.state("SRC_MPPT_RATIO"), RowState::Disabled);

    // No threshold has been picked on this form yet, so leaving constant voltage replaces the
    // pinned "Reserved" with 0.300.
    f.set("SRC_MODE", "MPPT");
    EXPECT_EQ(f.text("SRC_LOW"), "0.300");
    EXPECT_EQ(f.state("SRC_LOW"), RowState::ReadOnly);
    EXPECT_EQ(f.state("SRC_LVL"), RowState::Disabled);
    for (const char* id : {"SRC_MPPT_RATIO", "SRC_MPPT_WAIT", "SRC_MPPT_PERIOD"})
        EXPECT_EQ(f.state(id), RowState::ReadOnly) << id;

    // The pick is remembered across the switch to constant voltage. The "Reserved" that the switch
    // writes into the box must not take its place, or the return to MPPT could not show 0.405.
    f.set("SRC_LOW", "0.405");
    f.set("SRC_MODE", "Constant Voltage");
    EXPECT_EQ(f.text("SRC_LOW"), "Reserved");
    EXPECT_EQ(f.state("SRC_LOW"), RowState::Disabled);
    EXPECT_EQ(f.state("SRC_MPPT_PERIOD"), RowState::Disabled);
    f.set("SRC_MODE", "MPPT");
    EXPECT_EQ(f.text("SRC_LOW"), "0.405");

    // The remembered threshold is not saved: a new start brings back 0.300.
    f.set("SRC_MODE", "Constant Voltage");
    // The restart happens in constant voltage mode, where the box holds "Reserved", so the
    // autosave has no 0.405 to bring back. A threshold saved while in MPPT mode does survive, as
    // the StartUp tests show.
    f.restart();
    f.set("SRC_MODE", "MPPT");
    EXPECT_EQ(f.text("SRC_LOW"), "0.300");
    EXPECT_TRUE(f.dialogs.errors().empty());
}

// The picked 0.360 differs from the 0.300 that MPPT mode brings by itself, so an interlock that
// wrote the default back would be noticed. The last case picks 0.405 afterwards, to show that the
// newest pick is the one kept and not the first.
TEST(SourceRegulation, NoInterlockReplacesAThresholdTheUserPickedInMpptMode) {
    struct Case {
        const char* what;
        Steps steps;
        const char* src_low;
    } cases[] = {
        {"high-power boost off", {{"BOOSTHP_ENABLE", "Disable"}}, "0.360"},
        {"high-power boost off and on",
         {{"BOOSTHP_ENABLE", "Disable"}, {"BOOSTHP_ENABLE", "Enable"}},
         "0.360"},
        {"low-power boost off and on",
         {{"BOOSTLP_ENABLE", "Disable"}, {"BOOSTLP_ENABLE", "Enable"}},
         "0.360"},
        {"constant voltage and back", {{"SRC_MODE", "Constant Voltage"}, {"SRC_MODE", "MPPT"}},
         "0.360"},
        {"a later pick wins", {{"SRC_LOW", "0.405"}, {"BOOSTHP_ENABLE", "Disable"}}, "0.405"},
    };
    for (const auto& c : cases) {
        ChipForm f;
        // MPPT has to come first, because in constant voltage mode the threshold box is pinned and
        // greyed.
        f.set("SRC_MODE", "MPPT");
        f.set("SRC_LOW", "0.360");
        for (const auto& [id, value] : c.steps) f.set(id, value);
        EXPECT_EQ(f.text("SRC_LOW"), c.src_low) << c.what;
        EXPECT_TRUE(f.dialogs.errors().empty()) << c.what;
    }

    // A threshold read from a file is the user's too.
    ChipForm f;
    // The quotes are part of the YAML text, since file_with puts the value behind the id as it
    // stands. Lines are replaced in place, so the settings keep the order in which the form writes
    // them.
    f.read_file_with({{"SRC_MODE", "\"MPPT\""}, {"SRC_LOW", "0.405"}});
    f.set("BOOSTHP_ENABLE", "Disable");
    EXPECT_EQ(f.text("SRC_LOW"), "0.405");
}

// A refused file does not leave the form half loaded: the read ends in one error and the tab goes
// back to its defaults.
TEST(SourceRegulation, AFileWithAThresholdInConstantVoltageModeIsRefusedWithAReset) {
    ChipForm f;
    // The file is made from the current form, so it carries 116 as well. Finding 233 afterwards
    // shows that the reset reaches a parameter that has nothing to do with the source and
    // overrides both the user's pick and the file.
    f.set("APM_WINDOW", "116");
    f.read_file_with({{"SRC_MODE", "\"Constant Voltage\""}, {"SRC_LOW", "0.36"}});
    ASSERT_EQ(f.dialogs.errors().size(), 1u);
    EXPECT_EQ(f.dialogs.errors()[0].text,
              "SRC_LOW: in constant voltage mode, Source low voltage threshold must be its "
              "datasheet default value.\n\nReset parameters.");
    EXPECT_EQ(f.text("SRC_LOW"), "Reserved");
    EXPECT_EQ(f.text("APM_WINDOW"), "233");  // the whole tab is back at its defaults
    // Both flags must be back in their normal position after a failed read. With
    // enable_callbacks_write left false, later picks would change values without running the
    // interlocks.
    EXPECT_FALSE(f.model->from_read_yaml);
    EXPECT_TRUE(f.model->enable_callbacks_write);
}

TEST(SourceRegulation, AFilesMpptThresholdStands) {
    ChipForm f;
    f.read_file_with({{"SRC_MODE", "\"MPPT\""}, {"SRC_LOW", "0.405"}});
    EXPECT_EQ(f.text("SRC_LOW"), "0.405");
    EXPECT_EQ(f.state("SRC_LOW"), RowState::ReadOnly);
    EXPECT_TRUE(f.dialogs.errors().empty());
    // A threshold that is no choice is refused by the choice check of the interlock.
    f.read_file_with({{"SRC_MODE", "\"MPPT\""}, {"SRC_LOW", "0.42"}});
    // The first read left no error, so this one belongs to the second file.
    ASSERT_EQ(f.dialogs.errors().size(), 1u);
    EXPECT_THAT(f.dialogs.errors()[0].text, HasSubstr("SRC_LOW: value must be one of"));
    // The file asked for MPPT, and so did the one before it. Constant voltage can only come from
    // the reset that follows the refusal.
    EXPECT_EQ(f.text("SRC_MODE"), "Constant Voltage");
}

// One pick cascades over two levels: the low-power boost switches the high-power boost off, and
// the source and timing rows are greyed with it. Enabling it again also enables the high-power
// boost, which holds for a pick by hand but not for a file.
TEST(Boosts, DisablingTheLowPowerBoostTurnsOffAndGreysTheHighPowerOneAndTheSource) {
    ChipForm f;
    f.set("BOOSTLP_ENABLE", "Disable");
    EXPECT_EQ(f.text("BOOSTHP_ENABLE"), "Disable");
    for (const char* id :
         {"SRC_MODE", "SRC_LVL", "SRC_MPPT_RATIO", "SRC_MPPT_WAIT", "SRC_MPPT_PERIOD",
          "BOOSTLP_TMULT", "BOOSTHP_ENABLE", "BOOSTHP_TMULT", "SRC_LOW"})
        EXPECT_EQ(f.state(id), RowState::Disabled) << id;

    // Enabled by hand, both boosts run again.
    f.set("BOOSTLP_ENABLE", "Enable");
    EXPECT_EQ(f.text("BOOSTHP_ENABLE"), "Enable");
    for (const char* id : {"BOOSTLP_TMULT", "BOOSTHP_ENABLE", "BOOSTHP_TMULT", "SRC_MODE"})
        EXPECT_EQ(f.state(id), RowState::ReadOnly) << id;
    // The source rows do not all reopen. In constant voltage mode the level becomes selectable,
    // while the threshold below stays greyed.
    EXPECT_EQ(f.state("SRC_LVL"), RowState::ReadOnly);
    EXPECT_EQ(f.state("SRC_LOW"), RowState::Disabled);  // constant voltage pins it

    f.set("BOOSTHP_ENABLE", "Disable");
    EXPECT_EQ(f.state("BOOSTHP_TMULT"), RowState::Disabled);
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// Enabling the low-power boost by hand switches the high-power one on as well. While a file is
// read that must not happen, or the file's False would be lost. True and False in the file appear
// as Enable and Disable in the box.
TEST(Boosts, AFilesDisabledHighPowerBoostStaysDisabled) {
    ChipForm f;
    f.read_file_with({{"BOOSTLP_ENABLE", "True"}, {"BOOSTHP_ENABLE", "False"}});
    EXPECT_EQ(f.text("BOOSTHP_ENABLE"), "Disable");
    // The enable box remains selectable because the low-power boost is on; only the timing that
    // depends on the high-power boost is greyed.
    EXPECT_EQ(f.state("BOOSTHP_ENABLE"), RowState::ReadOnly);
    EXPECT_EQ(f.state("BOOSTHP_TMULT"), RowState::Disabled);
}

TEST(Apm, ModeNeedsTheLowPowerBoostOrLoadMonitorAndTheWindowAnyMonitor) {
    // The mode opens when lp or load is enabled, the window when at least one of the four is. The
    // high-power boost or the 5 V charger alone therefore opens the window and leaves the mode
    // greyed, as rows two and three show.
    struct Case {
        const char *lp, *hp, *load, *chg5v;
        RowState mode, window;
    } cases[] = {
        {"Disable", "Disable", "Disable", "Disable", RowState::Disabled, RowState::Disabled},
        {"Disable", "Enable", "Disable", "Disable", RowState::Disabled, RowState::ReadOnly},
        {"Disable", "Disable", "Disable", "Enable", RowState::Disabled, RowState::ReadOnly},
        {"Enable", "Disable", "Disable", "Disable", RowState::ReadOnly, RowState::ReadOnly},
        {"Disable", "Disable", "Enable", "Disable", RowState::ReadOnly, RowState::ReadOnly},
    };
    for (const auto& c : cases) {
        ChipForm f;
        // Set in an order that leaves the case's last change to each enable.
        f.set("APM_BSTLP_ENABLE", "Enable");
        f.set("APM_BSTLP_ENABLE", c.lp);
        f.set("APM_BSTHP_ENABLE", c.hp);
        f.set("APM_LOAD_ENABLE", c.load);
        f.set("APM_CHG5V_ENABLE", c.chg5v);
        EXPECT_EQ(f.state("APM_MODE"), c.mode) << c.lp << c.hp << c.load << c.chg5v;
        EXPECT_EQ(f.state("APM_WINDOW"), c.window) << c.lp << c.hp << c.load << c.chg5v;
    }
}

TEST(Charger5V, ConstantVoltageAndItsThresholdFollowTheChargerEnable) {
    struct Case {
        const char *en, *cven;
        const char* cven_after;
        RowState cven_state, thresh_state;
    } cases[] = {
        {"Disable", "Enable", "Disable", RowState::Disabled, RowState::Disabled},
        {"Enable", "Disable", "Disable", RowState::ReadOnly, RowState::Disabled},
        {"Enable", "Enable", "Enable", RowState::ReadOnly, RowState::ReadOnly},
    };
    for (const auto& c : cases) {
        ChipForm f;
        // The constant-voltage enable is set before the charger enable, so the charger's interlock
        // has the last word. In the first case it turns the "Enable" set here back into "Disable";
        // in the other order that would not be exercised.
        f.set("CHG5V_CVEN", c.cven);
        f.set("CHG5V_EN", c.en);
        EXPECT_EQ(f.text("CHG5V_CVEN"), c.cven_after) << c.en << c.cven;
        EXPECT_EQ(f.state("CHG5V_CVEN"), c.cven_state) << c.en << c.cven;
        EXPECT_EQ(f.state("CHG5V_THRESH"), c.thresh_state) << c.en << c.cven;
    }
}

// The two groups reopen in different states: the threshold boxes offer a list and return to
// ReadOnly, while the thermistor entries accept typed text and return to Normal. That is why the
// ids are kept in two arrays.
TEST(Thermal, DisablingTheProtectionGreysTheThresholdsAndTheThermistor) {
    ChipForm f;
    const char* const boxes[] = {"TEMP_COLD_CHARGE", "TEMP_HOT_CHARGE", "TEMP_COLD_DISCHARGE",
                                 "TEMP_HOT_DISCHARGE"};
    const char* const entries[] = {"RTH0", "BETA", "RDIV", "T0"};
    f.set("TEMP_ENABLE", "Disable");
    for (const char* id : boxes) EXPECT_EQ(f.state(id), RowState::Disabled) << id;
    for (const char* id : entries) EXPECT_EQ(f.state(id), RowState::Disabled) << id;
    f.set("TEMP_ENABLE", "Enable");
    for (const char* id : boxes) EXPECT_EQ(f.state(id), RowState::ReadOnly) << id;
    for (const char* id : entries) EXPECT_EQ(f.state(id), RowState::Normal) << id;
}

TEST(Thermistor, ANewResistanceRecomputesTheFourListsKeepingTheNearestTemperature) {
    ChipForm f;
    const char* const boxes[] = {"TEMP_COLD_CHARGE", "TEMP_HOT_CHARGE", "TEMP_COLD_DISCHARGE",
                                 "TEMP_HOT_DISCHARGE"};
    // Not the default, to see each box keep its own temperature.
    f.set("TEMP_HOT_CHARGE", f.row("TEMP_HOT_CHARGE").values()[200]);
    std::vector<double> before;
    // Takes the temperatures as shown, rounded to two decimals. The result is dereferenced at
    // once, so each box must hold a number at this point.
    for (const char* id : boxes) before.push_back(*parse_number_text(f.text(id)));

    f.set("RTH0", "20000");
    // The expected list is computed here from the new resistance of 20000, with the other three
    // entries at their defaults: 22000, 3380 and 298.15.
    const Value::List list =
        qvr62471_tables::temperatures_from_config(22000.0, 20000.0, 3380.0, 298.15);
    std::vector<double> numbers;
    std::vector<std::string> shown;
    for (const auto& t : list) {
        numbers.push_back(t.as_double());
        shown.push_back(fixed_text(t.as_double(), 2));
    }
    // The same new list is offered in all four boxes, but each selects the entry nearest its own
    // earlier temperature. The search runs on the unrounded numbers and its index then picks the
    // two-decimal text.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.row(boxes[i]).values(), shown) << boxes[i];
        const int k = find_nearest_index_in_list(before[i], numbers);
        EXPECT_EQ(f.text(boxes[i]), shown[static_cast<std::size_t>(k)]) << boxes[i];
    }
    // Both hot thresholds start at the same default, so they can differ here only because the pick
    // of entry 200 was carried over to the new list.
    EXPECT_NE(f.text("TEMP_HOT_CHARGE"), f.text("TEMP_HOT_DISCHARGE"));
    // The tables' own choices are not touched.
    EXPECT_EQ(
        qvr62471_tables::find_param(qvr62471_tables::write_read_frame_configs(), "TEMP_COLD_CHARGE")
            ->values.as_list()
            .size(),
        255u);
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// What the thresholds read once 4700 is typed over RTH0's 10000: each keeps the temperature
// nearest its default (-24.93 and 69.78 with the default thermistor).
const std::vector<std::string> kThresholdsAt4700 = {"-24.89", "69.38", "-24.89", "69.38"};
// The order matches kThresholdsAt4700, which is compared element by element.
const char* const kThresholds[] = {"TEMP_COLD_CHARGE", "TEMP_HOT_CHARGE", "TEMP_COLD_DISCHARGE",
                                   "TEMP_HOT_DISCHARGE"};

// Reads the four threshold boxes as shown, in the order of kThresholds, so that a whole set can be
// compared in one expectation.
std::vector<std::string> thresholds(ChipForm& f) {
    std::vector<std::string> out;
    for (const char* id : kThresholds) out.push_back(f.text(id));
    return out;
}

// The user selects the entry's text and types the new value key by key.
void type_keys(ChipForm& f, const std::string& id, const std::string& value) {
    // Each step hands over the whole text so far, not a single key: "4700" arrives as "4", "47",
    // "470" and "4700". Nothing is committed here, so the caller decides when the value takes
    // effect.
    for (std::size_t n = 1; n <= value.size(); ++n) f.row(id).type_text(value.substr(0, n));
}

// Thresholds are carried over by nearest temperature, so acting on each key would move them
// through lists computed from 4, 47 and 470. Waiting for the commit makes one step from 10000 to
// 4700, and -24.93 becomes -24.89.
TEST(Thermistor, TypedValuesActOnlyWhenCommittedSoThresholdsKeepTheirTemperature) {
    ChipForm f;
    const auto before = thresholds(f);
    ASSERT_EQ(before, (std::vector<std::string>{"-24.93", "69.78", "-24.93", "69.78"}));
    const auto choices = f.row("TEMP_COLD_CHARGE").values();

    // "4", "47", "470" are no thermistor: nothing follows them.
    type_keys(f, "RTH0", "4700");
    EXPECT_EQ(f.text("RTH0"), "4700");
    EXPECT_EQ(thresholds(f), before);
    EXPECT_EQ(f.row("TEMP_COLD_CHARGE").values(), choices);

    f.model->commit_entries();
    EXPECT_EQ(thresholds(f), kThresholdsAt4700);
    // A second commit with nothing typed changes nothing.
    f.model->commit_entries();
    EXPECT_EQ(thresholds(f), kThresholdsAt4700);

    // Editing one digit passes through "0000": only the committed text counts.
    ChipForm g;
    // Drops whatever start-up recorded, so that the empty console checked below speaks for the
    // typing and the commit alone.
    g.dialogs.clear();
    g.row("RTH0").type_text("0000");
    g.row("RTH0").type_text("20000");
    g.model->commit_entries();
    EXPECT_EQ(g.text("RTH0"), "20000");
    // These are the thresholds for a direct step from 10000 to 20000. The "0000" in between left
    // no trace in them and no line on the console.
    EXPECT_EQ(thresholds(g), (std::vector<std::string>{"-24.84", "69.67", "-24.84", "69.67"}));
    EXPECT_TRUE(g.dialogs.console_lines.empty());

    // A committed 0 or a text that is no number is refused then, with the default back.
    for (const char* typed : {"0000", "4k7"}) {
        ChipForm h;
        h.dialogs.clear();
        type_keys(h, "RTH0", typed);
        EXPECT_EQ(h.text("RTH0"), typed);
        h.model->commit_entries();
        // Falling back to 10000 keeps the entry in agreement with the thresholds, which were never
        // recomputed.
        EXPECT_EQ(h.text("RTH0"), "10000") << typed;
        EXPECT_EQ(thresholds(h), before) << typed;
        EXPECT_THAT(h.dialogs.console_lines, ElementsAre("Value error in Entry")) << typed;
        EXPECT_TRUE(h.dialogs.boxes.empty());
    }
}

// Save, export, close and write each have to commit pending text before using the settings.
// Otherwise a file could hold the new resistance beside temperatures chosen for the old one.
TEST(Thermistor, EveryActionThatReadsTheFormCommitsATypedEntryFirst) {
    const struct {
        const char* action;
        std::function<void(ChipForm&)> run;
        // An empty name means the action has no settings file to compare, and the loop stops after
        // checking the boxes.
        std::string file;  // where the settings land
    } cases[] = {
        {"save", [](ChipForm& f) {
             // The answer has to be queued before save_to_file asks for a file name.
             f.dialogs.save_answers.push_back(f.folder.file("saved.yaml"));
             f.model->save_to_file();
         }, "saved.yaml"},
        {"export", [](ChipForm& f) { f.model->registers_to_clipboard(); }, "config.yaml"},
        {"close", [](ChipForm& f) { EXPECT_TRUE(f.model->on_closing()); }, "config.yaml"},
        {"write", [](ChipForm& f) { f.model->write_button_callback(""); }, ""},
    };
    for (const auto& c : cases) {
        ChipForm f;
        type_keys(f, "RTH0", "4700");
        c.run(f);
        EXPECT_EQ(thresholds(f), kThresholdsAt4700) << c.action;
        if (c.file.empty()) continue;
        const ConfigMap saved = read_yaml_file(f.folder.file(c.file));
        // The file is parsed back and compared as numbers. It must contain the typed resistance
        // and the temperatures that follow from it, not just one of the two.
        EXPECT_EQ(saved.at("RTH0"), Value(4700)) << c.action;
        EXPECT_EQ(saved.at("TEMP_COLD_CHARGE"), Value(-24.89)) << c.action;
        EXPECT_EQ(saved.at("TEMP_HOT_DISCHARGE"), Value(69.38)) << c.action;
    }
}

TEST(Thermistor, AnEntryThatIsNoUsableNumberGetsItsDefaultBackWithoutABox) {
    struct Case {
        const char* id;
        const char* typed;
        const char* after;
    } cases[] = {
        {"RTH0", "0", "10000"},  {"T0", "0.0", "298.15"}, {"BETA", "abc", "3380"},
        {"RDIV", "-5", "22000"},  // a negative divider gives no temperature at all
        {"RTH0", "", ""},         // the user is typing: nothing happens
    };
    for (const auto& c : cases) {
        ChipForm f;
        const auto choices = f.row("TEMP_COLD_CHARGE").values();
        f.dialogs.clear();
        // Unlike type_keys, set notifies at once, so the entry is judged without a commit.
        f.set(c.id, c.typed);
        EXPECT_EQ(f.text(c.id), c.after) << c.id << " " << c.typed;
        EXPECT_TRUE(f.dialogs.boxes.empty());
        // A refused value must not reach the temperature lists, even for a moment that leaves them
        // changed.
        EXPECT_EQ(f.row("TEMP_COLD_CHARGE").values(), choices) << c.id << " " << c.typed;
        // The empty text is left standing as unfinished input, so no console line is required for
        // it.
        if (*c.typed) {
            EXPECT_THAT(f.dialogs.console_lines, ElementsAre("Value error in Entry"));
        }
    }
}

TEST(ChoiceCheck, RunsAfterTheInterlocksExceptOnTheTemperatureAndSourceBoxes) {
    ChipForm f;
    // A temperature that is no choice of its box is taken to the nearest one by the thermistor
    // interlock that follows in the file; no box.
    f.read_file_with({{"TEMP_COLD_CHARGE", "-10.0"}});
    // -10.0 is not in the list, but the thermistor interlock moves it to the neighbouring -9.95
    // before any choice check could refuse it.
    EXPECT_TRUE(f.dialogs.errors().empty());
    EXPECT_EQ(f.text("TEMP_COLD_CHARGE"), "-9.95");

    // No interlock corrects a window of 100, so the choice check sees it as it is, reports it, and
    // the box returns to 233.
    f.read_file_with({{"APM_WINDOW", "100"}});
    ASSERT_EQ(f.dialogs.errors().size(), 1u);
    EXPECT_THAT(f.dialogs.errors()[0].text, HasSubstr("APM_WINDOW: value must be one of"));
    EXPECT_EQ(f.text("APM_WINDOW"), "233");
}

// Loading runs interlocks too, and they could overwrite what was saved: the source mode could put
// 0.300 in place of 0.405, or the low-power boost could switch the high-power one back on. The
// test saves, restarts, saves again and compares the two files.
TEST(StartUp, SavedSettingsSurviveARestart) {
    struct Case {
        const char* what;
        Steps steps;
        std::vector<std::pair<std::string, Value>> kept;  // as the new autosave holds them
    } cases[] = {
        {"an MPPT source-low threshold",
         {{"SRC_MODE", "MPPT"}, {"SRC_LOW", "0.405"}},
         {{"SRC_MODE", "MPPT"}, {"SRC_LOW", 0.405}}},
        {"a disabled high-power boost",
         {{"BOOSTHP_ENABLE", "Disable"}},
         {{"BOOSTLP_ENABLE", true}, {"BOOSTHP_ENABLE", false}}},
    };
    for (const auto& c : cases) {
        ChipForm f;
        for (const auto& [id, text] : c.steps) f.set(id, text);
        const std::string saved = f.folder.file("saved.yaml");
        f.model->print_config_to_file(saved, false);
        f.restart();
        // Overwrites the autosave the first program left, so the file read next holds what the new
        // program made of it.
        f.model->on_closing();  // the new program's autosave
        const ConfigMap autosave = read_yaml_file(f.folder.file("config.yaml"));
        for (const auto& [id, value] : c.kept)
            EXPECT_EQ(autosave.at(id), value) << c.what << " " << id;
        // Compares the complete settings, so a change outside the few listed in kept is caught as
        // well.
        EXPECT_TRUE(autosave == read_yaml_file(saved)) << c.what;
        EXPECT_FALSE(f.model->from_read_yaml);
    }
}

// after_tabs_init has to apply the charger's rules to the values already present, without waiting
// for a change notification.
TEST(StartUp, TheFiveVoltChargerInterlockRunsOnceMoreWhenTheTabsAreBuilt) {
    ChipForm f;
    f.model->enable_callbacks_write = false;  // as if a change had slipped past the interlocks
    f.set("CHG5V_EN", "Disable");
    // Confirms that the pick ran no interlock while the flag was off. Without this the final
    // checks could pass for the wrong reason.
    ASSERT_EQ(f.state("CHG5V_CVEN"), RowState::ReadOnly);
    f.model->enable_callbacks_write = true;
    f.model->after_tabs_init();
    EXPECT_EQ(f.state("CHG5V_CVEN"), RowState::Disabled);
    EXPECT_EQ(f.state("CHG5V_THRESH"), RowState::Disabled);
}

}  // namespace
}  // namespace qvr
