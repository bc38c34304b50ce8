// The simulated kit's changing harvest: repeatable for a seed, shaped by its profile, a storage
// that follows the energy balance between its thresholds, disabled boosts that move nothing,
// and a kit whose memory does not grow with the run.
#include "sim/harvest_profile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/chip/qvr62471b.h"
#include "sim/chip_registers.h"
#include "core/errors.h"
#include "sim/sim_power_monitor.h"

namespace qvr::sim {
namespace {

using namespace std::chrono_literals;
using Chip = QVR62471B;
using test_support::REG;

// The chip on its own, monitoring in power mode, stepped one window at a time.
class HarvestChip {
public:
    // The order matters: time is set to zero first, and APM is filled in before CTRL. set_reg only
    // places the value here, so the explicit on_register_write call is what tells the chip that
    // CTRL was written, and by then the APM setting is in place.
    explicit HarvestChip(PowerMonitorScenario s) : chip(s) {
        chip.advance_to(Nanos{0});
        chip.set_reg(REG.APM.address, 0x1F);
        chip.set_reg(REG.CTRL.address, 1);
        chip.on_register_write(REG.CTRL.address, 1);
    }
    // The next window's results: the 15 registers from APM0BSTLP.
    std::vector<std::uint8_t> window() {
        // advance_to takes an absolute time, so t has to keep growing over the life of the object.
        // After window n it stands at n times 233 ms, which the tests rely on when they compute
        // expected values.
        t += 233ms;
        chip.advance_to(t);
        std::vector<std::uint8_t> burst;
        for (int a = REG.APM0BSTLP.address; a < REG.APM0BSTLP.address + 15; ++a)
            burst.push_back(chip.reg(a));
        return burst;
    }
    double srclp_w() const {
        const int a = REG.APM0BSTLP.address;
        return Chip::APMxSRC_to_power_data(chip.reg(a), chip.reg(a + 1), chip.reg(a + 2)) *
               PowerMonitorChip::ALPHA_SRCLP;
    }
    // Decodes three consecutive registers like its neighbours, but through the counter conversion
    // and its own scale factor. The conversions are not interchangeable between the sources.
    double srchp_w() const {
        const int a = REG.APM0BSTHP.address;
        return Chip::APMxSRCx_to_counter_data(chip.reg(a), chip.reg(a + 1), chip.reg(a + 2)) *
               PowerMonitorChip::ALPHA_SRCHP;
    }
    double load_w() const {
        const int a = REG.APM0LOAD.address;
        return Chip::APMxSRC_to_power_data(chip.reg(a), chip.reg(a + 1), chip.reg(a + 2)) *
               PowerMonitorChip::ALPHA_LOAD;
    }
    double sto_v() const { return Chip::STO_to_voltage(Value(int{chip.reg(REG.STO.address)})); }

    PowerMonitorChip chip;
    Nanos t{0};
};

// The 5 V charger is turned off so that the two boosts and the load alone decide the energy
// balance. A test that needs the charger sets chg5v_duty again itself.
PowerMonitorScenario with_profile(HarvestProfileKind kind, std::uint32_t seed = 1) {
    PowerMonitorScenario s;
    s.harvest = HarvestProfile{kind, seed};
    s.chg5v_duty = 0;
    return s;
}

// Names must match exactly, so a capital or a trailing space is refused. Seeds cover the full
// 32-bit unsigned range: 4294967295 is the last one accepted, and one more throws instead of
// wrapping to 0. Without a profile name the kind is Day.
TEST(HarvestProfile, NamesAndSeedsAreChecked) {
    EXPECT_EQ(parse_harvest_profile("day"), HarvestProfileKind::Day);
    EXPECT_EQ(parse_harvest_profile("constant"), HarvestProfileKind::Constant);
    EXPECT_EQ(parse_harvest_profile("step"), HarvestProfileKind::Step);
    for (const char* bad : {"", "Day", "night", "step "})
        EXPECT_THROW(parse_harvest_profile(bad), InvalidArgument) << bad;
    EXPECT_EQ(parse_harvest_seed("4294967295"), 4294967295u);
    for (const char* bad : {"", "-1", "4294967296", "12x"})
        EXPECT_THROW(parse_harvest_seed(bad), InvalidArgument) << bad;
    const HarvestProfile p = harvest_profile_from(std::nullopt, "9");
    EXPECT_EQ(p.kind, HarvestProfileKind::Day);
    EXPECT_EQ(p.seed, 9u);
}

// Two chips with seed 5 must agree byte for byte in each window, while the one with seed 6 has to
// differ at least once over the run.
TEST(HarvestProfile, SameSeedSameRunOtherSeedOtherClouds) {
    HarvestChip a(with_profile(HarvestProfileKind::Day, 5)), b(with_profile(HarvestProfileKind::Day, 5)),
        c(with_profile(HarvestProfileKind::Day, 6));
    bool differs = false;
    for (int i = 0; i < 2600; ++i) {  // a whole compressed day
        const auto wa = a.window();
        ASSERT_EQ(wa, b.window()) << "window " << i;
        // The || stops evaluating c.window() once a difference is found, so c falls behind a and b
        // from then on. That does not matter because c is not read again.
        differs = differs || wa != c.window();
    }
    EXPECT_TRUE(differs);
}

TEST(HarvestProfile, DayHasNightAndCloudsConstantAndStepKeepTheirLevels) {
    HarvestChip day(with_profile(HarvestProfileKind::Day));
    double peak = 0;
    int dark = 0, dips = 0;
    double previous = 0;
    for (int i = 0; i < 2600; ++i) {
        day.window();
        const double w = day.srclp_w();
        peak = std::max(peak, w);
        dark += w == 0;
        // A dip is a fall of more than a fifth from one window to the next: 4 mW to 3.1 mW counts,
        // 4 mW to 3.3 mW does not. A drop to zero counts as well, and the previous > 0 test keeps
        // the dark stretches from adding to it.
        dips += previous > 0 && w < 0.8 * previous;  // a cloud coming over
        previous = w;
    }
    EXPECT_GT(peak, 4e-3);
    EXPECT_GT(dark, 500);  // the night, and the storage resting when full
    EXPECT_GT(dips, 3);

    PowerMonitorScenario constant = with_profile(HarvestProfileKind::Constant);
    // Ripple is switched off so that the power can be held to within a thousandth of its set
    // value.
    constant.ripple = 0;
    constant.srclp_w = 1e-3;  // less than the load: the storage is never full
    constant.srchp_w = 0;
    HarvestChip flat(constant);
    for (int i = 0; i < 100; ++i) {
        flat.window();
        EXPECT_NEAR(flat.srclp_w(), 1e-3, 1e-6);
    }

    PowerMonitorScenario step = with_profile(HarvestProfileKind::Step);
    step.ripple = 0;
    step.srclp_w = 1e-3;
    step.srchp_w = 0;
    HarvestChip steps(step);
    for (int i = 1; i <= 1100; ++i) {  // 256 s: four levels
        steps.window();
        const double t = i * 0.233;
        // The profile starts at its low level and changes every 60 s. Window 257 ends at 59.881 s,
        // so 59.881 / 60 truncates to 0 and the low share applies; window 258 ends at 60.114 s,
        // giving 1 and full power.
        const double share = static_cast<int>(t / 60) % 2 == 0 ? HarvestSource::STEP_LOW : 1.0;
        EXPECT_NEAR(steps.srclp_w(), 1e-3 * share, 1e-6) << t;
    }
}

TEST(HarvestProfile, StorageFollowsTheEnergyBalanceBetweenItsThresholds) {
    PowerMonitorScenario s = with_profile(HarvestProfileKind::Constant);
    s.ripple = 0;
    HarvestChip kit(s);
    const double v0 = kit.sto_v();
    const double net_w = s.srclp_w + s.srchp_w - s.load_w;
    for (int i = 1; i <= 100; ++i) {  // 23 s, before it is full
        kit.window();
        // Stored energy is half the capacitance times the voltage squared, so adding net_w for t
        // seconds gives V = sqrt(v0² + 2 * net_w * t / C). Voltage therefore does not rise in a
        // straight line, even under constant power.
        const double expected = std::sqrt(v0 * v0 + 2 * net_w * i * 0.233 / s.storage_farad);
        // The voltage is decoded from a one-byte register and moves in steps, so the comparison
        // allows 4.8 / 256, or 18.75 mV.
        ASSERT_NEAR(kit.sto_v(), expected, 4.8 / 256) << "window " << i;
    }
    // Charging on, with the 5 V charger too, it stops at the overcharge threshold: the boosts
    // and the charger rest while it is full.
    PowerMonitorScenario charged = s;
    charged.chg5v_duty = 0.5;
    HarvestChip full(charged);
    const double vovch =
        Chip::VOVCH_to_voltage(Value(int{full.chip.reg(REG.VOVCH.address)})).as_double();
    // Both flags stick once set. Resting comes and goes as the storage hovers near its limit, so
    // the test asks that each source rested at some point and not that it rests in the last
    // window.
    bool boosts_rested = false, charger_rested = false;
    for (int i = 0; i < 3000; ++i) {
        full.window();
        ASSERT_LE(full.sto_v(), vovch + 4.8 / 256);
        boosts_rested = boosts_rested || full.srclp_w() == 0;
        charger_rested = charger_rested || full.chip.reg(REG.APM0CHG5V.address) == 0;
    }
    EXPECT_TRUE(boosts_rested);
    EXPECT_TRUE(charger_rested);

    // Without harvest the load drains it down to the overdischarge threshold and is cut there.
    s.srclp_w = s.srchp_w = 0;
    // With no income, 50 mW is drawn for 2000 windows, about 466 s, which leaves time to reach the
    // threshold and stay there.
    s.load_w = 50e-3;
    HarvestChip drain(s);
    const double vovdis =
        Chip::VOVDIS_to_voltage(Value(int{drain.chip.reg(REG.VOVDIS.address)})).as_double();
    for (int i = 0; i < 2000; ++i) drain.window();
    EXPECT_NEAR(drain.sto_v(), vovdis, 0.05);
    // Exactly zero is expected, since the load is disconnected and not just reduced. That is also
    // why the voltage can stay near the threshold instead of falling further.
    EXPECT_EQ(drain.load_w(), 0);
}

// The boost check runs both with and without a harvest profile, because disabling a boost has to
// work in either mode.
TEST(HarvestProfile, DisabledBoostReportsNoPowerAndTemperatureDriftsSlowly) {
    for (bool profile : {false, true}) {
        PowerMonitorScenario s = profile ? with_profile(HarvestProfileKind::Constant) : PowerMonitorScenario{};
        HarvestChip kit(s);
        // Only bit 0 is cleared and the rest of the configuration is kept. The low-power boost
        // must go on delivering after this, which shows that the two enables are independent.
        kit.chip.set_reg(REG.BSTHPCFG.address, kit.chip.reg(REG.BSTHPCFG.address) & ~1);
        kit.window();
        EXPECT_EQ(kit.srchp_w(), 0) << profile;
        EXPECT_GT(kit.srclp_w(), 0) << profile;
        kit.chip.set_reg(REG.BSTLPCFG.address, kit.chip.reg(REG.BSTLPCFG.address) & ~1);
        kit.window();
        EXPECT_EQ(kit.srclp_w(), 0) << profile;
    }
    HarvestChip kit(with_profile(HarvestProfileKind::Day));
    // Starting previous at 25 means that the very first reading must already lie within 1.0 of 25.
    // lo and hi start outside the plausible range so that the first reading replaces both.
    double lo = 100, hi = -100, previous = 25;
    for (int i = 0; i < 8000; ++i) {  // half an hour
        kit.window();
        const double t = Chip::TEMP_to_temperature(Value(int{kit.chip.reg(REG.TEMP.address)}),
                                                   Chip::DEFAULT_BETA, Chip::DEFAULT_RTH0,
                                                   Chip::DEFAULT_RDIV, Chip::DEFAULT_T0);
        ASSERT_LT(std::fabs(t - previous), 1.0) << "window " << i;
        previous = t;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    EXPECT_GT(hi - lo, 1.0);
    EXPECT_GT(lo, 20.0);
    EXPECT_LT(hi, 30.0);
}

TEST(SimulatedKitMemory, RecordingOfReceivedBytesStaysBounded) {
    ManualClock clock;
    auto kit = std::make_shared<SimulatedKit>(clock);
    auto link = kit->connect();
    const std::vector<std::uint8_t> chunk(4096, 0x00);  // bytes the bridge skips
    for (int i = 0; i < 100; ++i) link->write(chunk);
    // 409600 bytes are sent in total. The recording may grow to twice the limit before it is cut,
    // and the lower bound rules out one that is simply emptied. RECEIVED_LIMIT must stay at or
    // below 409600 for that bound to be reachable.
    EXPECT_LE(kit->received_bytes().size(), 2 * SimulatedKit::RECEIVED_LIMIT);
    EXPECT_GE(kit->received_bytes().size(), SimulatedKit::RECEIVED_LIMIT);
}

}  // namespace
}  // namespace qvr::sim
