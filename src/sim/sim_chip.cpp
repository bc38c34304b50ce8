/*
 * Holds the chip's register bytes and moves them over the bus through one auto-incrementing
 * pointer that reads and writes share. i2c_write and i2c_read pass each byte through the virtual
 * hooks, so a derived chip can add behaviour, while set_reg goes straight to the storage and runs
 * no hook. Stuck values sit in a table of their own, laid over the bytes a bus read returns.
 */
#include "sim/sim_chip.h"

#include <array>
#include <string>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"

namespace qvr::sim {

namespace {

// The chip's own map gives the registers, their reset values and their access. The two
// reserved registers are writable in the map but the silicon ignores what is written to them.
// Looked up once: the bus asks for every byte it moves.
struct MapTables {
    std::array<bool, 256> present{};
    std::array<bool, 256> keeps{};
};

const MapTables& tables() {
    static const MapTables t = [] {
        MapTables m;
        const auto& reg = QVR62471B::REG;
        for (const Register& r : reg.get_register_list()) {
            m.present[r.address] = true;
            m.keeps[r.address] = r.stores_writes();
        }
        return m;
    }();
    return t;
}

// Has to run before an address indexes one of the 256-entry arrays, where -1 or 256 would reach
// outside.
void check_address(int addr) {
    if (addr < 0 || addr > 255) {
        throw InvalidArgument("register address " + std::to_string(addr) + " is not a byte");
    }
}

}  // namespace

SimChip::SimChip() {
    power_on_reset();
}

bool SimChip::exists(int addr) const {
    check_address(addr);
    return tables().present[addr];
}

std::uint8_t SimChip::reg(int addr) const {
    return exists(addr) ? regs_[addr] : NO_REGISTER;
}

void SimChip::set_reg(int addr, std::uint8_t value) {
    if (!exists(addr)) {
        throw InvalidArgument("the chip has no register at address " + std::to_string(addr));
    }
    regs_[addr] = value;
}

// Stuck values are left in place, so a damaged cell survives the reset.
void SimChip::power_on_reset() {
    regs_.fill(NO_REGISTER);
    for (const Register& r : QVR62471B::REG.get_register_list()) regs_[r.address] = r.default_value;
    pointer_ = 0;
}

bool SimChip::keeps_writes(int addr) const {
    check_address(addr);
    return tables().keeps[addr];
}

void SimChip::i2c_write(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    pointer_ = bytes[0];
    // A single byte just moves the pointer, which is how a later read picks its address. {0x10, 5,
    // 6} offers 5 to 0x10 and 6 to 0x11 and leaves the pointer at 0x12.
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        on_register_write(pointer_, bytes[i]);
        pointer_ = (pointer_ + 1) & 0xFF;
    }
}

std::vector<std::uint8_t> SimChip::i2c_read(int n) {
    std::vector<std::uint8_t> values;
    for (int i = 0; i < n; ++i) {
        // The hook runs for a stuck register too, so its side effects, such as clearing flags,
        // still happen.
        const std::uint8_t value = on_register_read(pointer_);
        values.push_back(stuck_[static_cast<std::size_t>(pointer_)].value_or(value));
        pointer_ = (pointer_ + 1) & 0xFF;
    }
    return values;
}

std::uint8_t SimChip::on_register_read(int addr) {
    return reg(addr);
}

void SimChip::on_register_write(int addr, std::uint8_t value) {
    if (keeps_writes(addr)) regs_[addr] = value;
}

void SimChip::set_stuck(int addr, std::uint8_t value) {
    if (!exists(addr)) throw InvalidArgument("no register at address " + std::to_string(addr));
    stuck_[static_cast<std::size_t>(addr)] = value;
}

void SimChip::advance_to(Nanos) {}

std::uint8_t SimChip::gpio_state() {
    return 0;
}

}  // namespace qvr::sim
