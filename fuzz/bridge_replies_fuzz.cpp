// A monitoring run against a kit that answers with the fuzz input: arbitrary reply bytes,
// time-outs and port failures, on an injected clock. Input byte 0 is the number of passes
// before the user clicks stop (0: no click), byte 1 asks for the reset buttons (bit 0 power
// averages, bit 1 energies); the rest is the reply script (bridge_script.h). Whatever the kit
// says, the run must end and finish without a crash.
#include <cstdint>
#include <memory>

#include "bridge_script.h"
#include "core/chip/qvr62471b.h"
#include "silent_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    qvr::ManualClock clock{std::chrono::seconds(1000)};
    auto script = std::make_shared<qvr::fuzz::ReplyScript>();
    script->data = data + 2;
    script->size = size - 2;
    script->clock = &clock;

    qvr::fuzz::SilentDialogs dialogs;
    qvr::MonitoringRun run(clock, dialogs, qvr::fuzz::run_environment([script](const std::string&) {
                               return std::make_unique<qvr::SC18IM704PWJ>(
                                   qvr::QVR62471B::I2C_ADDR,
                                   std::make_unique<qvr::fuzz::ScriptedReplies>(script));
                           }));
    qvr::fuzz::drive_run(run, clock, data[0], data[1]);
    return 0;
}
