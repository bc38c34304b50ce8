#include "core/form/variable.h"

#include <algorithm>

namespace qvr {

void Variable::set(const std::string& text) {
    if (boolean_) {
        set_bool(text == "True" || text == "true" || text == "1");
        return;
    }
    text_ = text;
    notify();
}

void Variable::set_bool(bool value) {
    flag_ = value;
    if (boolean_) text_ = value ? "True" : "False";
    notify();
}

int Variable::add_observer(Observer o) {
    observers_.emplace_back(next_id_, std::move(o));
    return next_id_++;
}

void Variable::remove_observer(int id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Variable::notify() {
    // A change made by this variable's own observers does not notify again: an interlock that
    // corrects the value it was called for must not call itself forever.
    if (notifying_) return;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{notifying_};
    notifying_ = true;
    // Observers may detach themselves (or others) while running: walk a copy.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer(name_);
}

}  // namespace qvr
