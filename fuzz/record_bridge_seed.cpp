// Writes a seed for the bridge_replies corpus: the simulated kit's replies during a monitoring
// run of a few windows, in the script form of bridge_script.h, ending with the user's stop.
//   fuzz_record_bridge_seed OUTPUT_FILE [PASSES]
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

// Passes every call on to the kit and notes what came back.
class RecordingLink final : public qvr::SerialLink {
public:
    RecordingLink(std::unique_ptr<qvr::SerialLink> inner, std::vector<std::uint8_t>& out)
        : inner_(std::move(inner)), out_(out) {}
    void write(const std::vector<std::uint8_t>& bytes) override { inner_->write(bytes); }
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
    std::vector<std::uint8_t>& out_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE [PASSES]\n", argv[0]);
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
    std::vector<std::uint8_t> script{static_cast<std::uint8_t>(passes), 0};

    qvr::fuzz::SilentDialogs dialogs;
    qvr::MonitoringRun run(clock, dialogs, qvr::fuzz::run_environment([&](const std::string&) {
                               return std::make_unique<qvr::SC18IM704PWJ>(
                                   qvr::QVR62471B::I2C_ADDR,
                                   std::make_unique<RecordingLink>(kit->connect(), script));
                           }));
    qvr::fuzz::drive_run(run, clock, passes, 0);
    if (run.samples() == 0) {
        std::fprintf(stderr, "the simulated kit gave no sample\n");
        return 1;
    }
    std::ofstream(argv[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(script.data()),
               static_cast<std::streamsize>(script.size()));
    std::printf("%d samples, %zu script bytes\n", run.samples(), script.size());
    return 0;
}
