// The simulated kit's power monitor: its results as the chip's decoders read them, its windows,
// its interrupt line and its faults.
#include "sim/sim_power_monitor.h"

#include <gtest/gtest.h>

#include "core/chip/qvr62471b.h"
#include "sim/chip_registers.h"
#include "core/transport/sc18im704pwj.h"

namespace qvr::sim {
namespace {

using namespace std::chrono_literals;
using Chip = QVR62471B;
using test_support::REG;

// The chosen counts sit around the 19-bit limit. 524287 fills 19 bits and comes back whole. 524288
// needs 20, but its lowest bit is zero, so nothing is lost. 913243 is odd and comes back as
// 913242. The last one is shifted by 31 places, which drops the 5.
TEST(PowerMonitorEncoding, ResultsDecodeBackThroughTheChipsDecoders) {
    // Power mode keeps 19 significant bits: beyond them the count loses its low bits.
    struct {
        std::int64_t raw, decoded;
    } power[] = {{0, 0},           {403226, 403226},
                 {524287, 524287}, {524288, 524288},
                 {913243, 913242}, {(std::int64_t{524287} << 31) + 5, std::int64_t{524287} << 31}};
    for (const auto& c : power) {
        const auto b = PowerMonitorChip::encode_power(c.raw);
        EXPECT_EQ(Chip::APMxSRC_to_power_data(b[0], b[1], b[2]), c.decoded) << c.raw;
    }
    // Counter mode does not round: even 0x7FFFFF, with 23 bits set, must come back exactly.
    for (std::int64_t raw : {0, 1869, 0x7FFFFF}) {
        const auto b = PowerMonitorChip::encode_counter(raw);
        EXPECT_EQ(Chip::APMxSRCx_to_counter_data(b[0], b[1], b[2]), raw);
    }
}

// Runs the kit on a manual clock, so time moves only when a test advances it. Ripple is off and
// the 5 V duty is fixed at one half, which lets the tests compare results with exact numbers.
class PowerMonitorTest : public ::testing::Test {
protected:
    PowerMonitorTest() {
        PowerMonitorScenario s;
        s.ripple = 0;
        s.chg5v_duty = 0.5;
        kit = make_power_monitor_kit(clock, s);
        bridge = std::make_unique<SC18IM704PWJ>(Chip::I2C_ADDR, kit->connect());
    }
    PowerMonitorChip& chip() { return power_monitor(*kit); }
    // Monitors on, power mode, then CTRL = 1.
    void configure(int apm = 0x1F, int apmacc = 0) {
        bridge->write_register(REG.APM.address, apm);
        bridge->write_register(REG.APMACC.address, apmacc);
        bridge->write_register(REG.IRQEN1.address, 0x40);
        // Goes last: no window completes while CTRL is 0, so measuring begins with the settings
        // above in place.
        bridge->write_register(REG.CTRL.address, 1);
    }
    // Windows completed in `span` after the configuration.
    int windows_in(Nanos span) {
        // The chip's count runs on from case to case, so only the difference tells what this span
        // added.
        const int before = chip().windows();
        clock.advance(span);
        bridge->gpio_state();  // any traffic brings the chip up to date
        return chip().windows() - before;
    }

    ManualClock clock;
    std::shared_ptr<SimulatedKit> kit;
    std::unique_ptr<SC18IM704PWJ> bridge;
};

// The expected counts are whole windows in 7000 ms: 7000 / 233 gives 30, 7000 / 116 gives 60, and
// four windows per result take 932 ms, which gives 7.
TEST_F(PowerMonitorTest, WindowLengthFollowsTheChipsSettings) {
    struct {
        const char* what;
        int apm, apmacc, srcregu0, srcregu1, windows_in_7s;
    } cases[] = {
        {"233 ms", 0x1F, 0, 0x02, 0x00, 30},
        {"116 ms asked for", 0x3F, 0, 0x02, 0x00, 60},
        {"MPPT at 116 ms forces 116", 0x1F, 0, 0x03, 0x00, 60},
        {"MPPT at 233 ms", 0x1F, 0, 0x03, 0x08, 30},
        {"four windows per result", 0x1F, 3, 0x02, 0x00, 7},
        {"no monitor enabled", 0x10, 0, 0x02, 0x00, 0},
    };
    for (const auto& c : cases) {
        bridge->write_register(REG.CTRL.address, 0);
        bridge->write_n_registers(REG.SRCREGU0.address, {c.srcregu0, c.srcregu1});
        configure(c.apm, c.apmacc);
        EXPECT_EQ(windows_in(7s), c.windows_in_7s) << c.what;
    }
    bridge->write_register(REG.CTRL.address, 0);
    EXPECT_EQ(windows_in(7s), 0) << "CTRL = 0";
}

TEST_F(PowerMonitorTest, InterruptLineStaysUpUntilTheFlagsAreRead) {
    configure();
    EXPECT_EQ(bridge->gpio_state() & 1, 0);
    clock.advance(233ms);
    EXPECT_EQ(bridge->gpio_state() & 1, 1);
    // Looking at the line does not lower it; the read of IRQFLG1 below does, and it returns the
    // flags as they were before clearing.
    EXPECT_EQ(bridge->gpio_state() & 1, 1);
    EXPECT_EQ(bridge->read_register(REG.IRQFLG1.address), 0x40);
    EXPECT_EQ(bridge->gpio_state() & 1, 0);
    EXPECT_EQ(bridge->read_register(REG.IRQFLG1.address), 0);

    // Results nobody acknowledged are overwritten by the next window.
    clock.advance(3 * 233ms);
    bridge->gpio_state();
    // Three windows ended since the flags were read. The first replaced results already
    // acknowledged; the second and third each overwrote unread ones.
    EXPECT_EQ(chip().missed_windows(), 2);

    const auto r = bridge->read_n_registers(REG.APM0BSTLP.address, 15);
    EXPECT_EQ(Chip::APMxSRC_to_power_data(r[0], r[1], r[2]), 403226);  // 5 mW / 1.24e-08
    EXPECT_EQ(Chip::APMxSRCx_to_counter_data(r[3], r[4], r[5]), 1869);
    // A count of this size needs 20 bits, so power mode can hold even values only.
    EXPECT_EQ(Chip::APMxSRC_to_power_data(r[6], r[7], r[8]), 913242);
    EXPECT_EQ(Chip::APMxCH5V_to_counter_data(r[9], r[10]), 64);  // half of 127
    EXPECT_EQ(r[12], 80);
    EXPECT_EQ(r[13], 192);
    EXPECT_EQ(r[14], 30);
}

TEST_F(PowerMonitorTest, FaultsHappenAfterTheirWindow) {
    // Works on a copy of the running scenario, so the fixture's ripple and duty stay as they were.
    PowerMonitorScenario s = chip().scenario();
    s.ctrl_fallback_after = 2;
    chip().set_scenario(s);
    configure();
    EXPECT_EQ(windows_in(2 * 233ms), 2);
    EXPECT_EQ(bridge->read_register(REG.CTRL.address), 0);
    EXPECT_EQ(bridge->gpio_state() & 1, 1);  // the last window still signals
    EXPECT_EQ(windows_in(10s), 0);

    // Without this the CTRL fallback would stay scheduled beside the unplugging.
    s.ctrl_fallback_after.reset();
    s.unplug_after = 1;
    chip().set_scenario(s);
    configure();
    clock.advance(233ms);
    // Advancing the clock throws nothing; the fault shows at the next traffic, and afterwards a
    // new connection is refused as well.
    EXPECT_THROW(bridge->gpio_state(), BridgePortError);
    EXPECT_THROW(kit->connect(), BridgePortError);
}

}  // namespace
}  // namespace qvr::sim
