#include "gui/charts/run_chart_view.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#ifdef QVR_HAVE_SVG
#include <QSvgGenerator>
#endif

#include "core/errors.h"

namespace qvr {

namespace {

// Which chart each series is drawn in: powers, voltages, temperature.
constexpr int CHART_OF[SERIES_COUNT] = {0, 0, 0, 0, 0, 1, 1, 2};
constexpr const char* CHART_TITLES[3] = {"Power (W)", "Storage voltage and source target (V)",
                                         "Temperature (°C)"};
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

}  // namespace

const char* series_title(Series s) {
    static constexpr const char* titles[SERIES_COUNT] = {
        "Low-power boost", "High-power boost", "Sum of boosts",  "Load",
        "5 V charger",     "Storage voltage",  "Source target", "Temperature"};
    return titles[static_cast<int>(s)];
}

RunChartView::RunChartView(const RunHistory& history, QWidget* parent)
    : QWidget(parent), history_(history) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    for (int c = 0; c < 3; ++c) {
        auto* chart = new QChart;
        chart->setTitle(QString::fromUtf8(CHART_TITLES[c]));
        chart->setMargins(QMargins(4, 2, 4, 2));
        chart->legend()->setAlignment(Qt::AlignTop);
        auto* time = new QValueAxis;
        time->setLabelFormat("%.0f");
        if (c == 2) time->setTitleText("Elapsed time (s)");
        chart->addAxis(time, Qt::AlignBottom);
        time_axes_[c] = time;
        if (c > 0) {
            auto* value = new QValueAxis;
            value->setLabelFormat(c == 1 ? "%.2f" : "%.1f");
            chart->addAxis(value, Qt::AlignLeft);
            value_axes_[c] = value;
        }
        charts_[c] = chart;
        auto* view = new QChartView(chart, this);
        view->setRenderHint(QPainter::Antialiasing);
        view->setRubberBand(QChartView::HorizontalRubberBand);
        view->setMinimumSize(1, 1);
        view->viewport()->installEventFilter(new MouseLook(this, c));
        views_[c] = view;
        layout->addWidget(view, c == 0 ? 2 : 1);
    }
    for (int s = 0; s < SERIES_COUNT; ++s) {
        auto* series = new QLineSeries;
        series->setName(QString::fromUtf8(series_title(static_cast<Series>(s))));
        series->setPen(QPen(QColor(COLOURS[s]), 1.5));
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
}

void RunChartView::attach_power_axis() {
    QChart* chart = charts_[0];
    if (QAbstractAxis* old = value_axes_[0] ? static_cast<QAbstractAxis*>(value_axes_[0])
                                            : power_log_axis_) {
        chart->removeAxis(old);
        delete old;
    }
    value_axes_[0] = nullptr;
    power_log_axis_ = nullptr;
    QAbstractAxis* axis;
    if (log_power_) {
        auto* log = new QLogValueAxis;
        log->setBase(10);
        log->setLabelFormat("%.0e");
        log->setMinorTickCount(-1);
        power_log_axis_ = axis = log;
    } else {
        auto* lin = new QValueAxis;
        lin->setLabelFormat("%.3g");
        value_axes_[0] = lin;
        axis = lin;
    }
    chart->addAxis(axis, Qt::AlignLeft);
    for (int s = 0; s < SERIES_COUNT; ++s)
        if (is_power(s)) series_[s]->attachAxis(axis);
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
    refresh();
    if (was) emit following_changed(false);
}

void RunChartView::follow() {
    const bool was = following_;
    following_ = true;
    refresh();
    if (!was) emit following_changed(true);
}

void RunChartView::take_zoom(int chart) {
    const double a = time_axes_[chart]->min(), b = time_axes_[chart]->max();
    if (std::fabs(a - t0_) > 1e-9 || std::fabs(b - t1_) > 1e-9) show_range(a, b);
}

void RunChartView::set_log_power(bool log) {
    if (log == log_power_) return;
    log_power_ = log;
    attach_power_axis();
    refresh();
}

void RunChartView::set_series_visible(Series s, bool visible) {
    QLineSeries* series = series_[static_cast<int>(s)];
    series->setVisible(visible);
    // The legend keeps a hidden series' entry, dimmed, so that a click brings it back.
    for (QLegendMarker* m : charts_[CHART_OF[static_cast<int>(s)]]->legend()->markers(series)) {
        m->setVisible(true);
        QColor c = m->labelBrush().color();
        c.setAlphaF(visible ? 1.0 : 0.35);
        m->setLabelBrush(c);
    }
    refresh();
}

bool RunChartView::series_visible(Series s) const {
    return series_[static_cast<int>(s)]->isVisible();
}

int RunChartView::points(Series s) const {
    return points_[static_cast<int>(s)];
}

int RunChartView::columns() const {
    int w = static_cast<int>(charts_[0]->plotArea().width());
    if (w < 10) w = width() - 120;
    return std::clamp(w, 10, 4000);
}

void RunChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void RunChartView::refresh() {
    if (following_) {
        const double last = history_.last_time_s();
        if (span_s_ > 0) {
            t0_ = std::max(0.0, last - span_s_);
            t1_ = std::max(last, span_s_);
        } else {
            t0_ = history_.first_time_s();
            t1_ = std::max(last, t0_ + 1.0);
        }
    }
    const int cols = columns();
    // The last sample sits exactly at the end of a followed run: keep it in.
    const auto reduced = history_.reduce(t0_, t1_ + 0.0005, cols);
    const double half = (t1_ - t0_) / cols / 2;
    std::array<MinMax, 3> ranges;
    for (int s = 0; s < SERIES_COUNT; ++s) {
        QList<QPointF> pts;
        pts.reserve(static_cast<qsizetype>(reduced.size() * 2));
        const bool log = log_power_ && is_power(s);
        for (const ReducedColumn& col : reduced) {
            const MinMax& mm = col.series[s];
            if (mm.empty() || (log && mm.max <= 0)) continue;
            const float lo = log && mm.min <= 0 ? mm.max : mm.min;
            const double x = col.t_s + half;
            // Both extremes of the column, the one nearer the previous point first.
            const bool low_first = pts.isEmpty() || std::fabs(pts.back().y() - lo) <=
                                                        std::fabs(pts.back().y() - mm.max);
            pts.append(QPointF(x, low_first ? lo : mm.max));
            if (mm.max != lo) pts.append(QPointF(x, low_first ? mm.max : lo));
            if (series_[s]->isVisible()) {
                ranges[CHART_OF[s]].add(lo);
                ranges[CHART_OF[s]].add(mm.max);
            }
        }
        series_[s]->replace(pts);
        points_[s] = static_cast<int>(pts.size());
    }

    // Enough decimals on the time axis to tell its ticks apart.
    const double tick = (t1_ - t0_) / std::max(1, time_axes_[0]->tickCount() - 1);
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(tick))), 0, 3);
    const QString time_format = QString("%.%1f").arg(decimals);
    for (int c = 0; c < 3; ++c) {
        time_axes_[c]->setLabelFormat(time_format);
        time_axes_[c]->setRange(t0_, t1_);
        MinMax r = ranges[c];
        if (c == 0 && log_power_) {
            if (r.empty()) r = {1e-6f, 1e-1f};
            power_log_axis_->setRange(r.min / 2, r.max * 2);
            continue;
        }
        if (r.empty()) r = {0, 1};
        const double pad = r.max > r.min ? 0.05 * (r.max - r.min) : std::max(0.5 * std::fabs(r.max), 1e-3);
        double lo = r.min - pad;
        if (c == 0 && r.min >= 0) lo = std::max(lo, 0.0);  // powers start at 0 when none is negative
        value_axes_[c]->setRange(lo, r.max + pad);
        value_axes_[c]->applyNiceNumbers();
    }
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
    refresh();
    if (ext == "png") {
        QImage image(size(), QImage::Format_ARGB32);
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
