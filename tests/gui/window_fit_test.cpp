// The window fits the laptop screens people have: one size for every main tab, within a
// 1366x768 screen with its title bar (run again under QT_SCALE_FACTOR=1.5, where the same screen
// holds two thirds of the logical pixels); every control of every page can be scrolled into
// view; the user's size and place come back at the next start; Tab walks the port row first.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <filesystem>

#include "gui/charts/chart_window.h"
#include "gui_test_support.h"
#include "sim/simulated_port.h"

namespace qvr {
namespace {

using testing::WindowTest;

void settle(QWidget& top) {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        if (top.layout()) top.layout()->activate();
    }
}

// A 1366x768 screen less a task bar, in the logical pixels of the scale factor in force.
QRect laptop_screen() {
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QRect(0, 0, static_cast<int>(1366 / scale), static_cast<int>((768 - 30) / scale));
}

class WindowFitTest : public WindowTest {
protected:
    QVR62471B_GUI& open_on(const QRect& screen) {
        kit = sim::make_power_monitor_kit(
            clock, sim::simulated_kit_scenario({sim::HarvestProfileKind::Day, 3}));
        sim::register_simulated_kit(SIMULATED_PORT_NAME, kit);
        GuiOptions o = options();
        o.clock = &clock;
        o.screen_area = screen;
        QVR62471B_GUI& w = open(std::move(o));
        w.post_init();
        settle(w);
        return w;
    }
    void run_a_while(QVR62471B_GUI& w, int passes) {
        MonitoringTab& tab = *w.monitoring_tab();
        tab.start_stop_apm_button()->click();
        ASSERT_TRUE(tab.running());
        for (int i = 0; i < passes && tab.running(); ++i) {
            clock.advance(MonitoringRun::PASS_INTERVAL);
            tab.run_pass();
        }
        tab.start_stop_apm_button()->click();
        ASSERT_FALSE(tab.running());
    }
};

// The controls of the page on show that cannot be brought fully into view by scrolling.
std::vector<std::string> unreachable(QVR62471B_GUI& w, const std::string& where) {
    std::vector<std::string> out;
    QScrollArea* scroll = w.notebook()->scroll_area(w.notebook()->currentIndex());
    if (!scroll) return {where + ": page without a scroll area"};
    QWidget* viewport = scroll->viewport();
    QList<QWidget*> controls;
    for (QWidget* c : scroll->widget()->findChildren<QWidget*>()) {
        const bool leaf = qobject_cast<QLineEdit*>(c) || qobject_cast<QAbstractButton*>(c) ||
                          (qobject_cast<QComboBox*>(c)) ||
                          (qobject_cast<QLabel*>(c) && !qobject_cast<QLabel*>(c)->text().isEmpty());
        if (leaf && c->isVisibleTo(scroll->widget()) && !qobject_cast<QLineEdit*>(c->parent()))
            controls << c;
    }
    for (QWidget* c : controls) {
        scroll->ensureWidgetVisible(c, 0, 0);
        // A control taller than the view (a long note) is scrolled to its first line, as a
        // reader does.
        if (c->height() > viewport->height())
            scroll->verticalScrollBar()->setValue(c->mapTo(scroll->widget(), QPoint(0, 0)).y());
        settle(w);
        const QRect shown(c->mapTo(viewport, QPoint(0, 0)), c->size());
        // A few pixels of a frame's edge may stay under the view's border.
        const QRect room = viewport->rect().adjusted(-4, -4, 4, 4);
        // A control larger than the view (a long note) must at least start inside it.
        const bool fits = c->width() <= room.width() && c->height() <= room.height()
                              ? room.contains(shown)
                              : room.contains(shown.topLeft());
        if (!fits)
            out.push_back(where + ": " + c->objectName().toStdString() + " at " +
                          QString("%1,%2 %3x%4 in %5x%6")
                              .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                              .arg(room.width()).arg(room.height())
                              .toStdString() + " \"" +
                          (qobject_cast<QLabel*>(c) ? qobject_cast<QLabel*>(c)->text().left(30)
                                                    : QString())
                              .toStdString() +
                          "\" out of view");
    }
    return out;
}

TEST_F(WindowFitTest, OneSizeForEveryTabWithinALaptopScreen) {
    const QRect screen = laptop_screen();
    QVR62471B_GUI& w = open_on(screen);
    const QSize size = w.size();
    // Room for a title bar of 40 pixels above the window.
    EXPECT_LE(size.width(), screen.width());
    EXPECT_LE(size.height() + 40, screen.height());
    EXPECT_NE(w.minimumSize(), w.maximumSize()) << "the user can resize the window";

    std::vector<std::string> problems;
    auto visit_all = [&](const std::string& when) {
        for (int i = 0; i < w.notebook()->count(); ++i) {
            w.notebook()->setCurrentIndex(i);
            settle(w);
            const std::string where = when + w.notebook()->tabText(i).toStdString();
            if (w.size() != size) problems.push_back(where + ": the window changed its size");
            if (!w.rect().contains(w.help_line()->geometry()))
                problems.push_back(where + ": the help line is cut off");
            for (auto& p : unreachable(w, where)) problems.push_back(p);
        }
    };
    visit_all("");
    run_a_while(w, 60);
    ASSERT_FALSE(w.monitoring_tab()->summary_label()->text().isEmpty());
    visit_all("after a run: ");
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// The Monitoring page needs no sideways scrolling on a laptop screen, at scale 1 and 1.5: the
// displays and the whole button column fit the view, none of it under the vertical scroll bar.
// At scale 1 the summary of the run just ended shows too, without scrolling.
TEST_F(WindowFitTest, TheMonitoringPageFitsTheWidthWithItsButtons) {
    QVR62471B_GUI& w = open_on(laptop_screen());
    MonitoringTab& tab = *w.monitoring_tab();
    w.notebook()->set_current_page(&tab);
    settle(w);
    QScrollArea* scroll = w.notebook()->scroll_area(w.notebook()->currentIndex());
    ASSERT_NE(scroll, nullptr);
    // Where a widget of the page shows in the view, with the page scrolled to its top.
    auto in_view = [&](QWidget* c) {
        scroll->verticalScrollBar()->setValue(0);
        settle(w);
        return QRect(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
    };
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
            << "page " << tab.width() << " px in a view " << scroll->viewport()->width() << " px";
        const QRect view = scroll->viewport()->rect();
        for (QWidget* c : std::initializer_list<QWidget*>{
                 tab.findChild<QWidget*>("monitoring_controls"), tab.start_stop_apm_button(),
                 tab.reset_power_button(), tab.reset_energy_button(), tab.charts_button(),
                 tab.tune_button(), tab.data_logging_checkbutton()}) {
            const QRect r = in_view(c);
            EXPECT_TRUE(r.left() >= view.left() && r.right() <= view.right())
                << c->objectName().toStdString() << " spans x " << r.left() << ".." << r.right()
                << " of a view " << view.width() << " px wide";
        }
    };
    check("before a run");
    run_a_while(w, 60);
    check("after a run");
    if (QGuiApplication::primaryScreen()->devicePixelRatio() < 1.25) {
        const QRect summary = in_view(tab.summary_label());
        EXPECT_TRUE(scroll->viewport()->rect().contains(summary))
            << "summary at " << summary.x() << "," << summary.y() << " " << summary.width() << "x"
            << summary.height() << " in a view of " << scroll->viewport()->width() << "x"
            << scroll->viewport()->height();
    }
}

TEST_F(WindowFitTest, TheRunSummaryUsesTheDisplaysEngineeringForm) {
    QVR62471B_GUI& w = open_on(laptop_screen());
    const QString info = w.monitoring_tab()->info_label()->text();
    run_a_while(w, 60);
    const QString summary = w.monitoring_tab()->summary_label()->text();
    EXPECT_TRUE(summary.startsWith("Last run:\n")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QRegularExpression("average \\d+\\.\\d\\dE-\\d+ W")))
        << summary.toStdString();
    EXPECT_FALSE(summary.contains("e-0")) << summary.toStdString();
    // The explanation above the buttons stays as it was.
    EXPECT_EQ(w.monitoring_tab()->info_label()->text(), info);
}

// A wrapped item of the set-up explanation goes on under its own text, not at the left edge.
TEST_F(WindowFitTest, AWrappedItemKeepsItsIndent) {
    QVR62471B_GUI& w = open_on(laptop_screen());
    QLabel* info = w.monitoring_tab()->info_label();
    QTextDocument doc;
    doc.setDefaultFont(info->font());
    doc.setDocumentMargin(0);
    doc.setHtml(info->text());
    doc.setTextWidth(info->contentsRect().width());
    doc.size();  // lays the text out
    int wrapped_items = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        if (!b.text().startsWith("- ") || layout->lineCount() < 2) continue;
        ++wrapped_items;
        const qreal text_x = layout->lineAt(0).x() +
                             QFontMetricsF(info->font()).horizontalAdvance("- ");
        for (int i = 1; i < layout->lineCount(); ++i)
            EXPECT_NEAR(layout->lineAt(i).x(), text_x, 1.0) << b.text().toStdString();
    }
    EXPECT_GT(wrapped_items, 0) << "the label is wide enough for every item: nothing to check";
}

TEST_F(WindowFitTest, SizeAndPlaceComeBackAtTheNextStart) {
    const QRect screen(0, 0, 1366, 738);
    QVR62471B_GUI& w = open_on(screen);
    w.resize(900, 560);
    w.move(50, 60);
    w.close();
    ASSERT_TRUE(std::filesystem::exists(folder.file(WINDOW_GEOMETRY_FILE)));
    window.reset();
    QVR62471B_GUI& again = open_on(screen);
    EXPECT_EQ(again.size(), QSize(900, 560));
    EXPECT_EQ(again.pos(), QPoint(50, 60));
}

TEST(WindowGeometry, AKeptPlaceIsUsedOnlyWhereTheUserCanReachIt) {
    const QRect screen(0, 0, 1366, 738);
    const struct {
        const char* text;
        std::optional<QRect> expected;
    } cases[] = {
        {"50 60 900 560\n", QRect(50, 60, 900, 560)},
        // Taken on a large monitor: cut to the laptop's room, pulled back onto it.
        {"100 100 1800 1000\n", QRect(8, 40, 1350, 690)},
        {"1200 600 400 300\n", QRect(958, 430, 400, 300)},
        {"3000 100 800 600\n", std::nullopt},  // on a monitor no longer there
        {"10 -500 800 600\n", std::nullopt},
        {"10 10 0 600\n", std::nullopt},
        {"ten 10 800 600\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(restored_geometry(c.text, screen), c.expected);
    }
    EXPECT_EQ(restored_geometry(geometry_text(QRect(7, 8, 900, 600)), screen),
              QRect(7, 8, 900, 600));
}

// Tab from the window's start reaches the port box first, then Rescan, Terms, About, the tabs.
TEST_F(WindowFitTest, TabWalksThePortRowFirst) {
    QVR62471B_GUI& w = open_on(laptop_screen());
    // The next widget Tab stops at; a box's own text field is the box.
    // (Bounded: a focus chain without such a widget must fail the test, not hang it.)
    auto next_stop = [&w](QWidget* from) {
        QWidget* n = from->nextInFocusChain();
        for (int guard = 0; guard < 10000 && n != &w; ++guard, n = n->nextInFocusChain())
            if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled() &&
                (from == &w || !from->isAncestorOf(n)))
                break;
        return n;
    };
    QWidget* stop = next_stop(&w);
    std::vector<QWidget*> order;
    for (int i = 0; i < 4; ++i, stop = next_stop(stop)) order.push_back(stop);
    const std::vector<QWidget*> expected = {w.port_box(), w.rescan_button(), w.tou_button(),
                                            w.about_button()};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(w.notebook()->isAncestorOf(stop) || stop == w.notebook());
}

}  // namespace
}  // namespace qvr
