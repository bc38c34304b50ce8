// Dialogs for start-up work done off the window's thread, while the window builds its frame:
// the boxes and console lines that work produces are kept, in order, and shown on the window's
// thread once it takes the work's result. From then on every call goes straight through.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "core/form/user_dialogs.h"

namespace qvr {

class DeferredDialogs : public UserDialogs {
public:
    // Shows what was kept, in the order it came, then passes every later call to `target`.
    // Called on the window's thread, after the work that used these dialogs has ended.
    void release_to(UserDialogs& target);

    void show_error(const std::string& title, const std::string& text) override;
    void show_error_details(const std::string& title, const std::string& text,
                            const std::string& details) override;
    void show_info(const std::string& title, const std::string& text) override;
    void console(const std::string& line) override;

    // A question, a file choice or the clipboard needs the user now: before the release they
    // are a fault of the caller (LogicError), never a silent default answer.
    bool ask_question(const std::string& title, const std::string& text, const std::string& first,
                      const std::string& second) override;
    std::optional<std::string> ask_save_file(const std::string& initial_dir,
                                             const std::string& default_extension,
                                             const std::vector<FileType>& types) override;
    std::optional<std::string> ask_open_file(const std::vector<FileType>& types) override;
    void set_clipboard(const std::string& text) override;

private:
    // Keeps `show` for the release, or runs it on the target when released already.
    void show_or_keep(std::function<void(UserDialogs&)> show);
    UserDialogs& released_target(const char* what);

    std::mutex mutex_;
    std::vector<std::function<void(UserDialogs&)>> kept_;
    UserDialogs* target_ = nullptr;
};

}  // namespace qvr
