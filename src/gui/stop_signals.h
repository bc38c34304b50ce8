// The ways the user or the system asks the window to end, short of SIGKILL: Ctrl-C in the
// terminal that started it (SIGINT), kill or a shutdown (SIGTERM), a closed terminal or session
// (SIGHUP), Ctrl-\ (SIGQUIT), a CPU-time limit (SIGXCPU), and the signals whose default action
// would end the program (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF). Each is taken as the
// user's own close: a monitoring run ends and the chip gets its registers back, the settings
// are saved, and the window closes. Without this, a plain `kill` left the chip in the monitoring
// set-up, its thermal protection off.
#pragma once

#include <QObject>
#include <QWidget>

class QDialog;
class QSocketNotifier;
class QTimer;

namespace qvr {

// A write that meets a closed pipe (SIGPIPE: `qvr62471-configurator | head`) or a file-size limit
// (SIGXFSZ) fails from this call on instead of ending the program: a console line is lost, and
// a data log that cannot be written stops its run, which gives the chip its registers back.
void let_failed_writes_fail();

// A dialog that works the chip (a tune) is cancelled by a stop signal, as by its Cancel button,
// which gives the chip its registers back; the window then closes. Any other box waits for the
// user's answer.
void cancel_at_stop_signal(QDialog* dialog);

class WindowStopSignals : public QObject {
    Q_OBJECT
public:
    // Closes `window` at a stop signal, once no modal box holds the user's answer (see
    // cancel_at_stop_signal). One at a time.
    explicit WindowStopSignals(QWidget* window);
    // Puts back the handlers that were there before.
    ~WindowStopSignals() override;
    WindowStopSignals(const WindowStopSignals&) = delete;
    WindowStopSignals& operator=(const WindowStopSignals&) = delete;

    // The first signal that asked to close, 0 while none did.
    int received() const { return received_; }

private:
    void take_signals();
    void close_window();

    QWidget* window_;
    QSocketNotifier* notifier_ = nullptr;
    // A close waits while a modal box (a question, a file choice) is open.
    QTimer* retry_ = nullptr;
    int received_ = 0;
};

}  // namespace qvr
