// What a user sees and answers outside the form: message boxes, file dialogs, the clipboard.
// The window shows real boxes, tests record them, the command line prints to standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qvr {

struct FileType {
    std::string label;    // "YAML files"
    std::string pattern;  // "*.yaml"
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    virtual void show_error(const std::string& title, const std::string& text) = 0;
    // An error box with a further line of details (the window shows them under the box's
    // "Show Details..." button); without such a place, below the text.
    virtual void show_error_details(const std::string& title, const std::string& text,
                                    const std::string& details) {
        show_error(title, text + "\n" + details);
    }
    virtual void show_info(const std::string& title, const std::string& text) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> ask_save_file(const std::string& initial_dir,
                                                     const std::string& default_extension,
                                                     const std::vector<FileType>& types) = 0;
    virtual std::optional<std::string> ask_open_file(const std::vector<FileType>& types) = 0;
    // A question with two answers; true when the user takes the first. The first answer is
    // the one that loses nothing: a front end that cannot ask shows the question and takes it.
    virtual bool ask_question(const std::string& title, const std::string& text,
                              const std::string& first, const std::string& second) {
        (void)second;
        show_error(title, text + "\n\n" + first + ".");
        return true;
    }
    virtual void set_clipboard(const std::string& text) = 0;
    // A line for the console (minor events such as "Succesfully loaded ...").
    virtual void console(const std::string& line) = 0;
};

// Dialogs of a front end with nobody to pick a file: the command line, a fuzz target. Every
// file dialog is cancelled and the clipboard is left alone, so no input can make it write a file.
class NoFileDialogs : public UserDialogs {
public:
    std::optional<std::string> ask_save_file(const std::string&, const std::string&,
                                             const std::vector<FileType>&) override {
        return std::nullopt;
    }
    std::optional<std::string> ask_open_file(const std::vector<FileType>&) override {
        return std::nullopt;
    }
    void set_clipboard(const std::string&) override {}
};

}  // namespace qvr
