// The fuzz input as the other end of a serial line during a monitoring run. Reply bytes are
// taken in order; 0xFE starts an event: FE 00 is a reply byte that never comes (a time-out on
// the injected clock), FE 01 a port failure on that read, FE 02 a port failure on the next
// write, FE FE a reply byte 0xFE. Once the input is used up, no reply comes any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/monitoring/monitoring_run.h"
#include "core/transport/serial_link.h"

namespace qvr::fuzz {

inline constexpr std::uint8_t kEscape = 0xFE;
inline constexpr std::uint8_t kTimeout = 0x00;
inline constexpr std::uint8_t kReadFailure = 0x01;
inline constexpr std::uint8_t kWriteFailure = 0x02;

struct ReplyScript {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    Clock* clock = nullptr;

    bool next_is_event(std::uint8_t event) const {
        return pos + 1 < size && data[pos] == kEscape && data[pos + 1] == event;
    }
};

// Every connection of one run shares the script, so a reconnection reads on where the last
// one stopped.
class ScriptedReplies final : public SerialLink {
public:
    explicit ScriptedReplies(std::shared_ptr<ReplyScript> script) : s_(std::move(script)) {}

    void write(const std::vector<std::uint8_t>&) override {
        if (s_->next_is_event(kWriteFailure)) {
            s_->pos += 2;
            throw BridgePortError("scripted port failure on write");
        }
    }

    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) override {
        if (s_->pos >= s_->size) return time_out(timeout);
        const std::uint8_t byte = s_->data[s_->pos++];
        if (byte != kEscape || s_->pos >= s_->size) return byte;
        const std::uint8_t event = s_->data[s_->pos++];
        if (event == kEscape) return byte;
        if (event == kReadFailure) throw BridgePortError("scripted port failure on read");
        return time_out(timeout);
    }

private:
    std::optional<std::uint8_t> time_out(std::chrono::milliseconds timeout) {
        s_->clock->sleep(timeout);
        return std::nullopt;
    }

    std::shared_ptr<ReplyScript> s_;
};

// A run's surroundings with a fixed time stamp and no Write-tab settings.
inline MonitoringRun::Environment run_environment(
    std::function<std::unique_ptr<SC18IM704PWJ>(const std::string& port)> open_bridge) {
    MonitoringRun::Environment env;
    env.open_bridge = std::move(open_bridge);
    env.write_configuration = [] { return ConfigMap{}; };
    env.local_timestamp = [] { return std::string("2024-05-17 09:30:00"); };
    return env;
}

// Enough passes for several monitor windows of the default entries.
inline constexpr int kMaxPasses = 400;

// Starts a run with the Monitoring tab's default entries and drives it as the command line does:
// a pass, then the pause, until the run ends or kMaxPasses. The user clicks stop before pass
// `stop_after` (0: never) and, with bits 0 and 1 of `resets`, the reset buttons before pass 1.
// Then the run is finished, as every front end does.
inline void drive_run(MonitoringRun& run, Clock& clock, int stop_after, unsigned resets) {
    if (run.start("KIT", MonitoringEntries{}) != MonitoringRun::StartResult::Started) return;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (pass == 1 && (resets & 1u)) run.reset_power_average();
        if (pass == 1 && (resets & 2u)) run.reset_energy_accumulator();
        if (stop_after != 0 && pass == stop_after) run.request_stop();
        if (run.poll_once() == MonitoringRun::PassResult::Ended) break;
        clock.sleep(MonitoringRun::PASS_INTERVAL);
    }
    run.finish();
}

}  // namespace qvr::fuzz
