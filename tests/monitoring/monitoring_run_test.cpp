// A monitoring run against the simulated kit: the chip's preparation and restore byte for byte,
// the passes, the end of a run on every path.
#include <gtest/gtest.h>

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
        EXPECT_EQ(clock.now() - before, 100ms) << c.what;  // the pause before the interrupts
        EXPECT_TRUE(chip().monitoring()) << c.what;
        run->finish();
    }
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
    Bytes restore = {0x53, 0xC2, 0x31, 0x00};
    restore.insert(restore.end(), backup.begin(), backup.end());
    restore.push_back(0x50);
    EXPECT_EQ(kit->received_bytes(), restore);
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
    EXPECT_EQ(kit->received_bytes().size(), 48u + 5);
}

TEST_F(RunTest, BridgeFailureMidRunEndsWithoutRestoreAndCleansUp) {
    struct {
        const char* what;
        std::optional<int> unplug, silent;
    } cases[] = {{"adapter pulled out", 3, {}}, {"bridge silent", {}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit = sim::make_power_monitor_kit(clock, steady_scenario());
        auto s = steady_scenario();
        s.unplug_after = c.unplug;
        s.silent_after = c.silent;
        chip().set_scenario(s);
        dialogs = RecordingDialogs{};
        MR r(clock, dialogs, environment());
        ASSERT_EQ(r.start("KIT", entries), MR::StartResult::Started);
        EXPECT_EQ(drive(r, 10), MR::PassResult::Ended);
        EXPECT_EQ(r.samples(), 2);
        EXPECT_EQ(r.end_reason(), MR::EndReason::BridgeFailure);
        EXPECT_EQ(dialogs.errors,
                  std::vector<std::string>{std::string("Error: ") + ERROR_I2C_NOT_CONNECTED});
        ASSERT_EQ(dialogs.console_lines.size(), 1u);  // the failure's own words
        kit->clear_received();
        EXPECT_FALSE(r.finish());
        EXPECT_TRUE(kit->received_bytes().empty());
        EXPECT_EQ(r.state(), MR::State::Idle);
        kit->set_unplugged(false);
        EXPECT_NO_THROW(kit->connect());  // the run let go of the port
    }
}

TEST_F(RunTest, RestoreFailureIsReportedAndCleanUpStillRuns) {
    ASSERT_EQ(start(), MR::StartResult::Started);
    drive(*run, 1);
    kit->set_unplugged(true);
    run->request_stop();
    EXPECT_FALSE(run->finish());
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{std::string("Error: ") + ERROR_I2C_NOT_CONNECTED});
    EXPECT_EQ(run->state(), MR::State::Idle);
    EXPECT_EQ(run->end_reason(), MR::EndReason::BridgeFailure);
    kit->set_unplugged(false);
    EXPECT_EQ(start(), MR::StartResult::Started);  // the next run starts afresh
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

}  // namespace
}  // namespace qvr::testing
