// The Monitoring tab's charts follow a run of the simulated kit: samples reach the history and
// the drawn series, looking back pauses the scrolling until the user resumes it, the picture is
// saved, and the run's summary lands in the tab's info area.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <cstdlib>
#include <filesystem>

#include "gui/charts/chart_window.h"
#include "gui/qt_user_dialogs.h"
#include "gui_test_support.h"
#include "sim/simulated_port.h"

namespace qvr {
namespace {

using testing::WindowTest;

class ChartWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The kit as the programs offer it, on the test's clock.
        kit = sim::make_power_monitor_kit(
            clock, sim::simulated_kit_scenario({sim::HarvestProfileKind::Day, 3}));
        sim::register_simulated_kit(SIMULATED_PORT_NAME, kit);
        GuiOptions o = options();
        o.clock = &clock;
        open(std::move(o));
    }
    MonitoringTab& tab() { return *window->monitoring_tab(); }
    void passes(int n) {
        for (int i = 0; i < n && tab().running(); ++i) {
            clock.advance(MonitoringRun::PASS_INTERVAL);
            tab().run_pass();
        }
    }
};

TEST_F(ChartWindowTest, SimulatedRunFeedsTheChartAndEndsWithItsSummary) {
    tab().start_stop_apm_button()->click();
    ASSERT_TRUE(tab().running());
    passes(100);  // about 20 windows
    const std::size_t early = tab().history().size();
    EXPECT_GE(early, 15u);

    tab().charts_button()->click();
    ChartWindow* charts = tab().chart_window();
    ASSERT_NE(charts, nullptr);
    EXPECT_TRUE(charts->isVisible());
    QCoreApplication::processEvents();  // the charts' own layout is no zoom of the user's
    RunChartView* view = charts->view();
    EXPECT_GT(view->points(Series::SRCLP), 0);
    EXPECT_GT(view->points(Series::STO), 0);
    EXPECT_GT(view->points(Series::TEMP), 0);

    passes(100);
    EXPECT_GT(tab().history().size(), early);
    EXPECT_TRUE(view->following());
    EXPECT_NEAR(view->range().second, std::max(tab().history().last_time_s(), 600.0), 1e-6);

    // Looking back pauses the scrolling; the run goes on underneath; resuming follows again.
    view->show_range(1, 3);
    EXPECT_TRUE(charts->resume_button()->isEnabled());
    passes(20);
    EXPECT_EQ(view->range(), std::make_pair(1.0, 3.0));
    charts->resume_button()->click();
    EXPECT_TRUE(view->following());
    EXPECT_FALSE(charts->resume_button()->isEnabled());

    // A hidden series leaves the scale to the others; the log axis still draws the powers.
    view->set_series_visible(Series::LOAD, false);
    EXPECT_FALSE(view->series_visible(Series::LOAD));
    charts->log_box()->setChecked(true);
    EXPECT_GT(view->points(Series::SUM), 0);

    const auto png = std::filesystem::path(folder.str()) / "chart.png";
    dialogs.save_answers.push_back(png.string());
    charts->save_button()->click();
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_EQ(image.size(), view->size());

    tab().start_stop_apm_button()->click();
    ASSERT_FALSE(tab().running());
    const QString info = tab().summary_label()->text();
    EXPECT_TRUE(info.contains("Samples: " + QString::number(tab().history().size()))) << info.toStdString();
    EXPECT_TRUE(info.contains("Harvested energy:")) << info.toStdString();
}

// After looking back, resuming draws the span the box names, following the run.
TEST_F(ChartWindowTest, TheSpanBoxTellsWhatIsDrawn) {
    tab().start_stop_apm_button()->click();
    passes(400);
    tab().charts_button()->click();
    ChartWindow* charts = tab().chart_window();
    charts->span_box()->setCurrentIndex(0);  // "Last minute"
    charts->view()->show_range(10, 12);
    charts->resume_button()->click();
    EXPECT_TRUE(charts->view()->following());
    const auto [t0, t1] = charts->view()->range();
    EXPECT_NEAR(t1 - t0, ChartWindow::SPANS[0], 1e-9);
    EXPECT_EQ(charts->span_box()->currentText(), "Last minute");
}

// A new run does not take the last one away: the picker shows its chart, and the summaries of
// every run since the program started.
TEST_F(ChartWindowTest, EarlierRunsStayInThePicker) {
    tab().charts_button()->click();
    ChartWindow* charts = tab().chart_window();
    std::vector<std::size_t> sizes;
    for (int run = 0; run < 3; ++run) {
        tab().start_stop_apm_button()->click();
        passes(100 + 50 * run);
        tab().start_stop_apm_button()->click();
        ASSERT_FALSE(tab().running());
        sizes.push_back(tab().history().size());
    }
    tab().start_stop_apm_button()->click();  // a fourth run starts: its chart is the current one
    passes(20);
    ASSERT_EQ(charts->run_picker()->count(), 4);
    EXPECT_EQ(charts->run_picker()->itemText(0), CURRENT_RUN_TEXT);
    EXPECT_LT(charts->view()->history().size(), sizes.back());

    charts->pick_run(1);  // the last ended run: its chart and summary
    EXPECT_EQ(charts->view()->history().size(), sizes[2]);
    EXPECT_TRUE(charts->view()->isVisibleTo(charts));
    EXPECT_TRUE(charts->run_summary()->text().contains("Samples: " + QString::number(sizes[2])));
    EXPECT_GT(charts->view()->points(Series::STO), 0);

    charts->pick_run(3);  // the first: its summary only
    EXPECT_TRUE(charts->run_summary()->text().contains("Samples: " + QString::number(sizes[0])));
    EXPECT_FALSE(charts->view()->isVisibleTo(charts));

    charts->pick_run(0);
    EXPECT_EQ(&charts->view()->history(), &tab().history());
    tab().start_stop_apm_button()->click();
}

// The README's picture: ten minutes of the day profile. Runs when QVR_CHART_SCREENSHOT names
// the file to write.
TEST_F(ChartWindowTest, Screenshot) {
    const char* path = std::getenv("QVR_CHART_SCREENSHOT");
    if (!path) GTEST_SKIP() << "set QVR_CHART_SCREENSHOT to write the picture";
    tab().start_stop_apm_button()->click();
    passes(12'000);
    ASSERT_TRUE(tab().running()) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text);
    tab().charts_button()->click();
    tab().chart_window()->resize(1240, 760);
    QCoreApplication::processEvents();
    tab().chart_window()->view()->refresh();
    // Two markers around the afternoon, the panel reading the span between them.
    tab().chart_window()->view()->set_marker(0, 250);
    tab().chart_window()->view()->set_marker(1, 450);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tab().chart_window()->grab().save(path));
}

// The file type picked in the save dialog decides the extension of a name typed without one.
TEST(SaveFileDialogTest, TheChosenFileTypeGivesTheExtension) {
    testing::test_app();
    testing::TempFolder dir;
    const std::vector<FileType> types = {{"PNG image", "*.png"}, {"SVG image", "*.svg"}};
    const struct {
        const char* type;
        const char* typed;
        const char* saved;
    } cases[] = {{"SVG image (*.svg)", "chart", "chart.svg"},
                 {"PNG image (*.png)", "chart", "chart.png"},
                 {"SVG image (*.svg)", "chart.png", "chart.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.typed);
        SaveFileDialog dialog(nullptr, QString::fromStdString(dir.str()), types, ".png");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectNameFilter(c.type);
        dialog.selectFile(QString::fromStdString(dir.file(c.typed)));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles().value(0).toStdString(), dir.file(c.saved));
    }
}

}  // namespace
}  // namespace qvr
