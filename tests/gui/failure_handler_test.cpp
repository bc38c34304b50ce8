// A failure that escapes an event handler once the window runs: one box, one new entry at the
// end of error_log.txt, and the program asked to end with status -1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <chrono>
#include <ctime>

#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using testing::WindowTest;

// A local time of the test's zone, as the log writes it.
std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s,
                                                 int micros) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
           std::chrono::microseconds(micros);
}

TEST(FailureLog, TimestampHasMicrosecondsUnlessZero) {
    const struct {
        int micros;
        const char* text;
    } cases[] = {
        {250000, "2024-05-01 13:45:07.250000"},
        {7, "2024-05-01 13:45:07.000007"},
        {0, "2024-05-01 13:45:07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            UnhandledFailureHandler::log_timestamp(local_time(2024, 5, 1, 13, 45, 7, c.micros)),
            c.text);
}

TEST_F(WindowTest, FailureInAnEventHandlerIsShownLoggedAndEndsTheProgram) {
    const auto when = local_time(2024, 5, 1, 13, 45, 7, 500000);
    GuiOptions o = options();
    o.failure.now = [when] { return when; };
    QVR62471B_GUI& w = open(o);
    auto* faulty = new QPushButton("Faulty", &w);
    QObject::connect(faulty, &QPushButton::clicked, [] { throw ValueError("bad register code"); });
    w.post_init();
    testing::write_file_text(folder.file("error_log.txt"), "earlier entry\n");

    // The click arrives as the system delivers it, through the application object.
    const QPointF at(faulty->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, faulty->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, faulty->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(faulty, &press);
    QApplication::sendEvent(faulty, &release);

    EXPECT_THAT(exit_statuses, ElementsAre(-1));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "error");
    EXPECT_EQ(dialogs.boxes[0].title, "Unhandled Exception");
    EXPECT_EQ(dialogs.boxes[0].text,
              "Unhandled exception !\nSee \"error_log.txt\" file for more details.\n"
              "Exiting program...");
    EXPECT_EQ(testing::read_file_text(folder.file("error_log.txt")),
              "earlier entry\n"
              "2024-05-01 13:45:07.500000 - Unhandled exception\n"
              "In the handler of a MouseButtonRelease event of QPushButton \"Faulty\":\n"
              "qvr::ValueError: bad register code\n"
              "\n\n\n");
}

}  // namespace
}  // namespace qvr
