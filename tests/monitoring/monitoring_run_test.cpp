// A monitoring run against the simulated kit: the chip's preparation and restore byte for byte,
// the passes, the end of a run on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/messages.h"
#include "monitoring_support.h"

namespace qvr::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using MR = MonitoringRun;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes write1(std::uint8_t reg, std::uint8_t v) {
    return {0x53, 0xC2, 0x02, reg, v, 0x50};
}
Bytes read(std::uint8_t reg, std::uint8_t n) {
    return {0x53, 0xC2, 0x01, reg, 0x53, 0xC3, n, 0x50};
}

// The preparation up to the source registers, and from there on.
const Bytes PREPARE_HEAD = cat({
    {0x57, 0x02, 0x54, 0x50},  // the bridge's GPIO port set-up
    read(0x00, 48),            // backup
    read(0x00, 48),            // and again: the two must agree
    write1(0x13, 0x1F),        // APM: all four monitors, power mode, 233 ms
    write1(0x14, 0x00),        // APMACC: one window per result
    write1(0x11, 0x01),        // TEMPPROTECT
    write1(0x0D, 0xFF),
    write1(0x0E, 0x02),
    write1(0x0F, 0xFF),
    write1(0x10, 0x02),
    read(0x01, 2),  // SRCREGU0, SRCREGU1
});
const Bytes PREPARE_TAIL = cat({
    write1(0x15, 0x00), write1(0x16, 0x40),  // only APMDONE
    read(0x19, 1),                           // IRQFLG1
    write1(0x17, 0x01),                      // CTRL
});

class RunTest : public MonitoringFixture {
protected:
    MR::StartResult start() { return run->start("KIT", entries); }
};

TEST_F(RunTest, PreparationTrafficAndTheMpptPeriodRule) {
    struct {
        const char* what;
        std::uint8_t srcregu0, srcregu1;
        Bytes mppt_write;
    } cases[] = {
        {"constant voltage", 0x02, 0x00, {}},
        // Ratio code 0 is reserved: 50 %, wait 7.3 ms kept, period 116 -> 233 ms.
        {"MPPT 116 ms, reserved ratio", 0x01, 0x02, {0x53, 0xC2, 0x03, 0x01, 0x03, 0x0A, 0x50}},
        {"MPPT 116 ms, 75 %", 0x09, 0x00, {0x53, 0xC2, 0x03, 0x01, 0x09, 0x08, 0x50}},
        {"MPPT 233 ms", 0x07, 0x08, {}},
    };
    for (const auto& c : cases) {
        kit->set_reg(1, c.srcregu0);
        kit->set_reg(2, c.srcregu1);
        kit->clear_received();
        const Nanos before = clock.now();
        ASSERT_EQ(start(), MR::StartResult::Started) << c.what;
        EXPECT_EQ(kit->received_bytes(), cat({PREPARE_HEAD, c.mppt_write, PREPARE_TAIL})) << c.what;
        // The pause before the interrupts, and the quiet line after the backup's two reads and
        // the source registers' read.
        EXPECT_EQ(clock.now() - before, 100ms + 3 * SC18IM704PWJ::QUIET_LISTEN) << c.what;
        EXPECT_TRUE(chip().monitoring()) << c.what;
        run->finish();
    }
}

// A stop asked for in the middle of a pass (a signal on the command line) ends it before its
// next exchange: over a slow bridge each exchange may take its whole time bound.
TEST_F(RunTest, StopCheckEndsThePassBetweenExchanges) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 1);
    const int samples = run->samples();
    run->set_stop_check([this] { return !kit->received_bytes().empty(); });
    // Passes without a window ask for the line only; the first with one ends after that ask.
    MR::PassResult pass = MR::PassResult::NoData;
    for (int i = 0; i < 100 && pass == MR::PassResult::NoData; ++i) {
        clock.advance(MR::PASS_INTERVAL);
        kit->clear_received();
        pass = run->poll_once();
    }
    EXPECT_EQ(pass, MR::PassResult::Ended);
    // Only the interrupt line was asked for; no acknowledge, no sample.
    EXPECT_EQ(kit->received_bytes(), (Bytes{0x49, 0x50}));
    EXPECT_EQ(run->samples(), samples);
    EXPECT_EQ(run->end_reason(), MR::EndReason::Stopped);
    run->set_stop_check(nullptr);
    EXPECT_TRUE(run->finish());
    EXPECT_FALSE(chip().monitoring());
}

TEST_F(RunTest, RestoreWritesBackAllSavedRegistersAtOnce) {
    kit->set_reg(19, 0x05);  // the user's APM setting
    ASSERT_EQ(start(), MR::StartResult::Started);
    const Bytes backup = run->registers_backup();
    ASSERT_EQ(backup.size(), 48u);
    EXPECT_EQ(backup[19], 0x05);
    drive(*run, 2);
    kit->clear_received();
    run->request_stop();
    EXPECT_EQ(run->poll_once(), MR::PassResult::Ended);
    EXPECT_TRUE(run->finish());
    // One burst back, then a read of the same registers to be sure of them.
    Bytes restore = {0x53, 0xC2, 0x31, 0x00};
    restore.insert(restore.end(), backup.begin(), backup.end());
    restore.push_back(0x50);
    EXPECT_EQ(kit->received_bytes(), cat({restore, read(0x00, 48)}));
    EXPECT_EQ(run->restore_result(), MR::Restore::Restored);
    EXPECT_EQ(kit->reg(19), 0x05);
    EXPECT_EQ(kit->reg(13), 209);
    EXPECT_FALSE(chip().monitoring());
    EXPECT_EQ(run->state(), MR::State::Idle);
    EXPECT_EQ(run->end_reason(), MR::EndReason::Stopped);
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_NO_THROW(kit->connect());  // the port is free again
}

TEST_F(RunTest, PassesTakeOneSampleForEveryWindowOverAnHour) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    const Nanos end = clock.now() + 1h;
    while (clock.now() < end) {
        ASSERT_NE(run->poll_once(), MR::PassResult::Ended);
        clock.sleep(MR::PASS_INTERVAL);
    }
    EXPECT_EQ(chip().windows(), 3600 * 1000 / 233);
    EXPECT_EQ(run->samples(), chip().windows());
    EXPECT_EQ(chip().missed_windows(), 0);
    // The scenario's 5 mW through the low-power boost, 20 mW through the high-power one.
    EXPECT_EQ(run->display("APM_W_AVG_SRCLP"), "5.00E-3 ");
    EXPECT_EQ(run->display("APM_W_AVG_SRCHP"), "20.00E-3 ");
    // From the first sample to the last window: 3599.6 s at 1869 counts (19.998 mW).
    EXPECT_EQ(run->display("APM_TIME_ELAPSED_SRCLP"), "00:59:59");
    EXPECT_EQ(run->display("APM_J_ACC_SRCHP"), "71.99E+0 ");
}

TEST_F(RunTest, ChipBackOnItsPinsEndsTheRunWithRestore) {
    auto s = steady_scenario();
    s.ctrl_fallback_after = 3;
    chip().set_scenario(s);
    ASSERT_EQ(start(), MR::StartResult::Started);
    EXPECT_EQ(drive(*run, 10), MR::PassResult::Ended);
    EXPECT_EQ(run->samples(), 2);
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{std::string("Error: ") + MONITORING_GPIO_CONTROL});
    EXPECT_EQ(run->end_reason(), MR::EndReason::ControlLost);
    kit->clear_received();
    EXPECT_TRUE(run->finish());
    EXPECT_EQ(kit->received_bytes().size(), 48u + 5 + 8);  // the restore and its read-back
}

// A chip that stops signalling windows (its monitor off while CTRL misreads 1) ends the run
// after five silent windows, counted from the last window it did signal, and is restored.
TEST_F(RunTest, ChipThatStopsSignallingWindowsEndsTheRun) {
    auto s = steady_scenario();
    s.ctrl_fallback_after = 3;
    chip().set_scenario(s);
    chip().set_stuck(QVR62471B::REG.CTRL.address, 1);
    ASSERT_EQ(start(), MR::StartResult::Started);
    Nanos last_sample{0};
    MR::PassResult pass = MR::PassResult::NoData;
    for (int i = 0; i < 1000 && pass != MR::PassResult::Ended; ++i) {
        pass = run->poll_once();
        if (pass == MR::PassResult::Sample) last_sample = clock.now();
        if (pass != MR::PassResult::Ended) clock.sleep(MR::PASS_INTERVAL);
    }
    ASSERT_EQ(pass, MR::PassResult::Ended);
    EXPECT_EQ(run->samples(), 3);
    EXPECT_EQ(run->end_reason(), MR::EndReason::NoWindow);
    const Nanos silent = clock.now() - last_sample;
    EXPECT_GE(silent, MR::NO_WINDOW_LIMIT);
    EXPECT_LT(silent, MR::NO_WINDOW_LIMIT + 2 * MR::PASS_INTERVAL);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Error: Monitoring stopped: no monitor "
                                                       "window for 1.165 s; the chip no longer "
                                                       "signals its results. Check its supply "
                                                       "and write its configuration again."});
    run->finish();
    EXPECT_NE(run->restore_result(), MR::Restore::None);  // the restore was carried out
    EXPECT_EQ(kit->reg(QVR62471B::REG.TEMPCOLDCH.address), run->registers_backup().at(13));
}

// Passes that pause for longer than the limit (a box open in the window) while the chip goes on
// measuring are no silent chip: the line is up when the passes resume.
TEST_F(RunTest, LongPauseOfThePassesIsNoMissingWindow) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 2);
    clock.advance(10 * MR::NO_WINDOW_LIMIT);
    EXPECT_EQ(drive(*run, 3), MR::PassResult::Sample);
    EXPECT_EQ(run->end_reason(), MR::EndReason::None);
    EXPECT_TRUE(dialogs.errors.empty());
    run->request_stop();
    EXPECT_TRUE(run->finish());
}

// The first tries of the restore fail; the adapter comes back during a pause between tries and a
// later try, on a freshly opened port, puts the chip back.
TEST_F(RunTest, RestoreSucceedsOnALaterTryOnAFreshPort) {
    kit->set_reg(QVR62471B::REG.TEMPCOLDCH.address, 0x40);  // the user's own threshold
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 2);
    kit->set_unplugged(true);
    EXPECT_EQ(drive(*run, 1), MR::PassResult::Ended);
    EXPECT_EQ(run->end_reason(), MR::EndReason::BridgeFailure);
    int pauses = 0;
    clock.on_sleep = [&](Nanos d) {
        if (d == MR::RESTORE_RETRY_PAUSE && ++pauses == 2) kit->set_unplugged(false);
    };
    EXPECT_TRUE(run->finish());
    clock.on_sleep = nullptr;
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(run->restore_result(), MR::Restore::Restored);
    EXPECT_EQ(kit->reg(QVR62471B::REG.TEMPCOLDCH.address), 0x40);
    EXPECT_FALSE(chip().monitoring());
    EXPECT_EQ(dialogs.infos,
              std::vector<std::string>{std::string("Info: ") + MONITORING_RESTORED_AFTER_FAILURE});
}

// Another process's run whose restore failed leaves the chip in the monitoring set-up, and a
// new run can only restore what it finds: it says so. A chip of the user's own stays quiet.
TEST_F(RunTest, AChipFoundInTheMonitoringSetUpIsSaidSo) {
    const auto said = [this] {
        return std::count(dialogs.console_lines.begin(), dialogs.console_lines.end(),
                          std::string(MONITORING_FOUND_SET_UP));
    };
    ASSERT_EQ(start(), MR::StartResult::Started);
    EXPECT_EQ(said(), 0);
    std::vector<std::pair<int, std::uint8_t>> set_up;
    for (const Register& r : QVR62471B::REG.get_register_list())
        if (r.stores_writes()) set_up.emplace_back(r.address, kit->reg(r.address));
    EXPECT_TRUE(run->finish());

    for (const auto& [address, value] : set_up) kit->set_reg(address, value);
    MR other(clock, dialogs, environment());
    ASSERT_EQ(other.start("KIT", entries), MR::StartResult::Started);
    EXPECT_EQ(said(), 1);
    EXPECT_TRUE(other.finish());
}

// After a lost connection the run still tries to put the chip back, on a fresh port, for a few
// seconds: a reply lost once or an adapter plugged back in gets the chip restored; a kit that
// stays away is reported, with what that means for the chip.
TEST_F(RunTest, BridgeFailureMidRunTriesTheRestoreAgainAndSaysHowItWent) {
    const std::string connection = std::string("Error: ") + ERROR_I2C_NOT_CONNECTED;
    struct {
        const char* what;
        std::function<void(sim::PowerMonitorScenario&)> fault;
        std::function<void(sim::SimulatedKit&)> recover;  // none: the kit stays away
        // What is known of a restore that failed: nothing went out over an unplugged adapter;
        // a silent bridge took the write but never answered the read-back.
        const char* not_restored;
    } cases[] = {
        {"adapter pulled out", [](auto& s) { s.unplug_after = 3; }, nullptr,
         MONITORING_NOT_RESTORED},
        {"bridge silent", [](auto& s) { s.silent_after = 3; }, nullptr, MONITORING_NOT_CONFIRMED},
        {"adapter plugged back", [](auto& s) { s.unplug_after = 3; },
         [](sim::SimulatedKit& k) { k.set_unplugged(false); }, nullptr},
        {"bridge answers again", [](auto& s) { s.silent_after = 3; },
         [](sim::SimulatedKit& k) { k.set_silent(false); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit = sim::make_power_monitor_kit(clock, steady_scenario());
        kit->set_reg(QVR62471B::REG.TEMPCOLDCH.address, 0x40);  // the user's own threshold
        auto s = steady_scenario();
        c.fault(s);
        chip().set_scenario(s);
        dialogs = RecordingDialogs{};
        MR r(clock, dialogs, environment());
        ASSERT_EQ(r.start("KIT", entries), MR::StartResult::Started);
        EXPECT_EQ(drive(r, 10), MR::PassResult::Ended);
        EXPECT_EQ(r.samples(), 2);
        EXPECT_EQ(r.end_reason(), MR::EndReason::BridgeFailure);
        EXPECT_EQ(dialogs.errors, std::vector<std::string>{connection});
        if (c.recover) c.recover(*kit);

        const Nanos before = clock.now();
        const bool restored = r.finish();
        EXPECT_LT(clock.now() - before, MR::RESTORE_RETRY_TIME + 3s);  // bounded
        EXPECT_EQ(r.state(), MR::State::Idle);
        if (c.recover) {
            EXPECT_TRUE(restored);
            EXPECT_EQ(r.restore_result(), MR::Restore::Restored);
            EXPECT_EQ(kit->reg(QVR62471B::REG.TEMPCOLDCH.address), 0x40);
            EXPECT_FALSE(chip().monitoring());
            EXPECT_EQ(dialogs.errors, std::vector<std::string>{connection});
            EXPECT_EQ(dialogs.infos, std::vector<std::string>{std::string("Info: ") +
                                                              MONITORING_RESTORED_AFTER_FAILURE});
        } else {
            EXPECT_FALSE(restored);
            EXPECT_EQ(r.restore_result(), MR::Restore::NoAnswer);
            EXPECT_EQ(dialogs.errors, (std::vector<std::string>{
                                          connection, std::string("Error: ") + c.not_restored}));
            kit->set_unplugged(false);
            kit->set_silent(false);
        }
        EXPECT_NO_THROW(kit->connect());  // the run let go of the port
    }
}

// A reply that comes too late is taken for the next one on the same port: the restore uses a
// fresh port and reads back what it wrote.
TEST_F(RunTest, LateReplyIsNotMistakenForTheRestoresReadBack) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 2);
    kit->set_reply_delay(3s);
    EXPECT_EQ(drive(*run, 1), MR::PassResult::Ended);
    EXPECT_EQ(run->end_reason(), MR::EndReason::BridgeFailure);
    kit->set_reply_delay(0s);
    EXPECT_TRUE(run->finish());
    EXPECT_EQ(run->restore_result(), MR::Restore::Restored);
}

TEST_F(RunTest, RestoreThatFailsAtTheStopIsReportedAndCleanUpStillRuns) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 1);
    kit->set_unplugged(true);
    run->request_stop();
    EXPECT_FALSE(run->finish());
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{std::string("Error: ") + MONITORING_NOT_RESTORED});
    EXPECT_FALSE(dialogs.console_lines.empty());  // the failure's own words
    EXPECT_EQ(run->state(), MR::State::Idle);
    kit->set_unplugged(false);
    EXPECT_EQ(start(), MR::StartResult::Started);  // the next run starts afresh
}

// A chip whose cold charge threshold no longer takes writes once monitoring has moved it.
class StuckThresholdChip : public sim::PowerMonitorChip {
public:
    using PowerMonitorChip::PowerMonitorChip;
    void on_register_write(int addr, std::uint8_t value) override {
        if (addr == QVR62471B::REG.TEMPCOLDCH.address && reg(addr) == 0xFF) return;
        PowerMonitorChip::on_register_write(addr, value);
    }
};

TEST_F(RunTest, RestoreIsReadBackAndRegistersThatDifferAreNamed) {
    kit = std::make_shared<sim::SimulatedKit>(
        clock, std::make_unique<StuckThresholdChip>(steady_scenario()));
    MR r(clock, dialogs, environment());
    ASSERT_EQ(r.start("KIT", entries), MR::StartResult::Started);
    drive(r, 1);
    r.request_stop();
    EXPECT_FALSE(r.finish());
    EXPECT_EQ(r.restore_result(), MR::Restore::Differs);
    EXPECT_EQ(r.unrestored_registers(),
              std::vector<std::string>{"TEMPCOLDCH (reads 0xFF, saved 0xD1)"});
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{"Error: The chip's registers were not all restored. Not "
                                       "restored: TEMPCOLDCH (reads 0xFF, saved 0xD1).\nWrite the "
                                       "chip's configuration again."});
    EXPECT_EQ(r.state(), MR::State::Idle);
}

// Every pass asks for the interrupt line; a pass that finds it acknowledges the window, checks
// that the chip still runs on its registers, reads the results, then the charger's mode.
TEST_F(RunTest, EachPassTalksToTheChipInItsOrder) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    kit->clear_received();
    const Bytes gpio_query = {0x49, 0x50};
    const Bytes sample = cat({read(0x19, 1), read(0x17, 1), read(0x1C, 15), read(0x0C, 1)});
    Bytes expected;
    int no_data = 0;
    for (int samples = 0; samples < 3;) {
        const auto pass = run->poll_once();
        ASSERT_NE(pass, MR::PassResult::Ended);
        expected.insert(expected.end(), gpio_query.begin(), gpio_query.end());
        if (pass == MR::PassResult::Sample) {
            expected.insert(expected.end(), sample.begin(), sample.end());
            ++samples;
        } else {
            ++no_data;
        }
        clock.sleep(MR::PASS_INTERVAL);
    }
    EXPECT_GT(no_data, 3);
    EXPECT_EQ(kit->received_bytes(), expected);
}

// The 5 V charger as a run computes it: the mode from CHG5V, the threshold from the VOVDIS the
// user had before monitoring, one 233 ms window of energy per sample however long the pause.
TEST_F(RunTest, ChargerPowerAndEnergyFollowTheChipsRegistersAndOneWindowPerSample) {
    struct {
        const char* what;
        std::uint8_t vovdis, sto;
        double current_mA;
    } cases[] = {
        {"above the threshold", 0x06, 192, 135.0},
        {"below it", 0x06, 100, 6.75},
        {"exactly at it (2.7 V)", 0x10, 144, 135.0},
        {"one step below it", 0x10, 143, 6.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit = sim::make_power_monitor_kit(clock, steady_scenario());
        kit->set_reg(QVR62471B::REG.VOVDIS.address, c.vovdis);
        auto s = steady_scenario();
        s.sto_code = c.sto;
        s.chg5v_duty = 0.5;  // a counter of 64 out of 127
        chip().set_scenario(s);
        MR r(clock, dialogs, environment());
        ASSERT_EQ(r.start("KIT", entries), MR::StartResult::Started);
        drive(r, 2);
        clock.sleep(2s);  // the user read a help box meanwhile
        drive(r, 1);
        const double p = c.current_mA / 1000 * QVR62471B::STO_to_voltage(c.sto) * 64 / 127;
        ASSERT_TRUE(r.last_sample()->w_chg5v);
        EXPECT_DOUBLE_EQ(*r.last_sample()->w_chg5v, p);
        EXPECT_EQ(r.display("CHG5V_TIME"), "50");
        EXPECT_EQ(r.display("APM_W_CHG5V"), engineering_text(p));
        EXPECT_EQ(r.display("APM_W_AVG_CHG5V"), engineering_text(p));
        EXPECT_EQ(r.display("APM_J_ACC_CHG5V"), engineering_text(3 * p * 0.233));
        r.request_stop();
        r.finish();
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RunTest, StartRefusesWithoutTouchingTheChip) {
    struct {
        const char* what;
        std::string port, entry, text;
        MR::StartResult result;
        std::string box;
    } cases[] = {
        {"no port", "", "", "", MR::StartResult::NoPort, "Error: Please select a COM port."},
        {"RDIV not a number", "KIT", "RDIV_MEAS", "abc", MR::StartResult::BadEntry,
         "Error: RDIV [Ohm] must be a value that can be converted to float.\nResetting to "
         "default value."},
        {"empty charging current", "KIT", "I5V_CC", " ", MR::StartResult::BadEntry,
         "Error: Charging Current [mA] must be a value that can be converted to float.\n"
         "Resetting to default value."},
    };
    for (const auto& c : cases) {
        MonitoringEntries e;
        if (!c.entry.empty()) e[c.entry] = c.text;
        dialogs.errors.clear();
        EXPECT_EQ(run->start(c.port, e), c.result) << c.what;
        EXPECT_EQ(dialogs.errors, std::vector<std::string>{c.box}) << c.what;
        EXPECT_EQ(run->bad_entry(), c.entry) << c.what;
        EXPECT_FALSE(run->active()) << c.what;
        EXPECT_TRUE(kit->received_bytes().empty()) << c.what;
    }
    // The first of several bad entries is the one named.
    MonitoringEntries e;
    e.BETA_MEAS = "x";
    e.RTH0_MEAS = "y";
    run->start("KIT", e);
    EXPECT_EQ(run->bad_entry(), "RTH0_MEAS");
    EXPECT_EQ(monitoring_entry_default(run->bad_entry()), "10000");
}

TEST_F(RunTest, PortThatCannotBeOpenedShowsTheConnectionMessage) {
    kit->set_unplugged(true);
    EXPECT_EQ(start(), MR::StartResult::Failed);
    EXPECT_EQ(run->end_reason(), MR::EndReason::BridgeFailure);
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{std::string("Error: ") + ERROR_I2C_NOT_CONNECTED});
    EXPECT_FALSE(run->active());
}

TEST_F(RunTest, AlphaThatIsNotANumberCountsAsZero) {
    entries.ALPHA_SRCHP = "fast";
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 1);
    EXPECT_EQ(run->display("APM_W_SRCHP"), "0");
    EXPECT_EQ(run->display("APM_W_SRCLP"), "5.00E-3 ");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RunTest, ResetsTakeEffectAtTheNextPassAndCarryOverToTheNextRun) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 3);
    run->reset_energy_accumulator();
    for (const char* id :
         {"APM_J_ACC_SRCLP", "APM_J_ACC_SRCHP", "APM_J_ACC_LOAD", "APM_J_ACC_CHG5V"})
        EXPECT_EQ(run->display(id), "0") << id;  // at once, from the button
    EXPECT_NE(run->display("APM_W_AVG_SRCLP"), "0");
    clock.sleep(3s);
    drive(*run, 1);
    // The elapsed time restarted at the pass after the click, less than a window ago.
    EXPECT_EQ(run->display("APM_TIME_ELAPSED_SRCLP"), "00:00:00");
    run->request_stop();
    run->finish();

    // The run's own clean-up leaves both resets pending: the next run carries them out at the
    // end of its first pass, 50 ms after its start, before its first window.
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 1);
    EXPECT_TRUE(run->last_sample()->first);
    EXPECT_NEAR(run->last_sample()->elapsed_s, 0.2, 1e-9);
    EXPECT_EQ(run->record()["TIME"], Value(0));  // logging off: the record is cleared
}

// A kit whose results ripple, so that an average differs from the latest sample.
class RipplingRunTest : public MonitoringFixture {
protected:
    RipplingRunTest() : MonitoringFixture(sim::PowerMonitorScenario{}) {}
};

// The power-average reset restarts the average once: the samples after it are averaged together.
TEST_F(RipplingRunTest, PowerAverageAfterAResetIsTheMeanOfTheSamplesSince) {
    ASSERT_EQ(run->start("KIT", entries), MR::StartResult::Started);
    drive(*run, 3);
    run->reset_power_average();
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        drive(*run, 1);
        sum += run->last_sample()->w_srclp;
    }
    ASSERT_NE(engineering_text(sum / 4), run->display("APM_W_SRCLP"));
    EXPECT_EQ(run->display("APM_W_AVG_SRCLP"), engineering_text(sum / 4));
}

// A kit that stays away gets RESTORE_ATTEMPTS tries of the restore, each on a fresh port, and
// no more: the user waits a bounded time for the verdict.
TEST_F(RunTest, ARestoreIsTriedAtMostItsNumberOfAttempts) {
    int opens = 0;
    MR::Environment env = environment();
    env.open_bridge = [this, &opens](const std::string&) {
        ++opens;
        return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
    };
    MR counted(clock, dialogs, env);
    ASSERT_EQ(counted.start("KIT", entries), MR::StartResult::Started);
    drive(counted, 1);
    kit->set_unplugged(true);
    EXPECT_EQ(drive(counted, 1), MR::PassResult::Ended);
    EXPECT_FALSE(counted.finish());
    EXPECT_EQ(opens, 1 + MR::RESTORE_ATTEMPTS);  // the run's own port, then one per attempt
    EXPECT_EQ(counted.restore_result(), MR::Restore::NoAnswer);
}

}  // namespace
}  // namespace qvr::testing
