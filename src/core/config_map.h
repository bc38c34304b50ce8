// A configuration as a YAML file holds it: YAML id to value, in the file's key order.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/value.h"

namespace qvr {

class ConfigMap {
public:
    // The key is fixed once set: the index beside the ordered entries relies on it.
    using Entry = std::pair<const std::string, Value>;

    ConfigMap() = default;
    ConfigMap(const ConfigMap&) = default;
    ConfigMap(ConfigMap&&) noexcept = default;
    // Fixed keys make the entries unassignable one by one; a whole map is replaced instead.
    ConfigMap& operator=(ConfigMap other) noexcept {
        entries_.swap(other.entries_);
        index_.swap(other.index_);
        return *this;
    }
    ConfigMap(std::initializer_list<Entry> entries) {
        for (const auto& e : entries) set(e.first, e.second);
    }

    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    const Value* find(const std::string& key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    Value* find(const std::string& key) {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    // The value under `key`; KeyError naming the key when it is missing.
    const Value& at(const std::string& key) const {
        if (const Value* v = find(key)) return *v;
        throw KeyError(key);
    }
    // Replaces the value of an existing key in place, or appends a new key at the end. Looked
    // up through the index, so a file of many keys costs no more per key than a small one.
    void set(const std::string& key, Value v) {
        if (Value* old = find(key)) {
            *old = std::move(v);
            return;
        }
        entries_.emplace_back(key, std::move(v));
        try {
            index_.emplace(key, entries_.size() - 1);
        } catch (...) {
            entries_.pop_back();
            throw;
        }
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

    friend bool operator==(const ConfigMap& a, const ConfigMap& b) {
        return a.entries_ == b.entries_;
    }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;  // key to its place in entries_
};

}  // namespace qvr
