// What the form tests share: dialogs that record what a user would see and answer from a
// script, a throw-away configuration folder, and reading files back.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/form/user_dialogs.h"
#include "temp_folder.h"

namespace qvr::testing {

struct Box {
    std::string kind;  // "error", "info" or "question"
    std::string title;
    std::string text;
    std::string details = {};              // the box's details, when it has any
    std::vector<std::string> answers = {};  // a question's two answers
};

struct FileRequest {
    std::string initial_dir;
    std::string default_extension;
    std::vector<FileType> types;
};

class RecordingDialogs : public UserDialogs {
public:
    std::vector<Box> boxes;
    std::vector<std::string> console_lines;
    std::optional<std::string> clipboard;
    // Answers of the file dialogs, in order; nothing (or no answer left) is a cancel.
    std::deque<std::optional<std::string>> save_answers, open_answers;
    // Answers of questions, in order (true: the first); none left takes the first.
    std::deque<bool> question_answers;
    std::vector<FileRequest> save_requests, open_requests;

    void show_error(const std::string& title, const std::string& text) override {
        boxes.push_back({"error", title, text, {}, {}});
    }
    void show_error_details(const std::string& title, const std::string& text,
                            const std::string& details) override {
        boxes.push_back({"error", title, text, details, {}});
    }
    void show_info(const std::string& title, const std::string& text) override {
        boxes.push_back({"info", title, text, {}, {}});
    }
    bool ask_question(const std::string& title, const std::string& text, const std::string& first,
                      const std::string& second) override {
        boxes.push_back({"question", title, text, {}, {first, second}});
        if (question_answers.empty()) return true;
        const bool a = question_answers.front();
        question_answers.pop_front();
        return a;
    }
    std::optional<std::string> ask_save_file(const std::string& initial_dir,
                                             const std::string& default_extension,
                                             const std::vector<FileType>& types) override {
        save_requests.push_back({initial_dir, default_extension, types});
        return next(save_answers);
    }
    std::optional<std::string> ask_open_file(const std::vector<FileType>& types) override {
        open_requests.push_back({"", "", types});
        return next(open_answers);
    }
    void set_clipboard(const std::string& text) override { clipboard = text; }
    void console(const std::string& line) override { console_lines.push_back(line); }

    std::vector<Box> errors() const {
        std::vector<Box> out;
        for (const auto& b : boxes)
            if (b.kind == "error") out.push_back(b);
        return out;
    }
    void clear() {
        boxes.clear();
        console_lines.clear();
    }

private:
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Points an environment variable elsewhere (or unsets it) for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

inline std::string read_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace qvr::testing
