// The ways a user or the system ends a long command such as `monitor` short of SIGKILL: Ctrl-C
// (SIGINT), kill (SIGTERM), a closed terminal or SSH session (SIGHUP), Ctrl-\ (SIGQUIT), a reader
// that went away (SIGPIPE), a file-size or CPU-time limit the kernel enforces (SIGXFSZ, SIGXCPU),
// and the signals whose default action would end the program: SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP. While a StopSignals lives, each of them only raises a flag
// that the command checks between two steps, so that it puts the chip back before it exits; the
// write that met a closed pipe or a size limit fails instead, and the command reports it.
#pragma once

#include <string>
#include <vector>

namespace qvr::cli {

class StopSignals {
public:
    // Installs the handlers and clears the flag.
    StopSignals();
    // Puts back the handlers that were there before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal that asked to stop, 0 while none did. A later one changes nothing: the
    // restore it would interrupt is the very thing the first one asked for.
    static int received();
    // "SIGHUP" for SIGHUP, and so on for the signals above.
    static std::string name(int signal);
    // Every signal that asks to stop, on this system.
    static std::vector<int> all();
};

}  // namespace qvr::cli
