// The chip as its I2C bus sees it: 48 registers with their reset values, an auto-incrementing
// register pointer, read-only registers that ignore writes and holes that read as 0xFF.
// Behaviour beyond storage (power monitor, interrupt flags, the IRQ line) goes into the hooks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/clock.h"

namespace qvr::sim {

class SimChip {
public:
    static constexpr int I2C_ADDR = 97;
    // What a read of an address without a register returns (the bus floats high).
    static constexpr std::uint8_t NO_REGISTER = 0xFF;

    SimChip();
    virtual ~SimChip() = default;

    // Back door for tests and scenarios; it reaches read-only registers too. Addresses outside
    // 0..255, and set_reg where no register exists, throw InvalidArgument.
    bool exists(int addr) const;
    std::uint8_t reg(int addr) const;
    void set_reg(int addr, std::uint8_t value);
    // Every register back to its reset value, the pointer to 0.
    void power_on_reset();

    // One I2C write addressed to the chip: the first byte sets the register pointer, the others
    // are written from there on. An empty transfer changes nothing.
    void i2c_write(const std::vector<std::uint8_t>& bytes);
    // One I2C read of n bytes from the pointer on.
    std::vector<std::uint8_t> i2c_read(int n);
    int pointer() const { return pointer_; }
    // A register that reads `value` whatever is written to it (a damaged cell, a bad solder
    // joint): the bus sees it, the back door does not.
    void set_stuck(int addr, std::uint8_t value);

    // Hooks. The bus calls these for every byte it moves; the defaults read and store plain
    // values, keeping read-only registers and writes-ignored registers as they are.
    virtual std::uint8_t on_register_read(int addr);
    virtual void on_register_write(int addr, std::uint8_t value);
    // Time moves on; called with non-decreasing times before the chip is touched.
    virtual void advance_to(Nanos now);
    // The byte the bridge reports for its GPIO pins; bit 0 is the chip's interrupt line.
    virtual std::uint8_t gpio_state();

protected:
    // True for the registers that keep what the bus writes.
    bool keeps_writes(int addr) const;
    // Plain storage, for hooks that want the default behaviour and a little more.
    std::array<std::uint8_t, 256> regs_{};

private:
    int pointer_ = 0;
    std::array<std::optional<std::uint8_t>, 256> stuck_{};
};

}  // namespace qvr::sim
