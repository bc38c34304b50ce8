// A serial peer for bridge tests: records every write and replays scripted reply bytes, each
// arriving at a set time on a ManualClock, so time-outs are checked without waiting.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/transport/serial_link.h"

namespace qvr::test {

struct Script {
    explicit Script(ManualClock& c) : clock(c) {}
    // Byte `value` can be read from time `at` on.
    void reply_at(Nanos at, std::vector<std::uint8_t> values) {
        for (auto v : values) replies.push_back({v, at});
    }

    ManualClock& clock;
    std::vector<std::vector<std::uint8_t>> writes;
    std::deque<std::pair<std::uint8_t, Nanos>> replies;
    int reads = 0;  // reads that wait for a byte
    int polls = 0;  // reads that only take a byte already there
    bool closed = false;
};

class ScriptedLink final : public SerialLink {
public:
    explicit ScriptedLink(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    ~ScriptedLink() override { s_->closed = true; }

    void write(const std::vector<std::uint8_t>& bytes) override { s_->writes.push_back(bytes); }
    Clock& clock() override { return s_->clock; }

    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) override {
        // A look at what is already there, without waiting, is not a read of the reply.
        if (timeout.count() == 0) ++s_->polls;
        else ++s_->reads;
        const Nanos now = s_->clock.now();
        if (!s_->replies.empty() && s_->replies.front().second <= now + timeout) {
            const auto [value, at] = s_->replies.front();
            s_->replies.pop_front();
            if (at > now) s_->clock.sleep(at - now);
            return value;
        }
        s_->clock.sleep(timeout);
        return std::nullopt;
    }

private:
    std::shared_ptr<Script> s_;
};

}  // namespace qvr::test
