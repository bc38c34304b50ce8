// A first look at a configuration file's text, before the YAML library reads it. The library
// holds every token of an unfinished flow collection until the collection ends, so a file of a
// million "[" costs hundreds of megabytes before its first event arrives; nesting is therefore
// counted here, in one pass over the characters that keeps nothing but counters, and a file
// that nests too deep is refused before the library sees it.
#pragma once

#include <string>
#include <string_view>

namespace qvr {

// The deepest nesting of collections the text opens: brackets and braces ("[[1]]" is 2), and
// block sequences opened on one line ("- - - 1" is 3). Brackets in quoted texts, in comments,
// in block texts (| and >) and inside a plain word of a block value ("a: x[1") do not count.
// `line` is the 1-based line where the deepest level is first reached, or where `stop_above`
// is first passed, at which point counting stops; `key` the setting whose value that is, when
// the scan could tell.
struct YamlNesting {
    int depth = 0;
    int line = 0;
    std::string key;
};
YamlNesting yaml_nesting(std::string_view text, int stop_above);

}  // namespace qvr
