// Port names, the adapter filter, the simulated-port registry and the real QtSerialPort link.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/errors.h"
#include "core/transport/qt_serial_link.h"
#include "core/transport/sc18im704pwj.h"
#include "core/transport/serial_link_factory.h"
#include "core/transport/serial_ports.h"
#include "transport/scripted_link.h"

#if defined(__linux__)
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace qvr {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// Goes from pure name handling, through the list of simulated ports, to a real serial link. The
// first tests pass names and port records to plain functions. The factory test registers a
// simulated port, opens it by name through the bridge and removes it again, because the registry
// outlives the test. On Linux a pseudo-terminal then gives QtSerialLink a real device path, while
// the test reads and writes at the master end.
TEST(SerialPortPathTest, ShortNameBecomesTheSystemPath) {
#if defined(_WIN32)
    EXPECT_EQ(serial_port_path("COM7"), "COM7");
#else
    EXPECT_EQ(serial_port_path("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serial_port_path("cu.usbserial-A10"), "/dev/cu.usbserial-A10");
    // A full path, as the man page offers it, is not put under /dev/ a second time.
    EXPECT_EQ(serial_port_path("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serial_port_path("/dev/serial/by-id/usb-QVR-if00"), "/dev/serial/by-id/usb-QVR-if00");
#endif
}

TEST(AdapterPortNamesTest, KeepsOnlyTheAdapterUnlessAllAreWanted) {
    const std::vector<SerialPortInfo> ports = {
        {"ttyS0", std::nullopt, std::nullopt},       {"ttyUSB1", USB_TO_I2C_VID, USB_TO_I2C_PID},
        {"ttyUSB0", USB_TO_I2C_VID, 24592},  // same maker, other product
        {"ttyACM0", 9025, USB_TO_I2C_PID},           {"ttyUSB2", USB_TO_I2C_VID, std::nullopt},
        {"ttyUSB3", USB_TO_I2C_VID, USB_TO_I2C_PID},
    };
    // Both ids must match and a missing id counts as no match. The order of the input is kept, not
    // sorted.
    EXPECT_EQ(adapter_port_names(ports, false), (Names{"ttyUSB1", "ttyUSB3"}));
    EXPECT_EQ(adapter_port_names(ports, true),
              (Names{"ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0", "ttyUSB2", "ttyUSB3"}));
    EXPECT_TRUE(adapter_port_names({}, false).empty());
    EXPECT_TRUE(adapter_port_names({ports[0]}, false).empty());
}

TEST(SerialLinkFactoryTest, RegisteredSimulatedPortIsOpenedAndListedAsTheAdapter) {
    ManualClock clock;
    auto script = std::make_shared<test::Script>(clock);
    // The lambda holds its own share of the script, so a link made later by the factory writes to
    // the same record the test reads.
    register_simulated_port("QVRSIM9",
                            [script] { return std::make_unique<test::ScriptedLink>(script); });

    const auto listed = list_serial_ports();
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [](const auto& p) { return p.short_name == "QVRSIM9"; });
    ASSERT_NE(it, listed.end());
    // The entry passes the filter without asking for all ports, so a simulated port is listed with
    // the adapter's ids.
    EXPECT_EQ(adapter_port_names({*it}, false), Names{"QVRSIM9"});

    {
        // The inner scope destroys the bridge, and its link with it, before the closed flag is
        // checked.
        SC18IM704PWJ bridge(97, "QVRSIM9");
        bridge.write_register(23, 1);
    }
    EXPECT_EQ(script->writes.at(0), (Bytes{0x53, 0xC2, 0x02, 0x17, 0x01, 0x50}));
    EXPECT_TRUE(script->closed);

    unregister_simulated_port("QVRSIM9");
    // The port is opened in the constructor, so an unknown name fails here and not at the first
    // command.
    EXPECT_THROW(SC18IM704PWJ(97, "QVRSIM9"), BridgePortError);  // no such system port
    const Names left = simulated_port_names();
    EXPECT_EQ(std::count(left.begin(), left.end(), "QVRSIM9"), 0);
}

#if defined(__linux__)
// A pseudo-terminal stands in for the adapter: the test holds the far end.
class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal. The grantpt and unlockpt calls must come before the other end is opened by its
        // path.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        path = ptsname(master);
    }
    void TearDown() override {
        // A test that closes the master itself sets it to -1, so the descriptor is not closed
        // twice.
        if (master >= 0) close(master);
    }
    void far_end_sends(const Bytes& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Collects n bytes, which may come in several pieces. A wait of 5 s without data, an error or
    // a closed end stops the loop, so the result can be shorter than n and the caller's comparison
    // then fails instead of hanging.
    Bytes far_end_receives(std::size_t n) {
        Bytes got;
        while (got.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            std::uint8_t buf[64];
            // Asks for no more than is still missing, so bytes past n stay on the line for a later
            // call.
            const ssize_t r = ::read(master, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) break;
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }

    int master = -1;
    std::string path;
};

TEST_F(PtyTest, BridgeTalksThroughARealPortWithoutAnEventLoop) {
    auto link = std::make_unique<QtSerialLink>(path);
    // The bridge takes ownership on the next line. This pointer stays valid as long as the bridge
    // lives.
    QtSerialLink* raw = link.get();
    SC18IM704PWJ bridge(97, std::move(link));

    // A byte already waiting is stale: it is dropped before the command goes out, and the
    // reply is what the far end sends once it has the command.
    far_end_sends({0xEE});
    Bytes command;
    // The read below blocks until the reply comes, so the far end needs its own thread. It answers
    // after all 8 command bytes have arrived, when the stale byte has already been dropped.
    std::thread far_end([&] {
        command = far_end_receives(8);
        far_end_sends({0x50, 0x02});
    });
    EXPECT_EQ(bridge.read_n_registers(0, 2), (Bytes{0x50, 0x02}));
    // The thread writes command, so it may be read only after the join.
    far_end.join();
    EXPECT_EQ(command, (Bytes{0x53, 0xC2, 0x01, 0x00, 0x53, 0xC3, 0x02, 0x50}));

    EXPECT_EQ(raw->read_byte(0ms), std::nullopt);  // nothing pending: no wait at all
}

TEST_F(PtyTest, PortThatCannotBeOpenedIsAPortErrorWithItsCause) {
    // Holds the port until the test ends, so the second open of the same path meets a busy port.
    const QtSerialLink holder(path);
    try {
        QtSerialLink second(path);
        FAIL() << "opened a port another program holds";
    } catch (const BridgePortError& e) {
        EXPECT_EQ(e.cause(), LinkFailure::PortBusy) << e.what();
    }
    try {
        QtSerialLink missing("/dev/qvr-no-such-port");
        FAIL() << "opened a port that does not exist";
    } catch (const BridgePortError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/qvr-no-such-port"), std::string::npos);
        EXPECT_EQ(e.cause(), LinkFailure::NoSuchPort) << e.what();
    }
}

TEST_F(PtyTest, FarEndGoneWhileOpenIsAnUnpluggedAdapter) {
    QtSerialLink link(path);
    close(master);  // as the adapter vanishing under an open port
    master = -1;
    try {
        // Which of these calls first notices the loss is left open; the test needs one of them to
        // throw with the right cause.
        link.read_byte(0ms);
        link.write({0x49, 0x50});
        link.read_byte(0ms);
        FAIL() << "the vanished port still answered";
    } catch (const BridgePortError& e) {
        EXPECT_EQ(e.cause(), LinkFailure::Unplugged) << e.what();
    }
}
#endif

}  // namespace
}  // namespace qvr
