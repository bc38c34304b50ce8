/*
 * Holds back boxes and console lines as closures while target_ is null, and forwards them once
 * release_to has set it. show_or_keep makes that choice for the four calls that need no answer;
 * the four that need the user go through released_target, which throws before the release. mutex_
 * guards target_ and kept_, and the dialogs themselves run with it unlocked.
 */
#include "core/form/deferred_dialogs.h"

#include <stdexcept>
#include <string>

namespace qvr {

void DeferredDialogs::release_to(UserDialogs& target) {
    std::vector<std::function<void(UserDialogs&)>> kept;
    {
        std::lock_guard lock(mutex_);
        target_ = &target;
        // Taking the list out empties kept_, so a second release shows nothing twice.
        kept.swap(kept_);
    }
    // Runs after the unlock: std::mutex is not recursive, so a box that led to another call on
    // this object would otherwise deadlock.
    for (const auto& show : kept) show(target);
}

void DeferredDialogs::show_or_keep(std::function<void(UserDialogs&)> show) {
    UserDialogs* target = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!target_) {
            kept_.push_back(std::move(show));
            return;
        }
        target = target_;
    }
    show(*target);
}

UserDialogs& DeferredDialogs::released_target(const char* what) {
    std::lock_guard lock(mutex_);
    if (!target_)
        throw std::logic_error(std::string(what) + " asked before the window could show it");
    return *target_;
}

void DeferredDialogs::show_error(const std::string& title, const std::string& text) {
    // Captured by value, since the caller's strings may be gone when the closure runs at the
    // release.
    show_or_keep([=](UserDialogs& d) { d.show_error(title, text); });
}

void DeferredDialogs::show_error_details(const std::string& title, const std::string& text,
                                         const std::string& details) {
    show_or_keep([=](UserDialogs& d) { d.show_error_details(title, text, details); });
}

void DeferredDialogs::show_info(const std::string& title, const std::string& text) {
    show_or_keep([=](UserDialogs& d) { d.show_info(title, text); });
}

void DeferredDialogs::console(const std::string& line) {
    show_or_keep([=](UserDialogs& d) { d.console(line); });
}

bool DeferredDialogs::ask_question(const std::string& title, const std::string& text,
                                   const std::string& first, const std::string& second) {
    return released_target("a question").ask_question(title, text, first, second);
}

std::optional<std::string> DeferredDialogs::ask_save_file(const std::string& initial_dir,
                                                          const std::string& default_extension,
                                                          const std::vector<FileType>& types) {
    return released_target("a file to save").ask_save_file(initial_dir, default_extension, types);
}

std::optional<std::string> DeferredDialogs::ask_open_file(const std::vector<FileType>& types) {
    return released_target("a file to open").ask_open_file(types);
}

void DeferredDialogs::set_clipboard(const std::string& text) {
    released_target("the clipboard").set_clipboard(text);
}

}  // namespace qvr
