/*
 * Turns the text of a YAML scalar into a Value. yaml_scalar_value chooses by tag: a plain text
 * goes to resolve_plain_scalar, which asks the is_yaml11_* matchers for its shape and keeps the
 * text when none fits, while an explicit int, float or bool tag goes straight to a construct_*
 * function. The matchers look at characters and compute no value; the constructors parse a copy
 * and throw ValueError when they cannot read it. A tagged text arrives unmatched, so the
 * constructors check their input themselves. No state is kept between calls.
 */
#include "core/yaml_scalars.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/errors.h"
#include "core/yaml_io.h"

namespace qvr {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_digit_or_underscore(char c) {
    return is_digit(c) || c == '_';
}
bool is_octal_or_underscore(char c) {
    return (c >= '0' && c <= '7') || c == '_';
}
bool is_binary_or_underscore(char c) {
    return c == '0' || c == '1' || c == '_';
}
bool is_hex_or_underscore(char c) {
    return is_digit_or_underscore(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Drops a leading + or -.
std::string_view unsigned_part(std::string_view s) {
    return !s.empty() && (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
}

// The length of the run of characters from `from` that `accept`.
template <class Accept>
std::size_t run_of(std::string_view s, std::size_t from, Accept accept) {
    // A `from` equal to the length gives 0 without reading the text, so callers may pass the
    // position after the last character.
    std::size_t i = from;
    while (i < s.size() && accept(s[i])) ++i;
    return i - from;
}

template <class Accept>
bool nonempty_run_of(std::string_view s, Accept accept) {
    // The empty check matters after a prefix: "0x" leaves nothing behind it and stays a text.
    return !s.empty() && run_of(s, 0, accept) == s.size();
}

// From `i`, one or more base-60 groups ":[0-5]?[0-9]"; returns the position after them, or
// npos when there is no well-formed group at `i`. A group is followed by ':' or `stop`.
std::size_t sexagesimal_groups(std::string_view s, std::size_t i, char stop) {
    std::size_t groups = 0;
    // For "190:20:30" from position 3, the two groups move i to 6 and then to 9, the text's
    // length.
    while (i < s.size() && s[i] == ':') {
        const std::size_t digits = run_of(s, i + 1, is_digit);
        // Two digits may go up to 59: 1:59 and 1:7 pass, 1:60 and 1:234 do not.
        if (digits == 0 || digits > 2 || (digits == 2 && s[i + 1] > '5'))
            return std::string_view::npos;
        i += 1 + digits;
        ++groups;
        if (i < s.size() && s[i] != ':' && s[i] != stop) return std::string_view::npos;
    }
    return groups > 0 ? i : std::string_view::npos;
}

// Empty, or an exponent "[eE][-+][0-9]+" to the end.
bool exponent_or_nothing(std::string_view s) {
    if (s.empty()) return true;
    // The sign is required, so 1.5e+3 is a number and 1.5e3 stays a text. The size test comes
    // first and keeps the indexes within the text.
    return s.size() >= 3 && (s[0] == 'e' || s[0] == 'E') && (s[1] == '-' || s[1] == '+') &&
           nonempty_run_of(s.substr(2), is_digit);
}

const std::string kYamlTag = "tag:yaml.org,2002:";

std::string without_underscores(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
    return s;
}

// Splits a leading sign off; true when it was a minus.
bool take_sign(std::string& s) {
    // At most one sign is removed. A second one, as in --5, is left for the number parsers, which
    // refuse it.
    if (s.empty() || (s[0] != '-' && s[0] != '+')) return false;
    bool neg = s[0] == '-';
    s.erase(0, 1);
    return neg;
}

std::vector<std::string> split_colons(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto pos = s.find(':', start);
        // Without a further colon pos is npos, and the oversized count makes substr run to the
        // end. Adjacent colons give an empty part, which parse_magnitude and parse_decimal both
        // refuse.
        parts.push_back(s.substr(start, pos - start));
        if (pos == std::string::npos) return parts;
        start = pos + 1;
    }
}

// Magnitude `digits` in `base`, checked against `limit`. Throws ValueError.
std::uint64_t parse_magnitude(const std::string& digits, int base, std::uint64_t limit) {
    // Reached by a bare sign or prefix, such as "-" or "0x", under an explicit !!int.
    if (digits.empty()) throw ValueError("not an integer");
    std::uint64_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            throw ValueError("not an integer");
        // Letters count as 10 to 15 whatever the base, so this test is what refuses the 8 in 018
        // and the a in 1a.
        if (d >= base) throw ValueError("not an integer");
        const auto ub = static_cast<std::uint64_t>(base);
        // Tested before multiplying, because the product could wrap. With base 10 and the limit
        // 9223372036854775807, v = 922337203685477580 may still take a 7, since (limit - 7) / 10
        // equals v, but an 8 is refused.
        if (v > (limit - static_cast<std::uint64_t>(d)) / ub)
            throw ValueError("integer out of range");
        v = v * ub + static_cast<std::uint64_t>(d);
    }
    return v;
}

// An integer as the YAML 1.1 reader builds it: 0b binary, 0x hex, a leading 0 octal, base 60
// with colons. Registers are at most 64 bits, so anything beyond int64 is refused.
std::int64_t construct_int(const std::string& text) {
    std::string s = without_underscores(text);
    const bool neg = take_sign(s);
    // The negative side reaches one further: 2^63 is allowed after a minus, 2^63 - 1 otherwise.
    const std::uint64_t limit =
        neg ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t mag;
    // A lone 0 must be caught before the octal branch, which would drop it and find no digits.
    if (s == "0") {
        mag = 0;
    } else if (s.rfind("0b", 0) == 0) {
        mag = parse_magnitude(s.substr(2), 2, limit);
    } else if (s.rfind("0x", 0) == 0) {
        mag = parse_magnitude(s.substr(2), 16, limit);
    } else if (!s.empty() && s[0] == '0') {
        mag = parse_magnitude(s.substr(1), 8, limit);
    } else if (s.find(':') != std::string::npos) {
        mag = 0;
        for (const auto& part : split_colons(s)) {
            std::uint64_t p = parse_magnitude(part, 10, limit);
            // parse_magnitude has already held p to the limit, so limit - p cannot wrap.
            if (mag > (limit - p) / 60) throw ValueError("integer out of range");
            // 190:20:30 runs 190, then 190 * 60 + 20 = 11420, then 11420 * 60 + 30 = 685230.
            mag = mag * 60 + p;
        }
    } else {
        mag = parse_magnitude(s, 10, limit);
    }
    // 2^63 has no positive int64 to negate, so INT64_MIN is returned directly.
    if (neg) return mag == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mag);
    return static_cast<std::int64_t>(mag);
}

// A decimal floating text, correctly rounded and independent of the user's locale. Too large
// gives infinity and too small zero, as a YAML 1.1 reader does.
double parse_decimal(const std::string& s) {
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so a pointer short of the end means
    // trailing text. It would also take a minus, which is refused here because callers have
    // already removed the sign.
    if (res.ptr != s.data() + s.size() || s.empty() || s[0] == '-' || s[0] == '+')
        throw ValueError("not a floating value");
    if (res.ec == std::errc::result_out_of_range) {
        // Only the extremes get here: the side of 1 of the first significant digit decides.
        auto e = s.find_first_of("eE");
        std::string mant = s.substr(0, e);
        long exp = e == std::string::npos ? 0 : std::strtol(s.c_str() + e + 1, nullptr, 10);
        auto point = mant.find('.');
        if (point == std::string::npos) point = mant.size();
        auto first = mant.find_first_of("123456789");
        // The power of ten of the first significant digit. 1.0e400 gives 1 - 0 - 1 + 400 = 400, so
        // infinity; 0.001e-400 gives 1 - 4 - 400 = -403, so zero.
        long magnitude =
            static_cast<long>(point) - static_cast<long>(first) + (first < point ? -1 : 0) + exp;
        return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (res.ec != std::errc()) throw ValueError("not a floating value");
    return v;
}

double construct_float(const std::string& text) {
    std::string s = without_underscores(text);
    // Lower case lets one comparison serve .inf, .Inf and .INF. The unsigned char parameter keeps
    // tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool neg = take_sign(s);
    const double sign = neg ? -1.0 : 1.0;
    if (s == ".inf") return sign * std::numeric_limits<double>::infinity();
    if (s == ".nan") return std::numeric_limits<double>::quiet_NaN();
    if (s.find(':') != std::string::npos) {
        auto parts = split_colons(s);
        double value = 0.0, base = 1.0;
        // From the right the weights are 1, 60, 3600: 1:30.5 gives 30.5 + 1 * 60 = 90.5. The sign
        // was taken off first, so it applies to the whole sum.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            value += parse_decimal(*it) * base;
            base *= 60;
        }
        return sign * value;
    }
    return sign * parse_decimal(s);
}

bool construct_bool(const std::string& text) {
    std::string s = text;
    // Under an explicit !!bool mixed case such as yEs is accepted too; a plain text has already
    // passed the stricter is_yaml11_bool.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (s == "yes" || s == "true" || s == "on") return true;
    if (s == "no" || s == "false" || s == "off") return false;
    throw ValueError("not a boolean");
}

}  // namespace

Value yaml_scalar_value(const std::string& text, const std::string& tag) {
    if (tag == "?") return resolve_plain_scalar(text);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    if (tag.rfind(kYamlTag, 0) == 0) {
        const std::string kind = tag.substr(kYamlTag.size());
        if (kind == "int") return Value(construct_int(text));
        if (kind == "float") return Value(construct_float(text));
        if (kind == "bool") return Value(construct_bool(text));
        // The text is dropped unread: !!null gives nothing whatever follows it.
        if (kind == "null") return Value();
    }
    // Quoted, !!str, and tags we have no kind for: the text as written.
    return Value(text);
}


bool is_yaml11_null(std::string_view s) {
    // An empty plain text is nothing, whereas an empty quoted one carries another tag and stays a
    // text.
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

bool is_yaml11_bool(std::string_view s) {
    static constexpr std::string_view words[] = {
        "yes", "Yes", "YES", "no",  "No",  "NO",  "true", "True", "TRUE",
        "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"};
    return std::find(std::begin(words), std::end(words), s) != std::end(words);
}

bool is_yaml11_int(std::string_view s) {
    const std::string_view u = unsigned_part(s);
    if (u.rfind("0b", 0) == 0) return nonempty_run_of(u.substr(2), is_binary_or_underscore);
    if (u.rfind("0x", 0) == 0) return nonempty_run_of(u.substr(2), is_hex_or_underscore);
    if (u == "0") return true;
    // A leading 0 commits to octal: 019 is not retried as decimal and ends up a text.
    if (!u.empty() && u[0] == '0') return nonempty_run_of(u.substr(1), is_octal_or_underscore);
    // Decimal, or base 60 after a decimal head: [1-9][0-9_]*(:[0-5]?[0-9])*
    if (u.empty() || u[0] < '1' || u[0] > '9') return false;
    const std::size_t head = 1 + run_of(u, 1, is_digit_or_underscore);
    // A malformed group gives npos, which cannot equal the length, so one comparison covers both
    // failures.
    return head == u.size() || sexagesimal_groups(u, head, '\0') == u.size();
}

bool is_yaml11_float(std::string_view s) {
    // Compared with the sign still on, so a signed .nan stays a text, while .inf below may carry
    // one.
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
    const std::string_view u = unsigned_part(s);
    if (u == ".inf" || u == ".Inf" || u == ".INF") return true;
    if (!u.empty() && u[0] == '.') {
        // A leading point takes no sign: .5 is a number, -.5 a text.
        if (u.size() != s.size() || u.size() < 2 || !is_digit(u[1])) return false;
        const std::size_t end = 2 + run_of(u, 2, is_digit_or_underscore);
        return exponent_or_nothing(u.substr(end));
    }
    if (u.empty() || !is_digit(u[0])) return false;
    std::size_t i = 1 + run_of(u, 1, is_digit_or_underscore);
    if (i < u.size() && u[i] == '.') {
        const std::size_t end = i + 1 + run_of(u, i + 1, is_digit_or_underscore);
        return exponent_or_nothing(u.substr(end));
    }
    // Base 60 with a fraction and no exponent: 1:30.5
    i = sexagesimal_groups(u, i, '.');
    // Groups that run to the end have no fraction: 1:30 is left to is_yaml11_int.
    if (i == std::string_view::npos || i == u.size() || u[i] != '.') return false;
    return i + 1 + run_of(u, i + 1, is_digit_or_underscore) == u.size();
}

// The order of the tests does not affect the result: a float shape contains a point and an int
// shape does not, and neither fits a null or bool word. An integer shape beyond int64 throws
// ValueError instead of falling back to text.
Value resolve_plain_scalar(const std::string& text) {
    if (is_yaml11_null(text)) return Value();
    if (is_yaml11_bool(text)) return Value(construct_bool(text));
    if (is_yaml11_float(text)) return Value(construct_float(text));
    if (is_yaml11_int(text)) return Value(construct_int(text));
    return Value(text);
}

}  // namespace qvr
