// The bridge's byte framing, time-outs and refusals, against a scripted serial peer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "core/transport/sc18im704pwj.h"
#include "transport/scripted_link.h"

namespace qvr {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using test::Script;
using test::ScriptedLink;

// Plays a bridge against a ScriptedLink whose time is a ManualClock. A test queues reply bytes
// with their arrival times, calls the bridge, then checks the recorded writes, the count of
// waiting reads and how far the clock moved. The clock starts at zero and moves when the link
// waits or a test advances it, so a 2 s time-out costs no real time. Member order matters: the
// script keeps a reference to the clock, and the bridge's link shares the script, so the clock is
// built first and destroyed last.
class BridgeTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<Script> script = std::make_shared<Script>(clock);
    SC18IM704PWJ bridge{97, std::make_unique<ScriptedLink>(script)};
};

// Value i is 0x80 + i, so 48 values run from 0x80 to 0xAF and a lost or swapped one shows. They
// fit in a byte up to n = 128, which ends at 0xFF.
std::vector<int> counting_values(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = 0x80 + i;
    return v;
}

TEST_F(BridgeTest, EachCallSendsOneFrameAndReadsItsReply) {
    // The count byte covers the register number as well as the values: 1 + 48 = 49 = 0x31. The
    // 0x00 after it is the start register.
    Bytes burst48 = {0x53, 0xC2, 0x31, 0x00};
    for (int v : counting_values(48)) burst48.push_back(static_cast<std::uint8_t>(v));
    burst48.push_back(0x50);

    struct Case {
        const char* call;
        std::function<void(SC18IM704PWJ&)> run;
        Bytes sent;
        // Reply bytes expected, and so the number of waiting read_byte calls. Looks with a zero
        // time-out are counted in Script::polls and do not disturb this number.
        int reads;
    };
    // Address 97 is 0x61. Shifted left by one it gives 0xC2 for writing, and with the lowest bit
    // set 0xC3 for reading. A register read therefore writes the register number first, then
    // starts again with 0xC3 and the number of bytes wanted.
    const Case cases[] = {
        {"read_register(0)",
         [](auto& b) { b.read_register(0); },
         {0x53, 0xC2, 0x01, 0x00, 0x53, 0xC3, 0x01, 0x50},
         1},
        {"read_n_registers(28, 15)",
         [](auto& b) { b.read_n_registers(28, 15); },
         {0x53, 0xC2, 0x01, 0x1C, 0x53, 0xC3, 0x0F, 0x50},
         15},
        {"read_n_registers(0, 48)",
         [](auto& b) { b.read_n_registers(0, 48); },
         {0x53, 0xC2, 0x01, 0x00, 0x53, 0xC3, 0x30, 0x50},
         48},
        {"write_register(23, 1)",
         [](auto& b) { b.write_register(23, 1); },
         {0x53, 0xC2, 0x02, 0x17, 0x01, 0x50},
         0},
        {"write_n_registers(0, 48 values)",
         [](auto& b) { b.write_n_registers(0, counting_values(48)); }, burst48, 0},
        {"write_n_registers(9, {})",
         [](auto& b) { b.write_n_registers(9, {}); },
         {0x53, 0xC2, 0x01, 0x09, 0x50},
         0},
        {"gpio_port_setup()", [](auto& b) { b.gpio_port_setup(); }, {0x57, 0x02, 0x54, 0x50}, 0},
        {"gpio_state()", [](auto& b) { b.gpio_state(); }, {0x49, 0x50}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        script->writes.clear();
        script->reads = 0;
        // The clock is not reset between cases, and each reading case moves it on by 1 ms, so
        // times are taken relative to this point.
        const Nanos sent_at = clock.now();
        // Parentheses make c.reads zero bytes. For a write that is an empty vector, which queues
        // nothing. All bytes of a reply share one arrival time, so the first read waits 1 ms and
        // the rest return at once.
        script->reply_at(sent_at + 1ms, Bytes(c.reads, 0x00));
        c.run(bridge);
        // The whole command must go out in a single write call. This is an ASSERT because the next
        // line indexes writes[0].
        ASSERT_EQ(script->writes.size(), 1u);
        EXPECT_EQ(script->writes[0], c.sent);
        EXPECT_EQ(script->reads, c.reads);
        EXPECT_TRUE(script->replies.empty());
        EXPECT_EQ(clock.now(), sent_at + (c.reads ? 1ms : 0ms));  // no wait past the reply
    }
}

TEST_F(BridgeTest, ReplyBytesComeBackInOrderWithinTwoSecondsForTheWholeExchange) {
    // Values equal to command letters are data like any other.
    script->reply_at(600ms, {0x50});
    script->reply_at(1200ms, {0x53});
    // The gaps are 600, 600 and 799 ms, and the last byte arrives 1 ms before the limit counted
    // from the start of the exchange.
    script->reply_at(1999ms, {0xFF});
    EXPECT_EQ(bridge.read_n_registers(40, 3), (Bytes{0x50, 0x53, 0xFF}));
    EXPECT_EQ(clock.now(), 1999ms);
}

// A bridge that answers, but slowly, is given up when the exchange as a whole passes 2 s, not
// after 2 s per byte: a stop request is never kept waiting for minutes.
TEST_F(BridgeTest, SlowBridgeIsGivenUpAfterTwoSecondsPerExchange) {
    struct Case {
        const char* what;
        Nanos per_byte;
        std::function<void(SC18IM704PWJ&)> run;
    } cases[] = {
        {"48 registers at 0.5 s a byte", 500ms, [](auto& b) { b.read_n_registers(0, 48); }},
        {"15 registers at 1.9 s a byte", 1900ms, [](auto& b) { b.read_n_registers(28, 15); }},
        {"2 registers at 1.1 s a byte", 1100ms, [](auto& b) { b.read_n_registers(8, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes the previous case never collected are still queued with later times and would
        // otherwise mix into this reply.
        script->replies.clear();
        const Nanos start = clock.now();
        // With 1.9 s a byte, the first arrives at 1.9 s and the second is due at 3.8 s, but only
        // 0.1 s of the exchange is left to wait for it.
        for (int i = 1; i <= 48; ++i) script->reply_at(start + i * c.per_byte, {0x11});
        EXPECT_THROW(c.run(bridge), BridgeTimeout);
        EXPECT_EQ(clock.now() - start, 2s);
    }
}

TEST_F(BridgeTest, PartialReplyTimesOutAtTheExchangesEndAndIsDropped) {
    script->reply_at(10ms, {0x11, 0x22, 0x33});
    EXPECT_THROW(bridge.read_n_registers(4, 5), BridgeTimeout);
    // Three reads return bytes and the fourth waits out the remaining 1990 ms. The fifth byte is
    // not tried.
    EXPECT_EQ(script->reads, 4);
    EXPECT_EQ(clock.now(), 2s);

    script->reply_at(clock.now() + 1ms, {0x44});
    EXPECT_EQ(bridge.read_register(4), 0x44);
}

// A byte that came after its exchange gave up, or one left by a run killed in the middle of a
// reply, is dropped before the next command instead of being taken as its first reply byte.
TEST_F(BridgeTest, StaleBytesAreDroppedBeforeEveryExchangeThatWaitsForAReply) {
    struct Case {
        const char* call;
        std::function<int(SC18IM704PWJ&)> run;  // the first reply byte
    } cases[] = {
        {"read_register", [](auto& b) { return int{b.read_register(1)}; }},
        {"read_n_registers", [](auto& b) { return int{b.read_n_registers(1, 2).front()}; }},
        {"gpio_state", [](auto& b) { return int{b.gpio_state()}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // In the first case 0xAA is due at 2.5 s, the read gives up at 2 s, and the advance below
        // brings the clock to 3 s.
        script->reply_at(clock.now() + 2500ms, {0xAA});  // answer to a read that gave up at 2 s
        EXPECT_THROW(bridge.read_register(0), BridgeTimeout);
        clock.advance(1s);                 // the late byte is on the line now
        const Nanos now = clock.now();
        script->reply_at(now + 5ms, {0xBB, 0xCC});
        EXPECT_EQ(c.run(bridge), 0xBB);
        // The one-byte calls leave 0xCC queued, so the line is emptied for the next case.
        script->replies.clear();
    }
}

// An image read for use must leave the line quiet: a stray byte anywhere in the reply shows as
// one byte too many.
TEST_F(BridgeTest, ImageWithAByteTooManyIsRefusedAsUnexpectedBytes) {
    script->reply_at(1ms, {0x01, 0x02, 0x03});
    EXPECT_EQ(bridge.read_image(5, 3), (Bytes{0x01, 0x02, 0x03}));
    // After the last byte the bridge listens for QUIET_LISTEN more, and on a quiet line that wait
    // runs its full length.
    EXPECT_EQ(clock.now(), 1ms + SC18IM704PWJ::QUIET_LISTEN);

    // The first three bytes, 0x7F 0x01 0x02, make a reply of the right length. The leftover 0x03
    // is what gives the shift away.
    script->reply_at(clock.now() + 1ms, {0x7F, 0x01, 0x02, 0x03});  // 0x7F came first
    try {
        bridge.read_image(5, 3);
        ADD_FAILURE() << "the shifted image was taken";
    } catch (const BridgeTimeout& e) {
        EXPECT_EQ(e.cause(), LinkFailure::StrayBytes);
        EXPECT_THAT(e.what(), ::testing::HasSubstr("unexpected bytes on the line"));
    }
}

TEST_F(BridgeTest, GpioQueryTimesOutLikeARead) {
    EXPECT_THROW(bridge.gpio_state(), BridgeTimeout);
    EXPECT_EQ(clock.now(), 2s);
}

TEST_F(BridgeTest, OutOfRangeBytesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* call;
        std::function<void(SC18IM704PWJ&)> run;
        bool refused;
    };
    const Case cases[] = {
        {"register 256", [](auto& b) { b.read_n_registers(256, 1); }, true},
        {"register -1", [](auto& b) { b.write_register(-1, 0); }, true},
        {"count 256", [](auto& b) { b.read_n_registers(0, 256); }, true},
        {"count -1", [](auto& b) { b.read_n_registers(0, -1); }, true},
        {"value 256",
         [](auto& b) {
             // The first value is valid, so the whole list has to be checked before any byte is
             // sent.
             b.write_n_registers(0, {1, 256});
         },
         true},
        {"value -1", [](auto& b) { b.write_register(5, -1); }, true},
        {"255 values (count byte 256)",
         [](auto& b) { b.write_n_registers(0, counting_values(255)); }, true},
        {"254 values (count byte 255)",
         [](auto& b) { b.write_n_registers(0, std::vector<int>(254, 0xFF)); }, false},
        {"register 255, value 255", [](auto& b) { b.write_register(255, 255); }, false},
        {"count 0", [](auto& b) { b.read_n_registers(0, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        script->writes.clear();
        if (c.refused) {
            EXPECT_THROW(c.run(bridge), ValueError);
            EXPECT_TRUE(script->writes.empty());
        } else {
            // A read with count 0 still sends its frame but expects no reply, so it does not time
            // out here.
            EXPECT_NO_THROW(c.run(bridge));
            EXPECT_EQ(script->writes.size(), 1u);
        }
    }
}

TEST(BridgeAddressTest, AddressMustBeSevenBits) {
    ManualClock clock;
    for (int address : {128, -1}) {
        SCOPED_TRACE(address);
        auto script = std::make_shared<Script>(clock);
        // Construction accepts the bad address; the refusal comes with the first call that would
        // use it.
        SC18IM704PWJ bridge(address, std::make_unique<ScriptedLink>(script));
        EXPECT_THROW(bridge.write_register(0, 0), ValueError);
        EXPECT_THROW(bridge.read_register(0), ValueError);
        EXPECT_TRUE(script->writes.empty());
    }
    auto script = std::make_shared<Script>(clock);
    SC18IM704PWJ bridge(127, std::make_unique<ScriptedLink>(script));
    bridge.write_n_registers(0, {});
    // 127 is the highest address: shifted left it gives 0xFE. With no values, the count byte 0x01
    // covers the register number alone.
    EXPECT_EQ(script->writes.at(0), (Bytes{0x53, 0xFE, 0x01, 0x00, 0x50}));
}

TEST(BridgeLifetimeTest, DestroyingTheBridgeClosesItsLink) {
    ManualClock clock;
    // The test's own shared_ptr keeps the script alive after the link is gone, so the closed flag
    // can still be read.
    auto script = std::make_shared<Script>(clock);
    {
        SC18IM704PWJ bridge(97, std::make_unique<ScriptedLink>(script));
        EXPECT_FALSE(script->closed);
    }
    EXPECT_TRUE(script->closed);
}

}  // namespace
}  // namespace qvr
