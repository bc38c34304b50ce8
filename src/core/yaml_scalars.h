// YAML 1.1 scalars as our configuration files hold them: which plain texts are booleans,
// nothing, integers or floating values, and the values they stand for.
#pragma once

#include <string>
#include <string_view>

#include "core/value.h"

namespace qvr {

// The shapes of the YAML 1.1 resolver, matched in one pass over the text so that a scalar of
// any length costs no stack (files written by earlier versions of the tool were read with
// exactly these shapes: 1e-08, without a point, is a text and 017 is octal 15).
bool is_yaml11_null(std::string_view s);   // ~ null Null NULL and the empty text
bool is_yaml11_bool(std::string_view s);   // yes/no/true/false/on/off in three spellings
bool is_yaml11_int(std::string_view s);    // 0b101, 017, 15, 0x1F, 190:20:30, with _ and sign
bool is_yaml11_float(std::string_view s);  // 1.5, .5, 1.0e-08, 1:30.5, .inf, .nan

// A scalar under its tag: "?" is plain, "!" quoted, "tag:yaml.org,2002:xxx" an explicit !!xxx.
// Throws ValueError for a text the tag cannot hold (an integer beyond int64, !!bool maybe).
Value yaml_scalar_value(const std::string& text, const std::string& tag);

}  // namespace qvr
