// "Find the best source setting": measures every MPPT ratio of the Write tab's configuration on
// the kit, one after the other, with a progress bar naming the setting being measured and a
// Cancel button; the results grow as a small bar chart, and "Use this setting" hands the best
// one to the Write tab. The chip's registers are restored however the dialog ends.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/monitoring/tune.h"

namespace qvr {

// The measured averages as bars, the best one filled darker, each labelled with its setting.
class TuneBars : public QWidget {
public:
    explicit TuneBars(QWidget* parent = nullptr);
    void set_results(const std::vector<TuneMeasurement>& results) {
        results_ = results;
        update();
    }
    QSize sizeHint() const override { return {360, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<TuneMeasurement> results_;
};

class TuneDialog : public QDialog {
public:
    // Starts measuring as soon as it is shown. `use_setting` receives the best candidate when
    // the user takes it.
    TuneDialog(Clock& clock, UserDialogs& dialogs, MonitoringRun::Environment environment,
               std::string port, MonitoringEntries entries, SourceTune::Plan plan,
               std::function<void(const TuneCandidate&)> use_setting, QWidget* parent = nullptr);
    ~TuneDialog() override;

    QProgressBar* progress() const { return progress_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* use_button() const { return use_; }
    QLabel* status() const { return status_; }
    TuneBars* bars() const { return bars_; }
    const SourceTune& tune() const { return *tune_; }
    // What an earlier run's failed restore still owes the chip; set before start().
    void owe(std::optional<std::vector<std::uint8_t>> image) { tune_->owe(std::move(image)); }
    // Starts the tune; false when it could not start (the reason was shown).
    bool start();
    // One pass of the tune; the dialog's timer calls it.
    void step();
    // Ends the measurement, if it is still on, with the chip's registers restored; the outcome
    // is then tune().run().restore_result(). The destructor does it too.
    void finish_run();

protected:
    void reject() override;

private:
    void end(const QString& text);

    std::string port_;
    MonitoringEntries entries_;
    std::unique_ptr<SourceTune> tune_;
    std::function<void(const TuneCandidate&)> use_setting_;
    QProgressBar* progress_;
    QLabel* status_;
    TuneBars* bars_;
    QPushButton* cancel_;
    QPushButton* use_;
    QTimer* timer_;
    bool over_ = false;
};

}  // namespace qvr
