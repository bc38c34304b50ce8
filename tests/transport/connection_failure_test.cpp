// Why the kit cannot be reached, carried from the serial link to the line the user reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSerialPort>

#include "core/messages.h"
#include "core/transport/connection_failure.h"
#include "serial/qt_serial_port.h"
#include "core/transport/sc18im704pwj.h"
#include "transport/scripted_link.h"

namespace qvr {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A link whose port fails in a scripted way on the next write.
class FailingLink final : public SerialLink {
public:
    explicit FailingLink(LinkFailure cause) : cause_(cause) {}
    // Throws before recording or sending anything, so the cause travels up from the bridge's first
    // write.
    void write(const std::vector<std::uint8_t>&) override {
        throw BridgePortError("scripted port failure", cause_);
    }
    // Reports an empty line at once, so a look for stale bytes before a command finds nothing and
    // the failure still comes from write.
    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds) override {
        return std::nullopt;
    }

private:
    LinkFailure cause_;
};

// Runs one read of n registers on a fresh bridge and hands back the cause of its time-out. An
// empty reply queues nothing and so plays a silent bridge. The caller's clock carries on from one
// call to the next, which is why the reply time is relative to now.
LinkFailure cause_of_read(ManualClock& clock, std::vector<std::uint8_t> reply, int n) {
    auto script = std::make_shared<test::Script>(clock);
    script->reply_at(clock.now() + 1ms, std::move(reply));
    SC18IM704PWJ bridge(97, std::make_unique<test::ScriptedLink>(script));
    try {
        bridge.read_n_registers(0, n);
    } catch (const BridgeTimeout& e) {
        return e.cause();
    }
    // FAIL() returns without a value and cannot be used in a function that returns one. PortError
    // below is a filler that differs from both causes the callers expect, so their comparison
    // fails too.
    ADD_FAILURE() << "the read did not time out";
    return LinkFailure::PortError;
}

TEST(ConnectionFailure, EachCauseReachesTheUserAsItsOwnLine) {
    struct Case {
        LinkFailure cause;
        const char* says;
    } cases[] = {
        {LinkFailure::PermissionDenied, "dialout group"},
        {LinkFailure::PortBusy, "in use by another program"},
        {LinkFailure::NoSuchPort, "No such port"},
        {LinkFailure::Unplugged, "The adapter was unplugged."},
        {LinkFailure::WriteStalled, "took no bytes within 2 s"},
        {LinkFailure::NoReply, "No reply from the bridge within 2 s: is the kit powered"},
        {LinkFailure::PartialReply, "Only part of a reply"},
        {LinkFailure::StrayBytes, "unexpected bytes on the line"},
        {LinkFailure::PortError, "Port error: scripted port failure"},
    };
    // The wording follows the cause carried by the exception and not its type: even the reply
    // causes arrive here as a BridgePortError. The PortError row also expects the exception's own
    // text in the line.
    for (const auto& c : cases) {
        // Through the bridge, as every front end meets it.
        SC18IM704PWJ bridge(97, std::make_unique<FailingLink>(c.cause));
        try {
            bridge.write_register(23, 1);
            ADD_FAILURE() << c.says;
        } catch (const BridgeFailure& e) {
            EXPECT_EQ(e.cause(), c.cause);
            const std::string text = connection_failure_text(e);
            EXPECT_EQ(text, std::string(ERROR_I2C_NOT_CONNECTED) + "\n" +
                                connection_failure_detail(e));
            EXPECT_THAT(connection_failure_detail(e), HasSubstr(c.says));
            // One of the two line breaks is the one that joins the heading and the detail, so the
            // user gets three lines in all.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
        }
    }
    // A refused permission must also name the rules file that the user can install.
    EXPECT_THAT(connection_failure_detail(BridgePortError("x", LinkFailure::PermissionDenied)),
                HasSubstr("60-qvr62471.rules"));
}

TEST(ConnectionFailure, SilenceAndAPartialReplyAreToldApart) {
    ManualClock clock;
    EXPECT_EQ(cause_of_read(clock, {}, 1), LinkFailure::NoReply);
    // Three of five bytes arrive, then the exchange runs out. A single received byte is enough to
    // rule out NoReply, whose advice is to check the power.
    EXPECT_EQ(cause_of_read(clock, {0x11, 0x22, 0x33}, 5), LinkFailure::PartialReply);
    auto script = std::make_shared<test::Script>(clock);
    SC18IM704PWJ bridge(97, std::make_unique<test::ScriptedLink>(script));
    try {
        // The GPIO query sends its own frame instead of a register read, so its silence is checked
        // separately.
        bridge.gpio_state();
        FAIL() << "no reply was scripted";
    } catch (const BridgeTimeout& e) {
        EXPECT_EQ(e.cause(), LinkFailure::NoReply);
    }
}

// The error code alone does not settle the cause. PermissionError means a missing right with
// "Permission denied" but a busy port with "Device or resource busy", so the text is part of the
// decision.
TEST(ConnectionFailure, PortErrorsMapToTheCauseAUserCanActOn) {
    struct Case {
        QSerialPort::SerialPortError error;
        const char* text;
        // True while the port is being opened, false for a failure on a port already open. The
        // rows that expect Unplugged all have it false.
        bool opening;
        LinkFailure cause;
    } cases[] = {
        {QSerialPort::DeviceNotFoundError, "No such file or directory", true,
         LinkFailure::NoSuchPort},
        {QSerialPort::PermissionError, "Permission denied", true, LinkFailure::PermissionDenied},
        {QSerialPort::PermissionError, "Device or resource busy", true, LinkFailure::PortBusy},
        {QSerialPort::PermissionError, "Permission error while locking the device", true,
         LinkFailure::PortBusy},
        {QSerialPort::OpenError, "Device is already open", true, LinkFailure::PortBusy},
        {QSerialPort::UnknownError, "Something else", true, LinkFailure::PortError},
        // Qt's words after the adapter is pulled out of an open port.
        {QSerialPort::UnknownError, "Inappropriate ioctl for device", false,
         LinkFailure::Unplugged},
        {QSerialPort::ResourceError, "Input/output error", false, LinkFailure::Unplugged},
        {QSerialPort::ReadError, "No such device", false, LinkFailure::Unplugged},
        {QSerialPort::WriteError, "Something else", false, LinkFailure::PortError},
    };
    // The text is printed on a mismatch to show which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(serial::cause_of(c.error, c.text, c.opening), c.cause) << c.text;
}

}  // namespace
}  // namespace qvr
