// The simulated kit's behaviour chosen by a behaviour text, and the faults it schedules.
#include "sim/sim_behaviour.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/errors.h"
#include "core/transport/sc18im704pwj.h"
#include "sim/sim_power_monitor.h"
#include "sim/simulated_kit.h"

namespace qvr {
namespace {

using namespace std::chrono_literals;
using sim::parse_sim_behaviour;
using sim::SimBehaviour;
using sim::SimBehaviourError;

// A space after a comma is accepted, register names ignore case, and a register can also be given
// by address. Repeated stuck parts add up in one map, while seed and profile are kept as text.
TEST(SimBehaviourTest, PartsAreReadIntoTheBehaviour) {
    const SimBehaviour behaviour = parse_sim_behaviour(
        "silent-after:2.5, unplug-after:10,reply-limit:3,ctrl-fallback-after:4,"
        "stuck:vovdis=0x2A,stuck:0x12=7,seed:42,profile:step");
    EXPECT_FALSE(behaviour.silent);
    EXPECT_EQ(behaviour.silent_after_s, 2.5);
    EXPECT_EQ(behaviour.unplug_after_s, 10.0);
    EXPECT_EQ(behaviour.reply_limit, 3);
    EXPECT_EQ(behaviour.ctrl_fallback_after, 4);
    EXPECT_EQ(behaviour.stuck, (std::map<int, std::uint8_t>{{5, 0x2A}, {0x12, 7}}));
    EXPECT_EQ(behaviour.seed, "42");
    EXPECT_EQ(behaviour.profile, "step");
    // The largest value a register holds is taken as it is.
    EXPECT_EQ(parse_sim_behaviour("stuck:VOVDIS=0xFF").stuck, (std::map<int, std::uint8_t>{{5, 0xFF}}));
    EXPECT_TRUE(parse_sim_behaviour("silent").silent);
    // An entirely empty text is valid and means the default behaviour, unlike an empty part
    // between two commas, which is refused.
    EXPECT_EQ(parse_sim_behaviour(""), SimBehaviour{});
    const SimBehaviour twin = parse_sim_behaviour("source:teg,speed:60,replay:field_data.csv");
    EXPECT_EQ(twin.source, "teg");
    EXPECT_EQ(twin.speed, 60.0);
    EXPECT_EQ(twin.replay, "field_data.csv");
}

// Each message must contain the given fragment, so that a user can tell which part of a longer
// text was wrong. 0x2B is the first address past the map's low block.
TEST(SimBehaviourTest, ABadPartIsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"silent,unplug-after:soon", "'unplug-after:soon'"},
        {"silent-after:-1", "'silent-after:-1'"},
        {"reply-limit:2.5", "'reply-limit:2.5'"},
        {"stuck:NOPE=1", "'NOPE' is not a register"},
        {"stuck:0x2B=1", "'0x2B' is not a register"},
        {"stuck:VOVDIS=256", "'stuck:VOVDIS=256'"},
        {"stuck:VOVDIS=0x100", "'stuck:VOVDIS=0x100'"},
        {"stuck:VOVDIS", "REGISTER=VALUE"},
        {"seed:-3", "'seed:-3'"},
        {"profile:night", "day|constant|step"},
        {"silent,,seed:1", "empty part"},
        {"loud", "'loud'"},
        {"silent:3", "'silent:3'"},
        {"source:sun", "pv|teg|flat"},
        {"speed:0", "'speed:0'"},
        {"speed:20000", "at most 10000"},
        {"replay:", "'replay:'"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            parse_sim_behaviour(text);
            // Reached only if parsing did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << text << " was accepted";
        } catch (const SimBehaviourError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
                << text << " -> " << e.what();
        }
    }
}

class BehaviourKitTest : public ::testing::Test {
protected:
    // The clock has to be declared before the kit: members are initialised in this order, and the
    // kit is built from the clock.
    ManualClock clock;
    std::shared_ptr<sim::SimulatedKit> kit = sim::make_power_monitor_kit(clock);
};

TEST_F(BehaviourKitTest, AStuckRegisterReadsItsValueWhateverIsWritten) {
    sim::apply_sim_behaviour(*kit, parse_sim_behaviour("stuck:VOVDIS=0x2A"));
    SC18IM704PWJ bridge(97, kit->connect());
    // The burst covers registers 5 and 6. Register 5 is VOVDIS and keeps reading 0x2A, while its
    // neighbour takes 0x11, so a stuck register does not block the rest of a burst.
    bridge.write_n_registers(5, {0x10, 0x11});
    EXPECT_EQ(bridge.read_n_registers(5, 2), (std::vector<std::uint8_t>{0x2A, 0x11}));
}

TEST_F(BehaviourKitTest, ScheduledFaultsStartOnTime) {
    sim::apply_sim_behaviour(*kit, parse_sim_behaviour("silent-after:1"));
    {
        SC18IM704PWJ bridge(97, kit->connect());
        EXPECT_NO_THROW(bridge.read_n_registers(0, 1));
        // The fault is due at exactly one second, and the read at that very moment must already
        // fail.
        clock.advance(1s);
        EXPECT_THROW(bridge.read_n_registers(0, 1), BridgeTimeout);
    }
    auto other = sim::make_power_monitor_kit(clock);
    // The delay counts from when the behaviour is applied, not from the clock's zero: the shared
    // clock is already past one second here, yet the kit still answers 990 ms later and is gone at
    // 1010 ms.
    sim::apply_sim_behaviour(*other, parse_sim_behaviour("unplug-after:1"));
    SC18IM704PWJ bridge(97, other->connect());
    clock.advance(990ms);
    EXPECT_NO_THROW(bridge.read_n_registers(0, 1));
    clock.advance(20ms);
    EXPECT_THROW(bridge.read_n_registers(0, 1), BridgePortError);
    EXPECT_THROW(other->connect(), BridgePortError);
}

// Seconds past what the clock counts (about 9.2e9 s) mean "never", not an overflow into the
// past that brings the fault at once.
TEST_F(BehaviourKitTest, FaultsTooFarAwayNeverCome) {
    EXPECT_EQ(nanos_from_seconds(1.5), 1500ms);
    // A signed 64-bit count of nanoseconds ends near 9.22e9 s, so 9.3e9 is just past the limit.
    // Each of these must become FOREVER before any conversion to an integer can overflow.
    for (const double far : {1e10, 9.3e9, 1e300, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(nanos_from_seconds(far), FOREVER) << far;
    // NaN compares false with everything, so it needs to end up at zero on purpose along with the
    // negative values.
    for (const double none : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(nanos_from_seconds(none), Nanos{0}) << none;

    for (const char* text : {"silent-after:1e10", "unplug-after:1e10", "unplug-after:1e300"}) {
        auto far_kit = sim::make_power_monitor_kit(clock);
        sim::apply_sim_behaviour(*far_kit, parse_sim_behaviour(text));
        SC18IM704PWJ bridge(97, far_kit->connect());
        // The clock is shared, so each round starts a day later than the one before; the far-off
        // delay has to hold from any starting time.
        clock.advance(24h);
        EXPECT_NO_THROW(bridge.read_n_registers(0, 1)) << text;
    }
}

}  // namespace
}  // namespace qvr
