// One 8-bit register of a chip, as the register map declares it. A register stands for its
// address: it converts to its int address, so map members go straight to the I2C driver and
// compare equal to plain addresses.
#pragma once

#include <cstdint>
#include <string>

namespace qvr {

// The rule behind Register::stores_writes, for images that carry a register's name and access.
inline bool register_stores_writes(const std::string& name, const std::string& rw) {
    return rw.find('w') != std::string::npos && name.rfind("RSVD", 0) != 0;
}

struct Register {
    int address = 0;                 // I2C sub-address, 0 to 255; the register's identity
    std::string name;                // shown name; not unique (both reserved registers are RSVD_WI)
    std::uint8_t default_value = 0;  // the chip's reset value
    std::string rw;                  // "r" or "rw"

    operator int() const { return address; }
    // Writable registers are the ones whose access holds a 'w'.
    bool writable() const { return rw.find('w') != std::string::npos; }
    // Whether the chip keeps what is written: the reserved registers (RSVD_...) take writes
    // but the silicon ignores them, so they read back whatever they hold.
    bool stores_writes() const { return register_stores_writes(name, rw); }
};

}  // namespace qvr
