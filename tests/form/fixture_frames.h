// A small Write tab over the chip's register map: a few rows of every kind, with decoders
// simple enough to see what a reset must give.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/chip/qvr62471b.h"
#include "core/form/configurator_model.h"
#include "form_test_support.h"

namespace qvr::testing {

// Builds a three-frame register table for the form tests and wraps it in a ready-made model. row()
// starts a description with empty YAML comments, and decoded() ties it to one register and a
// decoder. fixture_frames() assembles such rows, and FixtureForm passes them to write_tab_init()
// once the choice texts and the sleep hook are in place. Tests then reach a row through at() or
// text() and look at the recorded dialogs and pauses.
inline ParamDesc row(std::string id, ParamType type, Value values, std::string fmt = "") {
    ParamDesc p;
    p.yaml_id = std::move(id);
    p.name = p.yaml_id;
    p.type = type;
    p.values = std::move(values);
    p.nb_format = std::move(fmt);
    p.yaml_inline_comment = "";
    p.yaml_pre_comment = "";
    return p;
}

// The address list is replaced by this one address, so the decoder finds the register's value in
// a[0]; values of decoder entries, if the row names some, follow from a[1].
inline ParamDesc decoded(ParamDesc p, int address, Decoder decoder) {
    p.register_address = {address};
    p.register_decoder = std::move(decoder);
    return p;
}

// Register defaults: BSTLPCFG 7, SRCLOW 0, APM 0, IRQEN0 1, TEMPCOLDCH 209.
inline std::vector<FrameDesc> fixture_frames() {
    const auto& R = QVR62471B::REG;
    FrameDesc boost;
    boost.title = "Boost";
    boost.yaml_frame_title = "Boost";
    boost.parent_frame = "src_frame";
    // Bit 0 of BSTLPCFG: the default 7 is odd, so a reset gives true, shown as "Enable".
    auto en = decoded(row("BOOST_EN", ParamType::DD, Value::List{"Disable", "Enable"}), R.BSTLPCFG,
                      [](const auto& a) { return Value((a[0].as_int() & 1) != 0); });
    en.yaml_inline_comment = "# Options: True (enable), False (disable)";
    // The bits above bit 0: 7 >> 1 is 3, which decodes to a multiplier of 4.
    auto tmult =
        decoded(row("BOOST_TMULT", ParamType::DD, Value::List{1, 2, 3, 4, 6, 8, 12, 16}, ".0f"),
                R.BSTLPCFG, [](const auto& a) { return Value(a[0].as_int() >> 1 == 3 ? 4 : 1); });
    tmult.yaml_inline_comment = "# Timing";
    // The decoded 0.37 is not one of the choices. The nearest is 0.36, 0.01 away, against 0.035
    // for 0.405.
    auto level = decoded(row("LEVEL", ParamType::DD, Value::List{0.3, 0.36, 0.405}, ".3f"),
                         R.SRCLOW, [](const auto&) { return Value(0.37); });
    auto data = row("SRCDATA", ParamType::TX, Value(), ".3f");
    // Without a "w" the row is not writable, and the Write tab is expected to leave it out.
    data.read_write = "r";
    boost.params = {en, tmult, level, data};

    FrameDesc apm;
    apm.parent_frame = "apm_frame";
    // The decoder returns the YAML spelling "counter" while the list holds the display text
    // "Counter"; add_choice() links the two.
    auto mode = decoded(row("APM_MODE", ParamType::DD, Value::List{"Counter", "Power"}), R.APM,
                        [](const auto&) { return Value("counter"); });
    auto window =
        decoded(row("APM_WINDOW_WITH_A_LONG_ID", ParamType::DD, Value::List{233, 116}, ".0f"),
                R.APM, [](const auto&) { return Value(116); });
    window.yaml_inline_comment = "# ms";
    auto irq = decoded(row("IRQ_READY", ParamType::CK, Value::List{true, false}), R.IRQEN0,
                       [](const auto& a) { return Value((a[0].as_int() & 1) != 0); });
    irq.yaml_pre_comment = "# See datasheet\n# Second line";
    irq.row = 0;
    irq.col = 0;
    apm.params = {mode, window, irq};

    FrameDesc temp;
    temp.title = "Thermistor";
    temp.yaml_frame_title = "Thermistor";
    temp.parent_frame = "temp_frame";
    // The decoder sees the register's default, then the entries' defaults as fractions.
    auto cold = decoded(row("T_COLD", ParamType::DD, Value::List{-10.0, 0.0, 10.5}, ".2f"),
                        R.TEMPCOLDCH, [](const auto& a) {
                            // Gives 9.0 only if the register holds 209 and both entries arrive in
                            // order, RTH0 as a float although its row holds the integer 10000. 9.0
                            // is nearest to the choice 10.5; a wrong argument shows up as -10.0.
                            return a[1].is_float() && a[1].as_double() == 10000.0 &&
                                           a[2].as_double() == 298.15 && a[0].as_int() == 209
                                       ? Value(9.0)
                                       : Value(-10.0);
                        });
    // This order fixes the decoder's arguments: a[1] is RTH0 and a[2] is T0.
    cold.register_decoder_entries = {"RTH0", "T0"};
    temp.params = {cold, row("RTH0", ParamType::EN, 10000, ".0f"),
                   row("T0", ParamType::EN, 298.15, ".2f")};
    return {boost, apm, temp};
}

inline ConfiguratorModel::Constants fixture_constants() {
    ConfiguratorModel::Constants c;
    c.QVR_DISPLAY_NAME = "QVR62471";
    c.reg_map = &QVR62471B::REG;
    return c;
}

// The fixture's Write tab in a model with recording dialogs and its own configuration folder.
// The 2 s pause after a load is recorded, not waited for.
struct FixtureForm {
    // The dialogs and the folder must be declared before the model, whose initializer uses both;
    // members are built in declaration order and destroyed in reverse.
    RecordingDialogs dialogs;
    TempFolder folder;
    std::vector<Nanos> sleeps;
    ConfiguratorModel model{fixture_constants(), dialogs, folder.str()};

    // With init false the model has its choices but no Write tab rows, so at() throws for any id.
    explicit FixtureForm(bool init = true) {
        model.add_choice("Counter", "counter");
        model.add_choice("Power", "power");
        // Set before write_tab_init() so that a pause during start-up is recorded too. The lambda
        // holds this, so the fixture must stay where it was built.
        model.sleep = [this](Nanos d) { sleeps.push_back(d); };
        if (init) model.write_tab_init(fixture_frames());
    }
    ConfigFrameParam& at(const std::string& id) {
        auto* r = model.controls_list_write.get_control_from_yaml_id(id);
        if (!r) throw std::runtime_error("no row " + id);
        return *r;
    }
    std::string text(const std::string& id) { return at(id).variable().get(); }
    std::string config_path() const { return folder.file("config.yaml"); }
};

}  // namespace qvr::testing
