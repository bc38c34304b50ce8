#include "cli/cli_signals.h"

#include <csignal>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace qvr::cli {

namespace {

volatile std::sig_atomic_t g_received = 0;

// Async-signal-safe: nothing but the flag, and only the first signal is kept.
extern "C" void note_stop_signal(int signal) {
    if (g_received == 0) g_received = signal;
#if defined(_WIN32)
    std::signal(signal, note_stop_signal);  // Windows resets the handler on delivery
#endif
}

struct Named {
    int signal;
    const char* name;
};

#if defined(_WIN32)
// Windows knows only these two; a closed console window ends the process regardless.
constexpr Named STOP_SIGNALS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
#else
constexpr Named STOP_SIGNALS[] = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},       {SIGQUIT, "SIGQUIT"},
    {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"}, {SIGXCPU, "SIGXCPU"},     {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGSYS, "SIGSYS"},   {SIGTRAP, "SIGTRAP"},
};
#endif
constexpr int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

#if defined(_WIN32)
using Previous = void (*)(int);
Previous g_previous[STOP_SIGNAL_COUNT];
#else
struct sigaction g_previous[STOP_SIGNAL_COUNT];
#endif

}  // namespace

StopSignals::StopSignals() {
    g_received = 0;
#if defined(_WIN32)
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        g_previous[i] = std::signal(STOP_SIGNALS[i].signal, note_stop_signal);
#else
    struct sigaction stop {};
    stop.sa_handler = note_stop_signal;
    // Every stop signal is held while the handler runs. No SA_RESETHAND: a second Ctrl-C during
    // the restore must not end the program halfway through it. SA_RESTART: a read or write that
    // a signal interrupts goes on instead of failing, so the restore's exchanges complete.
    sigemptyset(&stop.sa_mask);
    for (const auto& s : STOP_SIGNALS) sigaddset(&stop.sa_mask, s.signal);
    stop.sa_flags = SA_RESTART;
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        sigaction(STOP_SIGNALS[i].signal, &stop, &g_previous[i]);
#endif
}

StopSignals::~StopSignals() {
#if defined(_WIN32)
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) std::signal(STOP_SIGNALS[i].signal, g_previous[i]);
#else
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        sigaction(STOP_SIGNALS[i].signal, &g_previous[i], nullptr);
#endif
}

int StopSignals::received() {
    return g_received;
}

std::string StopSignals::name(int signal) {
    for (const auto& s : STOP_SIGNALS)
        if (s.signal == signal) return s.name;
    return "signal " + std::to_string(signal);
}

std::vector<int> StopSignals::all() {
    std::vector<int> signals;
    for (const auto& s : STOP_SIGNALS) signals.push_back(s.signal);
    return signals;
}

}  // namespace qvr::cli
