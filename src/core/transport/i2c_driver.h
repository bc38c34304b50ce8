// The register interface of every I2C back-end: the chip's 7-bit address and four operations
// on 8-bit registers. Register values are 0..255; sequences run by ascending address.
#pragma once

#include <cstdint>
#include <vector>

namespace qvr {

class I2cDriver {
public:
    explicit I2cDriver(int i2c_address) : i2c_address(i2c_address) {}
    virtual ~I2cDriver() = default;
    I2cDriver(const I2cDriver&) = delete;
    I2cDriver& operator=(const I2cDriver&) = delete;

    // n values from the consecutive addresses reg, reg+1, ...
    virtual std::vector<std::uint8_t> read_n_registers(int reg, int n) {
        (void)reg, (void)n;
        return {};
    }
    // A burst the program will act on (a backup, a dump, a read-back): a back-end whose replies
    // can be shifted by stray bytes checks that none came. Plain read elsewhere.
    virtual std::vector<std::uint8_t> read_image(int reg, int n) { return read_n_registers(reg, n); }
    // Lets whatever is still on the way to the host pass before an image is read again.
    virtual void settle_line() {}
    virtual std::uint8_t read_register(int reg) {
        (void)reg;
        return 0;
    }
    // data[0] goes to reg, data[1] to reg+1, and so on. Values are ints so that a value out
    // of 0..255 can be refused instead of silently truncated.
    virtual void write_n_registers(int reg, const std::vector<int>& data) { (void)reg, (void)data; }
    virtual void write_register(int reg, int data) { (void)reg, (void)data; }

    int i2c_address;
};

}  // namespace qvr
