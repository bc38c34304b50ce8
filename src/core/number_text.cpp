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

}  // namespace qvr
