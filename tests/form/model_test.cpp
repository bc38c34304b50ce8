// Variables, rows and frames built from descriptions, the Write tab's construction and the
// change hooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/form/configurator_model.h"
#include "core/form/frame_model.h"
#include "core/form/variable.h"
#include "fixture_frames.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using testing::FixtureForm;
using testing::row;

// Checks the form's model from the bottom up: single variables and their observers, rows with
// their formatted choices, frames with their grid places, and finally the whole Write tab. Changes
// travel from a variable through its observers to the model's variable_callback(), so the early
// tests pin down the notification rules that the later ones rest on. The Write tab tests use the
// small table of the fixture, either through FixtureForm or with a recording subclass of the
// model.
TEST(Variable, AChangeFromItsOwnObserverDoesNotNotifyAgainButOtherVariablesDo) {
    Variable a("A"), b("B");
    std::vector<std::string> calls;
    a.add_observer([&](const std::string& name) {
        calls.push_back(name + "=" + a.get());
        // The new value is stored although no second notification starts; otherwise this observer
        // would call itself without end.
        a.set("corrected");  // an interlock correcting the value it was called for
        b.set("follows");
    });
    b.add_observer([&](const std::string& name) {
        calls.push_back(name + "=" + b.get());
        // Runs inside A's observer, after "corrected" was stored, so this is the last write and A
        // ends as "from B".
        a.set("from B");  // A's notification is running: no new one
    });
    a.set("typed");
    EXPECT_THAT(calls, ElementsAre("A=typed", "B=follows"));
    EXPECT_EQ(a.get(), "from B");

    // Once the notification is over, changes notify again, even to the same value.
    calls.clear();
    // A already holds this text, so a variable that skipped equal values would leave calls empty
    // here.
    a.set("from B");
    EXPECT_THAT(calls, ElementsAre("A=from B", "B=follows"));
}

// The observer is removed while the variable is still going through its observers, which must not
// upset that pass. The id is captured by reference because it is known only after add_observer()
// returns, before the first set().
TEST(Variable, AnObserverMayDetachItselfWhileRunning) {
    Variable v("V");
    int runs = 0, id = 0;
    id = v.add_observer([&](const std::string&) {
        ++runs;
        v.remove_observer(id);
    });
    v.set("1");
    v.set("2");
    EXPECT_EQ(runs, 1);
}

// A choice box starts on its first choice, an entry on its own value in the row's format, and a
// display on "No Value.". Under ".1f" the choices 1.8 and 15 become "1.8" and "15.0", and the box
// starts at "1.8".
TEST(Rows, ChoicesAndInitialTextsFollowTheNumberFormat) {
    struct Case {
        ParamDesc desc;
        std::vector<std::string> choices;
        std::string text;
    } cases[] = {
        {row("TMULT", ParamType::DD, Value::List{1, 2, 3, 4, 6, 8, 12, 16}, ".0f"),
         {"1", "2", "3", "4", "6", "8", "12", "16"},
         "1"},
        // Whole numbers under a fractional format get their decimals.
        {row("WAIT", ParamType::DD, Value::List{1.8, 15}, ".1f"), {"1.8", "15.0"}, "1.8"},
        // A text, or a fraction under an integer format, stays as it is.
        {row("VLOAD", ParamType::DD, Value::List{"OFF", 0.6, 3.3}, ".1f"),
         {"OFF", "0.6", "3.3"},
         "OFF"},
        {row("HEX", ParamType::DD, Value::List{26, 2.5}, "06X"), {"00001A", "2.5"}, "00001A"},
        {row("EN", ParamType::DD, Value::List{"Disable", "Enable"}),
         {"Disable", "Enable"},
         "Disable"},
        {row("RATIO", ParamType::DD, Value::List{0.5, 2}), {"0.5", "2"}, "0.5"},
        {row("T0", ParamType::EN, 298.15, ".2f"), {}, "298.15"},
        {row("RTH0", ParamType::EN, 10000, ".0f"), {}, "10000"},
        {row("ALPHA", ParamType::EN, 1.24e-08), {}, "1.24e-08"},
        {row("I5V", ParamType::EN, "135.0"), {}, "135.0"},
        {row("DATA", ParamType::TX, Value(), ".3f"), {}, "No Value."},
    };
    for (const auto& c : cases) {
        ConfigFrameParam r(c.desc);
        EXPECT_EQ(r.values(), c.choices) << c.desc.yaml_id;
        EXPECT_EQ(r.variable().get(), c.text) << c.desc.yaml_id;
        EXPECT_EQ(r.variable().name(), c.desc.yaml_id);
    }
    // Unlike a choice box, a check box does not start on the first value of its list: true comes
    // first here, yet the variable is false.
    ConfigFrameParam ck(row("IRQ", ParamType::CK, Value::List{true, false}));
    EXPECT_TRUE(ck.variable().is_boolean());
    EXPECT_FALSE(ck.variable().get_bool());
    EXPECT_THAT(ck.values(), ElementsAre("True", "False"));
}

// After the change the row still holds "-10.00", which is no longer among its choices, so
// replacing the list does not pick a new value. The hook runs once for the whole list, not once
// per choice.
TEST(Rows, NewChoicesAreFormattedAndTheValueStays) {
    ConfigFrameParam r(row("T_COLD", ParamType::DD, Value::List{-10.0, 0.0}, ".2f"));
    int told = 0;
    r.on_choices_changed = [&] { ++told; };
    r.set_choices({-12.5, 7});
    EXPECT_THAT(r.values(), ElementsAre("-12.50", "7.00"));
    EXPECT_EQ(r.variable().get(), "-10.00");
    EXPECT_EQ(told, 1);
}

// A row's own position counts from zero and is shifted on the grid: row 0, column 1 lands at grid
// row 1, column 2. Rows without a position go to column 0 at the running count.
TEST(Frames, PlaceRowsBelowTheTitleOrWhereTheyAskToBe) {
    FrameDesc untitled;
    auto placed = row("IRQ_A", ParamType::CK, Value::List{true, false});
    placed.row = 0;
    placed.col = 1;
    untitled.params = {placed, row("RTH0", ParamType::EN, 1)};
    ConfigFrame f(untitled);
    EXPECT_EQ(f.params()[0]->grid_row, 1);
    EXPECT_EQ(f.params()[0]->grid_col, 2);
    EXPECT_EQ(f.params()[1]->grid_row, 1);  // the running count grows for placed rows too
    EXPECT_EQ(f.params()[1]->grid_col, 0);

    // The title takes the top grid row, so the first row below it is at 1 and the second at 2.
    untitled.title = "Titled";
    untitled.params = {row("A", ParamType::EN, 1), row("B", ParamType::EN, 2)};
    ConfigFrame titled(untitled);
    EXPECT_EQ(titled.params()[0]->grid_row, 1);
    EXPECT_EQ(titled.params()[1]->grid_row, 2);
}

TEST(Frames, CallbacksReachChoiceBoxesAndEntriesOnly) {
    FrameDesc d;
    d.params = {row("DD", ParamType::DD, Value::List{"a", "b"}), row("EN", ParamType::EN, 1),
                row("CK", ParamType::CK, Value::List{true, false}),
                row("TX", ParamType::TX, Value())};
    ConfigFrame f(d);
    std::vector<std::string> seen;
    f.set_callbacks([&](const std::string& name) { seen.push_back(name); });
    // All four variables change, so the two names missing from the result show that check boxes
    // and displays got no callback.
    for (auto& r : f.params()) r->variable().set("b");
    EXPECT_THAT(seen, ElementsAre("DD", "EN"));
}

// The list holds plain pointers, so its rows must outlive it. A duplicate id hides the later row,
// and an unknown id gives a null pointer that callers have to test for.
TEST(ControlsList, FindsTheFirstRowWithAnId) {
    ConfigFrameParam a(row("X", ParamType::EN, 1)), b(row("X", ParamType::EN, 2));
    ControlsList list;
    list.push_back(&a);
    list.push_back(&b);
    EXPECT_EQ(list.get_control_from_yaml_id("X"), &a);
    EXPECT_EQ(list.get_control_from_yaml_id("Y"), nullptr);
}

TEST(WriteTab, KeepsWritableRowsResolvesDefaultsAndRunsEveryHookOnce) {
    // Records each hook call by name and adds " (off)" if callbacks were disabled at that moment,
    // so a call made during the load would spoil the expected list of names.
    struct Recording : ConfiguratorModel {
        using ConfiguratorModel::ConfiguratorModel;
        std::vector<std::string> calls;
        void variable_callback(const std::string& name, ControlsList& controls) override {
            calls.push_back(name + (enable_callbacks_write ? "" : " (off)"));
            EXPECT_EQ(&controls, &controls_list_write);
        }
    };
    testing::RecordingDialogs dialogs;
    testing::TempFolder folder;
    Recording model(testing::fixture_constants(), dialogs, folder.str());
    model.add_choice("Counter", "counter");

    auto frames = testing::fixture_frames();
    // Set before the defaults are resolved, to show that a given width of 16 survives while the
    // unset one in the next frame becomes 23.
    frames[0].label_width = 16;
    model.cfg_dict_handle_default_values(frames);
    EXPECT_EQ(frames[0].label_width, 16);
    EXPECT_EQ(frames[1].label_width, 23);
    EXPECT_EQ(frames[1].widget_width, 13);
    EXPECT_EQ(frames[1].relief, "solid");
    EXPECT_EQ(frames[1].borderwidth, 1);

    model.write_tab_init(frames);
    // SRCDATA is marked "r" in the fixture, so it gets no control and is also absent from the hook
    // calls below.
    EXPECT_EQ(model.controls_list_write.get_control_from_yaml_id("SRCDATA"), nullptr);
    // Start-up: the load ran no hook; then one pass over every row, hooks on.
    EXPECT_THAT(model.calls,
                ElementsAre("BOOST_EN", "BOOST_TMULT", "LEVEL", "APM_MODE",
                            "APM_WINDOW_WITH_A_LONG_ID", "IRQ_READY", "T_COLD", "RTH0", "T0"));
    EXPECT_TRUE(model.enable_callbacks_write);

    // From now on a choice box or an entry notifies the hook; a check box does not.
    model.calls.clear();
    model.controls_list_write.get_control_from_yaml_id("LEVEL")->variable().set("0.405");
    model.controls_list_write.get_control_from_yaml_id("IRQ_READY")->variable().set_bool(false);
    EXPECT_THAT(model.calls, ElementsAre("LEVEL"));
    EXPECT_EQ(model.yaml_id_from_variable("LEVEL"), "LEVEL");
    // An unknown variable name gives an empty id, not an exception.
    EXPECT_EQ(model.yaml_id_from_variable("nothing"), "");
}

TEST(WriteTab, RowStatesReachTheWidgetAndUnknownIdsAreRefused) {
    FixtureForm f;
    std::vector<RowState> seen;
    // The row passes its new state on through this hook, while state() keeps the last one for
    // later queries.
    f.at("LEVEL").on_state_changed = [&](RowState s) { seen.push_back(s); };
    ConfiguratorModel::widget_disable_and_gray("LEVEL", f.model.controls_list_write,
                                               RowState::Disabled);
    ConfiguratorModel::widget_disable_and_gray("LEVEL", f.model.controls_list_write,
                                               RowState::ReadOnly);
    EXPECT_THAT(seen, ElementsAre(RowState::Disabled, RowState::ReadOnly));
    EXPECT_EQ(f.at("LEVEL").state(), RowState::ReadOnly);
    // Here an unknown id throws, whereas get_control_from_yaml_id() returns a null pointer for it.
    EXPECT_THROW(ConfiguratorModel::widget_disable_and_gray("NOPE", f.model.controls_list_write,
                                                            RowState::Normal),
                 KeyError);
}

TEST(ChoiceMap, MapsDisplayTextsAndYamlValuesBothWays) {
    // No tab is needed for the choice map. FixtureForm adds only the "Counter" and "Power" pairs,
    // so "Enable" and "Disable" come with the model itself.
    FixtureForm f(false);
    EXPECT_EQ(f.model.combobox_to_yaml("Enable"), Value(true));
    EXPECT_EQ(f.model.combobox_to_yaml("Counter"), Value("counter"));
    // Display texts are matched with their case: "counter" is a YAML value, not a display text, so
    // it maps to nothing.
    EXPECT_EQ(f.model.combobox_to_yaml("counter"), std::nullopt);
    EXPECT_EQ(f.model.yaml_to_combobox(true), "Enable");
    EXPECT_EQ(f.model.yaml_to_combobox(Value("False")), "Disable");  // compared as texts
    EXPECT_EQ(f.model.yaml_to_combobox(Value("counter")), "Counter");
    EXPECT_EQ(f.model.yaml_to_combobox(Value(2.5)), std::nullopt);
}

}  // namespace
}  // namespace qvr
