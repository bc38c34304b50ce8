// The charts of a monitoring run against elapsed time: the converters' powers, the storage
// voltage with the source target, and the temperature. The window shows it live during a run
// and the command line's `plot` renders the same view offscreen from a data log, so both draw
// with this one code. It draws the run history's min/max reduction, one pair per pixel column,
// so a redraw costs the same after a minute as after a day.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "core/monitoring/run_history.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QAbstractAxis;
QT_END_NAMESPACE

namespace qvr {

// Names of the series as the legends show them, in Series order.
const char* series_title(Series s);

class RunChartView : public QWidget {
    Q_OBJECT
public:
    explicit RunChartView(const RunHistory& history, QWidget* parent = nullptr);

    // What the charts show: the last `span_s` seconds of the run (0: the whole run) following
    // its end, or a fixed stretch the user zoomed into.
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

    // Draws the history again for the present range and width.
    void refresh();
    // After a mouse zoom on a chart: its time axis becomes the shown stretch, if it changed.
    void take_zoom(int chart);
    // Points drawn for a series at the last refresh.
    int points(Series s) const;

    // The view as an image file, PNG or SVG by the name's extension. Throws FileError.
    void save(const std::string& path);
    // Whether this build writes SVG.
    static bool svg_supported();

signals:
    // The user zoomed with the mouse, so the view stopped following the run.
    void following_changed(bool following);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach_power_axis();
    int columns() const;

    const RunHistory& history_;
    std::array<QChart*, 3> charts_{};
    std::array<QChartView*, 3> views_{};
    std::array<QValueAxis*, 3> time_axes_{};
    std::array<QValueAxis*, 3> value_axes_{};  // the power chart's linear one at 0
    QAbstractAxis* power_log_axis_ = nullptr;
    std::array<QLineSeries*, SERIES_COUNT> series_{};
    std::array<int, SERIES_COUNT> points_{};

    double span_s_ = 600;
    bool following_ = true;
    double t0_ = 0, t1_ = 1;
    bool log_power_ = false;
};

}  // namespace qvr
