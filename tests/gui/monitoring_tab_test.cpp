// The Monitoring tab drives a run against the simulated kit's power monitor, one pass at a time
// on a manual clock: the values move, the window is locked while it runs, and the chip gets its
// registers back when it stops, also when the window is closed meanwhile.
#include <gtest/gtest.h>
#include <signal.h>

#include <QLineEdit>
#include <QMessageBox>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/chip/qvr62471b.h"
#include "gui/stop_signals.h"
#include "gui_test_support.h"
#include "sim/sim_power_monitor.h"

namespace qvr {
namespace {

using testing::WindowTest;

class MonitoringTabTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The same port name, now with a chip whose power monitor runs.
        kit = sim::make_power_monitor_kit(clock);
        sim::register_simulated_kit(SIMULATED_PORT_NAME, kit);
    }

    QVR62471B_GUI& open_window() {
        GuiOptions o = options();
        o.clock = &clock;
        return open(std::move(o));
    }
    MonitoringTab& tab() { return *window->monitoring_tab(); }
    QString label(const std::string& id) {
        return qobject_cast<QLabel*>(tab().control(id))->text();
    }
    QLineEdit* entry(const std::string& id) { return qobject_cast<QLineEdit*>(tab().control(id)); }
    // One pass as the timer would run it, 50 ms after the previous one.
    void pass() {
        clock.advance(MonitoringRun::PASS_INTERVAL);
        tab().run_pass();
    }
    void passes(int n) {
        for (int i = 0; i < n && tab().running(); ++i) pass();
    }
    std::vector<int> writable_registers() {
        std::vector<int> out;
        for (const Register& r : QVR62471B::REG.get_register_list())
            if (r.writable() && r.address < 48) out.push_back(kit->reg(r.address));
        return out;
    }
    // The chip away from its power-on state, so that a restore cannot succeed by chance.
    void preset_chip() {
        kit->set_reg(QVR62471B::REG.APM.address, 0x05);
        kit->set_reg(QVR62471B::REG.TEMPCOLDCH.address, 0x40);
    }
};

TEST_F(MonitoringTabTest, RunShowsChangingValuesAndStopRestoresTheChip) {
    preset_chip();
    const std::vector<int> before = writable_registers();
    open_window();
    ASSERT_EQ(window->notebook()->tabText(window->notebook()->count() - 1), "Monitoring");
    EXPECT_EQ(tab().start_stop_apm_button()->text(), "Start Monitoring");
    EXPECT_EQ(label("APM_W_SRCLP"), "0");

    tab().start_stop_apm_button()->click();
    ASSERT_TRUE(tab().running()) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text);
    EXPECT_EQ(tab().start_stop_apm_button()->text(), "Running, click to stop...");
    EXPECT_EQ(kit->reg(QVR62471B::REG.APM.address), 31);
    EXPECT_EQ(kit->reg(QVR62471B::REG.CTRL.address), 1);
    EXPECT_TRUE(tab().pass_timer()->isActive());

    // Several 233 ms windows; the values follow the samples.
    passes(12);
    const QString first_power = label("APM_W_SRCLP");
    const QString first_energy = label("APM_J_ACC_SRCLP");
    EXPECT_NE(first_power, "0");
    passes(12);
    ASSERT_TRUE(tab().running());
    EXPECT_GE(tab().run().samples(), 4);
    EXPECT_NE(label("APM_J_ACC_SRCLP"), first_energy);
    EXPECT_NE(label("TEMP_MEAS"), "0");

    // The energy reset clears the four energies at once, between two passes.
    tab().reset_energy_button()->click();
    for (const char* id :
         {"APM_J_ACC_SRCLP", "APM_J_ACC_SRCHP", "APM_J_ACC_LOAD", "APM_J_ACC_CHG5V"})
        EXPECT_EQ(label(id), "0") << id;

    tab().start_stop_apm_button()->click();
    EXPECT_FALSE(tab().running());
    EXPECT_FALSE(tab().pass_timer()->isActive());
    EXPECT_EQ(tab().start_stop_apm_button()->text(), "Start Monitoring");
    EXPECT_EQ(writable_registers(), before);
    EXPECT_TRUE(dialogs.errors().empty());
    // The last values stay on show.
    EXPECT_NE(label("APM_W_SRCLP"), "0");
    // Every click saved the entries.
    EXPECT_TRUE(std::filesystem::exists(folder.file("config_monitoring.yaml")));
}

// Counts the layouts the window asks for.
class LayoutCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        layouts += e->type() == QEvent::LayoutRequest;
        return false;
    }
    int layouts = 0;
};

// The displays change four times a second: a new text must not lay the window out again (each
// layout repainted all of it), yet a text wider than its box still shows whole.
TEST_F(MonitoringTabTest, NewValuesRepaintTheirDisplaysOnly) {
    open_window();
    window->show();
    tab().start_stop_apm_button()->click();
    ASSERT_TRUE(tab().running());
    passes(10);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    LayoutCounter counter;
    window->installEventFilter(&counter);
    const int samples_before = tab().run().samples();
    for (int i = 0; i < 80; ++i) {
        passes(1);
        QCoreApplication::processEvents();
    }
    const int samples = tab().run().samples() - samples_before;
    EXPECT_GE(samples, 15);
    EXPECT_LT(counter.layouts, samples / 3);

    auto* display = qobject_cast<QLabel*>(tab().control("STO_MEAS"));
    tab().row("STO_MEAS")->variable().set("123456789.123456789");
    EXPECT_GE(display->width(), display->sizeHint().width());
}

TEST_F(MonitoringTabTest, RunLocksTheRestOfTheWindowUntilItEnds) {
    open_window();
    auto* nb = window->notebook();
    const int monitoring = nb->count() - 1;
    auto expect_locked = [&](bool locked) {
        for (int i = 0; i < nb->count(); ++i)
            EXPECT_EQ(nb->isTabEnabled(i), i == monitoring || !locked)
                << nb->tabText(i).toStdString();
        for (QPushButton* b : {window->tou_button(), window->about_button()}) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->isEnabled(), !locked) << b->text().toStdString();
        }
        for (const char* id : MONITORING_WIDGETS_TO_RESTORE)
            EXPECT_EQ(entry(id)->isReadOnly(), locked) << id;
        EXPECT_EQ(tab().data_logging_checkbutton()->isEnabled(), !locked);
    };
    ASSERT_GE(nb->count(), 2);
    expect_locked(false);

    tab().start_stop_apm_button()->click();
    ASSERT_TRUE(tab().running());
    expect_locked(true);
    passes(6);
    expect_locked(true);

    tab().start_stop_apm_button()->click();
    ASSERT_FALSE(tab().running());
    expect_locked(false);
}

TEST_F(MonitoringTabTest, ClosingDuringARunRestoresTheChipThenCloses) {
    preset_chip();
    const std::vector<int> before = writable_registers();
    open_window();
    window->show();
    tab().start_stop_apm_button()->click();
    passes(6);
    ASSERT_TRUE(tab().running());

    EXPECT_FALSE(window->close());  // deferred until the run has ended
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(tab().tried_to_close());
    EXPECT_FALSE(std::filesystem::exists(folder.file("config.yaml")));

    pass();
    EXPECT_FALSE(tab().running());
    EXPECT_EQ(writable_registers(), before);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(std::filesystem::exists(folder.file("config.yaml")));  // the autosave
}

// Ctrl-C, kill or a closed session is the user's close: the run ends, the chip gets its
// registers back (its thermal protection too), the settings are saved, and the window closes.
TEST_F(MonitoringTabTest, AStopSignalDuringARunRestoresTheChipThenCloses) {
    preset_chip();
    const std::vector<int> before = writable_registers();
    open_window();
    window->show();
    WindowStopSignals stop_signals(window.get());
    tab().start_stop_apm_button()->click();
    passes(6);
    ASSERT_TRUE(tab().running());

    // A console reader that went away, or a file-size limit, is no reason to stop: the write
    // fails instead.
    struct sigaction pipe_before {
    }, size_before{};
    ::sigaction(SIGPIPE, nullptr, &pipe_before);
    ::sigaction(SIGXFSZ, nullptr, &size_before);
    let_failed_writes_fail();
    ASSERT_EQ(::raise(SIGPIPE), 0);
    ASSERT_EQ(::raise(SIGXFSZ), 0);
    ::sigaction(SIGPIPE, &pipe_before, nullptr);
    ::sigaction(SIGXFSZ, &size_before, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(stop_signals.received(), 0);
    ASSERT_TRUE(tab().running());

    // Ctrl-\ as Ctrl-C or kill: the first one is the one that counts.
    ASSERT_EQ(::raise(SIGQUIT), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    for (int i = 0; i < 5 && stop_signals.received() == 0; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(stop_signals.received(), SIGQUIT);
    EXPECT_TRUE(tab().tried_to_close());
    EXPECT_TRUE(window->isVisible());

    pass();
    EXPECT_FALSE(tab().running());
    EXPECT_EQ(writable_registers(), before);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(std::filesystem::exists(folder.file("config.yaml")));
}

// A box that waits for the user's answer is answered first: the signal's close waits for it.
TEST_F(MonitoringTabTest, AStopSignalWaitsForTheAnswerToAnOpenBox) {
    open_window();
    window->show();
    WindowStopSignals stop_signals(window.get());
    QMessageBox box(QMessageBox::Question, "Settings not saved", "?",
                    QMessageBox::Yes | QMessageBox::No, window.get());
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_EQ(::raise(SIGTERM), 0);
    for (int i = 0; i < 5 && stop_signals.received() == 0; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(stop_signals.received(), SIGTERM);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(window->isVisible());
}

// `nohup` ignores SIGHUP for the program it starts: the window then stays when its terminal
// closes, as it did before it took the stop signals.
TEST_F(MonitoringTabTest, AStopSignalIgnoredFromTheStartStaysIgnored) {
    open_window();
    window->show();
    struct sigaction hup_before {
    }, ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, &hup_before);
    {
        WindowStopSignals stop_signals(window.get());
        ASSERT_EQ(::raise(SIGHUP), 0);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(stop_signals.received(), 0);
        EXPECT_TRUE(window->isVisible());
    }
    ::sigaction(SIGHUP, &hup_before, nullptr);
}

// "Go back" to a close that would lose the settings keeps the window: the request is over, and
// the next run that ends does not close the program with its charts and summary.
TEST_F(MonitoringTabTest, GoBackAtClosingForgetsTheCloseRequest) {
    open_window();
    window->show();
    row("RTH0").variable().set("");
    tab().start_stop_apm_button()->click();
    passes(6);
    ASSERT_TRUE(tab().running());

    dialogs.question_answers.push_back(true);  // "Go back"
    window->close();
    pass();
    EXPECT_FALSE(tab().running());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Settings not saved");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(tab().tried_to_close());

    row("RTH0").variable().set("4700");
    tab().start_stop_apm_button()->click();
    passes(12);
    ASSERT_TRUE(tab().running());
    tab().start_stop_apm_button()->click();
    EXPECT_FALSE(tab().running());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(tab().history().empty());
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

// Dialogs that also note, at each box, whether the window was locked behind it.
class LockWatchingDialogs : public testing::RecordingDialogs {
public:
    std::function<std::string()> window_state;
    std::vector<std::string> states_at_boxes;
    void show_error(const std::string& title, const std::string& text) override {
        if (window_state) states_at_boxes.push_back(window_state());
        RecordingDialogs::show_error(title, text);
    }
};

TEST_F(MonitoringTabTest, RefusedStartsLeaveTheWindowUnlocked) {
    struct Case {
        const char* name;
        bool with_port;
        const char* entry_id;
        const char* text;
        std::string box;
        const char* entry_after;
    };
    const Case cases[] = {
        {"no port", false, "RDIV_MEAS", "15000", "Please select a COM port.", "15000"},
        {"bad entry", true, "RDIV_MEAS", "abc",
         "RDIV [Ohm] must be a value that can be converted to float.\nResetting to default value.",
         "22000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockWatchingDialogs watching;
        std::filesystem::remove(folder.file("config_monitoring.yaml"));
        GuiOptions o = options();
        o.clock = &clock;
        o.dialogs = &watching;
        if (!c.with_port) o.list_ports = [] { return std::vector<SerialPortInfo>{}; };
        open(std::move(o));
        watching.window_state = [this] {
            return tab().start_stop_apm_button()->text().toStdString() +
                   (window->notebook()->isTabEnabled(0) ? ", tabs usable" : ", tabs locked");
        };
        const std::vector<int> before = writable_registers();
        entry(c.entry_id)->setText(c.text);

        tab().start_stop_apm_button()->click();
        EXPECT_FALSE(tab().running());
        ASSERT_EQ(watching.errors().size(), 1u);
        EXPECT_EQ(watching.errors()[0].text, c.box);
        // The box came over a window the user can still use.
        EXPECT_EQ(watching.states_at_boxes,
                  std::vector<std::string>{"Start Monitoring, tabs usable"});
        EXPECT_EQ(entry(c.entry_id)->text().toStdString(), c.entry_after);
        EXPECT_FALSE(entry(c.entry_id)->isReadOnly());
        EXPECT_TRUE(window->notebook()->isTabEnabled(0));
        EXPECT_EQ(tab().start_stop_apm_button()->text(), "Start Monitoring");
        EXPECT_EQ(writable_registers(), before);
        // The entries were saved before anything was checked.
        EXPECT_TRUE(std::filesystem::exists(folder.file("config_monitoring.yaml")));
        window.reset();  // before the dialogs it uses
    }
}

// A kit that goes away during a run: the connection box, then the restore is tried again and
// its failure told in a box of its own; the window is usable again.
TEST_F(MonitoringTabTest, RestoreThatFailsIsToldInABox) {
    open_window();
    tab().start_stop_apm_button()->click();
    passes(6);
    ASSERT_TRUE(tab().running());
    kit->set_unplugged(true);
    pass();
    EXPECT_FALSE(tab().running());
    const auto errors = dialogs.errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, ERROR_I2C_NOT_CONNECTED);
    EXPECT_EQ(errors[1].text, MONITORING_NOT_RESTORED);
    EXPECT_EQ(tab().start_stop_apm_button()->text(), "Start Monitoring");
    EXPECT_TRUE(window->notebook()->isTabEnabled(0));
}

// While a failed restore is tried again, the start/stop button says which attempt comes.
TEST_F(MonitoringTabTest, RestoreAttemptsAreToldOnTheButton) {
    struct ButtonWatchingClock : Clock {
        ManualClock& inner;
        std::function<QString()> button_text;
        std::vector<QString> seen;
        explicit ButtonWatchingClock(ManualClock& c) : inner(c) {}
        Nanos now() const override { return inner.now(); }
        void sleep(Nanos d) override {
            if (button_text) seen.push_back(button_text());
            inner.sleep(d);
        }
    } watching(clock);
    GuiOptions o = options();
    o.clock = &watching;
    open(std::move(o));
    tab().start_stop_apm_button()->click();
    passes(6);
    ASSERT_TRUE(tab().running());
    watching.button_text = [this] { return tab().start_stop_apm_button()->text(); };
    kit->set_unplugged(true);
    pass();
    EXPECT_FALSE(tab().running());
    ASSERT_GE(watching.seen.size(), 2u);
    EXPECT_EQ(watching.seen[0], QString::fromUtf8("Restoring the registers\u2026 attempt 2 of 3"));
    EXPECT_EQ(watching.seen[1], QString::fromUtf8("Restoring the registers\u2026 attempt 3 of 3"));
    EXPECT_EQ(tab().start_stop_apm_button()->text(), "Start Monitoring");
    window.reset();  // before the clock it uses
}

// A kit that stops answering: while its reply is awaited the button says so, and while the
// restore's read-back is awaited it names the attempt; the window is never left frozen.
TEST_F(MonitoringTabTest, LateRepliesAreToldOnTheButton) {
    open();
    tab().start_stop_apm_button()->click();
    passes(6);
    ASSERT_TRUE(tab().running());
    std::vector<QString> seen;
    clock.on_sleep = [&](Nanos) {
        const QString text = tab().start_stop_apm_button()->text();
        if (seen.empty() || seen.back() != text) seen.push_back(text);
    };
    kit->set_silent(true);
    pass();
    clock.on_sleep = nullptr;
    EXPECT_FALSE(tab().running());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Running, click to stop...");
    EXPECT_EQ(seen[1], QString::fromUtf8("Waiting for the kit\u2026 0.5 s"));
    EXPECT_TRUE(seen.back().startsWith(QString::fromUtf8("Restoring the registers\u2026 attempt ")))
        << seen.back().toStdString();
    EXPECT_EQ(tab().start_stop_apm_button()->text(), "Start Monitoring");
}

// After a restore that failed, the tab keeps saying so in red, naming the registers, until a
// later restore or a write of the configuration succeeds.
TEST_F(MonitoringTabTest, AFailedRestoreStaysOnShowUntilTheChipIsPutRight) {
    open_window();
    auto fail_a_run = [this] {
        kit->set_unplugged(false);
        tab().start_stop_apm_button()->click();
        passes(6);
        ASSERT_TRUE(tab().running());
        kit->set_unplugged(true);
        pass();
        ASSERT_FALSE(tab().running());
        EXPECT_FALSE(tab().restore_note()->isHidden());
        EXPECT_TRUE(tab().restore_note()->text().contains("TEMPPROTECT"));
        EXPECT_EQ(tab().restore_note()->palette().color(QPalette::WindowText).red(), 0xc0);
        kit->set_unplugged(false);
    };
    EXPECT_TRUE(tab().restore_note()->isHidden());

    fail_a_run();
    tab().start_stop_apm_button()->click();
    passes(12);
    EXPECT_FALSE(tab().restore_note()->isHidden());  // a run on, nothing restored yet
    tab().start_stop_apm_button()->click();
    EXPECT_TRUE(tab().restore_note()->isHidden());
    EXPECT_TRUE(tab().summary_label()->text().contains("Registers restored and read back"));

    fail_a_run();
    click("WRITAB_WRITE");
    EXPECT_TRUE(tab().restore_note()->isHidden());
}

// A run after a failed restore finds the chip still set up for monitoring: it must give the chip
// the registers saved before the failed run, not what it found, and only a chip read back equal
// to those clears the note. Another failure in between keeps them owed; a write of the
// configuration settles the debt.
TEST_F(MonitoringTabTest, AfterAFailedRestoreTheNextRunRestoresTheEarlierBackup) {
    preset_chip();
    const std::vector<int> users = writable_registers();
    open_window();
    auto run_until = [this](bool unplug) {
        kit->set_unplugged(false);
        tab().start_stop_apm_button()->click();
        passes(6);
        ASSERT_TRUE(tab().running());
        if (unplug) {
            kit->set_unplugged(true);
            pass();
        } else {
            tab().start_stop_apm_button()->click();
        }
        ASSERT_FALSE(tab().running());
    };

    for (int failures = 1; failures <= 2; ++failures) {
        SCOPED_TRACE(failures);
        run_until(true);
        EXPECT_EQ(kit->reg(QVR62471B::REG.APM.address), 31);  // still the monitoring set-up
        EXPECT_FALSE(tab().restore_note()->isHidden());
    }
    run_until(false);
    EXPECT_EQ(writable_registers(), users);
    EXPECT_TRUE(tab().restore_note()->isHidden());

    // A configuration written after a failure is what the chip holds: the next run keeps it.
    run_until(true);
    kit->set_unplugged(false);
    click("WRITAB_WRITE");
    EXPECT_TRUE(tab().restore_note()->isHidden());
    const std::vector<int> written = writable_registers();
    ASSERT_NE(written, users);
    run_until(false);
    EXPECT_EQ(writable_registers(), written);
    EXPECT_TRUE(tab().restore_note()->isHidden());
}

// The data log records the Write tab as it stands, saved to "config.yaml" first.
TEST_F(MonitoringTabTest, DataLogSavesTheWriteTabBeforeRecordingIt) {
    open_window();
    row("VOVDIS").variable().set("2.400");
    ASSERT_FALSE(std::filesystem::exists(folder.file("config.yaml")));
    const std::string csv = folder.file("log.csv");
    dialogs.save_answers.push_back(csv);
    tab().data_logging_checkbutton()->setChecked(true);
    tab().start_stop_apm_button()->click();
    ASSERT_TRUE(tab().running());
    while (tab().run().samples() < 2) pass();
    tab().start_stop_apm_button()->click();

    std::ifstream saved(folder.file("config.yaml"));
    const std::string yaml{std::istreambuf_iterator<char>(saved), {}};
    EXPECT_NE(yaml.find("VOVDIS: 2.4"), std::string::npos) << yaml;
    std::ifstream logged(folder.file("log_config.txt"));
    const std::string text{std::istreambuf_iterator<char>(logged), {}};
    EXPECT_NE(text.find("\nVOVDIS: 2.4\n"), std::string::npos) << text;
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(MonitoringTabTest, EntriesComeBackFromTheirFile) {
    std::ofstream(folder.file("config_monitoring.yaml"))
        << "ALPHA_SRCLP: 2.5e-08\nALPHA_SRCHP: 1.07e-05\nALPHA_LOAD: 2.19e-09\nRTH0_MEAS: 4700\n"
           "BETA_MEAS: 3380\nRDIV_MEAS: 1.50\nT0_MEAS: 298.15\nI5V_CC: 135.0\n";
    open_window();
    EXPECT_EQ(entry("ALPHA_SRCLP")->text(), "2.5e-08");
    EXPECT_EQ(entry("RTH0_MEAS")->text(), "4700");
    EXPECT_EQ(entry("RDIV_MEAS")->text(), "1.5");
    EXPECT_EQ(tab().info_label()->text().split('\n').size(), 20);
}

}  // namespace
}  // namespace qvr
