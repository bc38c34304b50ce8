/*
 * Pins down how a Value prints, compares and converts. The two text forms follow Python's
 * spelling, equality lets integers and floating values meet by exact value while keeping other
 * kinds apart, and the typed accessors throw on a kind they do not accept. Failed comparisons
 * print through the PrintTo in print_value.h.
 */
#include "core/value.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/errors.h"
#include "print_value.h"

namespace qvr {
namespace {

TEST(ValueText, ScalarsAndLists) {
    // The two forms differ only for text standing alone; inside a list str() quotes it as well.
    // Quotes are single unless the text holds a single quote and no double one; with both, single
    // quotes stay and the inner one is escaped.
    struct Case {
        Value v;
        const char* str;
        const char* repr;
    } cases[] = {
        {true, "True", "True"},
        {false, "False", "False"},
        {Value(), "None", "None"},
        {-42, "-42", "-42"},
        {2.5, "2.5", "2.5"},
        {20.0, "20.0", "20.0"},
        {1e-08, "1e-08", "1e-08"},
        {"OFF", "OFF", "'OFF'"},
        {"it's", "it's", "\"it's\""},
        {"a'b\"c\\", "a'b\"c\\", "'a\\'b\"c\\\\'"},
        {"tab\there\n", "tab\there\n", "'tab\\there\\n'"},
        {Value::List{0.6, 0.9, "OFF"}, "[0.6, 0.9, 'OFF']", "[0.6, 0.9, 'OFF']"},
        {Value::List{true, false}, "[True, False]", "[True, False]"},
        {Value::List{}, "[]", "[]"},
        {Value::List{1, Value::List{2.0, Value()}}, "[1, [2.0, None]]", "[1, [2.0, None]]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.str(), c.str);
        EXPECT_EQ(c.v.repr(), c.repr);
    }
}

TEST(ValueEquality, NumbersByValueOtherKindsApart) {
    // INT64_MAX is 2^63 - 1, and converting it to double would round it up to 2^63, a false match.
    // INT64_MIN is exactly -2^63, so that pair is equal. Lists apply the same rules element by
    // element and must agree in length.
    struct Case {
        Value a, b;
        bool equal;
    } cases[] = {
        {15, 15.0, true},
        {15.0, 15, true},
        {15, 15.5, false},
        {true, 1, false},
        {false, 0.0, false},
        {"1", 1, false},
        {"1", "1", true},
        {Value(), Value(), true},
        {Value(), false, false},
        {Value::List{15, "a"}, Value::List{15.0, "a"}, true},
        {Value::List{15}, Value::List{15, 15}, false},
        // A double cannot hold 2^53 + 1; the integer must not compare equal to its rounding.
        {std::int64_t{9007199254740993}, 9007199254740992.0, false},
        {std::int64_t{9007199254740992}, 9007199254740992.0, true},
        {INT64_MAX, 9223372036854775808.0, false},
        {INT64_MIN, -9223372036854775808.0, true},
        {0, -0.0, true},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.repr() << " vs " << c.b.repr();
        // Mixed kinds are compared in both orders, since one order being right does not prove the
        // other.
        EXPECT_EQ(c.b == c.a, c.equal) << c.b.repr() << " vs " << c.a.repr();
    }
    const Value::List choices{0.6, 0.9, "OFF"};
    EXPECT_EQ(index_of(choices, Value("OFF")), 2);
    EXPECT_FALSE(contains(choices, Value(1)));
}

TEST(ValueAccess, WrongKindIsAnInvalidArgument) {
    // Integer to double is the one conversion between kinds accepted here. The reverse is refused
    // even for a whole 3.0, booleans do not count as numbers, and text is not parsed.
    EXPECT_EQ(Value(3).as_double(), 3.0);
    EXPECT_THROW(Value(true).as_int(), InvalidArgument);
    EXPECT_THROW(Value(true).as_double(), InvalidArgument);
    EXPECT_THROW(Value(3.0).as_int(), InvalidArgument);
    EXPECT_THROW(Value("3").as_double(), InvalidArgument);
}

}  // namespace
}  // namespace qvr
