// The raw register pages: every register read from the kit shows as 0xAB, typed values reach
// the kit one by one, and the Write tab's settings fill the writable entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <algorithm>
#include <cmath>

#include "core/chip/qvr62471b.h"
#include "core/form/raw_registers.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::WindowTest;

// These tests drive the two raw register pages through the real window, clicking their buttons and
// comparing what the controls show with the kit's registers and the register list. A register's
// address is the key that joins its entry on the write page, its label on the read page and its
// value in the kit. Each test calls open() before it looks up a control. Messages collect in
// dialogs until it is cleared, so a box count covers everything since the last clear.
class RawTabsTest : public WindowTest {
protected:
    // The cast gives null for a missing control as well as for one of another class. Throwing ends
    // the test with a reported failure instead of a crash on a null pointer; the message gives the
    // address in decimal, so 0x17 appears as 23.
    QLineEdit* entry(int address) {
        auto* e = qobject_cast<QLineEdit*>(window->raw_write_tab()->control_at(address));
        if (!e) throw std::runtime_error("no raw entry at " + std::to_string(address));
        return e;
    }
    QLabel* value_label(int address) {
        auto* l = qobject_cast<QLabel*>(window->raw_read_tab()->control_at(address));
        if (!l) throw std::runtime_error("no raw label at " + std::to_string(address));
        return l;
    }
    static std::vector<Register> registers() { return QVR62471B::REG.get_register_list(); }
};

TEST_F(RawTabsTest, PagesFollowTheWriteAndReadTabs) {
    QVR62471B_GUI& w = open();
    std::vector<std::string> titles;
    for (int i = 0; i < w.notebook()->count(); ++i)
        titles.push_back(w.notebook()->tabText(i).toStdString());
    // This has to be a fatal check, because begin() + 4 below would run past the end of a shorter
    // list.
    ASSERT_GE(titles.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(titles.begin(), titles.begin() + 4),
                ElementsAre("Write Registers", "Read Registers", "Raw Registers Write",
                            "Raw Registers Read"));
    EXPECT_EQ(w.raw_write_tab()->note_label()->text().toStdString(), RAW_WRITE_NOTE);
    const std::pair<const char*, const char*> buttons[] = {
        {"WRITERAWTAB_WRITE", "Write registers to the QVR62471"},
        {"WRITERAWTAB_SET", "Set from \"Write Registers\" tab"},
        {"WRITERAWTAB_CLEAR", "Clear register values"},
        {"READRAWTAB_READ", "Read registers from the QVR62471"},
    };
    for (const auto& [id, text] : buttons) {
        // An id the write page does not know is looked up on the read page, so one table serves
        // both pages.
        QPushButton* b = w.raw_write_tab()->button(id) ? w.raw_write_tab()->button(id)
                                                       : w.raw_read_tab()->button(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->text().toStdString(), text);
    }
    // Read-only registers cannot be typed in, and their labels are greyed.
    for (const Register& r : registers()) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(entry(r.address)->isEnabled(), r.writable());
        EXPECT_EQ(entry(r.address)->text().toStdString(), r.writable() ? "" : RAW_READ_ONLY_TEXT);
        EXPECT_EQ(value_label(r.address)->isEnabled(), r.writable());
        EXPECT_EQ(value_label(r.address)->text().toStdString(), "");
    }
}

TEST_F(RawTabsTest, ReadShowsEveryRegisterOfTheKit) {
    // The 43 addresses from 0x00 to 0x2A get 0x80 to 0xAA, and the five from 0xE0 get 0x40 to
    // 0x44. No two registers share a value, so a label filled from the wrong register is noticed.
    QVR62471B_GUI& w = open();
    // Values that differ between 43..47 and the part-number registers.
    for (int a = 0; a <= 0x2A; ++a) kit->set_reg(a, static_cast<std::uint8_t>(0x80 + a));
    for (int a = 0xE0; a <= 0xE4; ++a) kit->set_reg(a, static_cast<std::uint8_t>(a - 0xA0));
    w.raw_read_tab()->button("READRAWTAB_READ")->click();

    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(registers().size(), 48u);
    for (const Register& r : registers())
        EXPECT_EQ(value_label(r.address)->text().toStdString(), hex_byte_text(kit->reg(r.address)))
            << r.name;
    // A literal pins the format down: 0xE0 - 0xA0 is 0x40. The loop above takes its expected text
    // from hex_byte_text and would not notice a change in that function.
    EXPECT_EQ(value_label(0xE0)->text().toStdString(), "0x40");

    // Read-only values stand apart from the writable ones yet read as easily (the contrast
    // of text on panel that legible text needs, 4.5:1 or more).
    auto colour = [](const QLabel* l, QPalette::ColorRole role) {
        // Disabled labels take their colours from another palette group, so the group is chosen by
        // the label's state to get the colours it is drawn with.
        return l->palette().color(l->isEnabled() ? QPalette::Active : QPalette::Disabled, role);
    };
    // Relative luminance, from 0 for black to 1 for white: each channel is made linear first, then
    // weighted by how bright it looks to the eye.
    auto luminance = [](QColor c) {
        auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const QColor writable_panel = colour(value_label(0x17), QPalette::Window);
    for (const Register& r : registers()) {
        SCOPED_TRACE(r.name);
        const QLabel* l = value_label(r.address);
        const double a = luminance(colour(l, QPalette::WindowText));
        const double b = luminance(colour(l, QPalette::Window));
        // Taking max over min makes the ratio independent of whether text or panel is lighter.
        // Black on white gives 1.05 / 0.05 = 21, the highest possible value.
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5);
        // The panel of 0x17 is the reference for writable rows. Only writable rows may have that
        // colour, so this checks both directions at once.
        EXPECT_EQ(colour(l, QPalette::Window) == writable_panel, r.writable());
    }
}

TEST_F(RawTabsTest, ReadWithoutKitKeepsTheLabels) {
    QVR62471B_GUI& w = open();
    // A first read with the kit plugged in fills the labels. Without it the label would still be
    // empty, and a failed read that wiped it would go unnoticed.
    w.raw_read_tab()->button("READRAWTAB_READ")->click();
    kit->set_unplugged(true);
    const std::string before = value_label(0x17)->text().toStdString();
    w.raw_read_tab()->button("READRAWTAB_READ")->click();
    // Nothing is cleared between the two reads, so exactly one error also shows that the first
    // read raised none.
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0].text, ERROR_I2C_NOT_CONNECTED);
    EXPECT_EQ(value_label(0x17)->text().toStdString(), before);
}

TEST_F(RawTabsTest, WriteSendsTheTypedValuesAndReports) {
    QVR62471B_GUI& w = open();
    // One entry is filled and the others stay empty; empty entries are skipped, hence the count of
    // 1 in the message.
    entry(0x17)->setText("0x01");
    w.raw_write_tab()->button("WRITERAWTAB_WRITE")->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "info");
    EXPECT_EQ(dialogs.boxes[0].title, "Success");
    EXPECT_EQ(dialogs.boxes[0].text, "1 registers have been succesfully written.");
    EXPECT_THAT(dialogs.console_lines, Contains("Register 0x17: written 0x01"));

    // A faulty entry stops the run: rows before it are written, none after it, no success box.
    dialogs.clear();
    // Emptying 0x17 leaves three rows for the second run: a good one, a faulty one and a good one
    // after it.
    entry(0x17)->clear();
    entry(0x01)->setText("0b101");
    entry(0x05)->setText("abc");
    entry(0x06)->setText("7");
    // The register is set to 0 beforehand, so finding 0 afterwards proves that the 7 was not sent.
    kit->set_reg(0x06, 0);
    w.raw_write_tab()->button("WRITERAWTAB_WRITE")->click();
    // Binary input is accepted: 0b101 arrives as 5.
    EXPECT_EQ(kit->reg(0x01), 5);
    EXPECT_EQ(kit->reg(0x06), 0);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Error");
    EXPECT_EQ(dialogs.boxes[0].text, "Wrong value: abc (register 0x05)");
    EXPECT_EQ(entry(0x05)->text().toStdString(), "abc");
}

TEST_F(RawTabsTest, NothingTypedOpensNoBridge) {
    QVR62471B_GUI& w = open();
    w.raw_write_tab()->button("WRITERAWTAB_WRITE")->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "");
    EXPECT_EQ(dialogs.boxes[0].text, "Nothing to write !");
    // No bytes at all means the click ends before any traffic with the kit, not merely before a
    // register write.
    EXPECT_TRUE(kit->received_bytes().empty());
}

TEST_F(RawTabsTest, SetFromWriteTabThenClear) {
    QVR62471B_GUI& w = open();
    w.raw_write_tab()->button("WRITERAWTAB_SET")->click();
    EXPECT_TRUE(dialogs.errors().empty());
    // The image runs parallel to the register list: image[i] belongs to regs[i], not to address i.
    // The size check below keeps the indexing in range.
    const std::vector<int> image = w.model().settings_to_registers();
    const std::vector<Register> regs = registers();
    ASSERT_EQ(image.size(), regs.size());
    for (std::size_t i = 0; i < regs.size(); ++i) {
        SCOPED_TRACE(regs[i].name);
        EXPECT_EQ(entry(regs[i].address)->text().toStdString(),
                  regs[i].writable() ? hex_byte_text(image[i]) : RAW_READ_ONLY_TEXT);
    }

    // Clearing empties the writable entries only; the read-only ones keep their fixed text.
    w.raw_write_tab()->button("WRITERAWTAB_CLEAR")->click();
    for (const Register& r : regs)
        EXPECT_EQ(entry(r.address)->text().toStdString(), r.writable() ? "" : RAW_READ_ONLY_TEXT)
            << r.name;
}

TEST_F(RawTabsTest, RightClickShowsTheRegisterHelp) {
    open();
    const struct {
        int address;
        const char* text;
    } cases[] = {
        {0x03, "Reserved register (write ignored)"},
        {0x17, "CTRL register (address 0x17)"},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        right_click(entry(c.address));
        right_click(value_label(c.address));
        // Each page must answer with a box of its own. The count is checked first because the loop
        // below would pass on an empty list.
        ASSERT_EQ(dialogs.boxes.size(), 2u) << c.address;
        for (const auto& box : dialogs.boxes) EXPECT_EQ(box.text, c.text);
    }
}

}  // namespace
}  // namespace qvr
