// The number rules of the form: engineering texts, the nearest choice, row formats and what
// counts as a typed number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/number_text.h"

namespace qvr {
namespace {

// Pins down the number helpers of the form with tables of inputs and expected texts or values. The
// cases cover both sides of each limit: what is converted, and what is refused by an empty
// optional, an index of -1 or an exception. Each helper is called directly, without a model, and
// the tests share no state.
TEST(EngineeringFormat, ScalesIntoADecadeTripleWithAFixedWidthSuffix) {
    struct Case {
        double number;
        int decimals;
        const char* text;
    } cases[] = {
        {0.0123, 2, "12.30E-3 "},
        {1500, 1, "1.5E+3 "},
        {2.5e-13, 3, "250.000E-15"},
        {-4, 2, "0"},
        {0, 2, "0"},
        {9e-19, 2, "0"},
        {1e-18, 1, "1.0E-18"},
        {999.999, 2, "1000.00E+0 "},  // rounding does not move a result into the next range
        {1, 0, "1E+0 "},
        {2.2e6, 2, "2.20E+6 "},
        {7.5e12, 1, "7.5E+12"},
    };
    // The exponent is a multiple of three and its suffix fills four characters: 0.0123 gives
    // "12.30E-3 " with a trailing space, 2.5e-13 gives "250.000E-15" without one. Zero, negative
    // numbers and numbers below 1e-18 give a plain "0".
    for (const auto& c : cases) EXPECT_EQ(engineering_format(c.number, c.decimals), c.text);
    // 1e15 is the first power of ten beyond the E+12 range, which ends the scale. It is refused
    // like infinity and NaN, with an exception that carries an empty message.
    for (double bad : {1e15, std::numeric_limits<double>::infinity(), std::nan("")}) {
        try {
            engineering_format(bad, 2);
            ADD_FAILURE() << bad;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "");
        }
    }
}

// 2.5 is as far from 2 as from 3, and the earlier 2 wins. For an empty list the index form returns
// -1, while the value form has nothing to return and throws.
TEST(FindNearestValueInList, TakesTheEarliestOfEquallyNearValues) {
    EXPECT_EQ(find_nearest_value_in_list(2.5, {1, 2, 3}), 2);
    EXPECT_EQ(find_nearest_value_in_list(-100, {1, 2, 3}), 1);
    EXPECT_EQ(find_nearest_index_in_list(0.37, {0.3, 0.36, 0.405}), 1);
    EXPECT_EQ(find_nearest_index_in_list(1, {}), -1);
    EXPECT_THROW(find_nearest_value_in_list(1, {}), InvalidArgument);
}

// An empty optional means the format does not fit: a fraction under hex, a text, a boolean, or a
// format that is empty or just "g". In "06X" the sign counts towards the width of six, so -5
// becomes "-00005".
TEST(FormatNumber, AppliesWhereTheFormatFits) {
    struct Case {
        Value v;
        const char* fmt;
        std::optional<std::string> text;
    } cases[] = {
        {2.5, ".2f", "2.50"},  {15, ".1f", "15.0"},   {0.3, ".3f", "0.300"}, {1.8, ".0f", "2"},
        {26, "06X", "00001A"}, {-5, "06X", "-00005"}, {2.5, "06X", {}},      {"OFF", ".1f", {}},
        {true, ".0f", {}},     {2.5, "", {}},         {2.5, "g", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(format_number(c.v, c.fmt), c.text) << c.v.repr() << c.fmt;
}

// A leading zero does not mean octal: "017" is 17. "5." and "1e4" are numbers but not integers,
// because of how they are written. "1e999" is well formed but too large for a double, so it gives
// nothing.
TEST(ParseNumberText, TakesDecimalNumbersAsTyped) {
    struct Case {
        const char* text;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
    } cases[] = {
        {"2.5", 2.5, {}}, {" 300.5 ", 300.5, {}},  {"-.5", -0.5, {}}, {"5.", 5.0, {}},
        {"1e4", 1e4, {}}, {"+1.5E-3", 1.5e-3, {}}, {"017", 17, 17},   {"-3", -3, -3},
        {"", {}, {}},     {".", {}, {}},           {"inf", {}, {}},   {"nan", {}, {}},
        {"0x1F", {}, {}}, {"1_000", {}, {}},       {"1e", {}, {}},    {"2.5.1", {}, {}},
        {"+-5", {}, {}},  {"1e999", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_number_text(c.text), c.number) << c.text;
        EXPECT_EQ(parse_integer_text(c.text), c.integer) << c.text;
    }
}

}  // namespace
}  // namespace qvr
