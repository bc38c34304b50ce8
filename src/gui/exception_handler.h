// The last line of defence: a failure that escapes an event handler once the window runs is
// shown to the user, appended to "error_log.txt" in the working directory, and ends the program
// with status -1, so a bench session never goes on in a half-done state without a trace.
#pragma once

#include <QApplication>
#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "core/form/user_dialogs.h"

namespace qvr {

class UnhandledFailureHandler {
public:
    static constexpr const char* BOX_TITLE = "Unhandled Exception";
    static constexpr const char* BOX_TEXT =
        "Unhandled exception !\nSee \"error_log.txt\" file for more details.\nExiting program...";
    static constexpr const char* LOG_FILE = "error_log.txt";

    struct Settings {
        std::string log_folder;                // empty: the working directory
        std::function<void(int status)> exit;  // empty: flush and end the process
        std::function<std::chrono::system_clock::time_point()> now;  // empty: the system clock
    };

    UnhandledFailureHandler(UserDialogs& dialogs, Settings settings);

    // Logs the failure, writes it to the console, shows the box and ends the program.
    // `context` says which event was being handled; it may be empty.
    void handle(std::exception_ptr failure, const std::string& context);

    // "In the handler of ...:\n<type>: <message>\n"; the last line ends with a line break.
    static std::string describe(std::exception_ptr failure, const std::string& context);
    // Local time as 2024-05-01 13:45:07.250000; the fraction is left out when it is zero.
    static std::string log_timestamp(std::chrono::system_clock::time_point t);
    std::string log_file_path() const;

private:
    UserDialogs& dialogs_;
    Settings settings_;
    bool handling_ = false;
};

// The application object of the window: it routes failures that escape event handlers to a
// handler once one is installed (before that, they propagate as usual).
class QvrApplication : public QApplication {
    Q_OBJECT
public:
    using FailureHandler = std::function<void(std::exception_ptr, const std::string& context)>;

    QvrApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    void set_failure_handler(FailureHandler handler) { handler_ = std::move(handler); }
    bool has_failure_handler() const { return static_cast<bool>(handler_); }

private:
    FailureHandler handler_;
};

}  // namespace qvr
