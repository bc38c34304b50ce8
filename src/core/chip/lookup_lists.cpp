#include "core/chip/lookup_lists.h"

#include <cstdint>
#include <initializer_list>

namespace qvr::lookup_lists {

namespace {

using Code = std::int64_t;

// An entry in millivolts as an exact fraction.
struct Fraction {
    std::int64_t num;
    std::int64_t den;
};

enum class Digits { Round, Cut };  // halves rounded up, or truncated after the third decimal

// Codes first..last take the value milli(code) / 1000 volts.
struct Segment {
    int first;
    int last;
    Digits digits;
    Fraction (*milli)(Code i);
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

Value::List build(int size, std::initializer_list<Segment> segments) {
    Value::List list(static_cast<std::size_t>(size));
    for (const Segment& s : segments) {
        for (int i = s.first; i <= s.last; ++i) {
            const Fraction f = s.milli(i);
            const std::int64_t milli = s.digits == Digits::Round
                                           ? floor_div(2 * f.num + f.den, 2 * f.den)
                                           : floor_div(f.num, f.den);
            // Both operands are exact doubles, so the quotient is the double nearest to the
            // three-decimal value, the same one a YAML reader gives for its text.
            list[static_cast<std::size_t>(i)] = static_cast<double>(milli) / 1000.0;
        }
    }
    return list;
}

// 18.75 mV steps: 0.01875 V x n is 75 n / 4 mV.
Fraction storage_step(std::int64_t n) {
    return {75 * n, 4};
}

}  // namespace

// The segment tables read as the chip's documentation gives them: codes, rounding, millivolts.
// clang-format off

Value::List vovdis() {
    return build(64, {
        {0, 63, Digits::Round, [](Code i) { return storage_step(128 + i); }},
    });
}

Value::List vovch() {
    return build(128, {
        {0, 101, Digits::Round, [](Code i) { return storage_step(144 + i); }},
        {102, 127, Digits::Round, [](Code) { return Fraction{4594, 1}; }},
    });
}

Value::List vchrdy() {
    return build(100, {
        {0, 65, Digits::Round, [](Code i) { return storage_step(131 + i); }},
        {66, 99, Digits::Cut, [](Code i) { return storage_step(131 + i); }},
    });
}

Value::List srcregux_lvl() {
    return build(256, {
        {0, 36, Digits::Round, [](Code) { return Fraction{0, 1}; }},
        {37, 115, Digits::Round, [](Code i) { return Fraction{15 * (i - 17), 1}; }},
        {116, 148, Digits::Round, [](Code i) { return Fraction{1500 * (i - 50), 67}; }},
        {149, 198, Digits::Round, [](Code i) { return Fraction{1500 * (i - 100), 33}; }},
        {199, 255, Digits::Round, [](Code) { return Fraction{4455, 1}; }},
    });
}

Value::List src_value() {
    return build(186, {
        {0, 6, Digits::Round, [](Code) { return Fraction{113, 1}; }},
        {7, 12, Digits::Round, [](Code i) { return Fraction{113 + 15 * (i - 6), 1}; }},
        {13, 57, Digits::Round, [](Code i) { return Fraction{15 * (2 * i - 17), 1}; }},
        {58, 103, Digits::Round, [](Code) { return Fraction{0, 1}; }},  // refused codes
        {104, 121, Digits::Round, [](Code i) { return Fraction{1500 * (2 * i - 145), 67}; }},
        {122, 158, Digits::Round, [](Code) { return Fraction{0, 1}; }},  // refused codes
        {159, 185, Digits::Round, [](Code i) { return Fraction{1500 * (2 * i - 273), 33}; }},
    });
}

// clang-format on

}  // namespace qvr::lookup_lists
