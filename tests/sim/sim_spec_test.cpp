// The simulated kit's behaviour chosen by a SPEC text, and the faults it schedules.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/transport/sc18im704pwj.h"
#include "sim/sim_power_monitor.h"
#include "sim/sim_spec.h"
#include "sim/simulated_kit.h"

namespace qvr {
namespace {

using namespace std::chrono_literals;
using sim::parse_sim_spec;
using sim::SimSpec;
using sim::SimSpecError;

TEST(SimSpecTest, PartsAreReadIntoTheSpec) {
    // The text also covers a space after a comma, a register name in lower case, a register given
    // by its address, and two stuck parts that gather in one map. VOVDIS lands under key 5.
    const SimSpec spec = parse_sim_spec(
        "silent-after:2.5, unplug-after:10,reply-limit:3,ctrl-fallback-after:4,"
        "stuck:vovdis=0x2A,stuck:0x12=7,seed:42,profile:step");
    EXPECT_FALSE(spec.silent);
    EXPECT_EQ(spec.silent_after_s, 2.5);
    EXPECT_EQ(spec.unplug_after_s, 10.0);
    EXPECT_EQ(spec.reply_limit, 3);
    EXPECT_EQ(spec.ctrl_fallback_after, 4);
    EXPECT_EQ(spec.stuck, (std::map<int, std::uint8_t>{{5, 0x2A}, {0x12, 7}}));
    EXPECT_EQ(spec.seed, "42");
    EXPECT_EQ(spec.profile, "step");
    EXPECT_TRUE(parse_sim_spec("silent").silent);
    EXPECT_EQ(parse_sim_spec(""), SimSpec{});
}

TEST(SimSpecTest, ABadPartIsNamed) {
    // Each text is paired with a fragment its error message must contain. In the first, the good
    // part before the bad one must not draw the blame.
    const std::pair<const char*, const char*> cases[] = {
        {"silent,unplug-after:soon", "'unplug-after:soon'"},
        {"silent-after:-1", "'silent-after:-1'"},
        {"reply-limit:2.5", "'reply-limit:2.5'"},
        {"stuck:NOPE=1", "'NOPE' is not a register"},
        {"stuck:0x2B=1", "'0x2B' is not a register"},
        {"stuck:VOVDIS=256", "'stuck:VOVDIS=256'"},
        {"stuck:VOVDIS", "REGISTER=VALUE"},
        {"seed:-3", "'seed:-3'"},
        {"profile:night", "day|constant|step"},
        {"silent,,seed:1", "empty part"},
        {"loud", "'loud'"},
        {"silent:3", "'silent:3'"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            parse_sim_spec(text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << text << " was accepted";
        } catch (const SimSpecError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
                << text << " -> " << e.what();
        }
    }
}

class SpecKitTest : public ::testing::Test {
protected:
    // Must stay declared above the kit: members are initialised in this order, and the kit's
    // initialiser uses the clock.
    ManualClock clock;
    std::shared_ptr<sim::SimulatedKit> kit = sim::make_power_monitor_kit(clock);
};

TEST_F(SpecKitTest, AStuckRegisterReadsItsValueWhateverIsWritten) {
    sim::apply_sim_spec(*kit, parse_sim_spec("stuck:VOVDIS=0x2A"));
    SC18IM704PWJ bridge(97, kit->connect());
    // Writes registers 5 and 6 together: only 5 is stuck, so 6 must keep its 0x11.
    bridge.write_n_registers(5, {0x10, 0x11});
    EXPECT_EQ(bridge.read_n_registers(5, 2), (std::vector<std::uint8_t>{0x2A, 0x11}));
}

TEST_F(SpecKitTest, ScheduledFaultsStartOnTime) {
    sim::apply_sim_spec(*kit, parse_sim_spec("silent-after:1"));
    {
        SC18IM704PWJ bridge(97, kit->connect());
        EXPECT_NO_THROW(bridge.read_n_registers(0, 1));
        clock.advance(1s);
        // A silent kit keeps its port open and just stops answering, hence a timeout here and a
        // port error for the unplugged kit below. The fault is already due at exactly 1 s.
        EXPECT_THROW(bridge.read_n_registers(0, 1), BridgeTimeout);
    }
    // This kit shares a clock that has already moved by 1 s. It still answers 990 ms later, so its
    // delay does not count from the clock's start; 20 ms more brings it to 1010 ms, past the
    // limit.
    auto other = sim::make_power_monitor_kit(clock);
    sim::apply_sim_spec(*other, parse_sim_spec("unplug-after:1"));
    SC18IM704PWJ bridge(97, other->connect());
    clock.advance(990ms);
    EXPECT_NO_THROW(bridge.read_n_registers(0, 1));
    clock.advance(20ms);
    EXPECT_THROW(bridge.read_n_registers(0, 1), BridgePortError);
    EXPECT_THROW(other->connect(), BridgePortError);
}

}  // namespace
}  // namespace qvr
