// The nesting a configuration file opens, counted on its text before the YAML library reads it:
// only brackets and dashes that open a list count, never one inside a text or a comment.
#include "core/yaml_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace qvr {
namespace {

TEST(YamlNesting, CountsOnlyWhatOpensAList) {
    struct Case {
        const char* text;
        int depth;
        int line;
        const char* key;
    } cases[] = {
        {"a: 1\n", 0, 0, ""},
        {"a: [1, [2, [3]]]\n", 3, 1, "a"},
        {"a: {b: [1]}\n", 2, 1, "a"},
        {"a: [1]\nbb: [[[2]]]\nc: [[1]]\n", 3, 2, "bb"},
        {"a:\n- - - 1\n", 3, 2, "a"},
        {"a:\n- - [[1]]\n- 2\n", 4, 2, "a"},
        {"a:\n  - x\n  - -y\n", 1, 2, "a"},
        {"a: &x [[1]]\nb: *x\n", 2, 1, "a"},
        {"a: !!str [1]\n", 1, 1, "a"},
        // Not lists: quoted texts, comments, a word that holds a bracket, block texts.
        {"a: \"[[[\\\"[[\"\n", 0, 0, ""},
        {"a: '[[it''s[['\n", 0, 0, ""},
        {"a: \"x\n  [[[\"\n", 0, 0, ""},
        {"# [[[[\na: 1 # [[[\n", 0, 0, ""},
        {"a: x[[[1\n", 0, 0, ""},
        {"a: x #[[[\n", 0, 0, ""},
        {"a: |\n  [[[[\n\n  [[\nb: [1]\n", 1, 5, "b"},
        {"a: >-\n   - - -\nb: 2\n", 0, 0, ""},
        {"a:\n- |\n  [[[\n- [1]\n", 2, 4, "a"},
        // Inside brackets: quotes begin a text only where a value begins, # after a blank.
        {"a: [\"]]\", [1]]\n", 2, 1, "a"},
        {"a: ['x]', [1]]\n", 2, 1, "a"},
        {"a: [it's, [1]]\n", 2, 1, "a"},
        {"a: [x#y, [1]]\n", 2, 1, "a"},
        {"a: [1, # ]]\n  [2]]\n", 2, 2, "a"},
        {"a: [b: [1], c]\n", 2, 1, "a"},
        {"{a: [1]}\n", 2, 1, ""},
        // Windows line ends change nothing.
        {"a: [1]\r\nb:\r\n- - 2\r\n", 2, 3, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const YamlNesting n = yaml_nesting(c.text, 100);
        EXPECT_EQ(n.depth, c.depth);
        EXPECT_EQ(n.line, c.line);
        EXPECT_EQ(n.key, c.key);
    }
}

TEST(YamlNesting, StopsCountingPastTheLimit) {
    const std::string brackets = "a: 1\nb: " + std::string(std::size_t{1} << 20, '[');
    const YamlNesting n = yaml_nesting(brackets, 16);
    EXPECT_EQ(n.depth, 17);
    EXPECT_EQ(n.line, 2);
    EXPECT_EQ(n.key, "b");

    std::string dashes = "a:\n";
    for (int i = 0; i < 20; ++i) dashes += "- ";
    EXPECT_EQ(yaml_nesting(dashes + "1\n", 16).depth, 17);
}

}  // namespace
}  // namespace qvr
