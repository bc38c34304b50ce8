// The Write tab's buttons on the chip's own tables, against the simulated kit: writing the
// settings, the register exports, the silicon version and the bridge failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_runner.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/form/qvr62471b_model.h"
#include "core/messages.h"
#include "core/transport/sc18im704pwj.h"
#include "core/yaml_io.h"
#include "form_test_support.h"
#include "sim/simulated_kit.h"

namespace qvr {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using ::testing::HasSubstr;
using testing::read_file_text;
using testing::write_file_text;

// Each test builds a ChipForm, changes entries or puts a fault on the simulated kit, calls the
// model as a button would, and then reads the outcome from the recorded dialogs, the kit's
// registers and the files in a temporary folder. The model reaches the kit through its open_bridge
// hook, which the form fills with an SC18IM704PWJ driver over a kit connection. The settings are
// autosaved to config.yaml in that folder, and several tests use it as a second witness to what
// was written or exported. Boxes accumulate in the dialogs, so a test that makes several calls
// either clears them in between or counts them together.
const std::string kPort = "ttyKIT";

// The chip's Write tab wired to a simulated kit on the port kPort.
struct ChipForm {
    // Declaration order matters, because members are initialised from top to bottom: model is
    // built from dialogs and folder, and kit from clock, so each must stay below what it uses.
    testing::RecordingDialogs dialogs;
    testing::TempFolder folder;
    ManualClock clock;
    std::shared_ptr<sim::SimulatedKit> kit = std::make_shared<sim::SimulatedKit>(clock);
    QVR62471B_Model model{dialogs, folder.str()};

    ChipForm() {
        // Waits the model makes through this hook return at once, so they cost the tests no real
        // time.
        model.sleep = [](Nanos) {};
        // The lambda captures this, so a copied or moved form would still connect to the kit of
        // the one it was made in; each test keeps its form in place.
        model.open_bridge = [this](const std::string& port) -> std::unique_ptr<I2cDriver> {
            // A port name other than kPort throws, so a model that passed on the wrong name would
            // end in a failure instead of reaching the kit.
            if (port != kPort) throw BridgePortError("no port " + port);
            return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
        };
        model.init();
    }
    ConfigFrameParam& at(const std::string& id) {
        return *model.controls_list_write.get_control_from_yaml_id(id);
    }
    std::string config_path() const { return folder.file("config.yaml"); }
};

// The details field is not compared, so a box carrying a cause still matches; tests that care
// about the cause check details themselves.
bool same_box(const Box& b, const std::string& kind, const std::string& title,
              const std::string& text) {
    return b.kind == kind && b.title == title && b.text == text;
}

TEST(WriteConfiguration, PutsTheImageIntoTheChipAndSaysSo) {
    ChipForm f;
    f.at("BUCK_TMULT").variable().set("8");  // not the default, to see it arrive
    f.model.write_button_callback(kPort);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(same_box(f.dialogs.boxes[0], "info", "Success", "Registers written successfully."));

    // The expected values come from a separate controller fed with the autosaved file, so the loop
    // below shows that file and chip agree, not merely that the model agrees with itself.
    QVR62471B_Controller ctrl;
    ctrl.apply_yaml_config(read_yaml_file(f.config_path()));
    int writable = 0;
    for (const auto* e : ctrl.cfg().get_register_list()) {
        if (e->rw.find('w') == std::string::npos) continue;
        ++writable;
        EXPECT_EQ(f.kit->reg(e->address), e->value) << e->name;
    }
    // Guards the loop above: if the 'w' filter matched nothing, no register would be compared and
    // the test would still pass. The count has to follow the register map.
    EXPECT_EQ(writable, 23);
    EXPECT_EQ(read_yaml_file(f.config_path()).at("BUCK_TMULT"), Value(8));
}

TEST(WriteConfiguration, WithoutAPortOnlyAsksForOne) {
    ChipForm f;
    // A marker that is no real configuration: finding it unchanged afterwards shows that the
    // refused write did not autosave either.
    write_file_text(f.config_path(), "earlier\n");
    f.model.write_button_callback("");
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(same_box(f.dialogs.boxes[0], "error", "Error", "Please select a COM port."));
    EXPECT_EQ(read_file_text(f.config_path()), "earlier\n");
}

// A bridge whose port dies in the middle of the burst.
struct DyingBridge : I2cDriver {
    DyingBridge() : I2cDriver(97) {}
    // Only the burst write is overridden, and it throws with the cause Unplugged, which the box
    // has to turn into its details text.
    void write_n_registers(int, const std::vector<int>&) override {
        throw BridgePortError("the adapter was pulled out", LinkFailure::Unplugged);
    }
};

TEST(WriteConfiguration, FailuresEndInABoxAndNeverInACrash) {
    struct Case {
        const char* what;
        std::function<void(ChipForm&)> arrange;
        std::vector<std::string> box_parts;
        std::string details = "";  // the cause, under the box's details
    } cases[] = {
        {"unplugged",
         [](ChipForm& f) { f.kit->set_unplugged(true); },
         {ERROR_I2C_NOT_CONNECTED},
         "No such port: the adapter is unplugged"},
        {"chip silent on the read-back",
         [](ChipForm& f) { f.kit->set_silent(true); },
         {ERROR_I2C_NOT_CONNECTED},
         "No reply from the bridge within 2 s"},
        {"port dies in the burst",
         [](ChipForm& f) {
             f.model.open_bridge = [](const std::string&) -> std::unique_ptr<I2cDriver> {
                 return std::make_unique<DyingBridge>();
             };
         },
         {ERROR_I2C_NOT_CONNECTED},
         "The adapter was unplugged."},
        // Past the interlocks, as an edited file could bring it: the chip's mapping refuses it.
        {"value the chip refuses",
         [](ChipForm& f) {
             f.model.enable_callbacks_write = false;
             f.at("BUCK_TMULT").variable().set("5");
         },
         {"BUCK_TMULT", "5"}},
        {"emptied entry",
         [](ChipForm& f) { f.at("RDIV").variable().set(""); },
         {"RDIV", "a number is needed"}},
        // The chip answers but keeps another value: never "written successfully".
        {"register stuck on the chip",
         [](ChipForm& f) { f.kit->chip().set_stuck(QVR62471B::REG.VOVDIS.address, 0x2A); },
         {"read back differently", "Not matching: VOVDIS (wrote 0x", ", reads 0x2A)"}},
    };
    // A new form for each case keeps a fault such as an unplugged kit or a stuck register from
    // leaking into the next one.
    for (const auto& c : cases) {
        ChipForm f;
        // Runs after the form's constructor, so a case can replace the open_bridge hook that the
        // constructor installed.
        c.arrange(f);
        f.model.write_button_callback(kPort);
        // The assertion must stop the test here, since the lines below index the first box. The
        // remaining cases are then not run.
        ASSERT_EQ(f.dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(f.dialogs.boxes[0].kind, "error") << c.what;
        EXPECT_EQ(f.dialogs.boxes[0].title, "Error") << c.what;
        for (const auto& part : c.box_parts)
            EXPECT_THAT(f.dialogs.boxes[0].text, HasSubstr(part)) << c.what;
        EXPECT_THAT(f.dialogs.boxes[0].details, HasSubstr(c.details)) << c.what;
    }
}

TEST(RegisterExport, ClipboardHoldsTheImageOfTheSettingsWithThePartNumber) {
    ChipForm f;
    f.model.registers_to_clipboard();
    ASSERT_TRUE(f.dialogs.clipboard);
    const std::string& text = *f.dialogs.clipboard;
    // 47 commas separate 48 values: 24 for registers 0 to 23, 19 for 24 to 42, and 5 for the part
    // number.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 47);
    EXPECT_THAT(text, ::testing::StartsWith("0x00, "));
    // Read-only registers 24 to 42 as 0x00, then PN0 to PN4: "62471" last digit first.
    std::string read_only;
    for (int i = 24; i <= 42; ++i) read_only += "0x00, ";
    EXPECT_THAT(text, ::testing::EndsWith(read_only + "0x31, 0x37, 0x34, 0x32, 0x36"));
    // The same line as the command line makes from the autosave the export wrote.
    auto cli = run_cli("image " + f.config_path());
    // Relies on the export above having autosaved, because the command line reads its settings
    // from that file.
    EXPECT_EQ(cli.out, text + "\n") << cli.err;

    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(
        same_box(f.dialogs.boxes[0], "info", "",
                 "Register values generated from the interface settings have been copied to the "
                 "clipboard.\n\nThe whole register map is represented from VERSION (0x00) to PN4 "
                 "(0xE4). Read-only register values are set to 0x00.\n"));
}

TEST(RegisterExport, FileHoldsTheNoteAndTheValues) {
    ChipForm f;
    f.model.registers_to_clipboard();
    const std::string values = *f.dialogs.clipboard;
    // Drops the box left by the clipboard export, which would otherwise break the check below that
    // a file export shows none.
    f.dialogs.clear();

    const std::string file = f.folder.file("regs.txt");
    // One answer serves one save dialog. The second export below finds none left, which plays the
    // user cancelling.
    f.dialogs.save_answers.push_back(file);
    f.model.registers_to_file();
    EXPECT_EQ(read_file_text(file),
              "All registers, including the read-only registers, are represented. Read-only "
              "register values are set to 0x00.\n" +
                  values + "\n");
    EXPECT_TRUE(f.dialogs.boxes.empty());
    ASSERT_EQ(f.dialogs.save_requests.size(), 1u);
    EXPECT_EQ(f.dialogs.save_requests[0].initial_dir, ".");
    EXPECT_EQ(f.dialogs.save_requests[0].default_extension, ".txt");
    EXPECT_EQ(f.dialogs.save_requests[0].types[0].label, "Text files");
    EXPECT_EQ(f.dialogs.save_requests[0].types[0].pattern, "*.txt");

    // Cancelled: no export, but the settings were autosaved on the way.
    fs::remove(f.config_path());
    f.model.registers_to_file();
    EXPECT_TRUE(fs::exists(f.config_path()));
    EXPECT_TRUE(f.dialogs.boxes.empty());

    // A folder that cannot be written: a box, and nothing else.
    f.dialogs.save_answers.push_back(f.folder.file("missing/regs.txt"));
    f.model.registers_to_file();
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].title, "Error");
    EXPECT_THAT(f.dialogs.boxes[0].text, HasSubstr("missing/regs.txt"));
}

TEST(SiliconVersion, ShowsTheVersionRegisterInDecimal) {
    ChipForm f;
    // 0x12 is 18 in decimal, so a version printed in hexadecimal would read v12 and fail.
    f.kit->set_reg(0, 0x12);
    f.model.read_silicon_version(kPort);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(same_box(f.dialogs.boxes[0], "info", "IC silicon version",
                         "The QVR IC silicon version is:\n    v18"));

    f.dialogs.clear();
    f.model.read_silicon_version("");
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(same_box(f.dialogs.boxes[0], "error", "Error", ERROR_I2C_NOT_CONNECTED));
}

TEST(RegisterAccess, AChipThatDoesNotAnswerFailsTheCheckRead) {
    ChipForm f;
    EXPECT_TRUE(f.model.write_registers_and_check_i2c(kPort, 23, {1}));
    EXPECT_EQ(f.kit->reg(23), 1);
    EXPECT_EQ(f.model.read_registers_and_check_i2c(kPort, 23, 1), std::vector<std::uint8_t>{1});
    EXPECT_TRUE(f.dialogs.boxes.empty());

    f.kit->set_silent(true);
    EXPECT_FALSE(f.model.write_registers_and_check_i2c(kPort, 22, {3}));
    EXPECT_EQ(f.kit->reg(22), 3);  // the write itself went through unconfirmed
    // The result tests as false only when no read succeeded; a register holding 0 would still come
    // back as a one-byte list.
    EXPECT_FALSE(f.model.read_registers_and_check_i2c(kPort, 0, 1));
    // One box for each of the two failed calls; the successful calls before them left none.
    ASSERT_EQ(f.dialogs.boxes.size(), 2u);
    for (const auto& b : f.dialogs.boxes)
        EXPECT_TRUE(same_box(b, "error", "Error", ERROR_I2C_NOT_CONNECTED));
}

TEST(ChipForm, ASavedFileLoadsBackToTheSameSettings) {
    ChipForm first;
    first.at("SRC_MODE").variable().set("MPPT");
    first.at("APM_MODE").variable().set("Power");
    first.at("IRQ_VOVDIS_ENABLE").variable().set_bool(true);
    const std::string file = first.folder.file("saved.yaml");
    first.dialogs.save_answers.push_back(file);
    first.model.save_to_file();

    ChipForm second;
    second.dialogs.open_answers.push_back(file);
    second.model.read_file();
    EXPECT_TRUE(second.dialogs.boxes.empty());
    // Closing writes the loaded settings to the second form's own config.yaml, which is what gets
    // compared with the saved file.
    second.model.on_closing();
    const ConfigMap saved = read_yaml_file(file);
    // Equality alone would also hold if both files lacked the same entry, so the number of entries
    // is pinned too.
    EXPECT_EQ(saved.size(), 49u);
    EXPECT_EQ(read_yaml_file(second.config_path()), saved);
    // The file holds the lower-case value, not the text "Power" that was set in the form.
    EXPECT_EQ(saved.at("APM_MODE"), Value("power"));
}

}  // namespace
}  // namespace qvr
