// The source tuner on the simulated twin and a manual clock: it picks the setting the model
// says is best, measures it as the model says, restores the chip on every way out, and writes
// the user's file with the best setting and nothing else changed.
#include "core/monitoring/tune.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/yaml_io.h"
#include "monitoring_support.h"
#include "sim/source_model.h"
#include "build_paths.h"

namespace qvr::testing {
namespace {

using namespace std::chrono_literals;
using Chip = QVR62471B;

sim::PowerMonitorScenario twin(sim::SourceKind kind) {
    sim::PowerMonitorScenario s;  // with the kit's window-to-window ripple
    s.harvest = sim::HarvestProfile{sim::HarvestProfileKind::Constant, 1};
    s.chg5v_duty = 0;
    s.source = kind;
    return s;
}

ConfigMap user_config() {
    ConfigMap config = read_yaml_file(std::string(QVR_TEST_DATA_DIR) + "/mppt_monitoring.yaml");
    config.set("BOOSTHP_ENABLE", Value(true));  // both boosts harvest
    return config;
}

class TuneTest : public MonitoringFixture {
protected:
    explicit TuneTest(sim::SourceKind kind = sim::SourceKind::Pv) : MonitoringFixture(twin(kind)) {}

    // Steps the tune as the command line does until it is over; the restore's outcome.
    SourceTune::StepResult drive(SourceTune& tune, int max_passes = 100000) {
        auto result = SourceTune::StepResult::Pass;
        for (int pass = 0; pass < max_passes && result == SourceTune::StepResult::Pass; ++pass) {
            result = tune.step();
            clock.sleep(MonitoringRun::PASS_INTERVAL);
        }
        return result;
    }
    std::unique_ptr<SourceTune> make(std::vector<TuneCandidate> candidates) {
        SourceTune::Plan plan;
        plan.config = user_config();
        plan.candidates = std::move(candidates);
        return std::make_unique<SourceTune>(clock, dialogs, environment(), plan);
    }
    // The registers that keep what is written: the ones a restore gives back.
    std::vector<std::uint8_t> chip_registers() {
        std::vector<std::uint8_t> r;
        for (const auto& reg : Chip::REG.get_register_list())
            r.push_back(reg.stores_writes() ? kit->reg(reg.address) : 0);
        return r;
    }
};

class TegTuneTest : public TuneTest {
protected:
    TegTuneTest() : TuneTest(sim::SourceKind::Teg) {}
};

TEST_F(TuneTest, PicksTheRatioNearestThePvStringsMaximumPowerPoint) {
    const auto before = chip_registers();
    auto tune = make(all_mppt_candidates());
    ASSERT_EQ(tune->start("SIM", entries), MonitoringRun::StartResult::Started);
    EXPECT_EQ(drive(*tune), SourceTune::StepResult::Done);
    EXPECT_TRUE(tune->finish());
    EXPECT_EQ(chip_registers(), before);
    EXPECT_TRUE(dialogs.errors.empty()) << ::testing::PrintToString(dialogs.errors);

    ASSERT_EQ(tune->results().size(), 6u);
    const auto best = *tune->best();
    // Vmpp / Voc of the string is 0.779: 75 % and 80 % are within 0.3 % of each other.
    EXPECT_TRUE(best.candidate.ratio == 75 || best.candidate.ratio == 80) << best.candidate.label();
    const double maximum_w = sim::TWIN.boost_efficiency * sim::SourceModel(sim::SourceKind::Pv).maximum_power(1).w;
    EXPECT_GE(best.average_w, 0.95 * maximum_w);
    EXPECT_LE(best.average_w, 1.03 * maximum_w);
    // Each measurement is over its windows, with the kit's ripple as its spread.
    for (const auto& m : tune->results()) {
        EXPECT_EQ(m.windows, 10);
        EXPECT_GT(m.spread_w, 0);
        EXPECT_LT(m.spread_w, 0.03 * m.average_w);
    }
    EXPECT_LT(tune->results().front().average_w, 0.75 * best.average_w);  // 50 %: far off
    EXPECT_EQ(tune->progress(), 1.0);
}

TEST_F(TegTuneTest, PicksHalfTheOpenCircuitVoltageForTheGenerator) {
    auto tune = make(all_mppt_candidates());
    ASSERT_EQ(tune->start("SIM", entries), MonitoringRun::StartResult::Started);
    EXPECT_EQ(drive(*tune), SourceTune::StepResult::Done);
    tune->finish();
    const auto best = *tune->best();
    EXPECT_EQ(best.candidate.ratio, 50);
    EXPECT_GE(best.average_w, 0.95 * sim::TWIN.boost_efficiency * 25e-3);
}

TEST_F(TuneTest, LevelsFindTheOneNearestTheMaximumPowerPoint) {
    auto tune = make(level_candidates("1.0:2.0:0.1"));
    ASSERT_EQ(tune->plan().candidates.size(), 11u);
    ASSERT_EQ(tune->start("SIM", entries), MonitoringRun::StartResult::Started);
    EXPECT_EQ(drive(*tune), SourceTune::StepResult::Done);
    tune->finish();
    const double vmpp = sim::SourceModel(sim::SourceKind::Pv).maximum_power(1).v;  // 1.558 V
    EXPECT_LE(std::fabs(tune->best()->candidate.level_v - vmpp), 0.1);
}

TEST_F(TuneTest, EveryWayOutRestoresTheChip) {
    const auto before = chip_registers();
    {
        // The user stops it in the middle.
        auto tune = make(all_mppt_candidates());
        ASSERT_EQ(tune->start("SIM", entries), MonitoringRun::StartResult::Started);
        for (int i = 0; i < 150; ++i) {
            tune->step();
            clock.sleep(MonitoringRun::PASS_INTERVAL);
        }
        EXPECT_NE(kit->reg(Chip::REG.TEMPCOLDCH.address), before[Chip::REG.TEMPCOLDCH.address]);
        tune->request_stop();
        EXPECT_EQ(tune->step(), SourceTune::StepResult::Ended);
        EXPECT_TRUE(tune->finish());
        EXPECT_EQ(chip_registers(), before);
        EXPECT_LT(tune->results().size(), 6u);
    }
    {
        // The kit stops answering for a while and comes back: the restore still gets through.
        auto tune = make(all_mppt_candidates());
        ASSERT_EQ(tune->start("SIM", entries), MonitoringRun::StartResult::Started);
        kit->set_silent_from(clock.now() + 3s);
        EXPECT_EQ(drive(*tune), SourceTune::StepResult::Ended);
        EXPECT_EQ(tune->run().end_reason(), MonitoringRun::EndReason::BridgeFailure);
        kit->set_silent_from(FOREVER);
        EXPECT_TRUE(tune->finish());
        EXPECT_EQ(chip_registers(), before);
    }
}

TEST(TuneCandidates, ListsAreReadAndChecked) {
    const auto ratios = mppt_candidates("80, 50,80");
    ASSERT_EQ(ratios.size(), 2u);
    EXPECT_EQ(ratios[0].label(), "MPPT 80 %");
    EXPECT_EQ(ratios[1].ratio, 50);
    EXPECT_EQ(all_mppt_candidates().size(), 6u);
    // Levels the chip holds at one code count once: 1.5 V and 1.51 V are the same code.
    const auto levels = level_candidates("1.5:1.52:0.01");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].label(), "CV 1.500 V");
    EXPECT_EQ(level_candidates("0.3:1.0:0.1").back().level_v, 1.0);
    for (const char* bad : {"", "55", "50,x", "85,90"}) EXPECT_THROW(mppt_candidates(bad), InvalidArgument) << bad;
    for (const char* bad : {"1:2", "1:2:0", "2:1:0.1", "0:5:0.1", "a:2:0.1", "1:2:0.1:3", "0:4:0.0001"})
        EXPECT_THROW(level_candidates(bad), InvalidArgument) << bad;
}

TEST(TuneOutput, TheBestSettingReplacesOnlyItsKeys) {
    const std::string text =
        "# my harvester\nSRC_MODE: \"Constant Voltage\"  # was CV\nSRC_LVL: 1.000\n"
        "SRC_MPPT_RATIO: 50\nSRC_MPPT_PERIOD: 233\n";
    const auto mppt = config_text_with(text, "my.yaml", {true, 80, 0});
    EXPECT_EQ(mppt,
              "# my harvester\nSRC_MODE: \"MPPT\"  # was CV\nSRC_LVL: 1.000\n"
              "SRC_MPPT_RATIO: 80\nSRC_MPPT_PERIOD: 233\n");
    const auto cv = config_text_with(text, "my.yaml", {false, 0, 1.55});
    EXPECT_NE(cv.find("SRC_LVL: 1.550\n"), std::string::npos);
    EXPECT_EQ(parse_yaml_map(cv, "x").at("SRC_LVL"), Value(1.55));
    // A layout the keys cannot be placed in is refused, naming the file.
    for (const char* bad : {"SRC_LVL: 1.0\nSRC_MPPT_RATIO: 50\n", "{SRC_MODE: MPPT, SRC_MPPT_RATIO: 50}\n"}) {
        try {
            config_text_with(bad, "odd.yaml", {true, 80, 0});
            ADD_FAILURE() << bad;
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "odd.yaml");
        }
    }
}

}  // namespace
}  // namespace qvr::testing
