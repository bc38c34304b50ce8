/*
 * Runs a source tune pass by pass from the event loop and draws its results. start() begins the
 * measurement and books the first pass; each step() does one pass, refreshes the bars and the
 * progress, and books the next until the tune is done or has ended. end() closes the measurement
 * with a message, while finish_run() does so silently for the owner and the destructor. Both set
 * `over_`, which keeps a finished tune from being stepped or finished again by step(), reject() or
 * finish_run().
 */
#include "gui/tune_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/number_text.h"
#include "gui/stop_signals.h"

namespace qvr {

TuneBars::TuneBars(QWidget* parent) : QWidget(parent) {
    setObjectName("tune_bars");
    setMinimumSize(300, 120);
}

void TuneBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (results_.empty()) return;
    double best = 0;
    for (const auto& m : results_) best = std::max(best, m.average_w);
    const int n = static_cast<int>(results_.size());
    const int label_h = fontMetrics().height() + 2;
    // One label strip is kept free above and one below, so the value over the tallest bar starts
    // at y 0 and is not cut off.
    const int top = label_h, bottom = height() - label_h;
    // With 7 results in 300 pixels a slot is 42 wide: a gap of 7, a bar of 28, a gap of 7. The 6
    // pixels left over stay empty at the right.
    const int slot = width() / std::max(n, 1);
    for (int i = 0; i < n; ++i) {
        const auto& m = results_[static_cast<std::size_t>(i)];
        // `best` starts at 0, so when no average is positive there is no division and the bars
        // have no height.
        const int h = best > 0 ? static_cast<int>((bottom - top) * m.average_w / best) : 0;
        const QRect bar(i * slot + slot / 6, bottom - h, slot * 2 / 3, h);
        // The exact comparison works because `best` is a copy of one of these values; equal best
        // results are all filled dark.
        p.fillRect(bar, m.average_w == best ? QColor(0x2e, 0x7d, 0x32) : QColor(0x9c, 0xcc, 0x9c));
        p.setPen(palette().text().color());
        const QString label = m.candidate.mppt ? QString::number(m.candidate.ratio) + " %"
                                               : QString::fromStdString(fixed_text(m.candidate.level_v, 2));
        p.drawText(QRect(i * slot, bottom, slot, label_h), Qt::AlignCenter, label);
        p.drawText(QRect(i * slot, bottom - h - label_h, slot, label_h), Qt::AlignCenter,
                   QString::fromStdString(fixed_text(m.average_w * 1e3, 2)));
    }
}

TuneDialog::TuneDialog(Clock& clock, UserDialogs& dialogs, MonitoringRun::Environment environment,
                       std::string port, MonitoringEntries entries, SourceTune::Plan plan,
                       std::function<void(const TuneCandidate&)> use_setting, QWidget* parent)
    : QDialog(parent),
      port_(std::move(port)),
      entries_(std::move(entries)),
      tune_(std::make_unique<SourceTune>(clock, dialogs, std::move(environment), std::move(plan))),
      use_setting_(std::move(use_setting)) {
    setWindowTitle("Find the best source setting");
    setObjectName("tune_dialog");
    // A stop signal then calls reject(), which ends the tune before the dialog closes.
    cancel_at_stop_signal(this);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "Each MPPT ratio of the Write tab's configuration is written to the chip in turn and "
        "its harvested power measured; the chip's registers are restored at the end.",
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    progress_ = new QProgressBar(this);
    // Thousandths let the bar move in steps finer than a percent: a progress of 0.255 becomes 255.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(true);
    layout->addWidget(progress_);
    status_ = new QLabel(this);
    status_->setObjectName("tune_status");
    layout->addWidget(status_);
    bars_ = new TuneBars(this);
    layout->addWidget(bars_, 1);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton("Cancel", this);
    use_ = new QPushButton("Use this setting", this);
    use_->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(use_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &TuneDialog::reject);
    connect(use_, &QPushButton::clicked, this, [this] {
        if (const auto best = tune_->best()) use_setting_(best->candidate);
        accept();
    });
    timer_ = new QTimer(this);
    // Single shot, so the next pass is booked only after the last one has returned, and slow
    // passes cannot pile up.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TuneDialog::step);
}

TuneDialog::~TuneDialog() {
    try {
        // Done in the destructor's body, while `tune_` and `timer_` still exist.
        finish_run();
    } catch (...) {
        // Nothing may leave a destructor; the run's own clean-up has closed the port.
    }
}

void TuneDialog::finish_run() {
    timer_->stop();
    if (over_) return;
    // Set before finish(): should that throw, the destructor does not try a second time.
    over_ = true;
    // The run's own clean-up gives the chip its registers back.
    tune_->finish();
}

bool TuneDialog::start() {
    if (tune_->start(port_, entries_) != MonitoringRun::StartResult::Started) {
        end("The measurement could not start.");
        return false;
    }
    // front() needs a plan with at least one candidate.
    status_->setText("Settling at " + QString::fromStdString(tune_->plan().candidates.front().label()));
    timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(MonitoringRun::PASS_INTERVAL));
    return true;
}

void TuneDialog::step() {
    if (over_) return;
    const auto result = tune_->step();
    bars_->set_results(tune_->results());
    progress_->setValue(static_cast<int>(1000 * tune_->progress()));
    if (result == SourceTune::StepResult::Done) {
        // Relies on Done meaning that best() holds a result.
        const auto best = *tune_->best();
        end(QString::fromStdString("Best: " + best.candidate.label() + ", " +
                                   fixed_text(best.average_w * 1e3, 3) + " mW"));
        // The only place that enables the button, so a cancelled or early-ended tune offers no
        // setting to use.
        use_->setEnabled(true);
        return;
    }
    if (result == SourceTune::StepResult::Ended) {
        end("The measurement ended early.");
        return;
    }
    // Read after the pass, so the text names the setting the tune is at now, which may differ from
    // the one before step().
    const auto& c = tune_->plan().candidates[tune_->current()];
    status_->setText(QString::fromStdString((tune_->settling() ? "Settling at " : "Measuring ") +
                                            c.label()));
    progress_->setFormat("%p %  " + QString::fromStdString(c.label()));
    timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(MonitoringRun::PASS_INTERVAL));
}

void TuneDialog::end(const QString& text) {
    over_ = true;
    timer_->stop();
    tune_->request_stop();
    tune_->finish();
    status_->setText(text);
    progress_->setFormat("%p %");
    cancel_->setText("Close");
}

// Cancel, Escape, the window's close button and a stop signal all arrive here. After end() the
// status text stays as it is and the dialog just closes.
void TuneDialog::reject() {
    if (!over_) end("Cancelled.");
    QDialog::reject();
}

}  // namespace qvr
