// Writes the seeds of the bridge_replies corpus from the simulated kit's replies during a
// monitoring run of a few windows, in the script form of bridge_script.h, so that they follow the
// framing as it stands (stale bytes drained before each exchange, a quiet line after an image,
// the backup read twice). Each seed is replayed before it is written and must end the run as its
// name says; a framing change that breaks one is reported instead of leaving a seed that no
// longer reaches the part of the run it was made for.
//   fuzz_record_bridge_seed OUTPUT_FOLDER [PASSES]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bridge_script.h"
#include "core/chip/qvr62471b.h"
#include "silent_dialogs.h"
#include "sim/sim_power_monitor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using MR = qvr::MonitoringRun;

// A command's bytes and where the script stood when it was sent.
struct Sent {
    Bytes command;
    std::size_t at = 0;
};

// Passes every call on to the kit and notes what came back, and where each command was sent.
class RecordingLink final : public qvr::SerialLink {
public:
    RecordingLink(std::unique_ptr<qvr::SerialLink> inner, Bytes& out, std::vector<Sent>& sent)
        : inner_(std::move(inner)), out_(out), sent_(sent) {}
    void write(const Bytes& bytes) override {
        sent_.push_back({bytes, out_.size()});
        inner_->write(bytes);
    }
    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) override {
        const auto byte = inner_->read_byte(timeout);
        if (!byte) {
            out_.insert(out_.end(), {qvr::fuzz::kEscape, qvr::fuzz::kTimeout});
        } else {
            out_.push_back(*byte);
            if (*byte == qvr::fuzz::kEscape) out_.push_back(qvr::fuzz::kEscape);
        }
        return byte;
    }

private:
    std::unique_ptr<qvr::SerialLink> inner_;
    Bytes& out_;
    std::vector<Sent>& sent_;
};

// The frame of a burst read of `n` registers from `reg`.
Bytes burst_read(int reg, int n) {
    return {0x53, 0xC2, 0x01, static_cast<std::uint8_t>(reg), 0x53, 0xC3,
            static_cast<std::uint8_t>(n), 0x50};
}

// Where the script stood when `command` was sent for the `nth` time (from 1).
std::size_t sent_at(const std::vector<Sent>& sent, const Bytes& command, int nth) {
    for (const Sent& s : sent)
        if (s.command == command && --nth == 0) return s.at;
    std::fprintf(stderr, "the recorded run never sent that command\n");
    std::exit(1);
}

// What a replay of a seed came to.
struct Replay {
    int samples = 0;
    MR::EndReason end = MR::EndReason::None;
    MR::Restore restore = MR::Restore::None;
};

Replay replay(const Bytes& seed) {
    qvr::ManualClock clock{std::chrono::seconds(1000)};
    auto script = std::make_shared<qvr::fuzz::ReplyScript>();
    script->data = seed.data() + 2;
    script->size = seed.size() - 2;
    script->clock = &clock;
    qvr::fuzz::SilentDialogs dialogs;
    MR run(clock, dialogs, qvr::fuzz::run_environment([script](const std::string&) {
               return std::make_unique<qvr::SC18IM704PWJ>(
                   qvr::QVR62471B::I2C_ADDR, std::make_unique<qvr::fuzz::ScriptedReplies>(script));
           }));
    qvr::fuzz::drive_run(run, clock, seed[0], seed[1]);
    return {run.samples(), run.end_reason(), run.restore_result()};
}

Bytes with_event(const Bytes& seed, std::size_t script_at, std::uint8_t event) {
    Bytes out = seed;
    out.insert(out.begin() + 2 + static_cast<std::ptrdiff_t>(script_at), {qvr::fuzz::kEscape, event});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [PASSES]\n", argv[0]);
        return 2;
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 60;
    if (passes < 1 || passes > 255) {
        std::fprintf(stderr, "PASSES must be 1 to 255\n");
        return 2;
    }

    qvr::ManualClock clock{std::chrono::seconds(1000)};
    qvr::sim::PowerMonitorScenario scenario;
    auto kit = qvr::sim::make_power_monitor_kit(clock, scenario);
    Bytes script;
    std::vector<Sent> sent;

    qvr::fuzz::SilentDialogs dialogs;
    MR run(clock, dialogs, qvr::fuzz::run_environment([&](const std::string&) {
               return std::make_unique<qvr::SC18IM704PWJ>(
                   qvr::QVR62471B::I2C_ADDR,
                   std::make_unique<RecordingLink>(kit->connect(), script, sent));
           }));
    qvr::fuzz::drive_run(run, clock, passes, 0);
    if (run.samples() < 3) {
        std::fprintf(stderr, "the simulated kit gave %d samples, not enough for the seeds\n",
                     run.samples());
        return 1;
    }

    Bytes whole{static_cast<std::uint8_t>(passes), 0};
    whole.insert(whole.end(), script.begin(), script.end());
    const auto& REG = qvr::QVR62471B::REG;
    // The second sample's result burst: the run is well under way there.
    const std::size_t mid_run = sent_at(sent, burst_read(REG.APM0BSTLP.address, 15), 2);
    // The source registers' read: the backup is taken, the set-up half written.
    const std::size_t set_up = sent_at(sent, burst_read(REG.SRCREGU0.address, 2), 1);

    struct Seed {
        const char* name;
        Bytes bytes;
        bool (*as_named)(const Replay&);
    };
    const Seed seeds[] = {
        {"simulated_run", whole,
         [](const Replay& r) {
             return r.samples >= 3 && r.end == MR::EndReason::Stopped &&
                    r.restore == MR::Restore::Restored;
         }},
        {"replies_end_early", Bytes(whole.begin(), whole.begin() + 2 + set_up),
         [](const Replay& r) { return r.samples == 0 && r.end == MR::EndReason::BridgeFailure; }},
        {"timeout_mid_run", with_event(whole, mid_run, qvr::fuzz::kTimeout),
         [](const Replay& r) { return r.samples == 1 && r.end == MR::EndReason::BridgeFailure; }},
        {"port_failure_mid_run", with_event(whole, mid_run, qvr::fuzz::kReadFailure),
         [](const Replay& r) { return r.samples == 1 && r.end == MR::EndReason::BridgeFailure; }},
        {"write_failure_at_start", with_event(whole, 0, qvr::fuzz::kWriteFailure),
         [](const Replay& r) { return r.samples == 0 && r.end == MR::EndReason::BridgeFailure; }},
        {"no_reply", Bytes{0, 3},
         [](const Replay& r) { return r.samples == 0 && r.end == MR::EndReason::BridgeFailure; }},
    };
    int status = 0;
    for (const Seed& seed : seeds) {
        const Replay r = replay(seed.bytes);
        if (!seed.as_named(r)) {
            std::fprintf(stderr, "%s: its replay took %d samples and did not end as its name says\n",
                         seed.name, r.samples);
            status = 1;
            continue;
        }
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes, %d samples\n", seed.name, seed.bytes.size(), r.samples);
    }
    return status;
}
