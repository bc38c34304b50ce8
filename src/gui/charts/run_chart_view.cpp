#include "gui/charts/run_chart_view.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QImage>
#include <new>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>
#ifdef QVR_HAVE_SVG
#include <QSvgGenerator>
#endif

#include "core/errors.h"
#include "core/monitoring/span_statistics.h"
#include "core/number_text.h"
#include "gui/charts/line_labels.h"

namespace qvr {

namespace {

// Which chart each series is drawn in: powers, storage, source target, temperature.
constexpr int CHART_OF[SERIES_COUNT] = {0, 0, 0, 0, 0, 1, 2, 3};
constexpr const char* CHART_TITLES[CHART_COUNT] = {"Power", "Storage voltage (V)",
                                                   "Source target (V)", "Temperature (°C)"};
// The smallest span of each value axis, so that the noise of a steady value is not blown up to
// the plot's height: 0.1 V for the storage and the source, 1 °C for the temperature.
constexpr double MIN_SPAN[CHART_COUNT] = {0, 0.1, 0.1, 1.0};
// Room the chart leaves around its plot area before the axes are aligned.
constexpr int CHART_MARGIN_X = 4, CHART_MARGIN_Y = 2;
// Share of the height each chart gets: the storage and temperature charts stay tall enough to
// read a tenth of a volt or a degree.
constexpr int CHART_STRETCH[CHART_COUNT] = {4, 3, 2, 4};  // the bottom one holds the time labels
// Series colours that stay apart in print as on screen.
constexpr QRgb COLOURS[SERIES_COUNT] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728,
                                        0x9467bd, 0x8c564b, 0xe377c2, 0x17becf};

bool is_power(int s) {
    return CHART_OF[s] == 0;
}

// The mouse on a chart: the wheel pans the shown stretch, and a rubber band drawn (or a right
// click that zooms out) changes it once the chart has carried out its zoom. Either way the user
// is looking at a stretch of the run, and the scrolling pauses.
class MouseLook : public QObject {
public:
    MouseLook(RunChartView* view, int chart) : QObject(view), view_(view), chart_(chart) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
             type == QEvent::MouseButtonRelease) &&
            view_->mouse_event(chart_, static_cast<QMouseEvent*>(event)))
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            QMetaObject::invokeMethod(
                view_, [v = view_, c = chart_] { v->take_zoom(c); }, Qt::QueuedConnection);
            return false;
        }
        if (event->type() != QEvent::Wheel) return false;
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        if (steps == 0) return true;
        const auto [t0, t1] = view_->range();
        const double shift = -0.1 * steps * (t1 - t0);
        view_->show_range(t0 + shift, t1 + shift);
        return true;
    }

private:
    RunChartView* view_;
    int chart_;
};

// Markers and thresholds over a chart's data, painted by the view.
class OverlayItem : public QGraphicsItem {
public:
    OverlayItem(QGraphicsItem* chart, std::function<void(QPainter*)> paint)
        : QGraphicsItem(chart), paint_(std::move(paint)) {
        setZValue(7);  // above the data
    }
    void set_area(const QRectF& area) {
        if (area == area_) return;
        prepareGeometryChange();
        area_ = area;
    }
    QRectF boundingRect() const override { return area_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        paint_(painter);
    }

private:
    std::function<void(QPainter*)> paint_;
    QRectF area_;
};

constexpr QRgb MARKER_COLOUR = 0x202020;
constexpr QRgb THRESHOLD_COLOURS[3] = {0xc00000, 0x008000, 0x0000c0};  // VOVDIS, VCHRDY, VOVCH

}  // namespace

const char* series_title(Series s) {
    static constexpr const char* titles[SERIES_COUNT] = {
        "Low-power boost", "High-power boost", "Sum of boosts",  "Load",
        "5 V charger",     "Storage voltage",  "Source target", "Temperature"};
    return titles[static_cast<int>(s)];
}

RunChartView::RunChartView(const RunHistory& history, QWidget* parent)
    : QWidget(parent), history_(&history), clears_seen_(history.clears()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    empty_label_ = new QLabel(NO_RUN_TEXT, this);
    empty_label_->setObjectName("charts_no_run");
    empty_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty_label_, 1);
    for (int c = 0; c < CHART_COUNT; ++c) {
        auto* chart = new QChart;
        chart->setTitle(QString::fromUtf8(CHART_TITLES[c]));
        chart->setMargins(QMargins(CHART_MARGIN_X, CHART_MARGIN_Y, CHART_MARGIN_X, CHART_MARGIN_Y));
        chart->legend()->setAlignment(Qt::AlignTop);
        // A chart of one series says its name and unit in its title: a legend would repeat it
        // in height the short charts need for their plot.
        if (c > 0) chart->legend()->hide();
        auto* time = new QValueAxis;
        time->setTickType(QValueAxis::TicksDynamic);
        time->setTickAnchor(0);
        chart->addAxis(time, Qt::AlignBottom);
        // The charts share one time, aligned: only the bottom one spends height on its labels.
        if (c < CHART_COUNT - 1) time->setLabelsVisible(false);
        time_axes_[c] = time;
        if (c > 0) {
            auto* value = new QValueAxis;
            value->setLabelFormat(c == 3 ? "%.1f" : "%.2f");
            chart->addAxis(value, Qt::AlignLeft);
            value_axes_[c] = value;
        }
        charts_[c] = chart;
        std::vector<int> drawn;
        for (int s = 0; s < SERIES_COUNT; ++s)
            if (CHART_OF[s] == c) drawn.push_back(s);
        items_[c] = new ReductionItem(chart, columns_, std::move(drawn));
        // Queued: the chart lays itself out again inside a change of an axis' range.
        connect(chart, &QChart::plotAreaChanged, this, &RunChartView::plot_area_changed,
                Qt::QueuedConnection);
        auto* view = new QChartView(chart, this);
        view->setRubberBand(QChartView::HorizontalRubberBand);
        view->setMinimumSize(1, 1);
        view->setFocusPolicy(Qt::NoFocus);  // the keys go to the view of all three charts
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(new MouseLook(this, c));
        auto* overlay = new OverlayItem(chart, [this, c](QPainter* p) { paint_overlay(c, p); });
        overlays_[c] = overlay;
        views_[c] = view;
        layout->addWidget(view, CHART_STRETCH[c]);
    }
    for (int s = 0; s < SERIES_COUNT; ++s) {
        auto* series = new QLineSeries;
        series->setName(QString::fromUtf8(series_title(static_cast<Series>(s))));
        series->setPen(QPen(QColor(COLOURS[s]), 2));
        items_[CHART_OF[s]]->set_colour(s, QColor(COLOURS[s]));
        QChart* chart = charts_[CHART_OF[s]];
        chart->addSeries(series);
        series->attachAxis(time_axes_[CHART_OF[s]]);
        if (!is_power(s)) series->attachAxis(value_axes_[CHART_OF[s]]);
        series_[s] = series;
        for (QLegendMarker* m : chart->legend()->markers(series))
            connect(m, &QLegendMarker::clicked, this, [this, s] {
                set_series_visible(static_cast<Series>(s), !series_[s]->isVisible());
            });
    }
    attach_power_axis();
    setMinimumSize(1, 1);
    setFocusPolicy(Qt::StrongFocus);
    has_data_.fill(true);
    show_empty_state();
}

QRectF RunChartView::plot_area(int chart) const {
    const QRect r = views_[chart]->mapFromScene(charts_[chart]->plotArea()).boundingRect();
    return QRectF(r.translated(views_[chart]->viewport()->mapTo(this, QPoint(0, 0))));
}

void RunChartView::show_empty_state() {
    const bool none = history_->empty();
    empty_label_->setVisible(none);
    for (QChartView* v : views_) v->setVisible(!none);
}

void RunChartView::set_history(const RunHistory& history) {
    history_ = &history;
    clears_seen_ = history.clears();
    seen_ = 0;
    redraw();
}

bool RunChartView::has_data(Series s) const {
    return has_data_[static_cast<int>(s)];
}

bool RunChartView::legend_shows(Series s) const {
    if (!charts_[CHART_OF[static_cast<int>(s)]]->legend()->isVisible()) return false;
    for (QLegendMarker* m : charts_[CHART_OF[static_cast<int>(s)]]->legend()->markers(
             series_[static_cast<int>(s)]))
        if (m->isVisible()) return true;
    return false;
}

// A series the run has no value of (the charger's power in a data log, which has no such
// column) gets no legend entry: an entry with nothing drawn suggests a flat zero.
void RunChartView::update_legends() {
    ColumnExtremes whole{};
    if (!history_->empty())
        for (const ReducedColumn& col :
             history_->reduce(history_->first_time_s(), history_->last_time_s() + 1e-3, 1))
            whole = col.series;
    for (int s = 0; s < SERIES_COUNT; ++s) {
        const bool had = has_data_[s];
        has_data_[s] = !whole[s].empty();
        if (had == has_data_[s]) continue;
        for (QLegendMarker* m : charts_[CHART_OF[s]]->legend()->markers(series_[s]))
            m->setVisible(has_data_[s]);
    }
}

// Each chart draws its own axis labels, so their plot areas would start and end at different
// x: the charts with the narrower labels get the difference as extra margin, and one time sits
// at one x in all three.
bool RunChartView::align_plot_areas() {
    // Laying a chart out below calls back here: the outer call finishes the job.
    if (aligning_) return false;
    aligning_ = true;
    const bool changed = align_plot_areas_once();
    aligning_ = false;
    return changed;
}

bool RunChartView::align_plot_areas_once() {
    std::array<double, CHART_COUNT> natural_left{}, natural_right{};
    double left = -1e9, right = 1e9;
    for (int c = 0; c < CHART_COUNT; ++c) {
        const QRectF a = charts_[c]->plotArea();
        // A chart not laid out yet has no plot area to align to.
        if (!views_[c]->isVisible() || a.width() <= 0 || a.left() < 0 ||
            a.right() > charts_[c]->size().width())
            return false;
        natural_left[c] = a.left() - extra_left_[c];
        natural_right[c] = a.right() + extra_right_[c];
        left = std::max(left, natural_left[c]);
        right = std::min(right, natural_right[c]);
    }
    bool changed = false;
    for (int c = 0; c < CHART_COUNT; ++c) {
        const int l = static_cast<int>(std::lround(left - natural_left[c]));
        const int r = static_cast<int>(std::lround(natural_right[c] - right));
        if (l == extra_left_[c] && r == extra_right_[c]) continue;
        extra_left_[c] = l;
        extra_right_[c] = r;
        charts_[c]->setMargins(QMargins(CHART_MARGIN_X + l, CHART_MARGIN_Y, CHART_MARGIN_X + r,
                                        CHART_MARGIN_Y));
        // Laid out at once: a plot area read before that still has the old margin in it, and
        // the next alignment would add the difference again.
        if (charts_[c]->layout()) charts_[c]->layout()->activate();
        changed = true;
    }
    return changed;
}

// One axis for both scales: its labels are placed by hand, in W with an SI prefix picked for
// the range, and on the logarithmic scale its values are the decades' exponents (the data is
// drawn by the reduction items, which map the watts themselves).
void RunChartView::attach_power_axis() {
    if (power_axis_) return;
    QChart* chart = charts_[0];
    power_axis_ = new QCategoryAxis;
    power_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    value_axes_[0] = power_axis_;
    chart->addAxis(power_axis_, Qt::AlignLeft);
    for (int s = 0; s < SERIES_COUNT; ++s)
        if (is_power(s)) series_[s]->attachAxis(power_axis_);
}

QStringList RunChartView::power_axis_labels() const {
    return power_axis_->categoriesLabels();
}

void RunChartView::set_span(double span_s) {
    span_s_ = span_s;
    follow();
}

void RunChartView::show_range(double t0_s, double t1_s) {
    if (!(t1_s > t0_s)) return;
    t0_ = t0_s;
    t1_ = t1_s;
    const bool was = following_;
    following_ = false;
    redraw();
    if (was) emit following_changed(false);
}

void RunChartView::follow() {
    const bool was = following_;
    following_ = true;
    redraw();
    if (!was) emit following_changed(true);
}

void RunChartView::take_zoom(int chart) {
    const double a = time_axes_[chart]->min(), b = time_axes_[chart]->max();
    if (std::fabs(a - t0_) > 1e-9 || std::fabs(b - t1_) > 1e-9) show_range(a, b);
}

void RunChartView::set_log_power(bool log) {
    if (log == log_power_) return;
    log_power_ = log;
    redraw();
}

void RunChartView::set_series_visible(Series s, bool visible) {
    const int i = static_cast<int>(s);
    QLineSeries* series = series_[i];
    series->setVisible(visible);
    items_[CHART_OF[i]]->set_visible_series(i, visible);
    // The legend keeps a hidden series' entry, dimmed, so that a click brings it back.
    for (QLegendMarker* m : charts_[CHART_OF[i]]->legend()->markers(series)) {
        m->setVisible(true);
        QColor c = m->labelBrush().color();
        c.setAlphaF(visible ? 1.0 : 0.35);
        m->setLabelBrush(c);
    }
    fit_value_axis(CHART_OF[i]);
}

bool RunChartView::series_visible(Series s) const {
    return series_[static_cast<int>(s)]->isVisible();
}

int RunChartView::points(Series s) const {
    const int i = static_cast<int>(s);
    int n = 0;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        n += items_[CHART_OF[i]]->drawable(i, c);
    return n;
}

int RunChartView::columns() const {
    int w = static_cast<int>(charts_[0]->plotArea().width());
    if (w < 10) w = width() - 120;
    return std::clamp(w, 10, 4000);
}

void RunChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw();
}

// The axes' labels take room, so a new range can move the plot area: the data follows it, and a
// new width is a new set of columns.
void RunChartView::plot_area_changed() {
    align_plot_areas();  // a new margin lays the chart out again, and calls back
    if (columns() != static_cast<int>(columns_.size())) {
        redraw();
        return;
    }
    for (int c = 0; c < CHART_COUNT; ++c) {
        items_[c]->set_plot_area(charts_[c]->plotArea());
        if (value_ticks(c) != value_ticks_[c]) fit_value_axis(c);
    }
    update_overlays();
}

// Steps on a value axis: as many as its height has room for labels, two to four.
int RunChartView::value_ticks(int chart) const {
    return std::clamp(static_cast<int>(charts_[chart]->plotArea().height() / 28), 2, 4);
}

namespace {

// The smallest round length above `length`: 1, 1.5, 2, 3, 4, 5, 6 or 8 times a power of ten.
double round_length_above(double length) {
    constexpr double STEPS[] = {1, 1.5, 2, 3, 4, 5, 6, 8, 10};
    double decade = std::pow(10.0, std::floor(std::log10(std::max(length, 1.0))));
    for (;; decade *= 10)
        for (double m : STEPS)
            if (m * decade > length) return m * decade;
}

// A step of 1, 2 or 5 times a power of ten, about `parts` of them across `length`.
double round_step(double length, int parts) {
    const double raw = length / parts;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * decade >= raw) return m * decade;
    return 10 * decade;
}

}  // namespace

std::pair<double, double> RunChartView::followed_range() const {
    const double last = history_->last_time_s();
    if (span_s_ > 0) {
        const double step = span_s_ / 10;
        const double end = std::max(span_s_, (std::floor(last / step) + 1) * step);
        return {end - span_s_, end};
    }
    const double first = history_->first_time_s();
    return {first, first + round_length_above(last - first)};
}

void RunChartView::set_time_axes() {
    const double tick = round_step(t1_ - t0_, 6);
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(tick) - 1e-9)), 0, 3);
    // The unit on every label: an axis title would not fit under the short charts.
    const QString format = QString("%.%1f s").arg(decimals);
    for (QValueAxis* axis : time_axes_) {
        axis->setTickInterval(tick);
        axis->setLabelFormat(format);
        axis->setRange(t0_, t1_);
    }
}

void RunChartView::fit_value_axis(int chart) {
    MinMax r;
    for (int s = 0; s < SERIES_COUNT; ++s) {
        if (CHART_OF[s] != chart || !series_[s]->isVisible()) continue;
        for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
            if (!items_[chart]->drawable(s, c)) continue;
            const MinMax& mm = columns_[static_cast<std::size_t>(c)][s];
            r.add(log_power_ && chart == 0 && mm.min <= 0 ? mm.max : mm.min);
            r.add(mm.max);
        }
    }
    if (chart == 1 && thresholds_) {
        r.add(static_cast<float>(thresholds_->vovdis_v));
        r.add(static_cast<float>(thresholds_->vovch_v));
    }
    double lo = 0, hi = 1;
    if (!r.empty() && r.max - r.min < MIN_SPAN[chart]) {
        const double mid = (static_cast<double>(r.min) + r.max) / 2;
        r = {static_cast<float>(mid - MIN_SPAN[chart] / 2), static_cast<float>(mid + MIN_SPAN[chart] / 2)};
    }
    auto set_power_labels = [this](double axis_lo, double axis_hi,
                                   const std::vector<std::pair<double, QString>>& labels) {
        for (const QString& l : power_axis_->categoriesLabels()) power_axis_->remove(l);
        power_axis_->setStartValue(axis_lo);
        for (const auto& [at, text] : labels) power_axis_->append(text, at);
        power_axis_->setRange(axis_lo, axis_hi);
    };
    if (chart == 0 && log_power_) {
        if (r.empty() || !(r.max > 0)) r = {1e-6f, 1e-1f};
        // Nothing at or below 0 has a place on a logarithmic axis.
        hi = r.max * 2.0;
        lo = std::clamp(r.min / 2.0, hi * 1e-9, hi / 10);
        // A label on each decade: 1 µW, 10 µW, 100 µW, 1 mW.
        std::vector<std::pair<double, QString>> labels;
        for (int k = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
             k <= static_cast<int>(std::floor(std::log10(hi) + 1e-9)); ++k)
            labels.push_back({k, QString::fromStdString(si_text(std::pow(10.0, k), "W"))});
        set_power_labels(std::log10(lo), std::log10(hi), labels);
    } else {
        if (r.empty()) r = {0, 1};
        const double pad = r.max > r.min ? 0.05 * (r.max - r.min)
                                         : std::max(0.5 * std::fabs(r.max), 1e-3);
        lo = r.min - pad;
        if (chart == 0 && r.min >= 0) lo = std::max(lo, 0.0);  // powers start at 0 unless one is negative
        // Widened to whole ticks, set once: every change of range lays the chart out again.
        hi = r.max + pad;
        value_ticks_[chart] = value_ticks(chart);
        const double tick = round_step(hi - lo, value_ticks_[chart]);
        lo = std::floor(lo / tick) * tick;
        hi = std::ceil(hi / tick) * tick;
        // A steady line that falls on a whole tick would hide in the axis: it gets a tick of
        // room. Powers keep their axis at 0, where an idle converter's line belongs.
        const double room = 0.01 * (hi - lo);
        if (r.min - lo < room && !(chart == 0 && lo == 0)) lo -= tick;
        if (hi - r.max < room) hi += tick;
        const int steps = static_cast<int>(std::lround((hi - lo) / tick));
        if (chart == 0) {
            const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
            std::vector<std::pair<double, QString>> labels;
            for (int k = 0; k <= steps; ++k) {
                const double at = lo + k * tick;
                labels.push_back({at, QString::fromStdString(si_text_in(
                                          std::fabs(at) < tick * 1e-6 ? 0.0 : at, magnitude, "W"))});
            }
            set_power_labels(lo, hi, labels);
        } else {
            QValueAxis* axis = value_axes_[chart];
            axis->setTickCount(steps + 1);
            axis->setRange(lo, hi);
        }
    }
    value_range_[chart] = {lo, hi};
    items_[chart]->set_value_range(lo, hi, chart == 0 && log_power_);
}

void RunChartView::widen_value_axes(int first) {
    for (int chart = 0; chart < CHART_COUNT; ++chart) {
        const auto [lo, hi] = value_range_[chart];
        bool fits = true;
        for (int s = 0; s < SERIES_COUNT && fits; ++s) {
            if (CHART_OF[s] != chart || !series_[s]->isVisible()) continue;
            for (int c = first; c < static_cast<int>(columns_.size()) && fits; ++c) {
                if (!items_[chart]->drawable(s, c)) continue;
                const MinMax& mm = columns_[static_cast<std::size_t>(c)][s];
                const float low = log_power_ && chart == 0 && mm.min <= 0 ? mm.max : mm.min;
                fits = low >= lo && mm.max <= hi;
            }
        }
        if (!fits) fit_value_axis(chart);
    }
}

void RunChartView::redraw() {
    show_empty_state();
    update_legends();
    if (following_) std::tie(t0_, t1_) = followed_range();
    seen_ = history_->size();
    clears_seen_ = history_->clears();
    const int n = columns();
    columns_.assign(static_cast<std::size_t>(n), ColumnExtremes{});
    for (const ReducedColumn& col : history_->reduce(t0_, t1_, n))
        columns_[static_cast<std::size_t>(col.index)] = col.series;
    set_time_axes();
    for (int c = 0; c < CHART_COUNT; ++c) {
        items_[c]->set_plot_area(charts_[c]->plotArea());
        fit_value_axis(c);
    }
    update_overlays();
}

void RunChartView::refresh() {
    const bool new_run = history_->clears() != clears_seen_ || history_->size() < seen_ ||
                         empty_label_->isHidden() == history_->empty();
    if (new_run || (following_ && followed_range() != std::make_pair(t0_, t1_)) || columns_.empty()) {
        redraw();
        return;
    }
    if (history_->size() == seen_) return;
    const double t_new = history_->time_s(seen_);
    seen_ = history_->size();
    if (t_new >= t1_) return;  // past the stretch the user is looking at
    // The column of the first new sample, one less where its time sits on a column's edge.
    const int n = static_cast<int>(columns_.size());
    const int first = std::clamp(static_cast<int>((t_new - t0_) / (t1_ - t0_) * n) - 1, 0, n - 1);
    int last = first;
    for (const ReducedColumn& col : history_->reduce(t0_, t1_, n, first)) {
        columns_[static_cast<std::size_t>(col.index)] = col.series;
        last = col.index;
    }
    widen_value_axes(first);
    for (ReductionItem* item : items_) item->update_columns(first, last);
}

void RunChartView::update_overlays() {
    for (int c = 0; c < CHART_COUNT; ++c) {
        auto* overlay = static_cast<OverlayItem*>(overlays_[c]);
        overlay->set_area(charts_[c]->plotArea());
        overlay->update();
    }
}

double RunChartView::x_of_time(int chart, double t_s) const {
    const QRectF area = charts_[chart]->plotArea();
    return area.left() + (t_s - t0_) / (t1_ - t0_) * area.width();
}

QPoint RunChartView::viewport_point(int chart, double t_s, double down) const {
    const QRectF area = charts_[chart]->plotArea();
    const QPointF in_chart(x_of_time(chart, t_s), area.top() + down * area.height());
    QChartView* view = views_[chart];
    return view->mapFromScene(charts_[chart]->mapToScene(in_chart));
}

double RunChartView::time_at(int chart, QPoint viewport_point) const {
    QChartView* view = views_[chart];
    const QPointF in_chart = charts_[chart]->mapFromScene(view->mapToScene(viewport_point));
    const QRectF area = charts_[chart]->plotArea();
    return t0_ + (in_chart.x() - area.left()) / std::max(1.0, area.width()) * (t1_ - t0_);
}

std::optional<std::size_t> RunChartView::nearest_sample(double t_s) const {
    if (history_->empty()) return std::nullopt;
    std::size_t i = std::min(history_->lower_bound(t_s), history_->size() - 1);
    if (i > 0 && std::fabs(history_->time_s(i - 1) - t_s) <= std::fabs(history_->time_s(i) - t_s))
        --i;
    return i;
}

void RunChartView::set_marker(int which, std::optional<double> t_s) {
    if (t_s) {
        const auto i = nearest_sample(*t_s);
        t_s = i ? std::optional<double>(history_->time_s(*i)) : std::nullopt;
    }
    active_marker_ = which;
    if (markers_[static_cast<std::size_t>(which)] == t_s) return;
    markers_[static_cast<std::size_t>(which)] = t_s;
    update_overlays();
    emit markers_changed();
}

void RunChartView::clear_markers() {
    if (!markers_[0] && !markers_[1]) return;
    markers_ = {};
    update_overlays();
    emit markers_changed();
}

void RunChartView::step_marker(int samples) {
    const auto& m = markers_[static_cast<std::size_t>(active_marker_)];
    if (!m || history_->empty()) return;
    const auto i = nearest_sample(*m);
    const auto last = static_cast<long long>(history_->size()) - 1;
    const long long next = std::clamp(static_cast<long long>(*i) + samples, 0LL, last);
    set_marker(active_marker_, history_->time_s(static_cast<std::size_t>(next)));
}

void RunChartView::set_thresholds(const std::optional<StorageThresholds>& thresholds) {
    thresholds_ = thresholds;
    fit_value_axis(1);
    update_overlays();
}

QString RunChartView::readout_at(double t_s) const {
    const auto i = nearest_sample(t_s);
    if (!i) return {};
    const HistorySample& h = (*history_)[*i];
    QStringList parts{QString::fromStdString(fixed_text(history_->time_s(*i), 3) + " s")};
    for (int s = 0; s < SERIES_COUNT; ++s) {
        if (!series_[s]->isVisible()) continue;
        const float v = h.value(static_cast<Series>(s));
        std::string text;
        if (std::isnan(v))
            text = "n/a";
        else if (is_power(s))
            text = si_text(v, "W");
        else if (static_cast<Series>(s) == Series::TEMP)
            text = fixed_text(v, 2) + " °C";
        else
            text = fixed_text(v, 3) + " V";
        parts << QString::fromUtf8(series_title(static_cast<Series>(s))) + " " +
                     QString::fromStdString(text);
    }
    return parts.join("   ");
}

bool RunChartView::mouse_event(int chart, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QRectF area = charts_[chart]->plotArea();
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            if (event->button() != Qt::LeftButton) return false;
            setFocus(Qt::MouseFocusReason);
            // On a marker's line: the marker moves with the mouse instead of a zoom being drawn.
            for (int m = 0; m < 2; ++m) {
                const auto& t = markers_[static_cast<std::size_t>(m)];
                if (t && std::abs(viewport_point(chart, *t).x() - pos.x()) <= 4) {
                    dragging_ = m;
                    active_marker_ = m;
                    return true;
                }
            }
            pressed_at_ = pos;
            return false;
        }
        case QEvent::MouseMove:
            if (dragging_ >= 0) {
                set_marker(dragging_, time_at(chart, pos));
                return true;
            }
            if (event->buttons() == Qt::NoButton) {
                const double t = time_at(chart, pos);
                emit readout_changed(t >= t0_ && t <= t1_ ? readout_at(t) : QString());
            }
            return false;
        case QEvent::MouseButtonRelease: {
            if (dragging_ >= 0) {
                dragging_ = -1;
                return true;
            }
            if (event->button() != Qt::LeftButton || !pressed_at_) return false;
            const bool click = (pos - *pressed_at_).manhattanLength() <= 3;
            pressed_at_.reset();
            const double t = time_at(chart, pos);
            if (click && area.width() > 0 && t >= t0_ && t <= t1_)
                set_marker(event->modifiers() & Qt::ShiftModifier ? 1 : 0, t);
            return false;
        }
        default:
            return false;
    }
}

void RunChartView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            step_marker(-1);
            break;
        case Qt::Key_Right:
            step_marker(1);
            break;
        case Qt::Key_Escape:
            clear_markers();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void RunChartView::paint_overlay(int chart, QPainter* painter) const {
    const QRectF area = charts_[chart]->plotArea();
    painter->save();
    painter->setClipRect(area);
    if (chart == 1 && thresholds_) {
        const auto lines = threshold_lines();
        const std::vector<QRectF> labels = threshold_label_rects(painter->fontMetrics());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            painter->setPen(QPen(QColor(THRESHOLD_COLOURS[k]), 1, Qt::DashLine));
            painter->drawLine(QPointF(area.left(), lines[k].y), QPointF(area.right(), lines[k].y));
            // A light ground keeps a label readable where a trace runs through it.
            painter->fillRect(labels[k], QColor(255, 255, 255, 200));
            painter->drawText(labels[k], Qt::AlignRight | Qt::AlignVCenter, lines[k].label);
        }
    }
    for (int m = 0; m < 2; ++m) {
        const auto& t = markers_[static_cast<std::size_t>(m)];
        if (!t) continue;
        const double x = x_of_time(chart, *t);
        painter->setPen(QPen(QColor(MARKER_COLOUR), m == active_marker_ ? 2 : 1));
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        if (chart == 0)
            painter->drawText(QPointF(x + 3, area.top() + 12), m == 0 ? "1" : "2");
    }
    painter->restore();
}

std::vector<RunChartView::ThresholdLine> RunChartView::threshold_lines() const {
    std::vector<ThresholdLine> out;
    if (!thresholds_) return out;
    const QRectF area = charts_[1]->plotArea();
    const auto [lo, hi] = value_range_[1];
    const std::pair<const char*, double> lines[] = {{"VOVDIS", thresholds_->vovdis_v},
                                                   {"VCHRDY", thresholds_->vchrdy_v},
                                                   {"VOVCH", thresholds_->vovch_v}};
    for (const auto& [name, volts] : lines) {
        const double y = hi > lo ? area.bottom() - (volts - lo) / (hi - lo) * area.height()
                                 : area.center().y();
        out.push_back({QString("%1 %2 V").arg(name, QString::fromStdString(fixed_text(volts, 3))),
                       volts, y});
    }
    return out;
}

std::vector<QRectF> RunChartView::threshold_label_rects(const QFontMetrics& metrics) const {
    std::vector<double> ys;
    std::vector<QSizeF> sizes;
    for (const ThresholdLine& line : threshold_lines()) {
        ys.push_back(line.y);
        sizes.emplace_back(metrics.horizontalAdvance(line.label) + 2, metrics.height());
    }
    return place_line_labels(charts_[1]->plotArea(), ys, sizes);
}

bool RunChartView::svg_supported() {
#ifdef QVR_HAVE_SVG
    return true;
#else
    return false;
#endif
}

void RunChartView::save(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QString ext = QFileInfo(file).suffix().toLower();
    // Laid out now, so that the picture shows the present range at the present size.
    redraw();
    // Laid out until the aligned plot areas hold still (the second pass settles it).
    for (int pass = 0; pass < 3; ++pass) {
        for (QChart* chart : charts_)
            if (chart->layout()) chart->layout()->activate();
        if (!align_plot_areas()) break;
    }
    plot_area_changed();
    if (ext == "png") {
        QImage image(size(), QImage::Format_ARGB32);
        // Qt hands back an empty image when the memory for it cannot be had.
        if (image.isNull()) throw std::bad_alloc();
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            render(&painter);
        }
        if (!image.save(file, "PNG")) throw FileError(path, 0, "cannot be written");
        return;
    }
    if (ext == "svg") {
#ifdef QVR_HAVE_SVG
        QSvgGenerator generator;
        generator.setFileName(file);
        generator.setSize(size());
        generator.setViewBox(rect());
        generator.setTitle("Monitoring run");
        QPainter painter;
        if (!painter.begin(&generator)) throw FileError(path, 0, "cannot be written");
        render(&painter);
        painter.end();
        return;
#else
        throw FileError(path, 0, "SVG needs the Qt SVG module, which this build lacks; save as .png");
#endif
    }
    throw FileError(path, 0, "give a file name ending in .png or .svg");
}

}  // namespace qvr
