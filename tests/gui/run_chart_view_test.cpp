// The charts follow a run a few pixel columns at a time: what they show after many small
// updates, across steps of the followed stretch and widenings of the value axes, is what a
// full redraw of the same history shows, and no repaint leaves stale pixels behind.
#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <cmath>

#include "gui/charts/run_chart_view.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// What the screen holds for the view: the pixels its repaints left, not a fresh rendering.
QImage on_screen(QWidget& view) {
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A harvest that grows and swings, so that the power and storage axes must widen on the way.
RunHistory::Values values_at(int i) {
    const double t = i * 0.233;
    RunHistory::Values v;
    v.srclp_w = 1e-3 * (1 + t / 20) * (1.2 + std::sin(t / 3));
    v.srchp_w = i % 97 == 0 ? 40e-3 : 0;
    v.load_w = 0.5e-3;
    v.chg5v_w = 0;
    v.sto_v = 3.0 + 0.01 * t;
    v.src_v = 0.6;
    v.temp_c = i % 50 == 0 ? std::nan("") : 25 + 0.02 * t;
    return v;
}

TEST(RunChartView, SmallUpdatesShowWhatAFullRedrawShows) {
    testing::test_app();
    for (const double span : {60.0, 0.0}) {
        RunHistory history;
        RunChartView view(history);
        view.resize(900, 600);
        view.show();
        settle();
        view.set_span(span);
        std::pair<double, double> first_range;
        for (int i = 0; i < 400; ++i) {  // 93 s: the minute's stretch moves on four times
            history.append(0.233 * (i + 1), values_at(i), i == 0 ? std::optional<double>(0.0) : std::nullopt);
            view.refresh();
            if (i == 0) first_range = view.range();
            if (i % 7 == 0) settle();
        }
        settle();
        EXPECT_NE(view.range(), first_range) << "span " << span;

        const QImage incremental = on_screen(view);
        for (QGraphicsView* chart : view.findChildren<QGraphicsView*>()) chart->viewport()->update();
        settle();
        EXPECT_EQ(on_screen(view), incremental) << "stale pixels, span " << span;

        RunChartView fresh(history);
        fresh.resize(view.size());
        fresh.show();
        settle();
        fresh.set_span(span);
        settle();
        EXPECT_EQ(fresh.range(), view.range());
        for (int s = 0; s < SERIES_COUNT; ++s)
            EXPECT_EQ(fresh.points(static_cast<Series>(s)), view.points(static_cast<Series>(s)))
                << "series " << s << ", span " << span;
    }
}

// A steady storage and temperature, sampled for 1000 s, with no charger power (a data log).
RunHistory steady_run(double sto_from, double sto_to, double temp) {
    RunHistory h;
    for (int i = 0; i < 4292; ++i) {
        RunHistory::Values v;
        v.srclp_w = 1e-3;
        v.srchp_w = 0;
        v.load_w = 0.5e-3;
        v.sto_v = sto_from + (sto_to - sto_from) * i / 4291.0;
        v.src_v = 0.6;
        v.temp_c = temp;
        h.append(0.233 * i, v, i == 0 ? std::optional<double>(0.0) : std::nullopt);
    }
    return h;
}

TEST(RunChartView, ChartsAnEngineerCanRead) {
    testing::test_app();
    const RunHistory history = steady_run(3.60, 3.79, 24.0);
    RunChartView view(history);
    view.resize(1000, 700);
    view.show();
    settle();
    view.show_range(100, 700);  // scrolled back into the run
    settle();

    // One time sits at one x in every chart.
    for (int c = 1; c < CHART_COUNT; ++c) {
        EXPECT_NEAR(view.plot_area(c).left(), view.plot_area(0).left(), 1) << "chart " << c;
        EXPECT_NEAR(view.plot_area(c).right(), view.plot_area(0).right(), 1) << "chart " << c;
    }
    // Every pixel column of the stretch holds samples, so every one is drawn, edge to edge.
    // (The plot area in widget pixels is rounded outwards, a pixel wider than the chart's own.)
    EXPECT_GE(view.points(Series::STO), static_cast<int>(view.plot_area(1).width()) - 2);
    EXPECT_GE(view.points(Series::TEMP), static_cast<int>(view.plot_area(3).width()) - 2);

    // Value axes follow the data: 3.619 to 3.733 V on show fills the storage chart, and a steady 24.0 °C
    // gets an axis at least a degree wide with the line inside it, off the axis' edges.
    const auto [v0, v1] = view.value_range(1);
    EXPECT_LT(v0, 3.619);
    EXPECT_GT(v0, 3.3);
    EXPECT_GT(v1, 3.733);
    EXPECT_LT(v1, 4.0);
    const auto [t0, t1] = view.value_range(3);
    EXPECT_GE(t1 - t0, 1.0);
    EXPECT_LT(t1 - t0, 4.0);
    EXPECT_GT(24.0 - t0, 0.01 * (t1 - t0));
    EXPECT_GT(t1 - 24.0, 0.01 * (t1 - t0));
    // The storage and temperature charts have the height to show that.
    EXPECT_GE(view.plot_area(1).height(), 80);
    EXPECT_GE(view.plot_area(3).height(), 80);

    // Only series with values have a legend entry: a data log has no charger power.
    EXPECT_FALSE(view.legend_shows(Series::CHG5V));
    EXPECT_TRUE(view.legend_shows(Series::LOAD));
    EXPECT_FALSE(view.legend_shows(Series::TEMP));  // its chart's title names it
}

TEST(RunChartView, SaysSoBeforeAnyRun) {
    testing::test_app();
    RunHistory history;
    RunChartView view(history);
    view.resize(800, 600);
    view.show();
    settle();
    auto* empty = view.findChild<QLabel*>("charts_no_run");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), NO_RUN_TEXT);
    for (QGraphicsView* chart : view.findChildren<QGraphicsView*>())
        EXPECT_FALSE(chart->isVisible()) << "an axis with no data";

    history.append(0.233, values_at(0), 0.0);
    view.refresh();
    settle();
    EXPECT_FALSE(empty->isVisible());
    for (QGraphicsView* chart : view.findChildren<QGraphicsView*>()) EXPECT_TRUE(chart->isVisible());
}

}  // namespace
}  // namespace qvr
