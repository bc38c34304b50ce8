/*
 * Gives a configuration value its checked reads, truth test, text forms and equality, each decided
 * by the kind the variant holds. A read of the wrong kind throws InvalidArgument showing the kind
 * and the value. str and repr call each other, so lists nested in lists are written out in full,
 * and equality descends into lists in the same way. The searches at the end rest on that equality.
 */
#include "core/value.h"

#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"

namespace qvr {

namespace {
[[noreturn]] void wrong_kind(const Value& v, const char* wanted) {
    throw InvalidArgument(std::string("expected ") + wanted + ", got " + v.kind_name() + " " +
                          v.repr());
}
}  // namespace

bool Value::as_bool() const {
    if (!is_bool()) wrong_kind(*this, "a boolean");
    return std::get<bool>(v_);
}

std::int64_t Value::as_int() const {
    if (!is_int()) wrong_kind(*this, "an integer");
    return std::get<std::int64_t>(v_);
}

double Value::as_double() const {
    // Integers beyond 2^53 in magnitude may round here, which is why equality does not compare
    // through this conversion.
    if (is_int()) return static_cast<double>(std::get<std::int64_t>(v_));
    if (is_float()) return std::get<double>(v_);
    wrong_kind(*this, "a number");
}

const std::string& Value::as_text() const {
    if (!is_text()) wrong_kind(*this, "a text");
    return std::get<std::string>(v_);
}

const Value::List& Value::as_list() const {
    if (!is_list()) wrong_kind(*this, "a list");
    return std::get<List>(v_);
}

bool Value::truthy() const {
    switch (kind()) {
        case Kind::Null:
            return false;
        case Kind::Bool:
            return std::get<bool>(v_);
        case Kind::Int:
            return std::get<std::int64_t>(v_) != 0;
        case Kind::Float:
            // -0.0 is false like 0.0, while NaN differs from zero and so counts as true.
            return std::get<double>(v_) != 0.0;
        case Kind::Text:
            return !std::get<std::string>(v_).empty();
        case Kind::List:
            return !std::get<List>(v_).empty();
    }
    return false;
}

std::string Value::str() const {
    switch (kind()) {
        case Kind::Null:
            return "None";
        case Kind::Bool:
            return std::get<bool>(v_) ? "True" : "False";
        case Kind::Int:
            return std::to_string(std::get<std::int64_t>(v_));
        case Kind::Float:
            return shortest_float_text(std::get<double>(v_));
        case Kind::Text:
            return std::get<std::string>(v_);
        case Kind::List: {
            std::string out = "[";
            const auto& l = std::get<List>(v_);
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (i) out += ", ";
                // repr, not str, so that the text '1' in a list stays distinct from the integer 1:
                // [1, '1'].
                out += l[i].repr();
            }
            return out + "]";
        }
    }
    return {};
}

std::string Value::repr() const {
    if (!is_text()) return str();
    // Quoted the way the messages have always shown texts in lists: single quotes, double
    // quotes when the text holds a single quote and no double one, control bytes escaped.
    const std::string& t = std::get<std::string>(v_);
    // it's becomes "it's" without escapes; a text holding both kinds of quote stays in single
    // quotes, with its single quotes escaped.
    const bool dq = t.find('\'') != std::string::npos && t.find('"') == std::string::npos;
    const char quote = dq ? '"' : '\'';
    std::string out(1, quote);
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 letters, are not negative and taken
    // for control bytes; they pass through unchanged.
    for (unsigned char c : t) {
        if (c == '\\' || c == static_cast<unsigned char>(quote)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            // High digit, then low: byte 0x1b gives \x1b.
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + quote;
}

std::string Value::kind_name() const {
    switch (kind()) {
        case Kind::Null:
            return "NoneType";
        case Kind::Bool:
            return "bool";
        case Kind::Int:
            return "int";
        case Kind::Float:
            return "float";
        case Kind::Text:
            return "str";
        case Kind::List:
            return "list";
    }
    return {};
}

namespace {
// Exact comparison: 2^53 + 1 must not equal 2^53 just because the double cannot hold it.
bool int_equals_double(std::int64_t i, double d) {
    // The range is -2^63 up to but not including 2^63, outside which the cast below would be
    // undefined. The negated form also turns NaN away, since it fails both comparisons.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    if (std::trunc(d) != d) return false;
    return static_cast<std::int64_t>(d) == i;
}
}  // namespace

bool operator==(const Value& a, const Value& b) {
    if (a.is_int() && b.is_float()) return int_equals_double(a.as_int(), b.as_double());
    if (a.is_float() && b.is_int()) return int_equals_double(b.as_int(), a.as_double());
    // Different kinds are unequal here, so true does not equal 1. Lists compare item by item
    // through this operator, so [15] equals [15.0].
    return a.v_ == b.v_;
}

bool contains(const Value::List& list, const Value& v) {
    return index_of(list, v) >= 0;
}

int index_of(const Value::List& list, const Value& v) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == v) return static_cast<int>(i);
    return -1;
}

}  // namespace qvr
