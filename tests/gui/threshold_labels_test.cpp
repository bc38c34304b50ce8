// The storage chart's threshold labels: each beside its own dashed line, none over another,
// even when the chip's thresholds lie a few millivolts apart (VOVDIS and VCHRDY by default).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>

#include "gui/charts/line_labels.h"
#include "gui/charts/run_chart_view.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

void expect_apart_and_inside(const std::vector<QRectF>& rects, const QRectF& area) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(area.contains(rects[i])) << "label " << i << " leaves the plot";
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << "labels " << i << " and " << j;
    }
}

TEST(LineLabels, NeverOverlapAndStayInThePlot) {
    const QSizeF label(90, 14);
    const struct {
        const char* what;
        double height;
        std::vector<double> ys;
    } cases[] = {
        {"far apart", 200, {150, 100, 30}},
        {"two lines 3 px apart", 200, {150, 147, 30}},
        {"one height", 200, {80, 80, 80}},
        {"at the top edge", 200, {0, 2, 5}},
        {"at the bottom edge", 200, {200, 199, 198}},
        {"outside the axis", 200, {-40, 260, 100}},
        {"too short to stack", 30, {15, 16, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF area(10, 20, 400, c.height);
        std::vector<double> ys;
        for (double y : c.ys) ys.push_back(area.top() + y);
        const auto rects = place_line_labels(area, ys, std::vector<QSizeF>(ys.size(), label));
        ASSERT_EQ(rects.size(), ys.size());
        expect_apart_and_inside(rects, area);
    }
}

TEST(LineLabels, ALabelAloneSitsOnItsLine) {
    const QRectF area(0, 0, 400, 200);
    const QSizeF label(90, 14);
    // Far apart: each just above its line, right-aligned; at the top edge, just below it.
    const auto rects = place_line_labels(area, {150, 60, 3}, {label, label, label});
    EXPECT_NEAR(rects[0].bottom(), 149, 0.01);
    EXPECT_NEAR(rects[1].bottom(), 59, 0.01);
    EXPECT_NEAR(rects[2].top(), 4, 0.01);
    for (const QRectF& r : rects) EXPECT_NEAR(r.right(), 396, 0.01);
}

// The view as the window and plot draw it, with the chip's default thresholds 37 mV apart.
TEST(LineLabels, TheStorageChartsDefaultThresholdsAreReadable) {
    testing::test_app();
    RunHistory history;
    RunHistory::Values v{};
    for (int i = 0; i < 50; ++i) {
        v.sto_v = 3.0 + 0.01 * i;
        history.append(i * 0.25, v, i == 0 ? std::optional<double>(0.0) : std::nullopt);
    }
    RunChartView view(history);
    view.resize(900, 600);
    view.show();
    view.set_thresholds(StorageThresholds{2.513, 2.550, 3.788});
    view.redraw();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const auto lines = view.threshold_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label, "VOVDIS 2.513 V");
    EXPECT_LT(std::abs(lines[0].y - lines[1].y), 14) << "the case this test is about";
    const auto rects = view.threshold_label_rects(QFontMetrics(view.font()));
    ASSERT_EQ(rects.size(), 3u);
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " over " << j;
}

}  // namespace
}  // namespace qvr
