// The energy budget and forecast: by hand on small runs, and against the simulated kit, whose
// storage follows the energy balance, on the manual clock.
#include "core/monitoring/energy_budget.h"

#include <gtest/gtest.h>

#include <cmath>

#include "monitoring_support.h"
#include "sim/sim_behaviour.h"

namespace qvr {
namespace {

using testing::MonitoringFixture;

constexpr StorageThresholds CHIP_DEFAULTS{2.513, 2.55, 3.788};

// A capacitor of `farads` charged and drained by constant powers, read as STO reads it.
RunHistory capacitor_run(double farads, double v0, double harvest_w, double load_w, int samples) {
    RunHistory h(0.25);
    double v = v0;
    for (int i = 1; i <= samples; ++i) {
        v = std::sqrt(v * v + 2 * (harvest_w - load_w) * 0.25 / farads);
        const double read = std::round(v / STORAGE_STEP_V) * STORAGE_STEP_V;
        h.append(i * 0.25, {.srclp_w = harvest_w, .srchp_w = 0, .load_w = load_w, .sto_v = read},
                 i == 1 ? std::optional<double>(0.0) : std::nullopt);
    }
    return h;
}

TEST(EnergyBudget, FiguresFromACapacitorByHand) {
    // 0.1 F charged at a net 1 mW for 100 s from 2.6 V.
    const RunHistory h = capacitor_run(0.1, 2.6, 1.5e-3, 0.5e-3, 400);
    const EnergyBudget b = energy_budget(h, whole_run_statistics(h), CHIP_DEFAULTS);
    EXPECT_NEAR(b.harvested_w, 1.5e-3, 1e-9);
    EXPECT_NEAR(b.load_w, 0.5e-3, 1e-9);
    EXPECT_NEAR(b.net_w, 1e-3, 1e-9);
    ASSERT_TRUE(b.estimate.farads) << b.estimate.missing;
    EXPECT_NEAR(*b.estimate.farads, 0.1, 0.005);
    EXPECT_NEAR(*b.harvest_needed.value, 0.5e-3, 1e-9);
    // Already above VCHRDY; VOVCH and the dark from the last reading, with the estimate.
    EXPECT_FALSE(b.to_vchrdy.value);
    EXPECT_NE(b.to_vchrdy.basis.find("already"), std::string::npos) << b.to_vchrdy.basis;
    const double v = *b.present_v, c = *b.estimate.farads;
    ASSERT_TRUE(b.to_vovch.value) << b.to_vovch.basis;
    // The powers pass through the history's single precision.
    const double to_vovch = c * (3.788 * 3.788 - v * v) / 2 / 1e-3;
    EXPECT_NEAR(*b.to_vovch.value, to_vovch, 1e-6 * to_vovch);
    ASSERT_TRUE(b.autonomy.value);
    const double autonomy = c * (v * v - 2.513 * 2.513) / 2 / 0.5e-3;
    EXPECT_NEAR(*b.autonomy.value, autonomy, 1e-6 * autonomy);

    // The user's storage is used when given.
    const EnergyBudget given = energy_budget(h, whole_run_statistics(h), CHIP_DEFAULTS, 0.2);
    EXPECT_NEAR(*given.autonomy.value, autonomy / c * 0.2, 1e-6 * autonomy);
}

TEST(EnergyBudget, SaysWhyAFigureCannotBeHad) {
    // Net power negative, storage barely moving: no estimate, and how much more it needs.
    const RunHistory flat = capacitor_run(10, 3.0, 0.4e-3, 0.5e-3, 40);
    const EnergyBudget b = energy_budget(flat, whole_run_statistics(flat), CHIP_DEFAULTS);
    EXPECT_FALSE(b.estimate.farads);
    EXPECT_NE(b.estimate.missing.find("0.094 V"), std::string::npos) << b.estimate.missing;
    EXPECT_FALSE(b.autonomy.value);
    EXPECT_NE(b.autonomy.basis.find("capacitance is not known"), std::string::npos);
    // With the storage given: the storage does not charge at a negative net power.
    const EnergyBudget given = energy_budget(flat, whole_run_statistics(flat), CHIP_DEFAULTS, 10.0);
    EXPECT_FALSE(given.to_vovch.value);
    EXPECT_NE(given.to_vovch.basis.find("does not charge"), std::string::npos)
        << given.to_vovch.basis;
    EXPECT_TRUE(given.autonomy.value);
    // Without thresholds only the powers remain.
    const EnergyBudget blind = energy_budget(flat, whole_run_statistics(flat), std::nullopt, 10.0);
    EXPECT_NE(blind.to_vchrdy.basis.find("thresholds are not known"), std::string::npos);
    EXPECT_TRUE(blind.harvest_needed.value);
    EXPECT_GE(energy_budget_lines(blind).size(), 5u);
}

TEST(EnergyBudget, ThresholdsFromRegistersAndFromTheLogsText) {
    std::vector<std::uint8_t> regs(48, 0);
    regs[5] = 6, regs[6] = 5, regs[7] = 58;
    const auto t = storage_thresholds_from_registers(regs);
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->vovdis_v, 2.513);
    EXPECT_DOUBLE_EQ(t->vchrdy_v, 2.55);
    EXPECT_DOUBLE_EQ(t->vovch_v, 3.788);
    regs[6] = 100;  // past VCHRDY's list
    EXPECT_FALSE(storage_thresholds_from_registers(regs));

    const auto text = storage_thresholds_from_config_text(
        "RDIV: 1.0\r\nVERSION: 0x01\r\nVOVDIS: 0x06\r\nVCHRDY: 0x05\r\nVOVCH: 0x3A\r\n");
    ASSERT_TRUE(text);
    EXPECT_DOUBLE_EQ(text->vovch_v, 3.788);
    EXPECT_FALSE(storage_thresholds_from_config_text("VOVDIS: 0x06\nVCHRDY: 0x05\n"));
}

// The kit's storage against the forecast: a run on the manual clock, its samples kept as the
// window keeps them.
class KitBudget : public MonitoringFixture {
protected:
    explicit KitBudget(sim::PowerMonitorScenario s) : MonitoringFixture(s) {}

    static sim::PowerMonitorScenario scenario(sim::HarvestProfileKind kind, double srclp_w,
                                              double srchp_w, double load_w,
                                              std::uint8_t sto_code) {
        sim::PowerMonitorScenario s;
        s.harvest = sim::HarvestProfile{kind, 1};
        s.chg5v_duty = 0;
        s.srclp_w = srclp_w;
        s.srchp_w = srchp_w;
        s.load_w = load_w;
        s.sto_code = sto_code;
        return s;
    }

    void start() {
        ASSERT_EQ(run->start("KIT", entries), MonitoringRun::StartResult::Started);
        started = clock.now();
    }
    // Samples until `seconds` into the run (or `until` holds).
    void run_for(double seconds, const std::function<bool()>& until = {}) {
        while (elapsed() < seconds && !(until && until())) {
            if (run->poll_once() == MonitoringRun::PassResult::Sample) record();
            clock.sleep(MonitoringRun::PASS_INTERVAL);
        }
    }
    double elapsed() const { return std::chrono::duration<double>(clock.now() - started).count(); }
    void record() {
        const auto& s = *run->last_sample();
        history.append(elapsed(),
                       {.srclp_w = s.w_srclp, .srchp_w = s.w_srchp, .load_w = s.w_load,
                        .chg5v_w = s.w_chg5v.value_or(0.0), .sto_v = s.sto_v},
                       history.empty() ? std::optional<double>(0.0) : std::nullopt);
    }

    Nanos started{};
    RunHistory history;
};

class StepProfileRun : public KitBudget {
protected:
    // Harvest alternating between a surplus and a deficit each minute, so that the storage
    // moves both ways over the ten minutes without reaching a threshold. The low-power boost
    // carries it: its counts are fine enough for a milliwatt.
    StepProfileRun() : KitBudget(scenario(sim::HarvestProfileKind::Step, 1.3e-3, 0, 1e-3, 180)) {
        sim::apply_sim_behaviour(*kit, sim::parse_sim_behaviour("storage:0.047"));
    }
};

TEST_F(StepProfileRun, EstimatesTheKitsCapacitanceWithinTenPercent) {
    start();
    run_for(600);
    const EnergyBudget b = energy_budget(
        history, whole_run_statistics(history),
        storage_thresholds_from_registers(run->registers_backup()));
    ASSERT_TRUE(b.estimate.farads) << b.estimate.missing;
    EXPECT_NEAR(*b.estimate.farads, 0.047, 0.0047);
    EXPECT_GT(b.estimate.stretches, 5);
}

class ConstantProfileRun : public KitBudget {
protected:
    // Starting well below VOVDIS, so the chip keeps the load cut until VCHRDY.
    ConstantProfileRun() : KitBudget(scenario(sim::HarvestProfileKind::Constant, 0.3e-3, 0, 1e-3, 96)) {
        sim::apply_sim_behaviour(*kit, sim::parse_sim_behaviour("storage:0.047"));
    }
};

TEST_F(ConstantProfileRun, ForecastsTheCrossingOfVchrdyWithinTenPercent) {
    start();
    run_for(120);
    const auto thresholds = storage_thresholds_from_registers(run->registers_backup());
    ASSERT_TRUE(thresholds);
    const EnergyBudget b = energy_budget(history, whole_run_statistics(history), thresholds);
    ASSERT_TRUE(b.to_vchrdy.value) << b.to_vchrdy.basis;
    const double forecast_at = elapsed() + *b.to_vchrdy.value;
    run_for(3600, [&] { return chip().storage_voltage() >= thresholds->vchrdy_v; });
    const double crossed_at = elapsed();
    ASSERT_LT(crossed_at, 3600);
    EXPECT_NEAR(forecast_at, crossed_at, 0.1 * crossed_at) << b.to_vchrdy.basis;
    // Tighter than the check asks: the remaining time itself.
    EXPECT_NEAR(*b.to_vchrdy.value, crossed_at - 120, 0.1 * (crossed_at - 120));
}

}  // namespace
}  // namespace qvr
