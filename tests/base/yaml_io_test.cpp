/*
 * Pins down how configuration text becomes typed settings, from single scalars up to whole files
 * on disk. The shape predicates and resolve_plain_scalar are called directly, while the other
 * cases go through parse_yaml_map or read_yaml_file, so that resolution is also seen behind the
 * YAML library. A number that cannot be held is a ValueError at scalar level and reaches the
 * caller of parse_yaml_map as a FileError carrying file and line. Repeated keys are no error: they
 * go to a warning receiver, or to standard error when none is given.
 */
#include "core/yaml_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/yaml_scalars.h"
#include "print_value.h"

namespace qvr {
namespace {

using Kind = Value::Kind;

// One setting per document, so each case goes through yaml-cpp and our resolution together.
Value read_one(const std::string& scalar) {
    // The scalar has to sit under a key because a document that is only a scalar is refused. An
    // empty scalar gives "k: " with nothing after it, which is how the table reaches the null
    // case.
    ConfigMap m = parse_yaml_map("k: " + scalar + "\n", "t.yaml");
    return m.at("k");
}

// Covers each kind with its near misses. Base 60 gives 190:20:30 = 190*3600 + 20*60 + 30 = 685230
// and 1:30.5 = 60 + 30.5, but 1:60 stays text because a later group ends at 59. An exponent needs
// both a point and a sign, so 1.0e+999 overflows to infinity while 1.0e999 is only text. 017 is
// octal 15, and 09 is text since 9 is no octal digit.
TEST(YamlScalars, ResolveAsAYaml11Reader) {
    struct Case {
        const char* text;
        Value expected;
        Kind kind;
    } cases[] = {
        // integers
        {"15", 15, Kind::Int},
        {"0x1F", 31, Kind::Int},
        {"-0x1f", -31, Kind::Int},
        {"0b101", 5, Kind::Int},
        {"017", 15, Kind::Int},
        {"0", 0, Kind::Int},
        {"-0", 0, Kind::Int},
        {"1_000", 1000, Kind::Int},
        {"+5", 5, Kind::Int},
        {"190:20:30", 685230, Kind::Int},
        {"9223372036854775807", INT64_MAX, Kind::Int},
        {"-9223372036854775808", INT64_MIN, Kind::Int},
        // floats need a point (or are .inf/.nan)
        {"-3.5", -3.5, Kind::Float},
        {".5", 0.5, Kind::Float},
        {"1.", 1.0, Kind::Float},
        {"2.50", 2.5, Kind::Float},
        {"1.0e-08", 1e-08, Kind::Float},
        {"1.0E+3", 1000.0, Kind::Float},
        {"1_000.5", 1000.5, Kind::Float},
        {"1:30.5", 90.5, Kind::Float},
        {"08.5", 8.5, Kind::Float},
        {"1.0e+999", std::numeric_limits<double>::infinity(), Kind::Float},
        {"1.0e-999", 0.0, Kind::Float},
        {"-.inf", -std::numeric_limits<double>::infinity(), Kind::Float},
        // look like numbers, but are texts to a YAML 1.1 reader
        {"1e-08", "1e-08", Kind::Text},
        {"1.0e8", "1.0e8", Kind::Text},
        {"1.0e999", "1.0e999", Kind::Text},
        {"09", "09", Kind::Text},
        {"-.5", "-.5", Kind::Text},
        {"._5", "._5", Kind::Text},
        {"0x", "0x", Kind::Text},
        {"1:60", "1:60", Kind::Text},
        {"0:30", "0:30", Kind::Text},
        {"3 V", "3 V", Kind::Text},
        // quoted values stay texts
        {"\"3\"", "3", Kind::Text},
        {"'3.0'", "3.0", Kind::Text},
        {"'True'", "True", Kind::Text},
        {"\"\"", "", Kind::Text},
        // booleans: the words, not the letters
        {"True", true, Kind::Bool},
        {"yes", true, Kind::Bool},
        {"ON", true, Kind::Bool},
        {"OFF", false, Kind::Bool},
        {"No", false, Kind::Bool},
        {"FALSE", false, Kind::Bool},
        {"y", "y", Kind::Text},
        {"n", "n", Kind::Text},
        {"tRUE", "tRUE", Kind::Text},
        // nothing
        {"~", Value(), Kind::Null},
        {"null", Value(), Kind::Null},
        {"NULL", Value(), Kind::Null},
        {"", Value(), Kind::Null},
        {"nULL", "nULL", Kind::Text},
        // explicit tags
        {"!!str 5", "5", Kind::Text},
        {"!!str ~", "~", Kind::Text},
        {"!!float 3", 3.0, Kind::Float},
        {"!!float 1e-08", 1e-08, Kind::Float},
        {"!!int 0x10", 16, Kind::Int},
        {"!!bool on", true, Kind::Bool},
        {"!!null x", Value(), Kind::Null},
        {"!custom 7", "7", Kind::Text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v = read_one(c.text);
        // The kind is compared separately because values of different kinds can be equal, as 3 and
        // 3.0 are; the value check alone would let an integer pass for a float.
        EXPECT_EQ(v.kind(), c.kind);
        EXPECT_EQ(v, c.expected);
    }
    // These stand outside the table because equality cannot judge them: -0.0 equals 0.0, so only
    // the sign bit shows the minus was kept, and NaN is unequal even to itself.
    EXPECT_TRUE(std::signbit(read_one("-0.0").as_double()));
    EXPECT_TRUE(std::isnan(read_one(".NaN").as_double()));
    EXPECT_TRUE(read_one(".nAn").is_text());
}

// The shapes as the YAML 1.1 resolver writes them. The reader matches them by hand, in one
// pass (a regular expression recursed once per character and overflowed the stack on a long
// scalar); here they are the reference that every short text is checked against.
TEST(YamlScalars, HandMatcherAgreesWithTheResolverPatterns) {
    // regex_match must cover the whole text, so the patterns carry no anchors.
    const std::regex bool_re(
        "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
    // The empty alternative after the last bar makes the empty text a null.
    const std::regex null_re("~|null|Null|NULL|");
    // Underscores count as digits in these shapes, so "0x_" matches as an integer although it
    // holds no digit; resolving it is then an error, not a fallback to text.
    const std::regex int_re(
        "[-+]?0b[01_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
        "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+");
    // A sign is allowed before a leading digit or before .inf, but not before a bare point: "-.5"
    // matches no alternative while ".5" does.
    const std::regex float_re(
        "[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+][0-9]+)?|\\.[0-9][0-9_]*(?:[eE][-+][0-9]+)?"
        "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(?:inf|Inf|INF)"
        "|\\.(?:nan|NaN|NAN)");
    std::vector<std::string> differ;
    // All four predicates are compared for every text, so a text claimed by the wrong kind shows
    // up as well as one that is missed. Differences are collected, which keeps one fault from
    // flooding the output with thousands of failures.
    auto check = [&](const std::string& s) {
        if (is_yaml11_null(s) != std::regex_match(s, null_re) ||
            is_yaml11_bool(s) != std::regex_match(s, bool_re) ||
            is_yaml11_int(s) != std::regex_match(s, int_re) ||
            is_yaml11_float(s) != std::regex_match(s, float_re))
            differ.push_back(s);
    };
    // Every text of up to four characters over the characters the shapes care about, and of
    // five over most of them.
    auto every_text = [&](const std::string& alphabet, std::size_t longest) {
        // level holds all texts of exactly len characters, beginning with the empty one, and each
        // round appends every letter of the alphabet to each of them.
        std::vector<std::string> level{""};
        for (std::size_t len = 0; len <= longest; ++len) {
            std::vector<std::string> next;
            for (const auto& s : level) {
                check(s);
                // The longest texts are checked but not extended; otherwise one more level, larger
                // by the size of the alphabet, would be built and thrown away.
                if (len < longest)
                    for (char c : alphabet) next.push_back(s + c);
            }
            level = std::move(next);
        }
    };
    // Thirteen characters up to length 4 make 30941 texts, and ten up to length 5 make 111111.
    // Adding a character or a length multiplies the run time accordingly.
    every_text("0169_.:e+-xbA", 4);
    every_text("019_.:e+-x", 5);
    // Longer texts and words that the two alphabets cannot spell, such as .inf, .NaN and the
    // booleans.
    for (const char* s :
         {"190:20:30", "1:30.5",   "-1:59:59.25",  "1:123",       "1:60",  "0:30",   "0b",   "0x",
          "0_",        "0x_Ff",    "+0b1_0",       ".inf",        "+.INF", "-.Inf",  ".iNF", ".NaN",
          "+.nan",     "1.0e+999", "1.0e8",        "12.5E-3",     "._5",   "1__.__", "On",   "oN",
          "NULL",      "nuLL",     "1:2:3:4:5:6.", "1:2:3:4:5:6", "1:2x",  "1:2.x"})
        check(s);
    if (differ.size() > 20) differ.resize(20);
    EXPECT_THAT(differ, ::testing::IsEmpty()) << "texts the matcher resolves differently";
}

// Each shape gets a text of some 30000 characters, which a matcher recursing per character could
// not take. The long integer has a valid shape but no 64-bit value, so it throws, while the same
// digits with a point become infinity. Underscores are dropped, leaving 1 from a one followed by
// 30000 of them.
TEST(YamlScalars, ScalarsOfAnyLengthResolveWithoutRecursion) {
    const std::string digits(30000, '1');
    EXPECT_TRUE(is_yaml11_int(digits));
    EXPECT_TRUE(is_yaml11_float(digits + ".5e+3"));
    EXPECT_FALSE(is_yaml11_float(digits));
    EXPECT_TRUE(is_yaml11_int("1" + std::string(30000, '_')));
    EXPECT_THROW(resolve_plain_scalar(digits), ValueError);  // integer out of range
    EXPECT_TRUE(std::isinf(resolve_plain_scalar(digits + ".5").as_double()));
    EXPECT_EQ(resolve_plain_scalar("1" + std::string(30000, '_')), Value(1));
    EXPECT_EQ(resolve_plain_scalar(std::string(30000, 'x')), Value(std::string(30000, 'x')));
}

// Each text has a number's shape or an explicit tag, yet no value of that kind: one past either
// end of the 64-bit range, 2^64 in hex, a prefix without digits, and tags that do not fit their
// text. None may fall back to text.
TEST(YamlScalars, NumbersThatCannotBeHeldAreErrorsWithTheLine) {
    const char* bad[] = {"9223372036854775808",
                         "-9223372036854775809",
                         "0x1_0000_0000_0000_0000",
                         "0x_",
                         "!!int 1.5",
                         "!!bool maybe",
                         "!!float abc"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            // The bad value sits on the second line so that a reported line of 2 cannot be a mere
            // default or the start of the document.
            parse_yaml_map(std::string("a: 1\nb: ") + text + "\n", "cfg.yaml");
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "cfg.yaml");
            EXPECT_EQ(e.line(), 2);
        }
    }
    try {
        parse_yaml_map("b: 99999999999999999999\n", "cfg.yaml");
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_NE(e.problem().find("integer out of range"), std::string::npos) << e.what();
    }
}

// Mixes carriage returns, blank lines, comments and nested lists. The quoted 'OFF' must stay text
// inside a list, while the bare yes and ~ beside it become true and null.
TEST(YamlFile, KeepsKeyOrderAndListsAndCrLf) {
    const ConfigMap m = parse_yaml_map(
        "\r\n# ----- title -----\r\n\r\nzeta: 2.50       # comment\r\nalpha: True\r\n"
        "choices: [0.6, 0.9, 'OFF']\r\nnested:\r\n  - 1\r\n  - [yes, ~]\r\nmode: \"counter\"\r\n",
        "cfg.yaml");
    const ConfigMap expected{
        {"zeta", 2.5},
        {"alpha", true},
        {"choices", Value::List{0.6, 0.9, "OFF"}},
        {"nested", Value::List{1, Value::List{true, Value()}}},
        {"mode", "counter"},
    };
    EXPECT_EQ(m, expected);
    EXPECT_TRUE(m.at("zeta").is_float());
}

// A third occurrence still changes the value but adds no second warning for that key.
TEST(YamlFile, RepeatedKeyTakesLastValueAtFirstPlaceWithOneWarningEach) {
    std::vector<std::string> warnings;
    const auto collect = [&](const std::string& line) { warnings.push_back(line); };
    const ConfigMap m = parse_yaml_map("a: 1\nb: 2\na: 3\n\na: 4\n", "cfg.yaml", collect);
    const ConfigMap expected{{"a", 4}, {"b", 2}};
    EXPECT_EQ(m, expected);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "cfg.yaml:3: a is given twice, on lines 1 and 3; the value of line 3 "
                            "is used"}));
    // A file that repeats many keys gets a line for each of the first ten, then one more.
    warnings.clear();
    std::string many;
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 12; ++k)
            many += "k" + std::to_string(k) + ": " + std::to_string(round) + "\n";
    EXPECT_EQ(parse_yaml_map(many, "many.yaml", collect).at("k11"), Value(2));
    // Must be an ASSERT, since entries 9 and 10 are indexed next.
    ASSERT_EQ(warnings.size(), 11u);
    EXPECT_EQ(warnings[9],
              "many.yaml:22: k9 is given twice, on lines 10 and 22; the value of line 22 is used");
    EXPECT_EQ(warnings[10],
              "many.yaml:23: more keys are given more than once; the last value of each is used");
    // Keys are resolved like values, so yes: and True: are one setting, as the reader sees it.
    warnings.clear();
    // Keys end up as the text of their resolved value: yes becomes "True", 0x10 becomes "16" and ~
    // becomes "None". Settings must be looked up under those names.
    const ConfigMap keys = parse_yaml_map("yes: 1\n0x10: a\nTrue: 2\n~: n\n", "cfg.yaml", collect);
    const ConfigMap expected_keys{{"True", 2}, {"16", "a"}, {"None", "n"}};
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(warnings, (std::vector<std::string>{"cfg.yaml:3: True is given twice, on lines 1 "
                                                  "and 3; the value of line 3 is used"}));
    // Without a receiver the warning is a line on standard error.
    ::testing::internal::CaptureStderr();
    parse_yaml_map("a: 1\na: 2\n", "cfg.yaml");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "cfg.yaml:2: a is given twice, on lines 1 and 2; the value of line 2 is used\n");
}

// A line of 0 marks an error that belongs to no line, as when the document is empty or only a
// comment. For an unclosed list the line is where the text ends, so two lines of text give 3.
TEST(YamlFile, StructuralErrorsNameFileAndLine) {
    struct Case {
        const char* doc;
        int line;
        const char* problem;  // part of the message, or empty
    } cases[] = {
        {"a: 1\nb: [1, 2\n", 3, ""},
        {"a: 1\n  b: 2\n", 2, ""},
        {"a: 1\nb:\n  c: 2\n", 3, "nested mappings are not supported"},
        {"a: [1, {c: 2}]\n", 1, "nested mappings are not supported"},
        {"", 0, "the file holds no mapping of settings"},
        {"# only a comment\n", 0, "the file holds no mapping of settings"},
        {"\n\n5\n", 3, "the file holds no mapping of settings"},
        {"- a\n- b\n", 1, "the file holds no mapping of settings"},
        {"a: 1\n---\nb: 2\n", 3, "more than one document"},
        {"? [1, 2]\n: x\n", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        try {
            parse_yaml_map(c.doc, "my.yaml");
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "my.yaml");
            EXPECT_EQ(e.line(), c.line);
            // An empty expected problem is found at position 0, so those cases check only file and
            // line.
            EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.what();
            if (c.line > 0) {
                const std::string where = "my.yaml:" + std::to_string(c.line) + ": ";
                // rfind starting at 0 can match only at the very beginning, which makes this a
                // prefix test.
                EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
            }
        }
    }
}

// Gives each test a directory of its own, named after the test so that two tests of this fixture
// do not share files, and removes it with all its contents afterwards.
class YamlFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qvr_yaml_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(YamlFileOnDisk, ReadsAFileAndReportsMissingOrUnreadableOnes) {
    const auto file = dir_ / "config.yaml";
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(file) << "vchrdy: 3.3\nenable: False\n";
    const ConfigMap expected{{"vchrdy", 3.3}, {"enable", false}};
    EXPECT_EQ(read_yaml_file(file.string()), expected);

    const auto missing = (dir_ / "nope.yaml").string();
    try {
        read_yaml_file(missing);
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), missing);
        EXPECT_EQ(e.problem(), "file not found");
    }
    // A directory exists, so this takes a different path from the missing file, but must end in
    // the same exception type.
    EXPECT_THROW(read_yaml_file(dir_.string()), FileError);

    std::ofstream(file, std::ios::trunc) << "a: [\n";
    try {
        read_yaml_file(file.string());
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), file.string());
        EXPECT_EQ(e.line(), 2);
    }
}

}  // namespace
}  // namespace qvr
