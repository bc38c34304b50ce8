/*
 * Turns the bridge's byte stream into whole commands with a state machine fed one byte at a time.
 * feed() builds command_ up as bytes arrive and hands it out on the closing stop, which leaves the
 * parser idle again. What a byte means depends on the state it arrives in, so a count, a data byte
 * or a register value equal to the stop letter doesn't end the command.
 */
#include "sim/bridge_protocol.h"

#include "core/transport/sc18im704pwj.h"

namespace qvr::sim {

namespace {
using CST = SC18IM704PWJ::CST;
}

void BridgeParser::reset() {
    state_ = State::Idle;
    command_ = {};
    remaining_ = 0;
}

void BridgeParser::discard() {
    // The callers have already ruled out a stop, so skipping can begin with the byte after the
    // refused one.
    command_ = {};
    state_ = State::Skip;
}

std::optional<BridgeCommand> BridgeParser::feed(std::uint8_t byte) {
    auto finish = [this]() {
        BridgeCommand done = std::move(command_);
        // A moved-from command_ has unspecified contents, so the reset gives it a defined state
        // before the next command.
        reset();
        return std::optional<BridgeCommand>(std::move(done));
    };

    switch (state_) {
        case State::Idle:
            if (byte == CST::CMD_S) {
                command_ = {BridgeCommand::Kind::I2c, {}, {}};
                state_ = State::Address;
            } else if (byte == CST::CMD_W) {
                command_ = {BridgeCommand::Kind::WriteBridgeRegisters, {}, {}};
                state_ = State::BridgeReg;
            } else if (byte == CST::CMD_I) {
                command_ = {BridgeCommand::Kind::ReadGpio, {}, {}};
                state_ = State::GpioStop;
            } else if (byte != CST::CMD_P) {  // a lone stop is harmless
                discard();
            }
            return std::nullopt;
        case State::Address:
            command_.transfers.push_back({byte, 0, {}});
            state_ = State::Count;
            return std::nullopt;
        case State::Count: {
            I2cTransfer& t = command_.transfers.back();
            t.count = byte;
            // A read sends no data, its count being the bytes wanted back. So address byte 0x91
            // with count 2 goes straight to AfterTransfer, while 0x90 with count 2 first takes two
            // data bytes.
            remaining_ = t.is_read() ? 0 : byte;
            state_ = remaining_ > 0 ? State::Data : State::AfterTransfer;
            return std::nullopt;
        }
        case State::Data:
            command_.transfers.back().data.push_back(byte);
            if (--remaining_ == 0) state_ = State::AfterTransfer;
            return std::nullopt;
        case State::AfterTransfer:
            if (byte == CST::CMD_P) return finish();
            if (byte == CST::CMD_S) {
                state_ = State::Address;
            } else {
                discard();
            }
            return std::nullopt;
        case State::BridgeReg:
            if (byte == CST::CMD_P) return finish();  // W with nothing to write
            command_.registers.push_back({byte, 0});
            state_ = State::BridgeValue;
            return std::nullopt;
        case State::BridgeValue:
            command_.registers.back().second = byte;
            state_ = State::AfterBridgePair;
            return std::nullopt;
        case State::AfterBridgePair:
            if (byte == CST::CMD_P) return finish();
            // Not a stop, so it is the next register number: W 2 5 3 7 P gives the pairs (2, 5)
            // and (3, 7).
            command_.registers.push_back({byte, 0});
            state_ = State::BridgeValue;
            return std::nullopt;
        case State::GpioStop:
            if (byte == CST::CMD_P) return finish();
            discard();
            return std::nullopt;
        case State::Skip:
            if (byte == CST::CMD_P) state_ = State::Idle;
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace qvr::sim
