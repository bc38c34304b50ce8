/*
 * Adapts the function table from system_serial_api() to SerialLink: calls that can fail fill in a
 * failure record, which raise() turns into a BridgePortError with its text and cause.
 */
#include "core/transport/qt_serial_link.h"

#include <algorithm>
#include <limits>

#include "core/transport/system_serial.h"

namespace qvr {

namespace {

[[noreturn]] void raise(const QvrSerialFailure& failure) {
    throw BridgePortError(failure.text, static_cast<LinkFailure>(failure.cause));
}

}  // namespace

QtSerialLink::QtSerialLink(const std::string& path) : api_(system_serial_api()) {
    QvrSerialFailure failure{};
    port_ = api_.open(path.c_str(), &failure);
    // A throwing constructor runs no destructor, so close() never sees a null port.
    if (!port_) raise(failure);
}

QtSerialLink::~QtSerialLink() {
    api_.close(port_);
}

void QtSerialLink::write(const std::vector<std::uint8_t>& bytes) {
    QvrSerialFailure failure{};
    if (api_.write(port_, bytes.data(), bytes.size(), &failure) != 0) raise(failure);
}

std::optional<std::uint8_t> QtSerialLink::read_byte(std::chrono::milliseconds timeout) {
    // The table takes an int: -5 ms becomes 0, and a count above int's maximum is cut to it
    // instead of wrapping.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(
        timeout.count(), 0, std::numeric_limits<int>::max());
    QvrSerialFailure failure{};
    unsigned char byte = 0;
    const int got = api_.read_byte(port_, static_cast<int>(ms), &byte, &failure);
    if (got < 0) raise(failure);
    if (got == 0) return std::nullopt;
    return byte;
}

}  // namespace qvr
