#include "gui/stop_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace qvr {

namespace {
const char* const CANCEL_AT_STOP_SIGNAL = "qvr_cancel_at_stop_signal";
}  // namespace

void cancel_at_stop_signal(QDialog* dialog) {
    dialog->setProperty(CANCEL_AT_STOP_SIGNAL, true);
}

#if !defined(_WIN32)
namespace {

constexpr int STOP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGXCPU,
                                SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
constexpr int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];
struct sigaction g_previous[STOP_SIGNAL_COUNT];
// The handler's way to the event loop: it writes the signal's number, the loop reads it.
int g_pipe[2] = {-1, -1};

// Async-signal-safe: one write to a non-blocking pipe (a full pipe already holds a request).
extern "C" void forward_stop_signal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

}  // namespace
#endif

void let_failed_writes_fail() {
#if !defined(_WIN32)
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

WindowStopSignals::WindowStopSignals(QWidget* window) : window_(window) {
    retry_ = new QTimer(this);
    retry_->setInterval(100);
    connect(retry_, &QTimer::timeout, this, &WindowStopSignals::close_window);
#if !defined(_WIN32)
    if (g_pipe[0] >= 0) throw std::logic_error("stop signals are taken by another window");
    if (::pipe(g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;  // the signals keep their default action, as before
    }
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WindowStopSignals::take_signals);
    struct sigaction stop {};
    stop.sa_handler = forward_stop_signal;
    // A read or write to the bridge that the signal interrupts goes on: the restore needs it.
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        sigaction(STOP_SIGNALS[i], nullptr, &g_previous[i]);
        // A signal ignored from the start stays ignored: `nohup qvr62471-configurator &` keeps
        // the window when its terminal closes.
        if (g_previous[i].sa_handler != SIG_IGN) sigaction(STOP_SIGNALS[i], &stop, nullptr);
    }
#endif
}

WindowStopSignals::~WindowStopSignals() {
#if !defined(_WIN32)
    if (g_pipe[0] < 0) return;
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) sigaction(STOP_SIGNALS[i], &g_previous[i], nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
}

void WindowStopSignals::take_signals() {
#if !defined(_WIN32)
    unsigned char numbers[64];
    ssize_t got = 0;
    while ((got = ::read(g_pipe[0], numbers, sizeof numbers)) > 0)
        if (received_ == 0) received_ = numbers[0];
#endif
    close_window();
}

void WindowStopSignals::close_window() {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        dialog && dialog->property(CANCEL_AT_STOP_SIGNAL).toBool())
        dialog->reject();
    // A box waiting for the user's answer is answered first; the close follows.
    if (QApplication::activeModalWidget()) {
        retry_->start();
        return;
    }
    retry_->stop();
    // Closed meanwhile, by the answer to that box: nothing more to ask.
    if (!window_->isVisible()) return;
    // During a run the window stays until the chip has its registers back, then closes; a
    // second signal meanwhile asks for the same close again.
    window_->close();
}

}  // namespace qvr
