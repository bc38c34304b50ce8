// The charts of a monitoring run against elapsed time: the converters' powers, the storage
// voltage with the source target, and the temperature. The window shows it live during a run
// and the command line's `plot` renders the same view offscreen from a data log, so both draw
// with this one code. It draws the run history's min/max reduction, one pair per pixel column,
// so a redraw costs the same after a minute as after a day. While it follows a run, the shown
// stretch moves on in steps of a tenth of the span and the value axes only widen, so a new sample
// repaints the few pixel columns it reaches and the frame is drawn again only at a step.
#pragma once

#include <QFontMetrics>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_history.h"
#include "gui/charts/reduction_item.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QAbstractAxis;
class QLabel;
class QCategoryAxis;
class QGraphicsItem;
class QKeyEvent;
class QMouseEvent;
class QPainter;
QT_END_NAMESPACE

namespace qvr {

// Powers, storage voltage, source target, temperature: each value with an axis of its own, so
// that a tenth of a volt of storage is not lost on an axis that also holds the source target.
inline constexpr int CHART_COUNT = 4;

// What the chart window shows before the first sample.
inline constexpr const char* NO_RUN_TEXT = "No run yet";

// Names of the series as the legends show them, in Series order.
const char* series_title(Series s);

class RunChartView : public QWidget {
    Q_OBJECT
public:
    explicit RunChartView(const RunHistory& history, QWidget* parent = nullptr);

    // Draws another run (one kept from earlier in the session), from the start of its span.
    void set_history(const RunHistory& history);
    const RunHistory& history() const { return *history_; }
    // Whether the run has any value of the series; only those get a legend entry.
    bool has_data(Series s) const;
    bool legend_shows(Series s) const;
    // The plot area of chart `chart` (0 powers, 1 storage, 2 source target, 3 temperature), in
    // the view's coordinates.
    QRectF plot_area(int chart) const;
    // The value axis' range of chart 1, 2 or 3.
    std::pair<double, double> value_range(int chart) const { return value_range_[chart]; }

    // What the charts show: the last `span_s` seconds of the run (0: the whole run) following
    // its end, or a fixed stretch the user zoomed into. Following, the stretch ends at the next
    // tenth of the span after the last sample (the whole run: at the next round length).
    void set_span(double span_s);
    double span() const { return span_s_; }
    void show_range(double t0_s, double t1_s);  // stops following
    void follow();                              // back to the span, following the run
    bool following() const { return following_; }
    std::pair<double, double> range() const { return {t0_, t1_}; }

    void set_log_power(bool log);
    bool log_power() const { return log_power_; }
    void set_series_visible(Series s, bool visible);
    bool series_visible(Series s) const;

    // Shows the samples added since the last call: the columns they reach are redone and
    // repainted, or everything when the followed stretch moves on or the history was cleared.
    void refresh();
    // Reduces and draws everything again for the present range and width.
    void redraw();
    // After a mouse zoom on a chart: its time axis becomes the shown stretch, if it changed.
    void take_zoom(int chart);
    // Pixel columns in which a series has something drawn.
    int points(Series s) const;

    // Two markers, 0 and 1: times on the run, each on the sample nearest to where it was put.
    // A click places the first, a shift-click the second; a marker is dragged, moved a sample
    // at a time with the arrow keys while the charts have the focus, and Escape removes both.
    void set_marker(int which, std::optional<double> t_s);
    std::optional<double> marker(int which) const { return markers_[static_cast<std::size_t>(which)]; }
    void clear_markers();
    // Moves the marker placed or dragged last by `samples` samples.
    void step_marker(int samples);
    // The chip's storage thresholds as labelled dashed lines on the storage chart.
    void set_thresholds(const std::optional<StorageThresholds>& thresholds);
    const std::optional<StorageThresholds>& thresholds() const { return thresholds_; }
    // The dashed lines of the thresholds as drawn, VOVDIS, VCHRDY, VOVCH: label, volts and
    // height in the storage chart's scene; none without thresholds.
    struct ThresholdLine {
        QString label;
        double volts = 0;
        double y = 0;
    };
    std::vector<ThresholdLine> threshold_lines() const;
    // Where their labels go in the storage chart's scene with this font: none over another.
    std::vector<QRectF> threshold_label_rects(const QFontMetrics& metrics) const;
    // The hover readout for a time: the time of the sample nearest to it and each visible
    // series' value in that sample.
    QString readout_at(double t_s) const;
    // Chart `chart`'s view, and the point in its viewport of a time, at a height given as the
    // share of the plot area from its top (for tests and the mouse).
    QChartView* chart_view(int chart) const { return views_[static_cast<std::size_t>(chart)]; }
    QPoint viewport_point(int chart, double t_s, double down = 0.5) const;
    double time_at(int chart, QPoint viewport_point) const;
    // The power axis' labels as shown, bottom to top.
    QStringList power_axis_labels() const;
    // The mouse on chart `chart`: true when the marker handling took the event.
    bool mouse_event(int chart, QMouseEvent* event);

    // The view as an image file, PNG or SVG by the name's extension. Throws FileError.
    void save(const std::string& path);
    // Whether this build writes SVG.
    static bool svg_supported();

signals:
    // The user zoomed with the mouse, so the view stopped following the run.
    void following_changed(bool following);
    void markers_changed();
    void readout_changed(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void attach_power_axis();
    int columns() const;
    std::pair<double, double> followed_range() const;
    // Fits chart `chart`'s value axis to its shown series.
    void fit_value_axis(int chart);
    int value_ticks(int chart) const;
    // Whether the columns from `first` on fit the value axes; the charts they outgrow are refit.
    void widen_value_axes(int first);
    void set_time_axes();
    void plot_area_changed();
    bool align_plot_areas_once();
    bool align_plot_areas();
    void update_legends();
    void show_empty_state();
    void paint_overlay(int chart, QPainter* painter) const;
    double x_of_time(int chart, double t_s) const;
    std::optional<std::size_t> nearest_sample(double t_s) const;
    void update_overlays();

    const RunHistory* history_;
    QLabel* empty_label_ = nullptr;
    std::array<int, CHART_COUNT> extra_left_{}, extra_right_{};
    bool aligning_ = false;
    std::array<bool, SERIES_COUNT> has_data_{};
    std::array<QChart*, CHART_COUNT> charts_{};
    std::array<QChartView*, CHART_COUNT> views_{};
    std::array<QValueAxis*, CHART_COUNT> time_axes_{};
    std::array<QValueAxis*, CHART_COUNT> value_axes_{};  // at 0 the power axis below
    QCategoryAxis* power_axis_ = nullptr;  // labels in W with SI prefixes; log10 of W when log
    std::array<QLineSeries*, SERIES_COUNT> series_{};  // empty: legend entries and the zoom
    std::array<ReductionItem*, CHART_COUNT> items_{};
    std::array<std::pair<double, double>, CHART_COUNT> value_range_{};
    std::array<int, CHART_COUNT> value_ticks_{};
    // The shown stretch's reduction, one entry per pixel column, and the history it came from.
    std::vector<ColumnExtremes> columns_;
    std::size_t seen_ = 0;
    std::uint64_t clears_seen_ = 0;

    double span_s_ = 600;
    bool following_ = true;
    double t0_ = 0, t1_ = 1;
    bool log_power_ = false;

    std::array<std::optional<double>, 2> markers_{};
    int active_marker_ = 0;
    int dragging_ = -1;
    std::optional<QPoint> pressed_at_;
    std::array<QGraphicsItem*, CHART_COUNT> overlays_{};
    std::optional<StorageThresholds> thresholds_;
};

}  // namespace qvr
