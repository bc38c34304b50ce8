// Talks to the chip over I2C bus 1 of a Raspberry Pi 4 through Linux's SMBus interface: one
// transaction per register, no bursts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/transport/i2c_driver.h"
#include "core/transport/smbus_device.h"

namespace qvr {

class RaspberryPi4 : public I2cDriver {
public:
    static constexpr int I2C_BUS = 1;

    // Opens I2C bus 1; throws ConnectionError when it cannot, and on any system but Linux.
    explicit RaspberryPi4(int i2c_address, Clock& clock = SystemClock::instance());
    RaspberryPi4(int i2c_address, std::unique_ptr<SmbusDevice> bus,
                 Clock& clock = SystemClock::instance());

    // Bus faults propagate from the transaction that met them. ValueError for a register,
    // count or value out of 0..255, before any transaction.
    std::vector<std::uint8_t> read_n_registers(int reg, int n) override;
    std::uint8_t read_register(int reg) override;
    void write_n_registers(int reg, const std::vector<int>& data) override;
    void write_register(int reg, int data) override;

private:
    int address() const;

    std::unique_ptr<SmbusDevice> bus_;
    Clock& clock_;
};

}  // namespace qvr
