// The window's widgets are built from the model's rows and bound to them both ways; the port
// row, the debug switch and right-click help behave as a bench user expects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <optional>

#include "core/form/qvr62471_tables.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::WindowTest;

// Titles come back in tab order, so an ElementsAre on the result checks the order and the number
// of tabs as well as their wording.
std::vector<std::string> tab_titles(const QTabWidget* tabs) {
    std::vector<std::string> out;
    for (int i = 0; i < tabs->count(); ++i) out.push_back(tabs->tabText(i).toStdString());
    return out;
}

// Covers a freshly opened window only: its fixed texts, then each row of the Write model against
// its widget. No row is changed here; the two tests that follow change them from either side.
TEST_F(WindowTest, BuildsTheWriteTabFromTheModel) {
    QVR62471B_GUI& w = open();
    EXPECT_EQ(w.windowTitle().toStdString(), "QVR62471 I\u00b2C Configuration Tool");
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.help_line()->text().toStdString(),
              "Right click on any GUI parameter or button for more info.");
    EXPECT_THAT(tab_titles(w.notebook()),
                ElementsAre("Write Registers", "Read Registers", "Raw Registers Write",
                            "Raw Registers Read", "Monitoring"));
    EXPECT_THAT(tab_titles(w.write_tab()->sub_notebook()),
                ElementsAre("SRC", "5V_IN", "STO", "LOAD", "APM", "THERMAL", "IRQ"));

    const std::pair<const char*, const char*> buttons[] = {
        {"WRITAB_WRITE", "Write Configuration to the QVR62471"},
        {"WRITAB_RESET", "Reset GUI values"},
        {"WRITAB_SAVE", "Save to yaml file"},
        {"WRITAB_READ", "Read yaml file"},
        {"WRITAB_REGCOPY", "Copy register values to clipboard"},
        {"WRITAB_REGFILE", "Export register values to file"},
        {"WRITAB_READ_CHIP_VER", "Read IC silicon version"},
    };
    for (const auto& [id, text] : buttons) {
        QPushButton* b = w.write_tab()->button(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->text().toStdString(), text);
        // Forty zeros in the button's own font set the least width. The longest text above has 35
        // characters, so short ones such as "Reset GUI values" must be widened as well, not sized
        // to their text.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(QString(40, '0'))) << id;
    }
    EXPECT_EQ(w.write_tab()->note_label()->text().toStdString(), w.model().src_note);
    EXPECT_EQ(w.write_tab()->loaded_yaml_label()->text().toStdString(),
              "\nCurrently loaded yaml file: None");

    // Every row of the model has the control of its kind, showing the row's value.
    for (ConfigFrameParam* r : w.model().controls_list_write) {
        SCOPED_TRACE(r->yaml_id());
        QWidget* c = w.write_tab()->control(r->yaml_id());
        // Fatal on purpose: the cases below cast and dereference this widget.
        ASSERT_NE(c, nullptr);
        switch (r->type()) {
            case ParamType::DD: {
                auto* box = qobject_cast<QComboBox*>(c);
                ASSERT_NE(box, nullptr);
                std::vector<std::string> items;
                for (int i = 0; i < box->count(); ++i)
                    items.push_back(box->itemText(i).toStdString());
                // Compares the whole list, so a missing, extra or reordered choice fails, not just
                // a wrong current one.
                EXPECT_EQ(items, r->values());
                EXPECT_EQ(box->currentText().toStdString(), r->variable().get());
                break;
            }
            case ParamType::CK:
                ASSERT_NE(qobject_cast<QCheckBox*>(c), nullptr);
                EXPECT_EQ(qobject_cast<QCheckBox*>(c)->isChecked(), r->variable().get_bool());
                break;
            case ParamType::EN:
                ASSERT_NE(qobject_cast<QLineEdit*>(c), nullptr);
                EXPECT_EQ(qobject_cast<QLineEdit*>(c)->text().toStdString(), r->variable().get());
                break;
            case ParamType::TX:
                // Does not end the test, so the remaining rows are still checked and one run
                // reports each stray row.
                ADD_FAILURE() << "a read-only row reached the Write tab";
                break;
        }
        // Only Disabled greys a widget. A ReadOnly row must still have an enabled one, which
        // ModelChangesReachTheWidgets checks on RTH0.
        EXPECT_EQ(c->isEnabled(), r->state() != RowState::Disabled);
    }

    // Once running, the window is the user's to resize.
    w.post_init();
    QApplication::processEvents();
    // Qt fixes a window's size by making minimum and maximum equal, so a difference means it can
    // be resized in at least one direction.
    EXPECT_NE(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(testing::test_app().has_failure_handler());
}

// Follows a value from widget to row to file. The rows are checked before the close, so a failure
// shows which of the two steps lost the value.
TEST_F(WindowTest, WidgetChangesReachTheRowsAndTheAutosavedFile) {
    QVR62471B_GUI& w = open();
    auto* tmult = control<QComboBox>("BOOSTLP_TMULT");
    // Picks an index that differs from the current one: 0 gives 1, anything else gives 0. Setting
    // the index already in force would emit no change signal, and the test would prove nothing.
    const int other = tmult->currentIndex() == 0 ? 1 : 0;
    const std::string picked = tmult->itemText(other).toStdString();
    tmult->setCurrentIndex(other);
    control<QCheckBox>("IRQ_VOVDIS_ENABLE")->setChecked(true);
    // On a QLineEdit, setText emits textChanged but neither textEdited nor editingFinished, so the
    // row has to take 12000 without Enter or a loss of focus.
    control<QLineEdit>("RTH0")->setText("12000");

    EXPECT_EQ(row("BOOSTLP_TMULT").variable().get(), picked);
    EXPECT_TRUE(row("IRQ_VOVDIS_ENABLE").variable().get_bool());
    EXPECT_EQ(row("RTH0").variable().get(), "12000");

    w.close();  // autosaves
    const std::string file = testing::read_file_text(folder.file("config.yaml"));
    // The space after the value is part of the match: without it "RTH0: 12000" would also be found
    // in "RTH0: 120000".
    EXPECT_THAT(file, HasSubstr("BOOSTLP_TMULT: " + picked + " "));
    EXPECT_THAT(file, HasSubstr("IRQ_VOVDIS_ENABLE: True "));
    EXPECT_THAT(file, HasSubstr("RTH0: 12000 "));
}

TEST_F(WindowTest, ModelChangesReachTheWidgets) {
    QVR62471B_GUI& w = open();
    auto* tmult = control<QComboBox>("BOOSTLP_TMULT");
    // Read before anything is changed; the reset at the end must bring the box back to this text.
    const std::string start = tmult->currentText().toStdString();
    const std::string other = tmult->itemText(tmult->currentIndex() == 0 ? 1 : 0).toStdString();
    row("BOOSTLP_TMULT").variable().set(other);
    EXPECT_EQ(tmult->currentText().toStdString(), other);
    // A text outside the choices (a file value before the interlocks check it) is shown as it is.
    w.model().enable_callbacks_write = false;
    row("BOOSTLP_TMULT").variable().set("7.5");
    EXPECT_EQ(tmult->currentText().toStdString(), "7.5");
    // Back on before the RTH0 change below, which has to reach the threshold rows and not just its
    // own entry.
    w.model().enable_callbacks_write = true;
    row("IRQ_VOVDIS_ENABLE").variable().set_bool(true);
    EXPECT_TRUE(control<QCheckBox>("IRQ_VOVDIS_ENABLE")->isChecked());
    // The thermistor entries give the thermal thresholds new choices; the box takes them.
    auto* cold = control<QComboBox>("TEMP_COLD_CHARGE");
    // Text and width are both taken before the change: the first choice must differ afterwards,
    // while the box must keep its width although its items are replaced.
    const std::string first_before = cold->itemText(0).toStdString();
    const int width_before = cold->width();
    row("RTH0").variable().set("4700");
    EXPECT_EQ(control<QLineEdit>("RTH0")->text().toStdString(), "4700");
    // The count alone could match by chance with the old items still in the box, so the first text
    // is compared with the row's new list and with the old text too.
    ASSERT_EQ(cold->count(), static_cast<int>(row("TEMP_COLD_CHARGE").values().size()));
    EXPECT_EQ(cold->itemText(0).toStdString(), row("TEMP_COLD_CHARGE").values()[0]);
    EXPECT_NE(cold->itemText(0).toStdString(), first_before);
    EXPECT_EQ(cold->width(), width_before);

    // The row's state locks or frees its widget.
    auto* entry = control<QLineEdit>("RTH0");
    row("RTH0").set_state(RowState::Disabled);
    EXPECT_FALSE(entry->isEnabled());
    // Goes straight from Disabled to ReadOnly, so the new state also has to undo the greying.
    // Likewise Normal below has to lift the read-only flag.
    row("RTH0").set_state(RowState::ReadOnly);
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(entry->isReadOnly());
    row("RTH0").set_state(RowState::Normal);
    EXPECT_FALSE(entry->isReadOnly());

    // "Reset GUI values" goes through the model, and every widget follows.
    click("WRITAB_RESET");
    EXPECT_EQ(tmult->currentText().toStdString(), start);
    EXPECT_FALSE(control<QCheckBox>("IRQ_VOVDIS_ENABLE")->isChecked());
    EXPECT_EQ(entry->text().toStdString(), row("RTH0").variable().get());
    // The line above would also pass if row and entry both still held 4700; this one proves that
    // the reset changed them.
    EXPECT_NE(entry->text().toStdString(), "4700");
}

TEST_F(WindowTest, RightClickShowsTheHelpOfRowsAndButtons) {
    QVR62471B_GUI& w = open();
    // An id without an entry gives "(none)", so a missing help text shows up as a readable
    // mismatch in the comparison below.
    auto help_of = [](const std::string& id) {
        for (const auto& [key, text] : qvr62471_tables::various_info())
            if (key == id) return text;
        return std::string("(none)");
    };
    auto* tmult = control<QComboBox>("BOOSTLP_TMULT");
    // Choice boxes are clicked on their inner line edit, the child widget that gets the mouse over
    // the text. The help shown must still be that of the box.
    const struct {
        QWidget* target;
        std::string text;
    } cases[] = {
        {tmult->lineEdit(), row("BOOSTLP_TMULT").desc().info},
        {control<QCheckBox>("IRQ_VOVDIS_ENABLE"), row("IRQ_VOVDIS_ENABLE").desc().info},
        {control<QLineEdit>("RTH0"), row("RTH0").desc().info},
        {w.write_tab()->button("WRITAB_WRITE"), help_of("WRITAB_WRITE")},
        {w.write_tab()->loaded_yaml_label(), help_of("WRITAB_LOADED_YAML")},
        {w.port_box()->lineEdit(), help_of("COM_PORT_CB")},
        {w.rescan_button(), help_of("COM_PORT_RESCAN")},
        {w.monitoring_tab()->charts_button(), help_of("MONTAB_CHARTS")},
    };
    for (const auto& c : cases) {
        // Clearing before each click makes the count of one below mean one box per click. It also
        // leaves only the last case's id for the console check after the loop.
        dialogs.clear();
        right_click(c.target);
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.text;
        EXPECT_EQ(dialogs.boxes[0].title, "Info");
        EXPECT_EQ(dialogs.boxes[0].text, c.text);
    }
    // The widget's id goes to the console too.
    EXPECT_THAT(dialogs.console_lines, ElementsAre("MONTAB_CHARTS"));
}

TEST_F(WindowTest, PortRowSelectsKeepsAndClearsAsAdaptersComeAndGo) {
    const SerialPortInfo adapter_a{"ttyUSB0", USB_TO_I2C_VID, USB_TO_I2C_PID};
    const SerialPortInfo adapter_b{"ttyUSB1", USB_TO_I2C_VID, USB_TO_I2C_PID};
    // A port without USB ids: hidden in the normal list, shown under the debug switch.
    const SerialPortInfo other{"ttyS0", std::nullopt, std::nullopt};
    std::vector<SerialPortInfo> plugged = {other, adapter_a, adapter_b};
    GuiOptions o = options();
    // Captured by reference, so each assignment to plugged below is what the next rescan finds.
    o.list_ports = [&plugged] { return plugged; };
    QVR62471B_GUI& w = open(o);
    // Reads the fixture's window, not w, so the same helper serves the second window opened at the
    // end.
    auto choices = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < window->port_box()->count(); ++i)
            out.push_back(window->port_box()->itemText(i).toStdString());
        return out;
    };
    // Two adapters, nothing selected yet: the first enumerated one.
    EXPECT_THAT(choices(), ElementsAre("ttyUSB0", "ttyUSB1"));
    EXPECT_EQ(w.selected_port(), "ttyUSB0");
    // The selected adapter unplugged, another still there: the old name stays selected.
    plugged = {other, adapter_b};
    w.rescan_button()->click();
    EXPECT_THAT(choices(), ElementsAre("ttyUSB1"));
    // The selected name is no longer among the choices here: the list holds ttyUSB1 alone, and a
    // rescan must not move the user to another adapter unasked.
    EXPECT_EQ(w.selected_port(), "ttyUSB0");
    // All unplugged: the selection is cleared.
    plugged = {other};
    w.rescan_button()->click();
    EXPECT_THAT(choices(), ElementsAre());
    EXPECT_EQ(w.selected_port(), "");
    // Plugged again: the first one is selected.
    plugged = {adapter_b};
    w.rescan_button()->click();
    EXPECT_EQ(w.selected_port(), "ttyUSB1");

    // The debug switch lists every port.
    o.debug = true;
    plugged = {other, adapter_a};
    // The debug setting is given when a window is opened, hence a second one. ttyS0 comes first in
    // the enumeration and is now selected, though it has no USB ids.
    QVR62471B_GUI& d = open(o);
    EXPECT_THAT(choices(), ElementsAre("ttyS0", "ttyUSB0"));
    EXPECT_EQ(d.selected_port(), "ttyS0");
}

// At a later start (the window's size kept from the last close) the window is on the screen
// before the system is asked for its ports and before the tabs and Write sub-pages not on show
// are made; the box is filled and the pages are made right after, with nothing for the user to
// do.
TEST_F(WindowTest, PortsAndHiddenTabsComeOnceTheWindowIsDrawn) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // open() runs. The numbers are x, y, width and height; 1000x600 fits the 1366x738 screen set
    // below and must come back uncut.
    std::ofstream(folder.file(WINDOW_GEOMETRY_FILE)) << "10 10 1000 600\n";
    // Watches the whole application for the first paint of the window or of a widget inside it.
    // Returning false lets each event go on to its receiver. While window is null nothing matches.
    struct Painted : QObject {
        QWidget* window = nullptr;
        bool painted = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            if (e->type() == QEvent::Paint && w && w->window() == window) painted = true;
            return false;
        }
    } watch;
    // Tells three cases apart: empty means the ports were not asked for, false that they were
    // asked for before the first paint, true after it. A later call overwrites an earlier one.
    std::optional<bool> painted_when_asked;
    GuiOptions o = options();
    o.screen_area = QRect(0, 0, 1366, 738);
    o.list_ports = [&] {
        painted_when_asked = watch.painted;
        return std::vector<SerialPortInfo>{{"ttyUSB0", USB_TO_I2C_VID, USB_TO_I2C_PID}};
    };
    QVR62471B_GUI& w = open(o);
    watch.window = &w;
    QApplication::instance()->installEventFilter(&watch);
    auto* box = w.findChild<QComboBox*>("COM_PORT_CB");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(painted_when_asked.has_value()) << "asked while the window was being built";
    // One flag per main tab, in tab order. Right after open() only the first, the Write tab, may
    // be true, and even that one still lacks some sub-pages.
    auto built = [&w] {
        std::vector<bool> out;
        for (int i = 0; i < w.notebook()->count(); ++i) out.push_back(w.notebook()->page_built(i));
        return out;
    };
    EXPECT_EQ(built(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_FALSE(w.write_tab()->all_pages_built());
    w.post_init();
    // Stops as soon as all five pages are there, and after 20 passes at the latest, so a page that
    // is not made fails the checks below instead of hanging the test.
    for (int i = 0; i < 20 && built() != std::vector<bool>(5, true); ++i)
        QApplication::processEvents();
    QApplication::instance()->removeEventFilter(&watch);
    EXPECT_EQ(painted_when_asked, std::optional<bool>(true));
    EXPECT_EQ(box->currentText(), "ttyUSB0");
    EXPECT_EQ(built(), std::vector<bool>(5, true));
    EXPECT_TRUE(w.write_tab()->all_pages_built());
    EXPECT_EQ(w.size(), QSize(1000, 600));
}

// The match is exact, not by prefix or regardless of case: "-debug2", "--debug" and "-DEBUG" are
// all refused. An empty list is no switch either, and "-d" in second place does not count.
TEST(DebugSwitch, OnlyTheFirstArgumentCounts) {
    const struct {
        QStringList args;
        bool debug;
    } cases[] = {
        {{"-d"}, true},       {{"-D"}, true},          {{"--d"}, true},     {{"--D"}, true},
        {{"-debug"}, true},   {{"-Debug", "x"}, true}, {{}, false},         {{"-debug2"}, false},
        {{"x", "-d"}, false}, {{"--debug"}, false},    {{"-DEBUG"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_debug_switch(c.args), c.debug) << c.args.join(' ').toStdString();
}

TEST_F(WindowTest, SimulatedKitIsOfferedAndSelectedWithoutAdapter) {
    QVR62471B_GUI& w = open();  // the system's ports, with the kit registered as SIMULATED
    // The simulated port must come last, after whatever ports the machine running the test has.
    EXPECT_EQ(w.port_box()->itemText(w.port_box()->count() - 1).toStdString(), SIMULATED_PORT_NAME);
    // With a real adapter plugged in, another port may be selected, so the selection is checked
    // only when the simulated one stands alone.
    if (w.port_box()->count() == 1) {
        EXPECT_EQ(w.selected_port(), SIMULATED_PORT_NAME);
    }
}

}  // namespace
}  // namespace qvr
