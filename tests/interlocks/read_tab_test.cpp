// The Read tab: rows made from the tables, a chip read through the simulated kit, the simulated
// read of the Write tab's settings, decoding faults, and the thermistor entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "chip_form.h"
#include "core/chip/qvr62471b.h"
#include "core/form/qvr62471_tables.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/transport/sc18im704pwj.h"
#include "sim/simulated_kit.h"

namespace qvr {
namespace {

// Exercises the Read tab on top of ChipForm, with a simulated kit behind the model's bridge hook.
// A read on kPort fetches registers from the kit, while simulate_read takes them from the Write
// tab's settings; in both cases the tab keeps the values in last_read_reg_values and decodes them
// into its rows. Changes to the thermistor entries are then worked out from those kept values,
// without another read. The Read tab has its own rows, reached through shown and type, whereas
// row, set and state from ChipForm act on the Write tab.
const std::string kPort = "ttyKIT";
const char* const kThresholdIds[] = {"TEMP_COLD_CHARGE", "TEMP_HOT_CHARGE", "TEMP_COLD_DISCHARGE",
                                   "TEMP_HOT_DISCHARGE"};

// The chip's form with a simulated kit on kPort.
struct ReadForm : testing::ChipForm {
    // Must stay above kit: members are initialised in order of declaration, and the kit is
    // constructed from the clock.
    ManualClock clock;
    std::shared_ptr<sim::SimulatedKit> kit = std::make_shared<sim::SimulatedKit>(clock);

    // The base constructor has already started the model, so the hook can be installed here. It
    // captures this, so the object must stay where it is. The hook belongs to this one model:
    // restart would create another without it.
    ReadForm() {
        model->open_bridge = [this](const std::string& port) -> std::unique_ptr<I2cDriver> {
            if (port != kPort) throw BridgePortError("no port " + port);
            return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
        };
    }
    ReadTab& tab() { return model->read_tab; }
    // Throws KeyError for an unknown id, so a misspelt name fails the test instead of
    // dereferencing null.
    ConfigFrameParam& shown(const std::string& id) {
        ConfigFrameParam* r = tab().controls_list_read.get_control_from_yaml_id(id);
        if (!r) throw KeyError(id);
        return *r;
    }
    std::string shown_text(const std::string& id) { return shown(id).variable().get(); }
    // Replaces the whole text and notifies at once, so the entry's handler has run when this
    // returns.
    void type(const std::string& id, const std::string& text) { shown(id).variable().set(text); }
    std::vector<std::string> thresholds() {
        std::vector<std::string> texts;
        for (const char* id : kThresholdIds) texts.push_back(shown_text(id));
        return texts;
    }
};

// A threshold as the Read tab computes it from the register read last.
std::string temperature(ReadForm& f, const char* id, double beta, double rth0, double rdiv,
                        double t0) {
    // Needs a successful read beforehand, since the kept values are dereferenced unchecked. They
    // are indexed by the row's first register address.
    const int reg = (*f.tab().last_read_reg_values)[f.shown(id).desc().register_address[0]];
    return fixed_text(QVR62471B::TEMP_to_temperature(reg, beta, rth0, rdiv, t0), 2);
}

TEST(ReadTab, EveryParameterIsARowAndChoiceBoxesBecomeLabels) {
    ReadForm f;
    // The expected number is summed from the tables, so adding a parameter there does not break
    // this test.
    std::size_t params = 0;
    for (const auto& frame : qvr62471_tables::write_read_frame_configs())
        params += frame.params.size();
    EXPECT_EQ(f.tab().controls_list_read.size(), params);
    EXPECT_EQ(f.shown("APM_WINDOW").type(), ParamType::TX);
    EXPECT_EQ(f.shown("APM_WINDOW").desc().nb_format, ".0f");
    EXPECT_EQ(f.shown_text("SRCDATA"), "No Value.");
    EXPECT_EQ(f.shown("IRQ_I2CRDY_ENABLE").type(), ParamType::CK);
    EXPECT_EQ(f.shown("IRQ_I2CRDY_ENABLE").state(), RowState::Disabled);
    EXPECT_FALSE(f.shown("IRQ_I2CRDY_ENABLE").variable().get_bool());
    EXPECT_EQ(f.shown("T0").type(), ParamType::EN);
    EXPECT_EQ(f.shown_text("T0"), "298.15");
    EXPECT_FALSE(f.tab().last_read_reg_values);
}

TEST(ReadTab, AChipReadDecodesEveryRowWithTheChoiceMapAndFormats) {
    ReadForm f;
    const auto& R = QVR62471B::REG;
    f.kit->set_reg(R.SRCREGU0.address, 1);  // MPPT with a reserved ratio code
    // The lowest byte comes first: 0x56, 0x34 and 0x02 combine to 0x023456, shown with its leading
    // zero.
    for (auto [reg, value] :
         {std::pair{R.APM0BSTLP, 0x56}, {R.APM1BSTLP, 0x34}, {R.APM2BSTLP, 0x02}})
        f.kit->set_reg(reg.address, static_cast<std::uint8_t>(value));
    f.kit->set_reg(R.IRQEN0.address, 1);

    f.tab().read_display_registers(kPort);
    EXPECT_TRUE(f.dialogs.boxes.empty());
    EXPECT_EQ(f.tab().last_read_reg_values->size(), 48u);
    EXPECT_EQ(f.shown_text("BOOSTLP_ENABLE"), "Enable");
    EXPECT_EQ(f.shown_text("APM_MODE"), "Counter");
    EXPECT_EQ(f.shown_text("BUCK_VLOAD"), "OFF");
    EXPECT_EQ(f.shown_text("VOVDIS"), "2.513");
    EXPECT_EQ(f.shown_text("APM_BSTLP"), "023456");  // three registers, six upper-case digits
    // The formats apply to numbers only. This code decodes to a text, which must pass through
    // unchanged.
    EXPECT_EQ(f.shown_text("SRC_MPPT_RATIO"), "Reserved");  // a text is shown unformatted
    EXPECT_TRUE(f.shown("IRQ_I2CRDY_ENABLE").variable().get_bool());
    EXPECT_EQ(f.shown("IRQ_I2CRDY_ENABLE").state(), RowState::Disabled);

    // MPPT: the level means nothing.
    EXPECT_EQ(f.shown_text("SRC_LVL"), "n/a");
    EXPECT_EQ(f.shown("SRC_LVL").state(), RowState::Disabled);
    EXPECT_EQ(f.shown_text("SRC_MPPT_PERIOD"), "116");
    for (const char* id : {"SRC_MPPT_RATIO", "SRC_MPPT_WAIT", "SRC_MPPT_PERIOD"})
        EXPECT_EQ(f.shown(id).state(), RowState::ReadOnly) << id;
    EXPECT_TRUE(f.model->enable_callbacks_write);
}

TEST(ReadTab, RegisterValuesTheDecoderRefusesShowInvalidWhileTheOtherRowsDecode) {
    ReadForm f;
    const auto& R = QVR62471B::REG;
    // The values for Vovdis and Vovch sit just past the end of their ranges: 63 and 127 still
    // decode below, 64 and 128 do not. The refused code is shown in hexadecimal, so 58 appears as
    // 0x3A.
    struct Case {
        Register reg;
        std::uint8_t value;
        const char *id, *shown;
    } cases[] = {
        {R.VOVDIS, 64, "VOVDIS", "Invalid (0x40)"},
        {R.VCHRDY, 100, "VCHRDY", "Invalid (0x64)"},
        {R.VCHRDYBUCK, 100, "VCHRDYBUCK", "Invalid (0x64)"},
        {R.VOVCH, 128, "VOVCH", "Invalid (0x80)"},
        {R.SRC, 58, "SRCDATA", "Invalid (0x3A)"},  // a code the chip never reports
    };
    // All five are set before a single read, which shows that one refused register does not stop
    // the rows after it.
    for (const auto& c : cases) f.kit->set_reg(c.reg.address, c.value);
    f.tab().read_display_registers(kPort);
    for (const auto& c : cases) EXPECT_EQ(f.shown_text(c.id), c.shown) << c.id;
    EXPECT_EQ(f.shown_text("BUCK_VLOAD"), "OFF");
    EXPECT_EQ(f.shown_text("TEMP_COLD_CHARGE"), "-24.93");
    EXPECT_TRUE(f.dialogs.boxes.empty());

    // The largest valid codes still decode.
    f.kit->set_reg(R.VOVDIS.address, 63);
    f.kit->set_reg(R.VOVCH.address, 127);
    f.tab().read_display_registers(kPort);
    // With a start position of 0, npos means that the text does not begin with "Invalid".
    EXPECT_EQ(f.shown_text("VOVDIS").rfind("Invalid", 0), std::string::npos);
    EXPECT_EQ(f.shown_text("VOVCH"), "4.594");
}

TEST(ReadTab, AReadWithoutTheAdapterClearsEveryValueAndTheInterlocksStillListen) {
    ReadForm f;
    // Fills the rows and ticks the box first, so that the failed read has something to clear.
    f.tab().simulate_read();
    ASSERT_TRUE(f.shown("IRQ_I2CRDY_ENABLE").variable().get_bool());
    f.type("RTH0", "12000");

    f.tab().read_display_registers("ttyNONE");
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].title, "Error");
    EXPECT_EQ(f.dialogs.boxes[0].text, ERROR_I2C_NOT_CONNECTED);
    EXPECT_FALSE(f.tab().last_read_reg_values);
    for (const ConfigFrameParam* row : f.tab().controls_list_read) {
        if (row->type() == ParamType::TX) {
            EXPECT_EQ(row->variable().get(), "No Value.") << row->yaml_id();
        }
        if (row->type() == ParamType::CK) {
            EXPECT_FALSE(row->variable().get_bool()) << row->yaml_id();
        }
    }
    // Only values that come from the chip are cleared; what the user typed into a thermistor entry
    // stays.
    EXPECT_EQ(f.shown_text("RTH0"), "12000");

    EXPECT_TRUE(f.model->enable_callbacks_write);
    // The failed read must not leave the interlocks switched off. A real pick on the Write tab
    // proves it beyond the flag itself.
    f.set("CHG5V_EN", "Disable");
    EXPECT_EQ(f.state("CHG5V_CVEN"), RowState::Disabled);
}

// The same form is simulated in both modes, so rows greyed by the first read have to open again in
// the second, and the other way round.
TEST(ReadTab, SimulateShowsTheWriteTabsSourceModeWithTheOtherModesRowsGreyed) {
    ReadForm f;
    f.set("SRC_MODE", "MPPT");
    f.set("SRC_MPPT_RATIO", "70");
    f.tab().simulate_read();
    EXPECT_TRUE(std::filesystem::exists(f.folder.file("config.yaml")));
    EXPECT_EQ(f.shown_text("SRC_MODE"), "MPPT");
    EXPECT_EQ(f.shown_text("SRC_MPPT_RATIO"), "70");
    EXPECT_EQ(f.shown_text("SRC_LVL"), "n/a");
    EXPECT_EQ(f.shown("SRC_LVL").state(), RowState::Disabled);
    EXPECT_EQ(f.shown("SRC_MPPT_WAIT").state(), RowState::ReadOnly);

    f.set("SRC_MODE", "Constant Voltage");
    f.set("SRC_LVL", "1.500");
    f.tab().simulate_read();
    EXPECT_EQ(f.shown_text("SRC_LVL"), "1.500");
    EXPECT_EQ(f.shown("SRC_LVL").state(), RowState::ReadOnly);
    for (const char* id : {"SRC_MPPT_RATIO", "SRC_MPPT_WAIT", "SRC_MPPT_PERIOD"}) {
        EXPECT_EQ(f.shown_text(id), "n/a") << id;
        EXPECT_EQ(f.shown(id).state(), RowState::Disabled) << id;
    }
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST(ReadTab, ThermistorEntriesRecomputeTheThresholdsReadLast) {
    ReadForm f;
    // Nothing read yet: nothing to recompute.
    f.type("RTH0", "20000");
    EXPECT_EQ(f.shown_text("TEMP_COLD_CHARGE"), "No Value.");
    // Back to the default, so that the thresholds remembered below belong to 10000.
    f.type("RTH0", "10000");

    f.tab().simulate_read();
    const auto read = f.thresholds();
    const std::string current = f.shown_text("CURRENT_TEMP");
    f.type("RTH0", "20000");
    for (const char* id : kThresholdIds)
        EXPECT_EQ(f.shown_text(id), temperature(f, id, 3380, 20000, 22000, 298.15)) << id;
    // Guards against thresholds that never moved and a comparison that would not show it.
    EXPECT_NE(f.thresholds(), read);
    EXPECT_EQ(f.shown_text("CURRENT_TEMP"), current);  // changes with the next read only

    f.type("BETA", "abc");  // not a number yet: ignored
    EXPECT_EQ(f.shown_text("TEMP_COLD_CHARGE"),
              temperature(f, "TEMP_COLD_CHARGE", 3380, 20000, 22000, 298.15));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST(ReadTab, AThermistorNoTemperatureCanBeComputedWithShowsOneBoxAndTheDefaults) {
    struct Case {
        const char *id, *typed;
    } cases[] = {{"T0", "0"}, {"RTH0", "0"}, {"RDIV", "-22000"}};
    for (const auto& c : cases) {
        ReadForm f;
        f.tab().simulate_read();
        const auto read = f.thresholds();
        // A valid change first, which moves the thresholds away from read. The reset then has to
        // restore BETA as well as the entry that was wrong, and the thresholds must follow.
        f.type("BETA", "4000");
        f.dialogs.clear();
        f.type(c.id, c.typed);
        // The reset writes several entries, yet the user must see a single box.
        ASSERT_EQ(f.dialogs.boxes.size(), 1u) << c.id;
        EXPECT_EQ(f.dialogs.boxes[0].title, "Value Error");
        EXPECT_EQ(f.dialogs.boxes[0].text, "Wrong value, resetting the entry fields.");
        EXPECT_EQ(f.shown_text("RTH0"), "10000");
        EXPECT_EQ(f.shown_text("BETA"), "3380");
        EXPECT_EQ(f.shown_text("RDIV"), "22000");
        EXPECT_EQ(f.shown_text("T0"), "298.15");
        EXPECT_EQ(f.thresholds(), read) << c.id;
    }
}

// An unusable entry that is already present when a read starts is treated more mildly than one
// typed afterwards: no box and no reset. Only the five temperature rows show "n/a", and the others
// decode as usual.
TEST(ReadTab, AReadWithAThermistorEntryThatGivesNoTemperatureShowsNotAvailable) {
    for (const char* typed : {"abc", "0"}) {
        ReadForm f;
        f.type("RTH0", typed);
        f.tab().simulate_read();
        for (const char* id : kThresholdIds) EXPECT_EQ(f.shown_text(id), "n/a") << typed;
        EXPECT_EQ(f.shown_text("CURRENT_TEMP"), "n/a");
        EXPECT_EQ(f.shown_text("VOVDIS"), "2.513");
        EXPECT_TRUE(f.dialogs.boxes.empty());
    }
}

TEST(ReadTab, ARowWithoutRegisterAddressIsATableFault) {
    ReadForm f;
    FrameDesc frame;
    ParamDesc p;
    p.yaml_id = "ORPHAN";
    p.type = ParamType::TX;
    frame.params = {p};
    // Replaces the rows with a single one whose description has no register address.
    f.tab().init({frame});
    try {
        // Passes 48 zeros directly, so neither the kit nor a port is involved and the fault can
        // come only from the row.
        f.tab().read_display_registers(std::vector<int>(48, 0));
        FAIL() << "no failure";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "ORPHAN parameter wrongly configured: register address must be either an int "
                     "or a list of int");
    }
    // The flag must be restored on the way out of the exception too, or the Write tab's interlocks
    // would stay off.
    EXPECT_TRUE(f.model->enable_callbacks_write);
}

}  // namespace
}  // namespace qvr
