// A configuration as a YAML file holds it: YAML id to value, in the file's key order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/value.h"

namespace qvr {

class ConfigMap {
public:
    using Entry = std::pair<std::string, Value>;

    ConfigMap() = default;
    ConfigMap(std::initializer_list<Entry> entries) {
        for (const auto& e : entries) set(e.first, e.second);
    }

    bool contains(const std::string& key) const { return find(key) != nullptr; }
    const Value* find(const std::string& key) const {
        for (const auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    Value* find(const std::string& key) {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    // The value under `key`; KeyError naming the key when it is missing.
    const Value& at(const std::string& key) const {
        if (const Value* v = find(key)) return *v;
        throw KeyError(key);
    }
    // Replaces the value of an existing key in place, or appends a new key at the end.
    void set(const std::string& key, Value v) {
        if (Value* old = find(key))
            *old = std::move(v);
        else
            entries_.emplace_back(key, std::move(v));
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
};

}  // namespace qvr
