/*
 * Carries out register bursts as single-byte SMBus transactions at ascending addresses. The
 * single-register calls go through the burst methods, which check their arguments before touching
 * the bus. A fault in the middle of a burst ends it there, with the earlier registers already read
 * or written.
 */
#include "core/transport/raspberry_pi4.h"

#include <chrono>
#include <string>
#include <utility>

#include "core/errors.h"

namespace qvr {

namespace {

using namespace std::chrono_literals;

constexpr auto OPEN_SETTLE = 200ms;
// Gives the chip time after every register written.
constexpr auto WRITE_PAUSE = 100ms;

// Takes long long so that a vector's size is compared before it is narrowed to int.
void check_range(long long value, long long max, const char* what) {
    if (value < 0 || value > max) {
        throw ValueError(std::string(what) + " " + std::to_string(value) + " is outside 0.." +
                         std::to_string(max));
    }
}

}  // namespace

RaspberryPi4::RaspberryPi4(int i2c_address, Clock& clock)
    : RaspberryPi4(i2c_address, open_smbus(I2C_BUS), clock) {}

RaspberryPi4::RaspberryPi4(int i2c_address, std::unique_ptr<SmbusDevice> bus, Clock& clock)
    : I2cDriver(i2c_address), bus_(std::move(bus)), clock_(clock) {
    if (!bus_) throw InvalidArgument("RaspberryPi4 needs an SMBus device");
    clock_.sleep(OPEN_SETTLE);
}

// Checked at each use, not once in the constructor, because i2c_address is a public member that
// can change later.
int RaspberryPi4::address() const {
    check_range(i2c_address, 127, "I2C address");
    return i2c_address;
}

std::vector<std::uint8_t> RaspberryPi4::read_n_registers(int reg, int n) {
    const int addr = address();
    // Must come before the count check, whose limit derives from reg: 250 leaves 256 - 250 = 6
    // registers, 250 to 255.
    check_range(reg, 255, "register address");
    // The registers read must all exist: reg + n - 1 is the last one.
    check_range(n, 256 - reg, "register count");
    std::vector<std::uint8_t> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) {
        values.push_back(bus_->read_byte_data(addr, static_cast<std::uint8_t>(reg + i)));
    }
    return values;
}

std::uint8_t RaspberryPi4::read_register(int reg) {
    return read_n_registers(reg, 1).front();
}

void RaspberryPi4::write_n_registers(int reg, const std::vector<int>& data) {
    // Everything is checked first, so a bad value never leaves the chip half written.
    const int addr = address();
    check_range(reg, 255, "register address");
    // An empty vector passes and writes nothing.
    check_range(static_cast<long long>(data.size()), 256 - reg, "register count");
    for (int value : data) check_range(value, 255, "register value");
    for (std::size_t i = 0; i < data.size(); ++i) {
        bus_->write_byte_data(addr, static_cast<std::uint8_t>(reg + i),
                              static_cast<std::uint8_t>(data[i]));
        // The pause also follows the last register, so the next call finds the chip rested; ten
        // registers add 1 s.
        clock_.sleep(WRITE_PAUSE);
    }
}

void RaspberryPi4::write_register(int reg, int data) {
    write_n_registers(reg, {data});
}

}  // namespace qvr
