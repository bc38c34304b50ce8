#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/errors.h"

namespace qvr {

// Everything here goes through std::to_chars: printf would follow the user's locale once the
// GUI has set it, and a German desktop would then write 2,5 into a file or a register dump.

std::string shortest_float_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Shortest round-trip digits in scientific form, then laid out as a person reads a
    // floating value: plain decimals for exponents -4..15, d.ddde+XX beyond.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    int exp = std::atoi(sci.c_str() + epos + 1);
    bool neg = !mant.empty() && mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    std::string out;
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= exp + 1) {
            out =
                digits + std::string(static_cast<std::size_t>(exp + 1) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, static_cast<std::size_t>(exp + 1)) + "." +
                  digits.substr(static_cast<std::size_t>(exp + 1));
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        std::string e = std::to_string(std::abs(exp));
        if (e.size() < 2) e.insert(0, "0");
        out += (exp < 0 ? "e-" : "e+") + e;
    }
    return neg ? "-" + out : out;
}

std::string fixed_text(double v, int decimals) {
    if (decimals < 0) throw InvalidArgument("a fixed format needs 0 or more decimals");
    // A NaN has no sign worth showing: "nan", never "-nan".
    if (std::isnan(v)) return "nan";
    // Exact binary value, ties to even: 2.675 -> 2.67 (it is 2.67499...), 0.125 -> 0.12.
    std::string buf(static_cast<std::size_t>(decimals) + 330, '\0');
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

std::string yaml_float_text(double v) {
    if (std::isnan(v)) return ".nan";
    if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
    std::string s = shortest_float_text(v);
    // A YAML 1.1 float needs a point: 1e-08 would read back as a text.
    auto e = s.find('e');
    if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
    return s;
}

std::string hex_text(std::uint64_t v, int width) {
    char buf[20];
    auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string engineering_format(double number, int decimals) {
    // Lower bound of each decade triple, the factor that scales into it, and its suffix.
    struct Range {
        double low;
        double factor;
        const char* suffix;
    };
    static const Range ranges[] = {
        {1e12, 1e-12, "E+12"}, {1e9, 1e-9, "E+9 "},   {1e6, 1e-6, "E+6 "},   {1e3, 1e-3, "E+3 "},
        {1, 1, "E+0 "},        {1e-3, 1e3, "E-3 "},   {1e-6, 1e6, "E-6 "},   {1e-9, 1e9, "E-9 "},
        {1e-12, 1e12, "E-12"}, {1e-15, 1e15, "E-15"}, {1e-18, 1e18, "E-18"},
    };
    if (std::isnan(number) || number >= 1e15) throw ValueError("");
    for (const auto& r : ranges)
        if (number >= r.low) return fixed_text(number * r.factor, decimals) + r.suffix;
    return "0";
}

int find_nearest_index_in_list(double value, const std::vector<double>& lst) {
    int best = -1;
    double best_diff = 0;
    for (std::size_t i = 0; i < lst.size(); ++i) {
        const double diff = std::fabs(lst[i] - value);
        if (best < 0 || diff < best_diff) {
            best = static_cast<int>(i);
            best_diff = diff;
        }
    }
    return best;
}

double find_nearest_value_in_list(double value, const std::vector<double>& lst) {
    const int i = find_nearest_index_in_list(value, lst);
    if (i < 0) throw InvalidArgument("no value to choose from");
    return lst[static_cast<std::size_t>(i)];
}

namespace {
// Decimal digits only, at least one.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    const char* blanks = " \t\r\n";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}
}  // namespace

std::optional<std::string> format_number(const Value& v, const std::string& nb_format) {
    if (!v.is_number() || nb_format.empty()) return std::nullopt;
    const std::string_view f(nb_format);
    if (f.size() >= 3 && f.front() == '.' && f.back() == 'f' &&
        all_digits(f.substr(1, f.size() - 2)))
        return fixed_text(v.as_double(), std::atoi(nb_format.c_str() + 1));
    if (f.back() == 'X' && (f.size() == 1 || all_digits(f.substr(0, f.size() - 1)))) {
        if (!v.is_int()) return std::nullopt;
        const int width = f.size() == 1 ? 0 : std::atoi(nb_format.c_str());
        const std::int64_t i = v.as_int();
        if (i >= 0) return hex_text(static_cast<std::uint64_t>(i), width);
        // The sign takes one place of the width, as in -00005.
        return "-" + hex_text(0 - static_cast<std::uint64_t>(i), width > 1 ? width - 1 : 0);
    }
    return std::nullopt;
}

std::optional<double> parse_number_text(std::string_view text) {
    std::string_view s = trim_blanks(text);
    std::string_view body = s;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    // Mantissa: digits with at most one point and at least one digit; then an optional exponent.
    const auto e = body.find_first_of("eE");
    const std::string_view mant = body.substr(0, e);
    const auto point = mant.find('.');
    const std::string_view whole = mant.substr(0, point);
    const std::string_view frac =
        point == std::string_view::npos ? std::string_view{} : mant.substr(point + 1);
    if (!(whole.empty() || all_digits(whole)) || !(frac.empty() || all_digits(frac)) ||
        (whole.empty() && frac.empty()))
        return std::nullopt;
    if (e != std::string_view::npos) {
        std::string_view exp = body.substr(e + 1);
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
        if (!all_digits(exp)) return std::nullopt;
    }
    // from_chars takes no leading '+'.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double d = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<std::int64_t> parse_integer_text(std::string_view text) {
    std::string_view s = trim_blanks(text);
    const std::string_view digits = !s.empty() && (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
    if (!all_digits(digits)) return std::nullopt;
    // from_chars takes no leading '+'.
    if (s[0] == '+') s.remove_prefix(1);
    std::int64_t i = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), i);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return i;
}

}  // namespace qvr
