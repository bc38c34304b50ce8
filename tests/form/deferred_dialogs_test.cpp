// The window reads its settings on a helper thread while it builds its frame: what that
// reading has to tell the user must reach the user, in order, once the window can show it,
// and nothing may be answered for the user in the meantime.
#include "core/form/deferred_dialogs.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <thread>

#include "form_test_support.h"

namespace qvr {
namespace {

using testing::RecordingDialogs;

TEST(DeferredDialogs, WhatAHelperThreadSaidIsShownInOrderAtTheReleaseThenCallsPassStraight) {
    DeferredDialogs deferred;
    std::thread helper([&] {
        deferred.console("No \"config.yaml\" file found, loading default GUI configuration.");
        deferred.show_error("Error", "first");
        deferred.show_error_details("Error", "second", "details");
        deferred.show_info("Info", "third");
    });
    helper.join();

    RecordingDialogs shown;
    EXPECT_TRUE(shown.boxes.empty());
    deferred.release_to(shown);
    ASSERT_EQ(shown.boxes.size(), 3u);
    EXPECT_EQ(shown.boxes[0].text, "first");
    EXPECT_EQ(shown.boxes[1].text, "second");
    EXPECT_EQ(shown.boxes[1].details, "details");
    EXPECT_EQ(shown.boxes[2].kind, "info");
    EXPECT_THAT(shown.console_lines, ::testing::ElementsAre(::testing::HasSubstr("config.yaml")));

    // Released: nothing is kept back any more, and questions reach the user.
    deferred.show_error("Error", "later");
    EXPECT_EQ(shown.boxes.back().text, "later");
    shown.question_answers = {false};
    EXPECT_FALSE(deferred.ask_question("Settings not saved", "?", "Go back", "Close anyway"));
    shown.open_answers = {std::string("a.yaml")};
    EXPECT_EQ(deferred.ask_open_file({{"YAML files", "*.yaml"}}), "a.yaml");
    deferred.set_clipboard("text");
    EXPECT_EQ(shown.clipboard, "text");
}

TEST(DeferredDialogs, NothingIsAnsweredForTheUserBeforeTheWindowCanAsk) {
    DeferredDialogs deferred;
    EXPECT_THROW(deferred.ask_question("Title", "?", "Go back", "Close anyway"), std::logic_error);
    EXPECT_THROW(deferred.ask_save_file(".", ".yaml", {}), std::logic_error);
    EXPECT_THROW(deferred.ask_open_file({}), std::logic_error);
    EXPECT_THROW(deferred.set_clipboard("text"), std::logic_error);
}

}  // namespace
}  // namespace qvr
