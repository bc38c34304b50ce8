// A text or boolean value holder with synchronous change observers, as the window's controls
// use them. Every set notifies at once, inside the call that changed it, even when the value
// stays the same; a set made while this same variable's observers run does not notify again
// (other variables still do), which keeps the interlocks from recursing on themselves.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvr {

class Variable {
public:
    using Observer = std::function<void(const std::string& variable_name)>;

    explicit Variable(std::string name, bool boolean = false)
        : name_(std::move(name)), boolean_(boolean), text_(boolean ? "False" : "") {}
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    const std::string& name() const { return name_; }
    bool is_boolean() const { return boolean_; }

    // A boolean variable reads "True"/"False" as text and takes "True", "true" or "1" as true.
    const std::string& get() const { return text_; }
    bool get_bool() const { return flag_; }
    void set(const std::string& text);
    void set_bool(bool value);

    // Observers run in the order they were added. Returns an id for remove_observer.
    int add_observer(Observer o);
    void remove_observer(int id);

private:
    void notify();

    std::string name_;
    bool boolean_;
    std::string text_;
    bool flag_ = false;
    bool notifying_ = false;
    int next_id_ = 0;
    std::vector<std::pair<int, Observer>> observers_;
};

}  // namespace qvr
