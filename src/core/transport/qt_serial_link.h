// The real serial port to the USB-serial adapter, through QtSerialPort. Works without a running
// event loop: every wait uses QSerialPort's blocking waitFor* calls, as the single GUI thread
// blocks while it talks to the bridge anyway.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/serial_link.h"

class QSerialPort;

namespace qvr {

class QtSerialLink final : public SerialLink {
public:
    // Opens the port at 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control.
    // `path` is what the system opens: "/dev/ttyUSB0", "COM3". Throws BridgePortError with the
    // cause: no such port, permission denied, port in use.
    explicit QtSerialLink(const std::string& path);
    ~QtSerialLink() override;  // closes the port

    void write(const std::vector<std::uint8_t>& bytes) override;
    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) override;

    // The cause of a port failure, from QSerialPort's error (a QSerialPort::SerialPortError)
    // and its text. `opening`: the port failed to open, rather than failing while open.
    static LinkFailure cause_of(int serial_port_error, const std::string& error_text, bool opening);

private:
    [[noreturn]] void fail(const std::string& what, bool opening = false) const;

    std::string path_;
    std::unique_ptr<QSerialPort> port_;
};

}  // namespace qvr
