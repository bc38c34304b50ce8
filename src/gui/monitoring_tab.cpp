#include "gui/monitoring_tab.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTime>
#include <chrono>
#include <limits>

#include "core/errors.h"
#include "core/form/qvr62471_tables.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_summary.h"
#include "core/number_text.h"
#include "gui/charts/chart_window.h"
#include "gui/tune_dialog.h"
#include "gui/qt_text.h"
#include "gui/wrapped_label.h"

namespace qvr {

namespace {

// The entries that are locked during a run: the run keeps the numbers it started with.
constexpr const char* RUN_ENTRIES[] = {"RTH0_MEAS",   "RDIV_MEAS",   "T0_MEAS",    "BETA_MEAS",
                                       "ALPHA_SRCLP", "ALPHA_SRCHP", "ALPHA_LOAD", "I5V_CC"};

void fix_button_width(QPushButton* button, int chars) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    const QSize text(button->fontMetrics().horizontalAdvance(QString(chars, '0')),
                     button->fontMetrics().height());
    button->setFixedWidth(
        button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, text, button).width());
}

}  // namespace

QString monitoring_info_text() {
    static const char* const lines[] = {
        "",
        // One line of the box, split in the source: the parentheses say so to the compiler.
        ("When the \"Start Monitoring\" button is clicked, the following registers are set "
         "automatically (non mentioned registers don't change):"),
        "    - SRC LP/HP APM enabled.",
        "    - LOAD APM enabled.",
        "    - 5V_IN APM enabled.",
        "    - APM in \"power\" mode.",
        "    - APM windows 233 ms.",
        "    - APM accumulator set to 1.",
        "    - if SRC MPPT period",
        "       is  set to 116 ms,",
        "       it is forced to 233 ms.",
        "    - APM Done IRQ enabled.",
        "    - Other IRQs disabled.",
        "    - Temperature monitoring enabled.",
        "    - TEMPCOLDCH to minimum.",
        "    - TEMPCOLDDIS to minimum.",
        "    - TEMPHOTCH to maximum.",
        "    - TEMPHOTDIS to maximum.",
        "    - STO charge enabled.",
        "Initial register configuration is restored when monitoring is stopped.",
    };
    QStringList out;
    for (const char* line : lines) out << QString::fromUtf8(line);
    return out.join('\n');
}

QString info_html(const QString& plain, const QFontMetrics& metrics) {
    // A wrapped item keeps its indent: each line is a block whose wrapped part starts under the
    // text after its dash, not at the left edge.
    QStringList blocks;
    const int space = metrics.horizontalAdvance(' ');
    for (const QString& line : plain.split('\n')) {
        const QString text = line.trimmed();
        const int indent = static_cast<int>(line.size() - QString(line).remove(QRegularExpression("^ +")).size());
        const int dash = text.startsWith("- ") ? metrics.horizontalAdvance("- ") : 0;
        blocks << QString("<div style=\"margin-left:%1px; text-indent:-%2px\">%3</div>")
                      .arg(indent * space + dash)
                      .arg(dash)
                      .arg(text.isEmpty() ? QString("&nbsp;") : text.toHtmlEscaped());
    }
    // One block a line, so the label's text still reads line by line.
    return blocks.join('\n');
}

MonitoringTab::MonitoringTab(Clock& clock, UserDialogs& dialogs, Settings settings, Hooks hooks,
                             QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      dialogs_(dialogs),
      settings_(std::move(settings)),
      hooks_(std::move(hooks)) {
    MonitoringRun::Environment env;
    env.write_configuration = hooks_.write_configuration;
    run_clock_ = std::make_unique<WaitingClock>(clock_, [this] {
        if (quiet_waits_ || !run_ || run_->state() != MonitoringRun::State::Stopping) return;
        // The next attempt comes after this wait: the user sees which one, not a frozen window.
        ++restore_waits_;
        show_restore_attempt();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // A late reply of the kit: the window stays painted and the button says what it waits for.
    // The user's clicks wait for the reply's time bound; they could not shorten it anyway.
    env.while_waiting = [this](std::chrono::milliseconds waited) {
        if (quiet_waits_ || !run_) return;
        if (run_->state() == MonitoringRun::State::Stopping) {
            show_restore_attempt();
        } else if (waited >= std::chrono::milliseconds(500)) {
            start_stop_->setText(QString::fromUtf8(MONITORING_WAITING_TEXT)
                                     .arg(fixed_text(waited.count() / 1000.0, 1).c_str()));
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    run_ = std::make_unique<MonitoringRun>(*run_clock_, dialogs_, std::move(env));

    pass_timer_ = new QTimer(this);
    pass_timer_->setSingleShot(true);
    pass_timer_->setInterval(
        std::chrono::duration_cast<std::chrono::milliseconds>(MonitoringRun::PASS_INTERVAL));
    connect(pass_timer_, &QTimer::timeout, this, &MonitoringTab::run_pass);

    page_ = new QGridLayout(this);
    page_->setContentsMargins(0, 0, 0, 0);

    values_ = new QWidget(this);
    values_->setObjectName("monitoring_values");
    auto* values_grid = new QGridLayout(values_);
    values_grid->setContentsMargins(0, 0, 0, 0);
    FrameLayoutConstants layout;
    layout.default_label_width = settings_.label_width;
    layout.default_widget_width = settings_.widget_width;
    // A narrower inner margin than the Write tab's frames: two columns of displays and the
    // button column beside them fit the width of a laptop screen at a 1.5 scale factor.
    layout.padx = settings_.frame_padx * 3 / 5;
    layout.pady = settings_.frame_pady;
    for (FrameDesc desc : qvr62471_tables::monitoring_frame_configs()) {
        if (!desc.label_width) desc.label_width = settings_.label_width;
        if (!desc.widget_width) desc.widget_width = settings_.widget_width;
        if (!desc.borderwidth) desc.borderwidth = settings_.border_width;
        frames_.push_back(std::make_unique<ConfigFrame>(desc));
        ConfigFrame& frame = *frames_.back();
        // Entries start at their defaults, every value at "0" until the first sample.
        for (auto& row : frame.params())
            row->variable().set(row->type() == ParamType::EN
                                    ? monitoring_entry_default(row->yaml_id())
                                    : std::string("0"));
        auto* widget = new ConfigFrameWidget(frame, layout, hooks_.help, values_);
        widget->setFrameShape(QFrame::Box);
        for (auto& row : frame.params()) {
            QWidget* c = widget->control(row->yaml_id());
            if (auto* entry = qobject_cast<QLineEdit*>(c)) entry->setAlignment(Qt::AlignCenter);
            if (auto* label = qobject_cast<QLabel*>(c)) label->setAlignment(Qt::AlignCenter);
        }
        values_grid->addWidget(widget, desc.row, desc.col, Qt::AlignTop | Qt::AlignLeft);
        frame_widgets_.push_back(widget);
    }
    controls_list_apm_ = ControlsList::from_frames(frames_);
    page_->addWidget(values_, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    controls_column_ = make_controls_column(settings_);
    page_->addWidget(controls_column_, 0, 1, 3, 1);
    // What the last run came to. Beside the buttons it takes the room that is left, up to its
    // longest line (a converter's), and stands there only when its lines wrap at most once.
    summary_label_ = make_wrapped_label(this, values_->sizeHint().width());
    summary_label_->setObjectName("monitoring_run_summary");
    summary_label_->setContentsMargins(settings_.frame_padx, settings_.frame_pady, 0, 0);
    summary_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_room_ = summary_label_->fontMetrics().horizontalAdvance(
                        "High-power boost: average 55.55E-3 W, peak 55.55E-3 W, energy 55.55E-3 J") +
                    2 * settings_.frame_padx;
    summary_min_room_ = summary_room_ / 2 + settings_.frame_padx;
    page_->setRowStretch(2, 1);
    // The columns keep their own widths, packed to the left; the rest of a wide page is empty.
    page_->setColumnStretch(3, 1);
    place_summary(0);

    load_entries();
}

int MonitoringTab::narrow_width() const {
    const int spacing = std::max(0, page_->horizontalSpacing());
    return values_->sizeHint().width() + spacing + controls_column_->sizeHint().width() + spacing;
}

QSize MonitoringTab::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), narrow_width() + summary_room_));
    return hint;
}

void MonitoringTab::place_summary(int width) {
    const int room = std::min(width - narrow_width(), summary_room_);
    const bool beside = room >= summary_min_room_;
    const int summary_width = beside ? room : values_->sizeHint().width();
    if (summary_placed_ && beside == summary_beside_ && summary_label_->width() == summary_width)
        return;
    if (!summary_placed_ || beside != summary_beside_) {
        page_->removeWidget(summary_label_);
        if (beside)
            page_->addWidget(summary_label_, 0, 2, 3, 1, Qt::AlignTop | Qt::AlignLeft);
        else
            page_->addWidget(summary_label_, 1, 0, Qt::AlignTop | Qt::AlignLeft);
    }
    summary_placed_ = true;
    summary_beside_ = beside;
    summary_label_->setFixedWidth(summary_width);
    if (!summary_label_->text().isEmpty()) set_wrapped_text(summary_label_, summary_label_->text());
}

// In the main notebook the page sits in a scroll area, whose view decides the room: the page
// itself never gets narrower than what it holds.
bool MonitoringTab::event(QEvent* event) {
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QWidget::event(event);
}

bool MonitoringTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place_summary(parentWidget()->width());
    return QWidget::eventFilter(watched, event);
}

void MonitoringTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_summary(parentWidget() ? parentWidget()->width() : width());
}

void MonitoringTab::WaitingClock::sleep(Nanos d) {
    if (before_wait_) before_wait_();
    if (&inner_ != &SystemClock::instance()) {
        inner_.sleep(d);
        return;
    }
    // The wall clock's wait turns the event loop: the window repaints and answers the system;
    // the user's clicks wait for the end of the run, which they could not change anyway.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(d), &loop,
                       &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

MonitoringTab::~MonitoringTab() {
    quiet_waits_ = true;
    pass_timer_->stop();
    // The run's own clean-up gives the chip its registers back.
    run_.reset();
}

QWidget* MonitoringTab::make_controls_column(const Settings& settings) {
    auto* column = new QWidget(this);
    auto* grid = make_logo_column(column, "monitoring_controls", settings.logo);

    auto help_on = [this](QWidget* w, const char* id) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, id] {
            if (hooks_.help) hooks_.help(id);
        });
    };
    auto make_button = [&](const char* text, const char* id, void (MonitoringTab::*action)()) {
        auto* b = new QPushButton(text, column);
        b->setObjectName(id);
        fix_button_width(b, settings.button_width_chars);
        connect(b, &QPushButton::clicked, this, action);
        help_on(b, id);
        return b;
    };
    start_stop_ = make_button(MONITORING_START_TEXT, "MONTAB_START_STOP",
                              &MonitoringTab::run_monitoring_loop);
    reset_power_ = make_button("Reset Power Averaging", "MONTAB_RESET_POWER_BTN",
                               &MonitoringTab::reset_apm_power_average);
    reset_energy_ = make_button("Reset Energy Accumulator", "MONTAB_RESET_ENERGY_BTN",
                                &MonitoringTab::reset_apm_energy_accumulator);
    grid->addWidget(start_stop_, 1, 0, Qt::AlignHCenter);
    grid->addWidget(reset_power_, 2, 0, Qt::AlignHCenter);
    grid->addWidget(reset_energy_, 3, 0, Qt::AlignHCenter);
    charts_ = new QPushButton("Show Charts", column);
    charts_->setObjectName("MONTAB_CHARTS");
    fix_button_width(charts_, settings.button_width_chars);
    connect(charts_, &QPushButton::clicked, this, &MonitoringTab::show_charts);
    help_on(charts_, "MONTAB_CHARTS");
    grid->addWidget(charts_, 4, 0, Qt::AlignHCenter);
    tune_ = new QPushButton("Find the best source setting", column);
    tune_->setObjectName("MONTAB_TUNE");
    fix_button_width(tune_, settings.button_width_chars);
    connect(tune_, &QPushButton::clicked, this, &MonitoringTab::find_best_source_setting);
    // Beside the charts' button: the column keeps its height.
    auto* pair = new QHBoxLayout;
    pair->setSpacing(2);
    grid->removeWidget(charts_);
    fix_button_width(charts_, settings.button_width_chars * 3 / 8);
    fix_button_width(tune_, settings.button_width_chars * 5 / 8 - 1);
    pair->addWidget(charts_);
    pair->addWidget(tune_);
    grid->addLayout(pair, 4, 0, Qt::AlignHCenter);

    data_logging_ = new QCheckBox("Enable and save data logging file", column);
    data_logging_->setObjectName("MONTAB_DATALOG");
    help_on(data_logging_, "MONTAB_DATALOG");
    grid->addWidget(data_logging_, 5, 0, Qt::AlignHCenter);

    restore_note_ = make_wrapped_label(column, settings.info_wrap_px);
    restore_note_->setObjectName("monitoring_restore_note");
    QPalette red = restore_note_->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0, 0));
    restore_note_->setPalette(red);
    restore_note_->hide();
    grid->addWidget(restore_note_, 6, 0, Qt::AlignHCenter | Qt::AlignTop);

    info_label_ = make_wrapped_label(column, settings.info_wrap_px);
    info_label_->setObjectName("monitoring_tab_info");
    info_label_->setTextFormat(Qt::RichText);
    set_wrapped_text(info_label_, info_html(monitoring_info_text(), info_label_->fontMetrics()));
    grid->addWidget(info_label_, 7, 0, Qt::AlignHCenter | Qt::AlignTop);
    grid->setRowStretch(8, 1);
    return column;
}

void MonitoringTab::find_best_source_setting() {
    if (run_->active()) return;
    save_entries();
    const std::string port = hooks_.selected_port ? hooks_.selected_port() : std::string();
    if (port.empty()) {
        dialogs_.show_error("Error", MONITORING_NO_PORT);
        return;
    }
    SourceTune::Plan plan;
    plan.candidates = all_mppt_candidates();
    std::unique_ptr<TuneDialog> dialog;
    try {
        plan.config = hooks_.write_configuration ? hooks_.write_configuration() : ConfigMap{};
        // The chip takes a new ratio at its next MPPT measurement.
        if (const Value* period = plan.config.find("SRC_MPPT_PERIOD"); period && period->is_number())
            plan.settle = std::max(plan.settle, nanos_from_seconds(2 * period->as_double() / 1000));
        MonitoringRun::Environment env;
        dialog = std::make_unique<TuneDialog>(*run_clock_, dialogs_, env, port, entries(), plan,
                                              hooks_.use_source_setting, this);
    } catch (const std::exception& e) {
        dialogs_.show_error("Error", std::string("The Write tab's configuration cannot be measured: ") + e.what());
        return;
    }
    set_locked(true);
    start_stop_->setEnabled(false);
    // The tune and the tab's runs take turns on one chip: the image a failed restore owes goes
    // to whichever runs next, and comes back with what is still owed after it, also when a
    // failure ends the dialog.
    dialog->owe(run_->owed_image());
    struct AfterTune {
        MonitoringTab* tab;
        const TuneDialog* dialog;
        ~AfterTune() {
            tab->run_->owe(dialog->tune().run().owed_image());
            tab->start_stop_->setEnabled(true);
            tab->set_locked(false);
        }
    } after_tune{this, dialog.get()};
    if (dialog->start()) {
        if (on_tune_dialog)
            on_tune_dialog(*dialog);
        else
            dialog->exec();
    }
    dialog->finish_run();  // restores the chip, whatever ended the dialog
    show_restore_outcome(dialog->tune().run());
}

QWidget* MonitoringTab::control(const std::string& yaml_id) const {
    for (ConfigFrameWidget* w : frame_widgets_)
        if (QWidget* c = w->control(yaml_id)) return c;
    return nullptr;
}

ConfigFrameParam* MonitoringTab::row(const std::string& yaml_id) const {
    return controls_list_apm_.get_control_from_yaml_id(yaml_id);
}

MonitoringEntries MonitoringTab::entries() const {
    MonitoringEntries e;
    for (const char* id : MONITORING_WIDGETS_TO_RESTORE) e[id] = row(id)->variable().get();
    return e;
}

std::string MonitoringTab::config_file() const {
    if (settings_.config_folder.empty()) return {};
    return settings_.config_folder + "/" + MONITORING_CONFIG_FILE;
}

void MonitoringTab::load_entries() {
    if (config_file().empty()) return;
    MonitoringEntries e = entries();
    load_monitoring_entries(config_file(), e, dialogs_);
    for (const char* id : MONITORING_WIDGETS_TO_RESTORE) row(id)->variable().set(e[id]);
}

void MonitoringTab::save_entries() {
    if (config_file().empty()) return;
    try {
        save_monitoring_entries(config_file(), entries());
    } catch (const std::exception& e) {
        dialogs_.console(std::string("An error occurred: ") + e.what());
    }
}

void MonitoringTab::show_displays() {
    for (const auto& [id, text] : run_->displays())
        if (ConfigFrameParam* r = row(id)) r->variable().set(text);
    if (run_->logging_switched_off()) data_logging_->setChecked(false);
}

void MonitoringTab::set_locked(bool locked) {
    if (hooks_.lock_window) hooks_.lock_window(locked);
    for (const char* id : RUN_ENTRIES)
        row(id)->set_state(locked ? RowState::ReadOnly : RowState::Normal);
    data_logging_->setEnabled(!locked);
    tune_->setEnabled(!locked);
}

void MonitoringTab::run_monitoring_loop() {
    save_entries();
    if (run_->active()) {
        run_->request_stop();
        // The stop takes effect at once rather than a timer tick later.
        run_pass();
        return;
    }
    const std::string port = hooks_.selected_port ? hooks_.selected_port() : std::string();
    // A start refused by its checks shows its box over a window that stays usable.
    if (run_->check_start(port, entries()) != MonitoringRun::StartResult::Started) {
        if (!run_->bad_entry().empty())
            row(run_->bad_entry())->variable().set(monitoring_entry_default(run_->bad_entry()));
        return;
    }
    restore_waits_ = 0;
    start_stop_->setText(MONITORING_STARTING_TEXT);
    set_locked(true);
    MonitoringRun::Logging logging;
    logging.enabled = data_logging_->isChecked();
    const MonitoringRun::StartResult result = run_->start(port, entries(), logging);
    if (result == MonitoringRun::StartResult::Started) {
        // The charts follow the new run from its first sample.
        history_.clear();
        run_started_ = clock_.now();
        // The storage thresholds as the run found them in the chip.
        if (chart_window_)
            chart_window_->set_thresholds(storage_thresholds_from_registers(run_->registers_backup()));
        if (chart_window_) chart_window_->refresh();
        start_stop_->setText(MONITORING_RUNNING_TEXT);
        show_displays();
        pass_timer_->start();
        return;
    }
    show_displays();
    after_run();
}

void MonitoringTab::show_restore_attempt() {
    start_stop_->setText(QString::fromUtf8(MONITORING_RESTORING_TEXT)
                             .arg(restore_waits_ + 1)
                             .arg(MonitoringRun::RESTORE_ATTEMPTS));
}

void MonitoringTab::run_pass() {
    pass_timer_->stop();
    if (!run_->active()) return;
    const MonitoringRun::PassResult result = run_->poll_once();
    if (run_->state() == MonitoringRun::State::Running)
        start_stop_->setText(MONITORING_RUNNING_TEXT);  // a late reply came after all
    show_displays();
    if (result == MonitoringRun::PassResult::Sample) record_sample();
    if (result == MonitoringRun::PassResult::Ended) {
        end_run();
        return;
    }
    pass_timer_->start();
}

void MonitoringTab::end_run() {
    restore_waits_ = 0;
    try {
        run_->finish();
    } catch (...) {
        after_run();
        throw;
    }
    show_displays();
    show_summary();
    after_run();
}

void MonitoringTab::record_sample() {
    const auto& sample = run_->last_sample();
    if (!sample) return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RunHistory::Values v;
    v.srclp_w = sample->w_srclp;
    v.srchp_w = sample->w_srchp;
    v.load_w = sample->w_load;
    v.chg5v_w = sample->w_chg5v.value_or(0.0);
    v.sto_v = sample->sto_v;
    v.src_v = sample->src_v.value_or(nan);
    v.temp_c = sample->temperature_c.value_or(nan);
    // The pass's time stands for the sample's: the chart needs no finer time than a pass.
    const double t = std::chrono::duration<double>(clock_.now() - run_started_).count();
    history_.append(t, v, history_.empty() ? std::optional<double>(t) : std::nullopt);
    if (chart_window_) chart_window_->refresh();
}

// What the run came to, in the displays' engineering form, under the displays.
void MonitoringTab::show_summary() {
    if (history_.empty()) return;
    QStringList lines;
    for (const std::string& line :
         run_summary_lines(summarize(history_), SummaryStyle::Engineering))
        lines << QString::fromStdString(line);
    if (run_->restore_result() == MonitoringRun::Restore::Restored)
        lines << "Registers restored and read back";
    set_wrapped_text(summary_label_, "Last run:\n" + lines.join('\n'));

    // The chart window keeps this run's chart until the next one ends, and its summary until
    // the program closes.
    for (PastRun& older : past_runs_) older.history.reset();
    PastRun run;
    run.title = QString("Run %1, ended %2")
                    .arg(past_runs_.size() + 1)
                    .arg(QTime::currentTime().toString("HH:mm:ss"));
    run.summary = run.title + "\n" + lines.join('\n');
    run.history = std::make_shared<const RunHistory>(history_);
    past_runs_.push_back(std::move(run));
    if (chart_window_) chart_window_->runs_changed();
}

void MonitoringTab::show_charts() {
    if (!chart_window_) {
        chart_window_ = new ChartWindow(history_, past_runs_, dialogs_, this);
        chart_window_->set_thresholds(storage_thresholds_from_registers(run_->registers_backup()));
    }
    chart_window_->show();
    chart_window_->raise();
    chart_window_->activateWindow();
    chart_window_->refresh();
}

// The registers the run sets for monitoring, as the note names them when the kit no longer
// answers and nothing can be read back.
constexpr const char* MONITORING_SET_UP_REGISTERS =
    "APM, APMACC, TEMPPROTECT, TEMPCOLDCH, TEMPHOTCH, TEMPCOLDDIS, TEMPHOTDIS, IRQEN0, IRQEN1, "
    "CTRL and possibly SRCREGU0/SRCREGU1";

void MonitoringTab::show_restore_outcome(const MonitoringRun& run) {
    QString text;
    switch (run.restore_result()) {
        case MonitoringRun::Restore::None:
            return;  // no registers were saved: whatever the note says still holds
        case MonitoringRun::Restore::Restored:
            restore_note_->hide();
            return;
        case MonitoringRun::Restore::Differs: {
            QStringList names;
            for (const std::string& r : run.unrestored_registers()) names << q(r);
            text = "The chip still holds part of the monitoring set-up. Not restored: " +
                   names.join(", ") + ". Write the configuration again (Write Registers tab).";
            break;
        }
        case MonitoringRun::Restore::NoAnswer:
            text = QString("The chip may still hold the monitoring set-up, thermal protection off: ") +
                   MONITORING_SET_UP_REGISTERS +
                   " were not restored. Write the configuration again (Write Registers tab) "
                   "once the kit answers.";
            break;
        case MonitoringRun::Restore::Unconfirmed:
            text = "The saved registers were written back, but unexpected bytes on the line "
                   "kept the read-back from confirming it. Read the registers, or write the "
                   "configuration again (Write Registers tab).";
            break;
    }
    set_wrapped_text(restore_note_, text);
    restore_note_->show();
}

void MonitoringTab::chip_written() {
    run_->chip_written();
    restore_note_->hide();
}

void MonitoringTab::after_run() {
    show_restore_outcome(*run_);
    set_locked(false);
    start_stop_->setText(MONITORING_START_TEXT);
    // The close request is answered here, once: either the window closes, or the user chose
    // to go back to it (settings that cannot be saved), and a later run must not close it.
    if (!tried_to_close_) return;
    tried_to_close_ = false;
    if (hooks_.close_window) hooks_.close_window();
}

void MonitoringTab::reset_apm_power_average() {
    run_->reset_power_average();
    show_displays();
}

void MonitoringTab::reset_apm_energy_accumulator() {
    run_->reset_energy_accumulator();
    show_displays();
}

void MonitoringTab::request_close() {
    tried_to_close_ = true;
    run_->request_stop();
}

}  // namespace qvr
