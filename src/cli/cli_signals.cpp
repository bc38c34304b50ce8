#include "cli/cli_signals.h"

#include <csignal>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace qvr::cli {

namespace {

volatile std::sig_atomic_t g_received = 0;

// Async-signal-safe: nothing but the flag.
extern "C" void note_stop_signal(int signal) {
    g_received = signal;
}

#if defined(_WIN32)
// Windows knows only these two; a closed console window ends the process regardless.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM};
#else
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#endif
constexpr int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

#if defined(_WIN32)
using Previous = void (*)(int);
Previous g_previous[STOP_SIGNAL_COUNT];
#else
struct sigaction g_previous[STOP_SIGNAL_COUNT];
struct sigaction g_previous_pipe;
#endif

}  // namespace

StopSignals::StopSignals() {
    g_received = 0;
#if defined(_WIN32)
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        g_previous[i] = std::signal(STOP_SIGNALS[i], note_stop_signal);
#else
    struct sigaction stop {};
    stop.sa_handler = note_stop_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no SA_RESETHAND: a second Ctrl-C during the restore changes nothing
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) sigaction(STOP_SIGNALS[i], &stop, &g_previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_previous_pipe);
#endif
}

StopSignals::~StopSignals() {
#if defined(_WIN32)
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) std::signal(STOP_SIGNALS[i], g_previous[i]);
#else
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) sigaction(STOP_SIGNALS[i], &g_previous[i], nullptr);
    sigaction(SIGPIPE, &g_previous_pipe, nullptr);
#endif
}

int StopSignals::received() {
    return g_received;
}

std::string StopSignals::name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
#if !defined(_WIN32)
        case SIGHUP: return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        case SIGPIPE: return "SIGPIPE";
#endif
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace qvr::cli
