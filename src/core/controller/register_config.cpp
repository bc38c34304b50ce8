/*
 * Derives the value and address lists of a register image from one sorted entry list, so the same
 * index means the same register in each.
 */
#include "core/controller/register_config.h"

#include <algorithm>

namespace qvr {

std::vector<const RegisterConfig*> RegisterSetConfig::get_register_list() const {
    // Sorting a copy leaves entries_ in the order of the add() calls.
    auto sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // This sort must be stable: it keeps the name order from the first sort among entries with
    // equal addresses.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second->address < b.second->address;
    });
    std::vector<const RegisterConfig*> out;
    out.reserve(sorted.size());
    for (const auto& e : sorted) out.push_back(e.second);
    return out;
}

std::vector<int> RegisterSetConfig::register_values_to_list() const {
    std::vector<int> out;
    for (const auto* e : get_register_list()) out.push_back(e->value);
    return out;
}

std::vector<int> RegisterSetConfig::register_addresses_to_list() const {
    std::vector<int> out;
    for (const auto* e : get_register_list()) out.push_back(e->address);
    return out;
}

RegisterConfig* RegisterSetConfig::find(const std::string& member_name) {
    for (auto& e : entries_)
        if (e.first == member_name) return e.second;
    return nullptr;
}

}  // namespace qvr
