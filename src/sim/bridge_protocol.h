// The SC18IM704 command stream, parsed as the bridge does: by counts, byte by byte, because a
// data byte may well equal 'P' or 'S'. Garbage is skipped up to the next stop ('P'), after
// which a command letter is expected again.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qvr::sim {

// One I2C transfer between starts: address byte (direction in bit 0), byte count, and for a
// write the bytes to send.
struct I2cTransfer {
    std::uint8_t address_byte = 0;
    int count = 0;
    std::vector<std::uint8_t> data;

    bool is_read() const { return (address_byte & 1) != 0; }
    int target() const { return address_byte >> 1; }
};

struct BridgeCommand {
    enum class Kind { I2c, WriteBridgeRegisters, ReadGpio };
    Kind kind = Kind::I2c;
    std::vector<I2cTransfer> transfers;                            // I2c: S ... [S ...] P
    std::vector<std::pair<std::uint8_t, std::uint8_t>> registers;  // W (reg value)+ P
};

class BridgeParser {
public:
    // Takes the next byte of the stream; returns the command this byte completes, if any.
    std::optional<BridgeCommand> feed(std::uint8_t byte);
    // Forgets any half-received command, as a freshly opened port does.
    void reset();

private:
    enum class State {
        Idle,           // expects a command letter
        Address,        // after S
        Count,          // after S addr
        Data,           // write bytes of the current transfer
        AfterTransfer,  // expects S (repeated start) or P
        BridgeReg,      // after W, or after a reg-value pair when no P came
        BridgeValue,
        AfterBridgePair,
        GpioStop,  // after I, expects P
        Skip,      // malformed: skip to the next P
    };
    void discard();

    State state_ = State::Idle;
    BridgeCommand command_;
    int remaining_ = 0;
};

}  // namespace qvr::sim
