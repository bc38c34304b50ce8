// The "Read Registers" page shows the rows of the Read tab model and hands its buttons to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "core/form/read_tab_model.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using testing::WindowTest;

class ReadTabWidgetTest : public WindowTest {
protected:
    ControlsList& read_rows() { return window->chip_model().read_tab.controls_list_read; }
    // Every control shows its row: label text, check mark, entry text; locked as its row is.
    void expect_controls_show_rows() {
        for (ConfigFrameParam* r : read_rows()) {
            SCOPED_TRACE(r->yaml_id());
            QWidget* c = window->read_tab()->control(r->yaml_id());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->isEnabled(), r->state() != RowState::Disabled);
            switch (r->type()) {
                case ParamType::CK:
                    ASSERT_NE(qobject_cast<QCheckBox*>(c), nullptr);
                    EXPECT_EQ(qobject_cast<QCheckBox*>(c)->isChecked(), r->variable().get_bool());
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
        dialogs.clear();
        right_click(b);
        EXPECT_THAT(dialogs.console_lines, ElementsAre(id));
    }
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

}  // namespace
}  // namespace qvr
