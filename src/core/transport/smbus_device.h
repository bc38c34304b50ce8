// One I2C bus as the SMBus protocol sees it: the Linux i2c-dev device on a single-board
// computer, or a test's fake.
#pragma once

#include <cstdint>
#include <memory>

namespace qvr {

class SmbusDevice {
public:
    virtual ~SmbusDevice() = default;
    // "Read byte data": the byte at register `command` of the device at 7-bit `address`.
    virtual std::uint8_t read_byte_data(int address, std::uint8_t command) = 0;
    // "Write byte data": `value` into register `command` of the device at `address`.
    virtual void write_byte_data(int address, std::uint8_t command, std::uint8_t value) = 0;
};

// Opens /dev/i2c-<bus>. Throws ConnectionError when it cannot be opened, or at once on a system
// without Linux's i2c-dev. Transactions throw ConnectionError with the system's reason.
std::unique_ptr<SmbusDevice> open_smbus(int bus);

}  // namespace qvr
