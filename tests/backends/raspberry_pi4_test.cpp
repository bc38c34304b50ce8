// The single-board back-end against a fake SMBus device: one transaction per register, the
// pause after each register written, and bus faults passed on untouched.
#include "core/transport/raspberry_pi4.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/errors.h"
#include "core/transport/connection_error.h"

namespace qvr {
namespace {

using namespace std::chrono_literals;

// One record per bus call. Because `at` takes part in the comparison, matching a whole log against
// an expected vector checks order, data and pauses together.
struct Transaction {
    char kind;  // 'r' read byte data, 'w' write byte data
    int address;
    int reg;
    int value;
    Nanos at;
    bool operator==(const Transaction&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Transaction. std::hex sticks to the stream, hence the std::dec before the register number.
void PrintTo(const Transaction& t, std::ostream* os) {
    *os << t.kind << "(0x" << std::hex << t.address << std::dec << ", reg " << t.reg << ", "
        << t.value << ") at " << t.at.count() << " ns";
}

// Each register holds 0x80 plus its address; `fail_at` makes that register's transaction fail.
struct FakeBus {
    ManualClock& clock;
    std::vector<Transaction> log;
    std::optional<int> fail_at;
};

// Holds only a reference to the FakeBus: the back-end takes ownership of this device, while the
// test keeps the log and `fail_at` within reach. The FakeBus must therefore outlive it.
class FakeSmbus final : public SmbusDevice {
public:
    explicit FakeSmbus(FakeBus& bus) : bus_(bus) {}
    std::uint8_t read_byte_data(int address, std::uint8_t command) override {
        // Runs before the log entry is made, so a transaction that fails leaves no trace in the
        // log.
        fault(command);
        // The sum is cut to a byte: register 5 reads 0x85 and register 42 reads 0xAA, but from
        // register 128 on it would wrap round to 0.
        const std::uint8_t value = 0x80 + command;
        bus_.log.push_back({'r', address, command, value, bus_.clock.now()});
        return value;
    }
    void write_byte_data(int address, std::uint8_t command, std::uint8_t value) override {
        fault(command);
        bus_.log.push_back({'w', address, command, value, bus_.clock.now()});
    }

private:
    void fault(int reg) {
        // An empty optional equals no register, so nothing fails until a test sets `fail_at`.
        if (bus_.fail_at == reg)
            throw ConnectionError("Remote I/O error at " + std::to_string(reg));
    }
    FakeBus& bus_;
};

// Declaration order matters: `bus` refers to `clock`, and `pi` is built from both, so it must come
// last and is destroyed first.
class RaspberryPi4Test : public ::testing::Test {
protected:
    ManualClock clock;
    FakeBus bus{clock, {}, std::nullopt};
    RaspberryPi4 pi{97, std::make_unique<FakeSmbus>(bus), clock};
};

TEST_F(RaspberryPi4Test, OneTransactionPerRegisterAndAPauseAfterEachWrite) {
    // The bus settles for 0.2 s once opened.
    ASSERT_EQ(clock.now(), Nanos(200ms));

    std::vector<int> values48(48);
    std::vector<Transaction> writes48;
    for (int i = 0; i < 48; ++i) {
        values48[i] = 0x10 + i;
        // The pause follows the write, so register 0 is stamped 200 ms, register 1 300 ms and
        // register 47 4900 ms.
        writes48.push_back({'w', 97, i, 0x10 + i, Nanos(200ms) + i * Nanos(100ms)});
    }
    std::vector<Transaction> reads15;
    // Reads carry no pause, so all of them share the starting time.
    for (int r = 28; r <= 42; ++r) reads15.push_back({'r', 97, r, 0x80 + r, Nanos(200ms)});

    struct Case {
        const char* call;
        std::function<void(RaspberryPi4&)> run;
        std::vector<Transaction> expected;
        // Needed beside the log, whose stamps cannot show the pause after the last write: 48
        // writes end at 5000 ms, 4800 ms after the start.
        Nanos waited;
    };
    const Case cases[] = {
        {"read_register(5)",
         [](auto& p) { EXPECT_EQ(p.read_register(5), 0x85); },
         {{'r', 97, 5, 0x85, Nanos(200ms)}},
         0ms},
        {"read_n_registers(28, 15)",
         [](auto& p) {
             auto v = p.read_n_registers(28, 15);
             // A failed ASSERT leaves just this lambda, which is enough to keep front() and back()
             // off an empty vector.
             ASSERT_EQ(v.size(), 15u);
             EXPECT_EQ(v.front(), 0x80 + 28);
             EXPECT_EQ(v.back(), 0x80 + 42);
         },
         reads15, 0ms},
        {"write_register(23, 1)",
         [](auto& p) { p.write_register(23, 1); },
         {{'w', 97, 23, 1, Nanos(200ms)}},
         100ms},
        {"write_n_registers(0, 48 values)", [&](auto& p) { p.write_n_registers(0, values48); },
         writes48, 4800ms},
    };
    for (const auto& c : cases) {
        bus.log.clear();
        // Assigns to the same clock object that `bus` refers to, so each case starts at 200 ms
        // whatever the one before it waited.
        clock = ManualClock(200ms);
        c.run(pi);
        EXPECT_EQ(bus.log, c.expected) << c.call;
        EXPECT_EQ(clock.now() - Nanos(200ms), c.waited) << c.call;
    }
}

TEST_F(RaspberryPi4Test, BusFaultsPropagateUnchangedFromTheTransactionThatMetThem) {
    bus.fail_at = 30;
    try {
        pi.read_n_registers(28, 15);
        FAIL() << "no error";
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(), "Remote I/O error at 30");
    }
    // Registers 28 and 29 were read; 30 threw before it was logged, and nothing after it was
    // tried.
    EXPECT_EQ(bus.log.size(), 2u);
    bus.log.clear();
    EXPECT_THROW(pi.write_n_registers(28, {1, 2, 3, 4}), ConnectionError);
    EXPECT_EQ(bus.log.size(), 2u);
}

TEST_F(RaspberryPi4Test, OutOfRangeRequestsAreRefusedBeforeAnyTransaction) {
    // Each request is just out of range: 256 is one more than a byte holds, and seven registers
    // from 250 would end at 256.
    const std::function<void()> calls[] = {
        [&] { pi.write_register(0, 256); },
        // The bad value is last: nothing before it may be written either.
        [&] {
            pi.write_n_registers(0, {1, 2, -1});
        },
        [&] { pi.write_n_registers(250, std::vector<int>(7, 0)); },  // past register 255
        [&] { pi.read_n_registers(250, 7); },
        [&] { pi.read_register(256); },
    };
    for (const auto& call : calls) EXPECT_THROW(call(), ValueError);
    // The fake logs every transaction that does not fault, and no fault is set here, so an empty
    // log shows the checks came before the first transaction.
    EXPECT_TRUE(bus.log.empty());
}

#if defined(__linux__)
TEST(SmbusDevice, AMissingBusIsAConnectionErrorNamingItsDevice) {
    try {
        open_smbus(250);
        FAIL() << "/dev/i2c-250 opened";
    } catch (const ConnectionError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("/dev/i2c-250"));
    }
}
#endif

}  // namespace
}  // namespace qvr
