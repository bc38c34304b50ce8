// The window as a user's hands meet it: typing key by key, right clicks on greyed rows, closing
// with an entry that cannot be saved, clicks and the wheel on choice boxes, Enter on buttons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::WindowTest;

class UserInputTest : public WindowTest {
protected:
    // A window shown and active, so that focus behaves as on a desktop; no adapter plugged in
    // unless given.
    QVR62471B_GUI& open_active(std::vector<SerialPortInfo> ports = {}) {
        GuiOptions o = options();
        o.list_ports = [ports] { return ports; };
        QVR62471B_GUI& w = open(std::move(o));
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    std::vector<std::string> thresholds() {
        std::vector<std::string> out;
        for (const char* id : {"TEMP_COLD_CHARGE", "TEMP_HOT_CHARGE", "TEMP_COLD_DISCHARGE",
                               "TEMP_HOT_DISCHARGE"})
            out.push_back(control<QComboBox>(id)->currentText().toStdString());
        return out;
    }
    // Brings the tab and sub-tab that hold `w` to the front, as a user does before clicking.
    static void reveal(QWidget* w) {
        for (QWidget* page = w; page; page = page->parentWidget()) {
            QWidget* stack = page->parentWidget();
            if (!stack || !qobject_cast<QStackedWidget*>(stack)) continue;
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(page);
        }
    }
    // Selects the entry's text and types over it, one key at a time.
    static void type_over(QLineEdit* entry, const QString& text) {
        entry->setFocus(Qt::MouseFocusReason);
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }
};

TEST_F(UserInputTest, TypingAThermistorValueKeepsTheThresholdsTemperatures) {
    open_active();
    dialogs.clear();
    const std::vector<std::string> defaults = {"-24.93", "69.78", "-24.93", "69.78"};
    ASSERT_EQ(thresholds(), defaults);

    // Enter commits: 4, 47 and 470 on the way to 4700 leave the thresholds alone.
    auto* rth0 = control<QLineEdit>("RTH0");
    type_over(rth0, "4700");
    EXPECT_EQ(thresholds(), defaults);
    QTest::keyClick(rth0, Qt::Key_Return);
    EXPECT_EQ(rth0->text().toStdString(), "4700");
    EXPECT_EQ(thresholds(), (std::vector<std::string>{"-24.89", "69.38", "-24.89", "69.38"}));

    // Leaving the entry commits as well; a committed 0 gets the default back.
    auto* beta = control<QLineEdit>("BETA");
    type_over(beta, "0");
    control<QLineEdit>("RDIV")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(beta->text().toStdString(), "3380");
    EXPECT_THAT(dialogs.console_lines, ElementsAre("Value error in Entry"));
}

TEST_F(UserInputTest, RightClickReachesGreyedControls) {
    QVR62471B_GUI& w = open_active();
    w.read_tab()->button("READTAB_SIMULATE")->click();  // the unused source mode reads "n/a"
    auto info_of = [](const ControlsList& list, const std::string& id) {
        return list.get_control_from_yaml_id(id)->desc().info;
    };
    const ControlsList& read_rows = w.chip_model().read_tab.controls_list_read;
    const struct {
        const char* what;
        QWidget* target;
        std::string text;
    } cases[] = {
        {"MPPT ratio (constant voltage)", control<QComboBox>("SRC_MPPT_RATIO")->lineEdit(),
         row("SRC_MPPT_RATIO").desc().info},
        {"SRC_LOW \"Reserved\"", control<QComboBox>("SRC_LOW"), row("SRC_LOW").desc().info},
        {"buck timing (load off)", control<QComboBox>("BUCK_TMULT"), row("BUCK_TMULT").desc().info},
        {"Read tab check box", w.read_tab()->control("IRQ_VOVDIS_ENABLE"),
         info_of(read_rows, "IRQ_VOVDIS_ENABLE")},
        {"Read tab n/a value", w.read_tab()->control("SRC_MPPT_RATIO"),
         info_of(read_rows, "SRC_MPPT_RATIO")},
        {"raw Read Only entry", w.raw_write_tab()->control_at(0),
         w.raw_write_tab()->controls_list()[0]->desc().info},
        {"raw read-only value", w.raw_read_tab()->control_at(0),
         w.raw_read_tab()->controls_list()[0]->desc().info},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.target, nullptr) << c.what;
        ASSERT_FALSE(c.target->isEnabled()) << c.what;
        reveal(c.target);
        ASSERT_TRUE(c.target->isVisible()) << c.what;
        dialogs.clear();
        right_click(c.target);
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.boxes[0].title, "Info") << c.what;
        EXPECT_EQ(dialogs.boxes[0].text, c.text) << c.what;
    }
}

TEST_F(UserInputTest, ClosingWithAnEntryThatCannotBeSavedAsksFirst) {
    QVR62471B_GUI& w = open_active();
    w.close();  // a first autosave to compare with
    const std::string saved = testing::read_file_text(folder.file("config.yaml"));
    w.show();
    type_over(control<QLineEdit>("RTH0"), "1");
    QTest::keyClick(control<QLineEdit>("RTH0"), Qt::Key_Backspace);

    // Go back: the window stays, nothing is written.
    dialogs.question_answers = {true, false};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "question");
    EXPECT_THAT(dialogs.boxes[0].text, HasSubstr("RTH0: a number is needed"));
    EXPECT_THAT(dialogs.boxes[0].answers, ElementsAre("Go back", "Close without saving"));

    // Close without saving: the window goes, the file keeps the last saved settings.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(testing::read_file_text(folder.file("config.yaml")), saved);
}

TEST_F(UserInputTest, AClickOnAChoiceBoxTextOpensTheListAndLeavesItOpen) {
    QVR62471B_GUI& w = open_active({{"ttyUSB0", USB_TO_I2C_VID, USB_TO_I2C_PID}});
    for (ChoiceBox* box : {static_cast<ChoiceBox*>(control<QComboBox>("BOOSTLP_TMULT")),
                           w.port_box()}) {
        // Through the window system, so that the open list holds the mouse as on a desktop.
        const QPoint at = box->lineEdit()->mapTo(&w, box->lineEdit()->rect().center());
        QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(box->view()->isVisible()) << box->objectName().toStdString();
        box->hidePopup();
    }
}

TEST_F(UserInputTest, TheWheelChangesAChoiceOnlyWhenTheBoxHasFocus) {
    open_active();
    auto* box = control<QComboBox>("BOOSTLP_TMULT");
    const int start = box->currentIndex();
    const int notch = start + 1 < box->count() ? -120 : 120;  // towards a neighbour
    auto wheel = [box, notch] {
        const QPointF at = box->rect().center();
        QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &e);
    };
    wheel();
    EXPECT_EQ(box->currentIndex(), start);
    EXPECT_FALSE(box->hasFocus());

    box->setFocus(Qt::TabFocusReason);
    wheel();
    EXPECT_NE(box->currentIndex(), start);
    EXPECT_EQ(row("BOOSTLP_TMULT").variable().get(), box->currentText().toStdString());
}

// Focus left in an entry must not land on a box of the page the user switches to, where the
// next wheel notch over it would change a register setting nobody chose.
TEST_F(UserInputTest, SwitchingATabWithTheMouseLeavesTheWheelNoBoxToTurn) {
    const struct {
        const char* typed_in;  // where the user clicked first
        const char* box;       // a box of the page switched to
    } cases[] = {{"RTH0", "VOVDIS"}, {"RTH0", "SRC_MODE"}, {"VOVDIS", "SRC_MODE"}};
    QVR62471B_GUI& w = open_active();
    // The sub-tab (or main tab) that brings `page_child` to the front, and its index.
    auto tab_of = [](QWidget* page_child) -> std::pair<QTabBar*, int> {
        for (QWidget* page = page_child; page; page = page->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget()))
                if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                    return {tabs->tabBar(), tabs->indexOf(page)};
        return {nullptr, -1};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed_in) + " then " + c.box);
        QWidget* first = w.write_tab()->control(c.typed_in);
        reveal(first);
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        if (auto* box = qobject_cast<ChoiceBox*>(first)) box->hidePopup();
        auto* box = qobject_cast<ChoiceBox*>(w.write_tab()->control(c.box));
        ASSERT_TRUE(box);
        const auto [bar, index] = tab_of(box);
        ASSERT_TRUE(bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_TRUE(box->isVisible());

        const std::string before = row(c.box).variable().get();
        std::vector<QWidget*> targets{box};
        if (QWidget* focused = QApplication::focusWidget()) targets.push_back(focused);
        for (QWidget* target : targets) {
            for (int notch : {120, -120, -120}) {
                const QPointF at = target->rect().center();
                QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, notch),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(target, &e);
            }
        }
        EXPECT_EQ(row(c.box).variable().get(), before);
        EXPECT_TRUE(dialogs.boxes.empty());
        dialogs.clear();
    }
}

TEST_F(UserInputTest, EnterOnAFocusedButtonPressesItOnce) {
    QVR62471B_GUI& w = open_active();
    QPushButton* write = w.write_tab()->button("WRITAB_WRITE");
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        dialogs.clear();
        write->setFocus(Qt::TabFocusReason);
        QTest::keyClick(write, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, "Please select a COM port.");
    }
    // Enter in an entry stays the entry's own: it commits, it presses nothing.
    dialogs.clear();
    QTest::keyClick(control<QLineEdit>("RTH0"), Qt::Key_Return);
    EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
}  // namespace qvr
