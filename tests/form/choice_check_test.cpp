// The choice box check that the interlocks run after every change and after a file load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture_frames.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using testing::FixtureForm;
using testing::row;

// Runs the choice box check on rows built apart from the form and looks at what it returns, leaves
// in the row and tells the user. A text that matches a choice, as a number or as a word, is
// rewritten in that choice's display form. Other text brings one error box and resets the form's
// own rows. The last test overrides the hook to see in which order the reset and the later
// notifications arrive.
Value::List integers(int from, int to) {
    Value::List l;
    for (int i = from; i <= to; ++i) l.emplace_back(i);
    return l;
}

TEST(ChoiceCheck, AcceptsAChoiceInAnyNumberForm) {
    struct Case {
        ParamDesc desc;
        std::string typed, shown;
    } cases[] = {
        {row("LVL", ParamType::DD, Value::List{2.5, 3.0}, ".2f"), "2.5", "2.50"},
        {row("LVL", ParamType::DD, Value::List{2.5, 3.0}, ".2f"), "3", "3.00"},
        {row("TMULT", ParamType::DD, Value::List{1, 2, 16}, ".0f"), "16.0", "16"},
        {row("VLOAD", ParamType::DD, Value::List{"OFF", 0.6}, ".1f"), "OFF", "OFF"},
        {row("EN", ParamType::DD, Value::List{"Disable", "Enable"}), "Enable", "Enable"},
    };
    for (const auto& c : cases) {
        FixtureForm f;
        ConfigFrameParam r(c.desc);
        r.variable().set(c.typed);
        EXPECT_TRUE(f.model.check_combobox_float_values(r)) << c.typed;
        EXPECT_EQ(r.variable().get(), c.shown);
        EXPECT_TRUE(f.dialogs.boxes.empty());
    }
}

TEST(ChoiceCheck, ANonChoiceListsTheChoicesThenResetsTheTab) {
    struct Case {
        ParamDesc desc;
        std::string typed, allowed;
    } cases[] = {
        {row("LVL", ParamType::DD, Value::List{2.5, 3.0}, ".2f"), "2.55", "['2.50', '3.00']"},
        {row("BOOST", ParamType::DD, Value::List{"Disable", "Enable"}), "Maybe", "[True, False]"},
        {row("APMACC_COUNT", ParamType::DD, integers(1, 256), ".0f"), "300",
         "Integer between 1 and 256."},
        // Up to fifty integers are still listed one by one.
        {row("FIFTY", ParamType::DD, integers(1, 50), ".0f"), "51", compact_list_text([] {
             // The choices go in as texts because the box quotes numbers in their display form:
             // '1', '2' and so on up to '50'. For the 256 integers above, the box names only the
             // range.
             Value::List l;
             for (int i = 1; i <= 50; ++i) l.emplace_back(std::to_string(i));
             return l;
         }())},
    };
    for (const auto& c : cases) {
        FixtureForm f;
        // LEVEL leaves its default of 0.360 here, so the check below can tell that refusing r,
        // which is no row of the form, still reset the form.
        f.at("LEVEL").variable().set("0.405");
        ConfigFrameParam r(c.desc);
        r.variable().set(c.typed);
        EXPECT_FALSE(f.model.check_combobox_float_values(r));
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.boxes[0].title, "Error");
        EXPECT_EQ(f.dialogs.boxes[0].text, c.desc.yaml_id +
                                               ": value must be one of the following values:\n\n" +
                                               c.allowed + "\n\nReset parameters.");
        EXPECT_EQ(f.text("LEVEL"), "0.360") << c.typed;
        EXPECT_TRUE(f.model.enable_callbacks_write);
        EXPECT_EQ(f.dialogs.console_lines.back(), "formatted value:  " + c.typed);
    }
}

TEST(ChoiceCheck, ResetsWithHooksOffThenRunsEveryHookOnce) {
    struct Recording : ConfiguratorModel {
        using ConfiguratorModel::ConfiguratorModel;
        std::vector<std::string> calls;
        void variable_callback(const std::string& name, ControlsList&) override {
            // The flag is read at the moment of the call, so each entry tells whether hooks were
            // on.
            calls.push_back(name + (enable_callbacks_write ? "" : " (off)"));
        }
    };
    testing::RecordingDialogs dialogs;
    testing::TempFolder folder;
    Recording model(testing::fixture_constants(), dialogs, folder.str());
    model.add_choice("Counter", "counter");
    model.write_tab_init(testing::fixture_frames());
    // Drops whatever building the tab recorded, so the count covers the check alone.
    model.calls.clear();

    ConfigFrameParam r(row("X", ParamType::DD, Value::List{"a"}));
    r.variable().set("b");
    model.check_combobox_float_values(r);
    // The reset notifies the eight choice boxes and entries (hooks off), then every row once.
    ASSERT_EQ(model.calls.size(), 17u);
    // Eight calls with hooks off and one for each of the nine rows make the 17. The check box
    // IRQ_READY is the row missing from the first group.
    EXPECT_EQ(model.calls.front(), "BOOST_EN (off)");
    EXPECT_EQ(model.calls.back(), "T0");
}

}  // namespace
}  // namespace qvr
