/*
 * Compares the text made from doubles and integers with exact expected strings: shortest form,
 * fixed decimals, YAML floats and padded hexadecimal. The YAML form is also passed back through
 * the plain-scalar reader, so writer and reader are held to each other. Infinity, NaN and negative
 * zero run through the float tables because ordinary digit handling does not cover them.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/yaml_io.h"

namespace qvr {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(ShortestFloatText, MatchesWhatAnEngineerReads) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {20.0, "20.0"},
        {1.24e-08, "1.24e-08"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {123456789012345.67, "123456789012345.67"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1e22, "1e+22"},
        {1e23, "1e+23"},
        {-1.5e-300, "-1.5e-300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNan, "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest_float_text(c.v), c.text) << c.text;
}

// Rounding looks at the stored double, not the decimal typed in the source. Only exact ties go to
// the even digit: 0.125 gives 0.12 and 0.375 gives 0.38. A negative value rounded to zero keeps
// its sign, while NaN loses it.
TEST(FixedText, RoundsTheExactBinaryValueHalfToEven) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {2.675, 2, "2.67"},    // 2.67499999... in binary
        {1.0005, 3, "1.000"},  // 1.000499999...
        {0.125, 2, "0.12"},    // exact tie goes to even
        {0.375, 2, "0.38"},   {1.25, 1, "1.2"},
        {2.5, 0, "2"},        {3.5, 0, "4"},
        {0.045, 1, "0.0"},    {-0.0004, 3, "-0.000"},
        {3.3, 3, "3.300"},    {1e20, 1, "100000000000000000000.0"},
        {kInf, 2, "inf"},     {-kNan, 2, "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixed_text(c.v, c.decimals), c.text) << c.v << " ." << c.decimals << "f";
    EXPECT_THROW(fixed_text(1.0, -1), InvalidArgument);
}

// YAML 1.1 floats need a point, so the shortest text 1e-08 becomes 1.0e-08 here.
TEST(YamlFloatText, AlwaysReadsBackAsAFloat) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1e-08, "1.0e-08"}, {10000.0, "10000.0"}, {2.5, "2.5"},
        {1e16, "1.0e+16"},  {1.5e16, "1.5e+16"},  {-2e-07, "-2.0e-07"},
        {kInf, ".inf"},     {-kInf, "-.inf"},     {kNan, ".nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(yaml_float_text(c.v), c.text) << c.text;
}

TEST(YamlFloatText, RoundTripsThroughTheReader) {
    const double values[] = {0.1,     1e-08,    1e22, 123456789.123, 4.594,
                             -0.0,    1.24e-08, 1e16, 5e-324,        1.7976931348623157e308,
                             2.0 / 3, -kInf,    20.0};
    for (double v : values) {
        const std::string text = yaml_float_text(v);
        const Value back = resolve_plain_scalar(text);
        // Checked before the value, since as_double() also accepts an integer and would hide a
        // lost ".0" in 20.0.
        ASSERT_TRUE(back.is_float()) << text;
        EXPECT_EQ(back.as_double(), v) << text;
        // -0.0 == 0.0 holds, so the value comparison alone would miss a lost minus sign.
        EXPECT_EQ(std::signbit(back.as_double()), std::signbit(v)) << text;
    }
    // NaN is unequal to itself, so it cannot join the loop above.
    EXPECT_TRUE(std::isnan(resolve_plain_scalar(yaml_float_text(kNan)).as_double()));
}

TEST(HexText, UpperCaseZeroPadded) {
    EXPECT_EQ(hex_text(0x1f, 6), "00001F");
    EXPECT_EQ(hex_text(0, 2), "00");
    EXPECT_EQ(hex_text(0xabcdef12, 2), "ABCDEF12");  // width is a minimum
    // All 64 bits must survive as unsigned, and a width of 0 adds no padding.
    EXPECT_EQ(hex_text(UINT64_MAX, 0), "FFFFFFFFFFFFFFFF");
}

}  // namespace
}  // namespace qvr
