// The charts follow a run a few pixel columns at a time: what they show after many small
// updates, across steps of the followed stretch and widenings of the value axes, is what a
// full redraw of the same history shows, and no repaint leaves stale pixels behind.
#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QImage>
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

}  // namespace
}  // namespace qvr
