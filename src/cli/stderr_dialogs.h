// The form's boxes as lines on standard error. No dialog is ever asked for on a command line,
// and the form's console notes (such as a missing "config.yaml") are no news there.
#pragma once

#include <ostream>

#include "core/form/user_dialogs.h"

namespace qvr::cli {

class StderrDialogs : public NoFileDialogs {
public:
    explicit StderrDialogs(std::ostream& err) : err_(err) {}
    void show_error(const std::string& title, const std::string& text) override {
        err_ << title << ": " << text << "\n";
        last_error = text;
    }
    // The command line's connection message: the text and its detail line, as every command
    // prints it.
    void show_error_details(const std::string&, const std::string& text,
                            const std::string& details) override {
        err_ << text << "\n" << details << "\n";
        last_error = text + "\n" + details;
    }
    void show_info(const std::string& title, const std::string& text) override {
        err_ << (title.empty() ? "" : title + ": ") << text << "\n";
    }
    // Nobody to ask: the question is printed with the answer that loses nothing.
    bool ask_question(const std::string& title, const std::string& text, const std::string& first,
                      const std::string&) override {
        err_ << title << ": " << text << "\n" << first << ".\n";
        return true;
    }
    void console(const std::string&) override {}

    // The text of the last error shown, for a command that reports it once more as JSON.
    std::string last_error;

private:
    std::ostream& err_;
};

}  // namespace qvr::cli
