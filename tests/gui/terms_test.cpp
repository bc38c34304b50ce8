// The terms of usage at first start and from the port row, and the About box.
#include "core/terms/terms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <functional>

#include "core/terms/fernet.h"
#include "gui/terms_dialog.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::StartsWith;
using testing::WindowTest;

// Runs `act` on the next modal dialog once it is shown (the caller then blocks in exec()).
// A dialog `act` leaves open is closed, so a failing test cannot hang.
void on_next_modal(std::function<void(QDialog*)> act) {
    // The zero-interval timer fires from whichever event loop is running, including the one inside
    // a dialog's exec(), so this must be called before the step that opens the dialog.
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // No modal dialog yet: the timer keeps repeating and looks again on the next turn of the
        // event loop.
        if (!dialog) return;
        // Stopping first limits `act` to one dialog. The timer is still emitting the signal that
        // runs this lambda, so its deletion is left to the event loop.
        timer->stop();
        timer->deleteLater();
        act(dialog);
        // A failed ASSERT inside `act` returns from `act` alone, so control still arrives here and
        // exec() can end.
        if (dialog->isVisible()) dialog->reject();
    });
    timer->start();
}

// Each test begins with no acceptance on record; one that wants the window without the question
// writes a record before open().
class TermsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Runs after the base set-up, so a record made there is removed too; a file that is absent
        // is no error.
        std::filesystem::remove(record());
    }
    std::string record() const { return folder.file(TOU_FILE_NAME); }
};

TEST_F(TermsTest, FirstStartAsksUntilTheBoxIsTickedAndRecordsTheAcceptance) {
    // Set once the dialog has proved to be of the expected type. Without it, a start that asked
    // nothing would skip every check in the callback unnoticed.
    bool seen = false;
    on_next_modal([&](QDialog* d) {
        auto* terms = qobject_cast<TermsDialog*>(d);
        ASSERT_NE(terms, nullptr);
        seen = true;
        EXPECT_EQ(terms->windowTitle().toStdString(), "Terms of Usage");
        EXPECT_EQ(terms->size(), QSize(640, 480));
        EXPECT_THAT(terms->text_area()->toPlainText().toStdString(),
                    StartsWith("\nTerms of Usage"));
        EXPECT_TRUE(terms->text_area()->isReadOnly());
        ASSERT_NE(terms->agree_box(), nullptr);
        EXPECT_EQ(terms->agree_box()->text().toStdString(),
                  "By checking this box, you are agreeing to our terms of service.");
        EXPECT_FALSE(terms->continue_button()->isEnabled());
        terms->continue_button()->click();  // disabled: nothing happens
        EXPECT_TRUE(terms->isVisible());
        // Ticking and unticking shows that the button follows the box both ways, not just the
        // first tick.
        terms->agree_box()->setChecked(true);
        terms->agree_box()->setChecked(false);
        EXPECT_FALSE(terms->continue_button()->isEnabled());
        terms->agree_box()->setChecked(true);
        EXPECT_TRUE(terms->continue_button()->isEnabled());
        terms->continue_button()->click();
    });
    QVR62471B_GUI& w = open();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w.started());
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_TRUE(std::filesystem::exists(record()));

    std::ifstream in(record(), std::ios::binary);
    const std::string token((std::istreambuf_iterator<char>(in)), {});
    const std::string plain = fernet_decrypt(tou_key(), token);
    // The whole text must match: free text, a time line, then the sentence at the very end. Only
    // the digits' layout is checked, so 99:99:99 would pass.
    EXPECT_THAT(
        plain, ::testing::MatchesRegex(".*\n[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"
                                       "The program user accepted the terms of usage\\.\n"));
}

TEST_F(TermsTest, RefusalSaysGoodbyeAndWritesNothing) {
    on_next_modal([](QDialog* d) { d->reject(); });  // closed through the window manager
    QVR62471B_GUI& w = open();
    EXPECT_FALSE(w.started());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Goodbye");
    EXPECT_EQ(dialogs.boxes[0].text, "You must agree to the terms to use this app.");
    EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(TermsTest, ButtonShowsTheTermsForReadingOnly) {
    // The temporary stream creates the file and closes it within this statement, before open()
    // looks for it.
    std::ofstream{record()};  // any record counts, even an empty one
    QVR62471B_GUI& w = open();
    ASSERT_TRUE(w.started());
    ASSERT_NE(w.tou_button(), nullptr);
    EXPECT_EQ(w.tou_button()->text().toStdString(), "Terms of Usage");
    bool seen = false;
    on_next_modal([&](QDialog* d) {
        auto* terms = qobject_cast<TermsDialog*>(d);
        ASSERT_NE(terms, nullptr);
        seen = true;
        // Reading mode has neither box nor button, so the dialog is closed by reject() below.
        EXPECT_EQ(terms->agree_box(), nullptr);
        EXPECT_EQ(terms->continue_button(), nullptr);
        d->reject();
    });
    w.tou_button()->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(dialogs.boxes.empty());
    // Still zero bytes: reading the terms again did not write an acceptance.
    EXPECT_EQ(std::filesystem::file_size(record()), 0u);
}

TEST_F(TermsTest, AboutBoxShowsTitleVersionAndMakerOverTheWindow) {
    std::ofstream(record()).put('x');
    QVR62471B_GUI& w = open();
    // A known position and size make the centring check below exact.
    w.move(100, 50);
    w.resize(900, 700);
    ASSERT_NE(w.about_button(), nullptr);
    EXPECT_EQ(w.about_button()->text().toStdString(), "About");
    bool seen = false;
    on_next_modal([&](QDialog* d) {
        auto* about = qobject_cast<AboutBox*>(d);
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->windowTitle().toStdString(), "About");
        EXPECT_EQ(
            about->text_label()->text().toStdString(),
            "QVR62471 I\u00b2C Configuration Tool\nVersion 1.1.0\n\n" + std::string(MAKER_LINE));
        EXPECT_EQ(about->size(), QSize(300, 150));
        // Centred on the window: x = 100 + 900/2 - 300/2 = 400, y = 50 + 700/2 - 150/2 = 325.
        EXPECT_EQ(about->pos(), QPoint(100 + 450 - 150, 50 + 350 - 75));
        about->close_button()->click();
        // Checked here because on_next_modal would itself close a dialog that the button had left
        // open.
        EXPECT_FALSE(about->isVisible());
    });
    w.about_button()->click();
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace qvr
