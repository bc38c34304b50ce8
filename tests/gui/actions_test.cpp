// The Write tab's buttons hand their work to the model and the user sees its answers: a write
// reaches the (simulated) kit, a missing port writes nothing, the register exports are exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/chip/qvr62471b.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using testing::WindowTest;

TEST_F(WindowTest, WriteConfigurationLeavesTheImageInTheKit) {
    QVR62471B_GUI& w = open();
    ASSERT_EQ(w.selected_port(), SIMULATED_PORT_NAME);
    // A setting away from the chip's reset value, so the kit cannot hold the image by chance.
    auto* tmult = control<QComboBox>("BOOSTLP_TMULT");
    tmult->setCurrentIndex(tmult->currentIndex() == 0 ? 1 : 0);
    click("WRITAB_WRITE");

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "info");
    EXPECT_EQ(dialogs.boxes[0].title, "Success");
    EXPECT_EQ(dialogs.boxes[0].text, "Registers written successfully.");

    const std::vector<int> image = w.model().settings_to_registers();
    int compared = 0, changed = 0;
    for (const Register& r : QVR62471B::REG.get_register_list()) {
        if (!r.writable() || r.address >= static_cast<int>(image.size())) continue;
        EXPECT_EQ(kit->reg(r.address), image[r.address]) << r.name;
        ++compared;
        changed += image[r.address] != r.default_value;
    }
    EXPECT_GE(compared, 20);
    EXPECT_GE(changed, 1);
}

TEST_F(WindowTest, WriteWithoutPortOnlyAsksForOne) {
    GuiOptions o = options();
    o.list_ports = [] { return std::vector<SerialPortInfo>{}; };
    QVR62471B_GUI& w = open(o);
    ASSERT_EQ(w.selected_port(), "");
    click("WRITAB_WRITE");

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "error");
    EXPECT_EQ(dialogs.boxes[0].title, "Error");
    EXPECT_EQ(dialogs.boxes[0].text, "Please select a COM port.");
    EXPECT_TRUE(kit->received_bytes().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.file("config.yaml")));
}

TEST_F(WindowTest, RegisterExportsAreExact) {
    open();
    click("WRITAB_REGCOPY");
    ASSERT_TRUE(dialogs.clipboard.has_value());
    const std::string values = *dialogs.clipboard;
    // 48 values; the first is VERSION, the last five the part-number digit codes.
    EXPECT_TRUE(std::regex_match(values, std::regex("0x00(, 0x[0-9A-F]{2}){42}(, 0x3[0-9]){5}")))
        << values;
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "");
    EXPECT_EQ(dialogs.boxes[0].text,
              "Register values generated from the interface settings have been copied to the "
              "clipboard.\n\nThe whole register map is represented from VERSION (0x00) to PN4 "
              "(0xE4). Read-only register values are set to 0x00.\n");

    dialogs.clear();
    const std::string export_file = folder.file("registers.txt");
    dialogs.save_answers = {export_file};
    click("WRITAB_REGFILE");
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    EXPECT_EQ(dialogs.save_requests[0].initial_dir, ".");
    EXPECT_EQ(dialogs.save_requests[0].default_extension, ".txt");
    ASSERT_EQ(dialogs.save_requests[0].types.size(), 1u);
    EXPECT_EQ(dialogs.save_requests[0].types[0].label, "Text files");
    EXPECT_EQ(dialogs.save_requests[0].types[0].pattern, "*.txt");
    EXPECT_EQ(testing::read_file_text(export_file),
              "All registers, including the read-only registers, are represented. Read-only "
              "register values are set to 0x00.\n" +
                  values + "\n");
}

TEST_F(WindowTest, SiliconVersionIsReadFromTheSelectedPort) {
    kit->set_reg(0, 0x12);
    open();
    click("WRITAB_READ_CHIP_VER");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "IC silicon version");
    EXPECT_EQ(dialogs.boxes[0].text, "The QVR IC silicon version is:\n    v18");
}

TEST_F(WindowTest, ReadYamlFileShowsTheLoadedFile) {
    QVR62471B_GUI& w = open();
    w.close();  // writes a complete file to load back
    const std::string file = folder.file("config.yaml");
    dialogs.open_answers = {file};
    click("WRITAB_READ");
    EXPECT_TRUE(dialogs.errors().empty());
    // The label may break the path after its separators; the text is the model's.
    QString shown = w.write_tab()->loaded_yaml_label()->text();
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown.toStdString(), "\nCurrently loaded yaml file: " + file);
    EXPECT_EQ(w.write_tab()->loaded_yaml_label()->height(),
              w.write_tab()->loaded_yaml_label()->heightForWidth(240));
}

}  // namespace
}  // namespace qvr
