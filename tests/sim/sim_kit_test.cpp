// The bridge driver against the simulated kit: registers, faults, protocol and timing.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/transport/sc18im704pwj.h"
#include "core/transport/serial_link_factory.h"
#include "sim/simulated_kit.h"

namespace qvr {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using sim::SimulatedKit;

// Addresses 0..47 right after power-on; 43..47 hold no register.
// clang-format off
const Bytes POWER_ON = {
    0,    2,    0,    0,    0,    6,    5,    58,    //  0..7
    7,    7,    48,   5,    1,    209,  24,   209,   //  8..15
    24,   1,    0,    0,    0,    1,    0,    0,     // 16..23
    0,    0,    0,    0,    0,    0,    0,    0,     // 24..31
    0,    0,    0,    0,    0,    0,    0,    0,     // 32..39
    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 40..47
};
// clang-format on

class KitTest : public ::testing::Test {
protected:
    std::unique_ptr<SC18IM704PWJ> open_bridge(int address = 97) {
        return std::make_unique<SC18IM704PWJ>(address, kit->connect());
    }

    ManualClock clock;
    std::shared_ptr<SimulatedKit> kit = std::make_shared<SimulatedKit>(clock);
};

TEST_F(KitTest, PowerOnRegistersReadBackOverTheBridge) {
    auto bridge = open_bridge();
    EXPECT_EQ(bridge->read_n_registers(0, 48), POWER_ON);
    EXPECT_EQ(bridge->read_n_registers(224, 5), (Bytes{'1', '7', '4', '2', '6'}));
    EXPECT_EQ(clock.now(), 0ns);
}

TEST_F(KitTest, BurstWriteKeepsReadOnlyRegistersAndDropsBytesPastTheMap) {
    auto bridge = open_bridge();
    std::vector<int> values;
    for (int i = 0; i < 48; ++i) values.push_back(0x80 + i);
    bridge->write_n_registers(0, values);

    Bytes expected = POWER_ON;
    for (int addr = 1; addr <= 23; ++addr) {
        if (addr != 3 && addr != 4) expected[addr] = static_cast<std::uint8_t>(0x80 + addr);
    }
    EXPECT_EQ(bridge->read_n_registers(0, 48), expected);
    EXPECT_EQ(kit->reg(23), 0x80 + 23);
    EXPECT_EQ(kit->reg(45), 0xFF);

    // Scenarios reach read-only registers through the back door.
    kit->set_reg(41, 0x9C);
    EXPECT_EQ(bridge->read_register(41), 0x9C);
    EXPECT_THROW(kit->set_reg(43, 1), InvalidArgument);
}

TEST_F(KitTest, SilentChipCostsTwoSecondsPerReadAndStillTakesWrites) {
    auto bridge = open_bridge();
    kit->set_silent(true);
    EXPECT_THROW(bridge->read_n_registers(0, 48), BridgeTimeout);
    EXPECT_EQ(clock.now(), 2s);
    bridge->write_register(7, 0x40);
    EXPECT_THROW(bridge->gpio_state(), BridgeTimeout);
    EXPECT_EQ(clock.now(), 4s);

    kit->set_silent(false);
    EXPECT_EQ(bridge->read_register(7), 0x40);
    EXPECT_EQ(clock.now(), 4s);
}

TEST_F(KitTest, ReplyLimitCutsEveryReplyShort) {
    auto bridge = open_bridge();
    kit->set_reply_limit(3);
    EXPECT_THROW(bridge->read_n_registers(5, 5), BridgeTimeout);
    EXPECT_EQ(clock.now(), 2s);
    EXPECT_EQ(bridge->read_n_registers(5, 3), (Bytes{6, 5, 58}));

    kit->set_reply_limit(std::nullopt);
    EXPECT_EQ(bridge->read_n_registers(5, 5), (Bytes{6, 5, 58, 7, 7}));  // nothing left over
}

TEST_F(KitTest, WrongAddressGetsNoReplyAndChangesNothing) {
    auto bridge = open_bridge(0x60);
    bridge->write_register(7, 0x40);
    EXPECT_THROW(bridge->read_register(7), BridgeTimeout);
    EXPECT_EQ(clock.now(), 2s);
    EXPECT_EQ(kit->reg(7), 58);
}

// A reply that came after its read gave up is on the line when the next exchange starts, and is
// dropped there instead of being taken as that exchange's answer.
TEST_F(KitTest, LateByteIsDroppedBeforeTheNextExchange) {
    auto bridge = open_bridge();
    kit->set_reply_delay(2500ms);
    EXPECT_THROW(bridge->read_register(5), BridgeTimeout);
    EXPECT_EQ(clock.now(), 2s);

    kit->set_reply_delay(0ns);
    clock.sleep(1s);
    EXPECT_EQ(bridge->read_register(6), kit->reg(6));
    EXPECT_EQ(bridge->read_register(7), kit->reg(7));
    EXPECT_NE(kit->reg(5), kit->reg(6));  // so a reply behind would show
}

TEST_F(KitTest, UnplugKillsOpenConnectionsForGood) {
    auto bridge = open_bridge();
    bridge->write_register(7, 0x40);
    kit->set_unplugged(true);
    EXPECT_THROW(bridge->read_register(7), BridgePortError);
    EXPECT_THROW(bridge->write_register(7, 1), BridgePortError);
    EXPECT_THROW(kit->connect(), BridgePortError);

    kit->set_unplugged(false);
    EXPECT_THROW(bridge->read_register(7), BridgePortError);
    auto fresh = open_bridge();
    EXPECT_EQ(fresh->read_register(7), 0x40);  // the chip kept its registers
}

TEST_F(KitTest, PortTakesOneConnectionAtATime) {
    auto first = open_bridge();
    EXPECT_THROW(kit->connect(), BridgePortError);
    first.reset();
    EXPECT_EQ(open_bridge()->read_register(7), 58);
}

TEST_F(KitTest, BridgeRegisterWritesAndGpioQuery) {
    auto bridge = open_bridge();
    bridge->gpio_port_setup();
    EXPECT_EQ(kit->bridge_reg(SC18IM704PWJ::CST::REG_PORT_CONF_1), 0x54);
    EXPECT_EQ(bridge->gpio_state(), 0);
    EXPECT_EQ(kit->received_bytes(), (Bytes{0x57, 0x02, 0x54, 0x50, 0x49, 0x50}));

    kit->clear_received();
    bridge->send_raw({0x57, 0x03, 0x11, 0x09, 0x50, 0x50});  // two pairs, one value equal to 'P'
    EXPECT_EQ(kit->bridge_reg(3), 0x11);
    EXPECT_EQ(kit->bridge_reg(9), 0x50);
    EXPECT_EQ(kit->received_bytes().size(), 6u);
}

TEST_F(KitTest, DataBytesThatLookLikeCommandsAreData) {
    auto bridge = open_bridge();
    bridge->write_n_registers(5, {0x50, 0x53, 0x50, 0x57, 0x49});
    EXPECT_EQ(bridge->read_n_registers(5, 5), (Bytes{0x50, 0x53, 0x50, 0x57, 0x49}));
    bridge->write_register(0x50, 0x50);  // a 'P' as register address lands nowhere
    EXPECT_EQ(bridge->read_register(0x53), 0xFF);
}

TEST_F(KitTest, MalformedInputIsSkippedUpToTheNextStop) {
    auto bridge = open_bridge();
    const Bytes garbage[] = {
        {0x00, 0x12, 0x50},                          // no command letter
        {0x53, 0xC2, 0x02, 0x07, 0x99, 0x58, 0x50},  // a transfer followed by neither S nor P
        {0x49, 0x58, 0x50},                          // I without its stop
        {0x51, 0x53, 0x50},                          // unknown letter; the S is skipped with it
        {0x50, 0x50},                                // lone stops
    };
    for (const Bytes& bytes : garbage) {
        bridge->send_raw(bytes);
        EXPECT_EQ(bridge->read_n_registers(5, 3), (Bytes{6, 5, 58}));
    }
    EXPECT_EQ(clock.now(), 0ns);
}

TEST(KitTimingTest, RealTimeModePacesBytesAtNineThousandSixHundredBaud) {
    EXPECT_NEAR(double(SimulatedKit::BYTE_TIME.count()), 10e9 / 9600, 0.5);

    ManualClock clock(5s);
    auto kit = std::make_shared<SimulatedKit>(clock, true);
    SC18IM704PWJ bridge(97, kit->connect());
    bridge.write_n_registers(0, std::vector<int>(48, 0x01));
    EXPECT_EQ(clock.now(), 5s);  // a write only hands the bytes over
    EXPECT_EQ(bridge.read_n_registers(0, 48).size(), 48u);
    // 53 bytes of burst, 8 of read command and 48 of reply, back to back on the wires.
    EXPECT_EQ(clock.now(), 5s + (53 + 8 + 48) * SimulatedKit::BYTE_TIME);
}

// A chip with an interrupt line and a flag register that clears when read.
class IrqChip : public sim::SimChip {
public:
    std::uint8_t on_register_read(int addr) override {
        const std::uint8_t value = SimChip::on_register_read(addr);
        if (addr == 24) regs_[24] = 0;
        return value;
    }
    std::uint8_t gpio_state() override { return regs_[24] != 0 ? 0x01 : 0x00; }
};

TEST(KitChipModelTest, HooksShapeWhatTheBridgeSees) {
    ManualClock clock;
    auto kit = std::make_shared<SimulatedKit>(clock, std::make_unique<IrqChip>());
    kit->set_reg(24, 0x04);
    register_simulated_kit("QVRSIM-KIT", kit);
    {
        SC18IM704PWJ bridge(97, "QVRSIM-KIT");
        EXPECT_EQ(bridge.gpio_state() & 1, 1);
        EXPECT_EQ(bridge.read_register(24), 0x04);
        EXPECT_EQ(bridge.read_register(24), 0x00);
        EXPECT_EQ(bridge.gpio_state() & 1, 0);
    }
    unregister_simulated_port("QVRSIM-KIT");
}

}  // namespace
}  // namespace qvr
