// A connection to the simulated kit with noise on the line: a stray byte joins chosen replies
// at a chosen position, or takes the place of the reply byte there. Which replies: those to a
// command equal to `frame`, counted from 1 over every connection that shares the Noise.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/transport/serial_link.h"

namespace qvr::test {

struct Noise {
    enum class Kind { Insert, Replace };
    std::vector<std::uint8_t> frame;
    int first = 1;          // the first disturbed reply to `frame`
    int last = 1;           // and the last
    int position = 0;       // before reply byte `position` (the reply's length: after the last)
    Kind kind = Kind::Insert;
    std::uint8_t value = 0xA5;

    int seen = 0;  // commands equal to `frame` so far
    int disturbed = 0;
};

// The frame of a burst read of `n` registers from `reg` of the chip.
inline std::vector<std::uint8_t> burst_read_frame(int reg, int n) {
    return {0x53, 0xC2, 0x01, static_cast<std::uint8_t>(reg), 0x53, 0xC3,
            static_cast<std::uint8_t>(n), 0x50};
}

class NoisyLink final : public SerialLink {
public:
    NoisyLink(std::unique_ptr<SerialLink> inner, std::shared_ptr<Noise> noise)
        : inner_(std::move(inner)), noise_(std::move(noise)) {}

    void write(const std::vector<std::uint8_t>& bytes) override {
        inner_->write(bytes);
        armed_ = false;
        if (bytes != noise_->frame) return;
        ++noise_->seen;
        armed_ = noise_->seen >= noise_->first && noise_->seen <= noise_->last;
        served_ = 0;
    }

    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) override {
        if (armed_ && served_ == noise_->position) {
            armed_ = false;
            ++noise_->disturbed;
            if (noise_->kind == Noise::Kind::Replace) inner_->read_byte(timeout);
            return noise_->value;
        }
        auto byte = inner_->read_byte(timeout);
        if (byte) ++served_;
        return byte;
    }

    Clock& clock() override { return inner_->clock(); }

private:
    std::unique_ptr<SerialLink> inner_;
    std::shared_ptr<Noise> noise_;
    bool armed_ = false;
    int served_ = 0;
};

}  // namespace qvr::test
