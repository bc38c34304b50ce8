// The polite ways a user or the system ends a long command such as `monitor`: Ctrl-C (SIGINT),
// kill (SIGTERM), a closed terminal or SSH session (SIGHUP), Ctrl-\ (SIGQUIT). While a
// StopSignals lives, each of them only raises a flag that the command checks between two steps,
// so that it puts the chip back before it exits. SIGPIPE is ignored meanwhile: a reader that
// went away (`monitor ... | head`) then shows as a write error on standard output, which the
// command checks as well. Only SIGKILL ends the program without the chip being restored.
#pragma once

#include <string>

namespace qvr::cli {

class StopSignals {
public:
    // Installs the handlers and clears the flag.
    StopSignals();
    // Puts back the handlers that were there before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, 0 while none did.
    static int received();
    // "SIGHUP" for SIGHUP, and so on for the signals above.
    static std::string name(int signal);
};

}  // namespace qvr::cli
