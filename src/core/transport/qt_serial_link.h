// The real serial port to the USB-serial adapter, through Qt SerialPort on the serial side of
// serial_seam.h. Works without a running event loop: every wait is a blocking one, as the single
// GUI thread blocks while it talks to the bridge anyway.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/serial_link.h"
#include "core/transport/serial_seam.h"

namespace qvr {

class QtSerialLink final : public SerialLink {
public:
    // Opens the port at 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control.
    // `path` is what the system opens: "/dev/ttyUSB0", "COM3". Throws BridgePortError with the
    // cause: no such port, permission denied, port in use; ConnectionError when the serial side
    // cannot be loaded.
    explicit QtSerialLink(const std::string& path);
    ~QtSerialLink() override;  // closes the port
    QtSerialLink(const QtSerialLink&) = delete;
    QtSerialLink& operator=(const QtSerialLink&) = delete;

    void write(const std::vector<std::uint8_t>& bytes) override;
    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) override;

private:
    const QvrSerialApi& api_;
    void* port_ = nullptr;
};

}  // namespace qvr
