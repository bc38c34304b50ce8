// The chart window's markers: placed with clicks, dragged with the mouse, removed with Escape;
// the panel beside the charts reads the span between them, and the span saves as a data log.
#include <gtest/gtest.h>

#include <QChartView>
#include <QTest>
#include <filesystem>

#include "core/monitoring/data_log_reader.h"
#include "core/monitoring/span_statistics.h"
#include "core/number_text.h"
#include "gui/charts/chart_window.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

class SaveAnswer : public NoFileDialogs {
public:
    void show_error(const std::string&, const std::string& text) override { errors += text; }
    void show_info(const std::string&, const std::string&) override {}
    void console(const std::string&) override {}
    std::optional<std::string> ask_save_file(const std::string&, const std::string&,
                                             const std::vector<FileType>&) override {
        return answer;
    }
    std::optional<std::string> answer;
    std::string errors;
};

TEST(ChartMarkers, DraggedMarkerChangesWhatThePanelReads) {
    testing::test_app();
    // 25 s of windows of 0.25 s: 1 mW harvested for the first 12.5 s, 3 mW after.
    RunHistory history(0.25);
    for (int i = 1; i <= 100; ++i)
        history.append(i * 0.25,
                       {.srclp_w = i <= 50 ? 1e-3 : 3e-3, .srchp_w = 0, .load_w = 1e-3,
                        .sto_v = 3.0, .temp_c = 25},
                       i == 1 ? std::optional<double>(0.0) : std::nullopt);
    SaveAnswer dialogs;
    const std::vector<PastRun> no_past_runs;
    ChartWindow window(history, no_past_runs, dialogs);
    window.resize(1240, 720);
    window.show();
    window.span_box()->setCurrentIndex(3);  // the whole run
    QCoreApplication::processEvents();
    RunChartView* view = window.view();
    QWidget* plot = view->chart_view(0)->viewport();

    QTest::mouseClick(plot, Qt::LeftButton, {}, view->viewport_point(0, 5.0));
    QTest::mouseClick(plot, Qt::LeftButton, Qt::ShiftModifier, view->viewport_point(0, 20.0));
    ASSERT_TRUE(view->marker(0) && view->marker(1));
    EXPECT_NEAR(*view->marker(0), 5.0, 0.3);
    EXPECT_NEAR(*view->marker(1), 20.0, 0.3);

    // The second marker dragged back to 10 s: a span of 1 mW only.
    QTest::mousePress(plot, Qt::LeftButton, {}, view->viewport_point(0, *view->marker(1)));
    QTest::mouseMove(plot, view->viewport_point(0, 10.0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, view->viewport_point(0, 10.0));
    const double t0 = *view->marker(0), t1 = *view->marker(1);
    EXPECT_NEAR(t1, 10.0, 0.3);
    const QString panel = window.panel()->toPlainText();
    EXPECT_TRUE(panel.contains("Between the markers")) << panel.toStdString();
    EXPECT_TRUE(panel.contains(QString::fromStdString("Δt: " + fixed_text(t1 - t0, 3) + " s")))
        << panel.toStdString();
    EXPECT_TRUE(panel.contains("Low-power boost: average 1 mW, min 1 mW, max 1 mW")) << panel.toStdString();
    EXPECT_TRUE(panel.contains("Harvested power")) << panel.toStdString();

    // The arrow keys move the marker dragged last by a sample.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(*view->marker(1), t1 + 0.25);

    // The span saved reads back as a data log of its samples.
    testing::TempFolder dir;
    dialogs.answer = dir.file("span_data.csv");
    window.save_range_button()->click();
    EXPECT_EQ(dialogs.errors, "");
    const DataLogContents saved = read_data_log(*dialogs.answer);
    EXPECT_EQ(saved.rows, static_cast<int>(std::lround((t1 + 0.25 - t0) / 0.25)));

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->marker(0) || view->marker(1));
    EXPECT_TRUE(window.panel()->toPlainText().startsWith("Whole run"));
}

TEST(ChartMarkers, PowerAxisInWattsWithSiPrefixes) {
    EXPECT_EQ(si_text(2e-3, "W"), "2 mW");
    EXPECT_EQ(si_text(500e-6, "W"), "500 µW");
    EXPECT_EQ(si_text(1e-6, "W"), "1 µW");
    EXPECT_EQ(si_text_in(2.5e-3, 15e-3, "W"), "2.5 mW");
    EXPECT_EQ(si_text_in(0, 15e-3, "W"), "0 mW");
}

}  // namespace
}  // namespace qvr
