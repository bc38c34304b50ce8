// The simulated kit as a physical twin: the source curves against hand-computed points, the
// chip's regulation acting on them, the storage's thresholds and thermal protection, the kit's
// faster time and the replay of a recorded harvest.
#include <gtest/gtest.h>

#include <cmath>

#include "core/chip/qvr62471b.h"
#include "sim/chip_registers.h"
#include "sim/replay_source.h"
#include "sim/sim_power_monitor.h"
#include "sim/source_model.h"
#include "sim/source_regulation.h"
#include "sim/speed_clock.h"

namespace qvr::sim {
namespace {

using namespace std::chrono_literals;
using Chip = QVR62471B;
using test_support::REG;

TEST(TwinSource, CurvesPassThroughHandComputedPoints) {
    // The string's diode voltage: ideality 2 x 4 cells x 25.693 mV = 0.205544 V; the saturation
    // current makes the full-light photocurrent of 10 mA vanish at 2.0 V.
    const SourceModel pv(SourceKind::Pv), teg(SourceKind::Teg), flat(SourceKind::Flat);
    struct {
        const char* what;
        double got, expected, tolerance;
    } cases[] = {
        {"pv Voc, full light", pv.open_circuit_v(1), 2.0, 1e-9},
        {"pv Isc, full light", pv.current_a(0, 1), 10e-3, 1e-9},
        {"pv Voc, half light: 2.0 - 0.205544 ln 2", pv.open_circuit_v(0.5), 1.857540, 1e-5},
        {"pv at 1.0 V", pv.current_a(1.0, 1), 9.92348e-3, 1e-7},
        {"pv at 1.5 V", pv.current_a(1.5, 1), 9.12243e-3, 1e-7},
        {"pv past Voc", pv.current_a(2.2, 1), 0, 0},
        {"pv in the dark", pv.open_circuit_v(0), 0, 0},
        {"pv Vmpp", pv.maximum_power(1).v, 1.5582, 1e-3},
        {"pv Pmpp", pv.maximum_power(1).w, 13.7667e-3, 1e-7},
        {"teg Voc: 50 mV/K x 20 K", teg.open_circuit_v(1), 1.0, 1e-12},
        {"teg at 0.5 V through 10 ohm", teg.current_a(0.5, 1), 50e-3, 1e-12},
        {"teg Vmpp = Voc / 2", teg.maximum_power(1).v, 0.5, 1e-6},
        {"teg Pmpp = Voc^2 / 4R", teg.maximum_power(1).w, 25e-3, 1e-9},
        {"teg at half the difference", teg.open_circuit_v(0.5), 0.5, 1e-12},
        {"flat has no curve", flat.current_a(1.0, 1), 0, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
    // The pv string's best ratio stays in the MPPT's range as the light dims.
    for (double light : {1.0, 0.5, 0.2}) {
        const double ratio = pv.maximum_power(light).v / pv.open_circuit_v(light);
        EXPECT_GT(ratio, 0.74) << light;
        EXPECT_LT(ratio, 0.80) << light;
    }
}

TEST(TwinSource, NamesAreChecked) {
    EXPECT_EQ(parse_source_kind("pv"), SourceKind::Pv);
    EXPECT_EQ(parse_source_kind("teg"), SourceKind::Teg);
    EXPECT_EQ(parse_source_kind("flat"), SourceKind::Flat);
    EXPECT_THROW(parse_source_kind("PV"), InvalidArgument);
}

// The chip with the twin's source, stepped one monitor window at a time, in power mode.
class TwinChip {
public:
    explicit TwinChip(SourceKind kind, std::optional<HarvestProfileKind> profile =
                                           HarvestProfileKind::Constant) {
        PowerMonitorScenario s;
        s.ripple = 0;
        s.chg5v_duty = 0;
        s.source = kind;
        if (profile) s.harvest = HarvestProfile{*profile, 1};
        s.sto_code = 160;  // 3.0 V, between the thresholds
        chip.emplace(s);
        chip->advance_to(Nanos{0});
        chip->set_reg(REG.APM.address, 0x1F);
        chip->set_reg(REG.CTRL.address, 1);
        chip->on_register_write(REG.CTRL.address, 1);
    }
    void mppt(int ratio, int period = 233, double wait = 3.6) {
        const auto pair = Chip::SRCREGUx_MPPT_setter(ratio, period, wait);
        chip->set_reg(REG.SRCREGU0.address, pair[0]);
        chip->set_reg(REG.SRCREGU1.address, pair[1]);
    }
    void level(double volts) {
        const auto pair = Chip::SRCREGUx_LVL_setter(volts);
        chip->set_reg(REG.SRCREGU0.address, pair[0]);
        chip->set_reg(REG.SRCREGU1.address, pair[1]);
    }
    void windows(int n) {
        for (int i = 0; i < n; ++i) {
            t += 233ms;
            chip->advance_to(t);
        }
    }
    double boosts_w() const {
        const int lp = REG.APM0BSTLP.address, hp = REG.APM0BSTHP.address;
        return Chip::APMxSRC_to_power_data(reg(lp), reg(lp + 1), reg(lp + 2)) *
                   PowerMonitorChip::ALPHA_SRCLP +
               Chip::APMxSRCx_to_counter_data(reg(hp), reg(hp + 1), reg(hp + 2)) *
                   PowerMonitorChip::ALPHA_SRCHP;
    }
    double load_w() const {
        const int a = REG.APM0LOAD.address;
        return Chip::APMxSRC_to_power_data(reg(a), reg(a + 1), reg(a + 2)) *
               PowerMonitorChip::ALPHA_LOAD;
    }
    double src_v() const { return Chip::SRC_to_voltage(Value(int{reg(REG.SRC.address)})).as_double(); }
    double sto_v() const { return Chip::STO_to_voltage(Value(int{reg(REG.STO.address)})); }
    std::uint8_t reg(int a) const { return chip->reg(a); }
    // Reads as the bus does: the flags are cleared by the read.
    std::uint8_t read_flags0() {
        chip->i2c_write({static_cast<std::uint8_t>(REG.IRQFLG0.address)});
        return chip->i2c_read(1).at(0);
    }

    std::optional<PowerMonitorChip> chip;
    Nanos t{0};
};

TEST(TwinRegulation, HarvestIsTheSourcePowerAtTheRegulationPoint) {
    // The boosts' counts keep about 4 significant digits of the power, hence the tolerance.
    const double eff = TWIN.boost_efficiency;
    const double mppt_share = 1 - 3.6 / 233;  // the source is open during each wait
    const SourceModel pv(SourceKind::Pv), teg(SourceKind::Teg);
    struct {
        const char* what;
        SourceKind kind;
        int ratio;         // MPPT ratio, or 0 for the level
        double level;      // constant-voltage level
        double src_v;      // what SRC reads
        double harvest_w;  // the boosts together
    } cases[] = {
        {"pv MPPT 75 %", SourceKind::Pv, 75, 0, 1.5, eff * pv.power_w(1.5, 1) * mppt_share},
        {"pv MPPT 50 %", SourceKind::Pv, 50, 0, 1.0, eff * pv.power_w(1.0, 1) * mppt_share},
        {"pv at 1.5 V", SourceKind::Pv, 0, 1.5, 1.5, eff * pv.power_w(1.5, 1)},
        {"pv held above Voc", SourceKind::Pv, 0, 2.5, 2.5, 0},
        {"teg MPPT 50 %", SourceKind::Teg, 50, 0, 0.495, eff * 25e-3 * mppt_share},
        {"teg MPPT 85 %", SourceKind::Teg, 85, 0, 0.855, eff * teg.power_w(0.85, 1) * mppt_share},
        {"teg at 0.3 V", SourceKind::Teg, 0, 0.3, 0.315, eff * teg.power_w(0.3, 1)},
    };
    for (const auto& c : cases) {
        TwinChip kit(c.kind);
        if (c.ratio)
            kit.mppt(c.ratio);
        else
            kit.level(c.level);
        kit.windows(3);
        EXPECT_NEAR(kit.src_v(), c.src_v, 0.05) << c.what;
        EXPECT_NEAR(kit.boosts_w(), c.harvest_w, 1e-3 * c.harvest_w + 1e-6) << c.what;
    }
}

TEST(TwinRegulation, SourceBelowSrcLowStopsHarvestingInMppt) {
    // The thermoelectric generator held at half its 1.0 V: 0.5 V.
    for (const auto& [threshold, harvests] : {std::pair{0.405, true}, std::pair{0.51, false}}) {
        TwinChip kit(SourceKind::Teg);
        kit.mppt(50);
        kit.chip->set_reg(REG.SRCLOW.address, Chip::SRCLOW_setter(threshold));
        kit.windows(2);
        EXPECT_EQ(kit.boosts_w() > 0, harvests) << threshold;
        EXPECT_EQ((kit.read_flags0() & 0x10) != 0, !harvests) << threshold;
    }
}

TEST(TwinRegulation, NewRatioWaitsForTheNextMeasurement) {
    TwinChip kit(SourceKind::Pv);
    kit.mppt(50, 1862, 3.6);  // one measurement every 1.862 s
    kit.windows(1);
    EXPECT_NEAR(kit.src_v(), 1.0, 0.03);
    kit.mppt(80, 1862, 3.6);
    kit.windows(6);  // 1.631 s: the measurement of 1.862 s has not come yet
    EXPECT_NEAR(kit.src_v(), 1.0, 0.03);
    kit.windows(2);
    EXPECT_NEAR(kit.src_v(), 1.6, 0.05);
}

TEST(TwinStorage, LoadIsCutBelowVovdisUntilTheStorageIsBackAboveVchrdy) {
    // The step profile: a fifth of the light for a minute (the load drains the storage), then
    // full light for a minute (the harvest charges it). A small storage moves quickly.
    PowerMonitorScenario s;
    s.ripple = 0;
    s.chg5v_duty = 0;
    s.harvest = HarvestProfile{HarvestProfileKind::Step, 1};
    s.srclp_w = 5e-3;
    s.srchp_w = 20e-3;
    s.load_w = 12e-3;
    s.storage_farad = 0.05;
    s.sto_code = 150;  // 2.81 V
    TwinChip kit(SourceKind::Flat);
    kit.chip->set_scenario(s);
    const double vovdis = Chip::VOVDIS_to_voltage(Value(int{kit.reg(REG.VOVDIS.address)})).as_double();
    const double vchrdy = Chip::VCHRDY_to_voltage(Value(int{kit.reg(REG.VCHRDY.address)})).as_double();
    const double step = 4.8 / 256;
    bool cut_seen = false, back_seen = false, cut = false;
    std::uint8_t flags = 0;
    for (int i = 0; i < 2 * 515; ++i) {  // two minutes
        kit.windows(1);
        flags |= kit.read_flags0();
        const bool now_cut = kit.load_w() == 0;
        if (now_cut && !cut) {
            EXPECT_LE(kit.sto_v(), vovdis + step) << "window " << i;
            cut_seen = true;
        }
        if (!now_cut && cut) {
            EXPECT_GE(kit.sto_v(), vchrdy - step) << "window " << i;
            back_seen = true;
        }
        cut = now_cut;
    }
    EXPECT_TRUE(cut_seen);
    EXPECT_TRUE(back_seen);
    EXPECT_EQ(flags & 0x06, 0x06);  // VOVDIS and VCHRDY
}

TEST(TwinStorage, ThermalProtectionStopsChargingAndDischargingOutsideItsLimits) {
    // No profile: the temperature code stays where the test puts it. 80 is 25 °C; a higher
    // code is colder.
    struct {
        const char* what;
        int protect, temp, coldch, hotch, colddis, hotdis;
        bool charges, discharges;
        std::uint8_t flags;
    } cases[] = {
        {"within every limit", 1, 80, 209, 24, 209, 24, true, true, 0},
        {"too cold to charge", 1, 80, 70, 24, 209, 24, false, true, 0x20},
        {"too hot to charge", 1, 80, 209, 90, 209, 24, false, true, 0x20},
        {"too cold to discharge", 1, 80, 209, 24, 70, 24, true, false, 0x40},
        {"too hot for both", 1, 20, 209, 24, 209, 24, false, false, 0x60},
        {"protection off", 0, 20, 209, 24, 209, 24, true, true, 0},
    };
    for (const auto& c : cases) {
        TwinChip kit(SourceKind::Pv, std::nullopt);
        kit.mppt(75);
        kit.chip->set_reg(REG.TEMPPROTECT.address, c.protect);
        kit.chip->set_reg(REG.TEMP.address, c.temp);
        kit.chip->set_reg(REG.TEMPCOLDCH.address, c.coldch);
        kit.chip->set_reg(REG.TEMPHOTCH.address, c.hotch);
        kit.chip->set_reg(REG.TEMPCOLDDIS.address, c.colddis);
        kit.chip->set_reg(REG.TEMPHOTDIS.address, c.hotdis);
        kit.windows(50);
        EXPECT_EQ(kit.boosts_w() > 0, c.charges) << c.what;
        EXPECT_EQ(kit.load_w() > 0, c.discharges) << c.what;
        EXPECT_EQ(kit.read_flags0() & 0x60, c.flags) << c.what;
        EXPECT_EQ(kit.read_flags0() & 0x60, 0) << c.what << ": read once, the flags are clear";
    }
}

TEST(TwinSpeed, KitTimeRunsFasterAndItsWaitsShorter) {
    ManualClock wall(5s);
    SpeedClock kit(wall);
    wall.advance(2s);
    EXPECT_EQ(kit.now(), 7s);  // speed 1 follows the wall clock
    kit.set_speed(60);
    EXPECT_EQ(kit.now(), 7s);  // what has passed stays
    wall.advance(1s);
    EXPECT_EQ(kit.now(), 67s);
    kit.sleep(30s);
    EXPECT_EQ(wall.now(), 8500ms);
    EXPECT_EQ(kit.now(), 97s);
    EXPECT_THROW(kit.set_speed(0), InvalidArgument);
    EXPECT_THROW(kit.set_speed(std::nan("")), InvalidArgument);
}

TEST(TwinReplay, KitDeliversTheRecordedEnergy) {
    // A recording whose windows do not line up with the kit's: rows every 0.3 s, power
    // changing every row.
    std::vector<double> t, lp, hp;
    double recorded_j = 0;
    for (int i = 1; i <= 400; ++i) {
        t.push_back(0.3 * i);
        lp.push_back(1e-3 * (1 + i % 7));
        hp.push_back(4e-3 * (1 + (i * 3) % 5));
        recorded_j += 0.3 * (lp.back() + hp.back());
    }
    const auto replay = std::make_shared<const ReplaySource>(t, lp, hp);
    EXPECT_NEAR(replay->energy_j(), recorded_j, 1e-9);
    EXPECT_NEAR(replay->average(0.3, 0.6).srclp_w, lp[1], 1e-12);
    EXPECT_NEAR(replay->average(0.15, 0.45).srchp_w, (hp[0] + hp[1]) / 2, 1e-12);
    EXPECT_EQ(replay->average(121, 122).srclp_w, 0);  // past its end

    PowerMonitorScenario s;
    s.ripple = 0;
    s.replay = replay;
    s.chg5v_duty = 0;
    s.sto_code = 150;  // room below the overcharge threshold for the whole recording
    s.source = SourceKind::Pv;  // ignored: the recording is the harvest
    TwinChip kit(SourceKind::Flat, std::nullopt);
    kit.chip->set_scenario(s);
    kit.mppt(50);
    double delivered_j = 0;
    for (int i = 0; i < 516; ++i) {  // 120.2 s
        kit.windows(1);
        delivered_j += kit.boosts_w() * 0.233;
    }
    EXPECT_NEAR(delivered_j, recorded_j, 0.01 * recorded_j);
}

}  // namespace
}  // namespace qvr::sim
