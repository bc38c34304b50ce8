// The "Read Registers" page shows the rows of the Read tab model and hands its buttons to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/form/read_tab_model.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using testing::WindowTest;

// These tests compare the widgets of the read page with the rows of its model after a read from
// the kit, a simulated read from the Write tab's settings, or an edit of the thermistor entries. A
// row's yaml_id links it to its control. Tests change the page through buttons and key presses, or
// change Write tab rows and then simulate, and expect_controls_show_rows() then checks that page
// and model still agree. The window must be opened before any row or control is looked up.
class ReadTabWidgetTest : public WindowTest {
protected:
    ControlsList& read_rows() { return window->chip_model().read_tab.controls_list_read; }
    // Every control shows its row: label text, check mark, entry text; locked as its row is.
    void expect_controls_show_rows() {
        // The rows come from the live model, so each call compares against its current state. A
        // failed ASSERT leaves only this helper, and the calling test carries on.
        for (ConfigFrameParam* r : read_rows()) {
            SCOPED_TRACE(r->yaml_id());
            QWidget* c = window->read_tab()->control(r->yaml_id());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->isEnabled(), r->state() != RowState::Disabled);
            switch (r->type()) {
                case ParamType::CK:
                    ASSERT_NE(qobject_cast<QCheckBox*>(c), nullptr);
                    EXPECT_EQ(qobject_cast<QCheckBox*>(c)->isChecked(), r->variable().get_bool());
                    // Check boxes only display a value here. Together with the state check above,
                    // this requires every CK row to be Disabled in the model as well.
                    EXPECT_FALSE(c->isEnabled());
                    break;
                case ParamType::EN:
                    ASSERT_NE(qobject_cast<QLineEdit*>(c), nullptr);
                    EXPECT_EQ(qobject_cast<QLineEdit*>(c)->text().toStdString(),
                              r->variable().get());
                    break;
                default:
                    ASSERT_NE(qobject_cast<QLabel*>(c), nullptr);
                    EXPECT_EQ(qobject_cast<QLabel*>(c)->text().toStdString(), r->variable().get());
            }
        }
    }
    QLabel* label(const std::string& id) {
        // Gives null when the id has no control or the control is not a label, and the tests use
        // the result unchecked, so pass only ids of label rows.
        return qobject_cast<QLabel*>(window->read_tab()->control(id));
    }
};

TEST_F(ReadTabWidgetTest, RowsAndButtonsComeFromTheModel) {
    QVR62471B_GUI& w = open();
    ASSERT_NE(w.read_tab(), nullptr);
    ASSERT_FALSE(read_rows().empty());
    EXPECT_EQ(w.read_tab()->sub_notebook()->count(), w.write_tab()->sub_notebook()->count());
    const std::pair<const char*, const char*> buttons[] = {
        {"READTAB_READ", "Read Configuration from the QVR62471"},
        {"READTAB_SIMULATE", "Simulate reading (settings from Write tab)"},
    };
    for (const auto& [id, text] : buttons) {
        QPushButton* b = w.read_tab()->button(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->text().toStdString(), text);
        // Clearing first means the console holds only this button's output, and ElementsAre then
        // demands exactly one line, the id.
        dialogs.clear();
        right_click(b);
        EXPECT_THAT(dialogs.console_lines, ElementsAre(id));
    }
    // The page must match the model even before anything has been read.
    expect_controls_show_rows();
}

TEST_F(ReadTabWidgetTest, ReadFromTheKitShowsTheDecodedRows) {
    QVR62471B_GUI& w = open();
    w.read_tab()->button("READTAB_READ")->click();
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_TRUE(w.chip_model().read_tab.last_read_reg_values.has_value());
    EXPECT_NE(label("SRC_MODE")->text().toStdString(), ReadTab::NO_VALUE);
    expect_controls_show_rows();

    kit->set_unplugged(true);
    w.read_tab()->button("READTAB_READ")->click();
    ASSERT_EQ(dialogs.errors().size(), 1u);
    // A failed read drops the earlier reading and shows the no-value text, so old values cannot
    // pass for current ones.
    EXPECT_EQ(label("SRC_MODE")->text().toStdString(), ReadTab::NO_VALUE);
    expect_controls_show_rows();
}

TEST_F(ReadTabWidgetTest, SimulateGreysTheSourceRowsOfTheModeNotInUse) {
    QVR62471B_GUI& w = open();
    const struct {
        const char* mode;
        const char* greyed;
        const char* white;
    } cases[] = {
        {"MPPT", "SRC_LVL", "SRC_MPPT_WAIT"},
        {"Constant Voltage", "SRC_MPPT_WAIT", "SRC_LVL"},
    };
    // The second case swaps the roles of the two rows, so it also shows that SRC_LVL, greyed under
    // MPPT, turns white and enabled again under Constant Voltage.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        row("SRC_MODE").variable().set(c.mode);
        w.read_tab()->button("READTAB_SIMULATE")->click();
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(label("SRC_MODE")->text().toStdString(), c.mode);
        EXPECT_EQ(label(c.greyed)->text().toStdString(), ReadTab::NOT_AVAILABLE);
        EXPECT_FALSE(label(c.greyed)->isEnabled());
        EXPECT_NE(label(c.greyed)->palette().color(QPalette::Window), QColor(Qt::white));
        EXPECT_TRUE(label(c.white)->isEnabled());
        EXPECT_EQ(label(c.white)->palette().color(QPalette::Window), QColor(Qt::white));
        expect_controls_show_rows();
    }
}

// The thermistor entries act when the user is done with them: the half-typed "0000" of a
// Home, Delete on "10000" is no error, and 298.15 shows no reading of 2 K on the way.
TEST_F(ReadTabWidgetTest, ThermistorEntriesRecomputeTheReadingsWhenCommitted) {
    QVR62471B_GUI& w = open();
    // Simulating first gives the label a decoded reading to compare with; the text is kept as the
    // reference for the steps below.
    w.read_tab()->button("READTAB_SIMULATE")->click();
    const QString reading = label("TEMP_COLD_CHARGE")->text();
    auto* rth0 = qobject_cast<QLineEdit*>(w.read_tab()->control("RTH0"));
    auto* t0 = qobject_cast<QLineEdit*>(w.read_tab()->control("T0"));
    ASSERT_TRUE(rth0 && t0);

    QTest::keyClick(rth0, Qt::Key_Home);
    QTest::keyClick(rth0, Qt::Key_Delete);
    // Confirms that the keys reached the entry and removed the leading 1; otherwise the missing
    // error below would prove nothing.
    ASSERT_EQ(rth0->text(), "0000");
    EXPECT_TRUE(dialogs.boxes.empty());
    // Return commits the entry. The value 0000 is refused with one error, the entry goes back to
    // 10000 and the reading stays as it was.
    QTest::keyClick(rth0, Qt::Key_Return);
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0].text, "Wrong value, resetting the entry fields.");
    EXPECT_EQ(rth0->text(), "10000");
    EXPECT_EQ(label("TEMP_COLD_CHARGE")->text(), reading);

    dialogs.clear();
    // Selecting everything makes the first key replace the old text, so the entry passes through
    // 2, 29, 298 and so on, and none of these may change the reading.
    t0->selectAll();
    for (const QChar c : QString("298.15")) {
        QTest::keyClicks(t0, QString(c));
        EXPECT_EQ(label("TEMP_COLD_CHARGE")->text(), reading) << t0->text().toStdString();
    }
    QTest::keyClick(t0, Qt::Key_Return);
    // Committing 298.15 gives the same reading as before, so the change expected below comes from
    // RTH0 alone.
    EXPECT_EQ(label("TEMP_COLD_CHARGE")->text(), reading);
    rth0->selectAll();
    QTest::keyClicks(rth0, "4700");
    QTest::keyClick(rth0, Qt::Key_Return);
    EXPECT_NE(label("TEMP_COLD_CHARGE")->text(), reading);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The Read tab keeps its own thermistor numbers, and says when they are not the Write tab's.
TEST_F(ReadTabWidgetTest, ThermistorNumbersOtherThanTheWriteTabsAreNotedWithAOneClickFix) {
    QVR62471B_GUI& w = open();
    QLabel* note = w.read_tab()->thermistor_note();
    QPushButton* use = w.read_tab()->use_write_thermistor_button();
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
    // whenever the page around it is not on show.
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(use->isHidden());

    row("RTH0").variable().set("4700");
    row("BETA").variable().set("3950");
    w.read_tab()->button("READTAB_SIMULATE")->click();
    // This reading is still decoded with the page's own 10000 and 3380, although the simulated
    // settings come from the Write tab.
    const QString own_reading = label("TEMP_COLD_CHARGE")->text();
    EXPECT_FALSE(note->isHidden());
    EXPECT_FALSE(use->isHidden());
    // The note names only the numbers that differ, so T0 does not appear in it.
    EXPECT_EQ(note->text().toStdString(),
              "Decoded with RTH0 10000, BETA 3380; the Write tab has RTH0 4700, BETA 3950.");

    // One click copies both numbers into the entries and recomputes the reading without another
    // simulate. With nothing left to differ, the note and its button hide again.
    use->click();
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.read_tab()->control("RTH0"))->text(), "4700");
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.read_tab()->control("BETA"))->text(), "3950");
    EXPECT_NE(label("TEMP_COLD_CHARGE")->text(), own_reading);
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(use->isHidden());
    EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
}  // namespace qvr
