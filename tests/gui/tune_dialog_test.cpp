// "Find the best source setting" on the Monitoring tab, against the simulated twin on a manual
// clock: the dialog shows the candidate being measured, its bars, and the best setting goes
// into the Write tab; Cancel ends it with the chip restored.
#include "gui/tune_dialog.h"

#include <gtest/gtest.h>

#include <csignal>

#include "core/chip/qvr62471b.h"
#include "gui/stop_signals.h"
#include "gui_test_support.h"
#include "sim/sim_power_monitor.h"

namespace qvr {
namespace {

using testing::WindowTest;

class TuneDialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        sim::PowerMonitorScenario s;
        s.harvest = sim::HarvestProfile{sim::HarvestProfileKind::Constant, 1};
        s.chg5v_duty = 0;
        s.source = sim::SourceKind::Teg;
        kit = sim::make_power_monitor_kit(clock, s);
        sim::register_simulated_kit(SIMULATED_PORT_NAME, kit);
        GuiOptions o = options();
        o.clock = &clock;
        open(std::move(o));
    }
    MonitoringTab& tab() { return *window->monitoring_tab(); }
    std::string write_row(const char* id) {
        return window->model().controls_list_write.get_control_from_yaml_id(id)->variable().get();
    }
    std::vector<int> writable_registers() {
        std::vector<int> out;
        for (const Register& r : QVR62471B::REG.get_register_list())
            if (r.writable() && r.address < 48) out.push_back(kit->reg(r.address));
        return out;
    }
};

TEST_F(TuneDialogTest, FindsTheBestRatioAndPutsItIntoTheWriteTab) {
    const auto before = writable_registers();
    std::vector<QString> statuses;
    bool restored_after = false;
    tab().on_tune_dialog = [&](TuneDialog& dialog) {
        EXPECT_FALSE(dialog.use_button()->isEnabled());
        for (int i = 0; i < 2000 && !dialog.use_button()->isEnabled(); ++i) {
            clock.advance(MonitoringRun::PASS_INTERVAL);
            dialog.step();
            if (statuses.empty() || statuses.back() != dialog.status()->text())
                statuses.push_back(dialog.status()->text());
        }
        EXPECT_EQ(dialog.progress()->value(), 1000);
        EXPECT_EQ(dialog.tune().results().size(), 6u);
        EXPECT_TRUE(dialog.status()->text().startsWith("Best: MPPT 50 %")) << dialog.status()->text().toStdString();
        restored_after = writable_registers() == before;
        dialog.use_button()->click();
    };
    tab().tune_button()->click();
    EXPECT_TRUE(restored_after);
    EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), "Measuring MPPT 65 %") != statuses.end());
    EXPECT_EQ(write_row("SRC_MODE"), "MPPT");
    EXPECT_EQ(write_row("SRC_MPPT_RATIO"), "50");
    EXPECT_TRUE(tab().start_stop_apm_button()->isEnabled());
}

TEST_F(TuneDialogTest, CancelEndsItAndRestoresTheChip) {
    const auto before = writable_registers();
    const std::string ratio = write_row("SRC_MPPT_RATIO");
    tab().on_tune_dialog = [&](TuneDialog& dialog) {
        for (int i = 0; i < 100; ++i) {
            clock.advance(MonitoringRun::PASS_INTERVAL);
            dialog.step();
        }
        EXPECT_NE(writable_registers(), before);  // the chip is set up for measuring
        dialog.cancel_button()->click();
        EXPECT_EQ(dialog.status()->text(), "Cancelled.");
    };
    tab().tune_button()->click();
    EXPECT_EQ(writable_registers(), before);
    EXPECT_EQ(write_row("SRC_MPPT_RATIO"), ratio);
}

// Ctrl-C, kill or a closed session during a tune cancels it as its Cancel button would, so the
// chip gets its registers back, and then closes the window.
TEST_F(TuneDialogTest, AStopSignalCancelsTheTuneAndClosesTheWindow) {
    const auto before = writable_registers();
    window->show();
    WindowStopSignals stop_signals(window.get());
    tab().on_tune_dialog = [&](TuneDialog& dialog) {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        for (int i = 0; i < 100; ++i) {
            clock.advance(MonitoringRun::PASS_INTERVAL);
            dialog.step();
        }
        ASSERT_NE(writable_registers(), before);
        ASSERT_EQ(::raise(SIGTERM), 0);
        for (int i = 0; i < 5 && dialog.isVisible(); ++i) QCoreApplication::processEvents();
        EXPECT_EQ(dialog.status()->text(), "Cancelled.");
        EXPECT_FALSE(dialog.isVisible());
    };
    tab().tune_button()->click();
    EXPECT_EQ(stop_signals.received(), SIGTERM);
    EXPECT_EQ(writable_registers(), before);
    EXPECT_FALSE(window->isVisible());
}

// The tune and the tab's runs take turns on one chip. After a failed restore the chip holds the
// monitoring set-up, and whichever runs next must give it the registers saved before, not what
// it finds; a tune whose own restore fails leaves the red note and the debt to the tab's next run.
TEST_F(TuneDialogTest, AnImageAFailedRestoreOwesPassesBetweenTheTabAndTheTune) {
    const auto before = writable_registers();
    auto tab_pass = [&] {
        clock.advance(MonitoringRun::PASS_INTERVAL);
        tab().run_pass();
    };
    auto measure = [&](TuneDialog& dialog, int steps) {
        for (int i = 0; i < steps; ++i) {
            clock.advance(MonitoringRun::PASS_INTERVAL);
            dialog.step();
        }
    };

    tab().start_stop_apm_button()->click();
    for (int i = 0; i < 6; ++i) tab_pass();
    kit->set_unplugged(true);
    tab_pass();
    ASSERT_FALSE(tab().running());
    ASSERT_NE(writable_registers(), before);
    ASSERT_FALSE(tab().restore_note()->isHidden());

    kit->set_unplugged(false);
    tab().on_tune_dialog = [&](TuneDialog& dialog) {
        measure(dialog, 50);
        dialog.cancel_button()->click();
    };
    tab().tune_button()->click();
    EXPECT_EQ(writable_registers(), before);
    EXPECT_TRUE(tab().restore_note()->isHidden());

    tab().on_tune_dialog = [&](TuneDialog& dialog) {
        measure(dialog, 50);
        kit->set_unplugged(true);
        measure(dialog, 5);
        EXPECT_EQ(dialog.status()->text(), "The measurement ended early.");
    };
    tab().tune_button()->click();
    EXPECT_FALSE(tab().restore_note()->isHidden());
    EXPECT_NE(writable_registers(), before);

    kit->set_unplugged(false);
    tab().start_stop_apm_button()->click();
    for (int i = 0; i < 6; ++i) tab_pass();
    tab().start_stop_apm_button()->click();
    EXPECT_EQ(writable_registers(), before);
    EXPECT_TRUE(tab().restore_note()->isHidden());
}

}  // namespace
}  // namespace qvr
