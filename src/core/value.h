// One configuration value as a YAML file holds it and as the codecs receive it: nothing, a
// boolean, an integer, a floating value, a text or a list of values. The kind matters to the
// chip's setters: a voltage written 3 (integer) is refused where 3.0 is taken.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qvr {

class Value {
public:
    using List = std::vector<Value>;
    enum class Kind { Null, Bool, Int, Float, Text, List };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(List l) : v_(std::move(l)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_int() const { return kind() == Kind::Int; }
    bool is_float() const { return kind() == Kind::Float; }
    // Integer or floating; a boolean is not a number here.
    bool is_number() const { return is_int() || is_float(); }
    bool is_text() const { return kind() == Kind::Text; }
    bool is_list() const { return kind() == Kind::List; }

    // Accessors throw InvalidArgument when the kind does not match.
    bool as_bool() const;
    std::int64_t as_int() const;
    // An integer or a floating value as double.
    double as_double() const;
    const std::string& as_text() const;
    const List& as_list() const;

    // Truth as a configuration file means it: false, 0, 0.0, "", [] and nothing are false.
    bool truthy() const;

    // The value as a person reads it: True/False, decimal integers, the shortest round-trip
    // text of a floating value with a point or an exponent, texts as they stand, None for
    // nothing, lists as [a, b, 'text'].
    std::string str() const;
    // As str(), but texts in single quotes (the form used inside lists).
    std::string repr() const;
    // Name of the kind as messages show it: "bool", "int", "float", "str", "list", "NoneType".
    std::string kind_name() const;

    // Numbers compare by value across integer and floating (15 equals 15.0); every other kind
    // equals only its own kind. A boolean never equals a number.
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, List> v_;
};

// True when `v` equals one of `list`'s values (numbers by value).
bool contains(const Value::List& list, const Value& v);
// Position of the first entry equal to `v`, or -1.
int index_of(const Value::List& list, const Value& v);

}  // namespace qvr
