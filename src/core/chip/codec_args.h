// Argument checks shared by the chip codecs. A failed check is a caller's mistake: it throws
// InvalidArgument with a message that names the codec, what it takes and what it got, so that a
// bench engineer reading it knows what to fix in the configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.h"

namespace qvr::codec_args {

// "3 (int)", "'Power' (str)", "3.0 (float)".
std::string describe(const Value& v);
// "1, 2, 3", "'OFF', 0.6, 0.9".
std::string list_text(const Value::List& list);

// Throws InvalidArgument("<codec>: <requirement>, got <describe(got)>").
[[noreturn]] void fail(std::string_view codec, const std::string& requirement, const Value& got);

bool require_bool(std::string_view codec, std::string_view arg, const Value& v);
std::int64_t require_int(std::string_view codec, std::string_view arg, const Value& v);
// Integer or floating; a boolean is not a number here.
double require_number(std::string_view codec, std::string_view arg, const Value& v);
double require_float(std::string_view codec, std::string_view arg, const Value& v);
// Position of `v` in `list` (numbers compare by value, 15 matches 15.0).
int require_in_list(std::string_view codec, std::string_view arg, const Value::List& list,
                    const Value& v);

// A register value handed to a decoder that masks bits: any integer.
std::int64_t register_value(std::string_view codec, const Value& v);
// A register value that must be a byte: an integer in 0 to 255.
std::int64_t register_byte(std::string_view codec, std::string_view arg, const Value& v);

// Nearest entry of an ascending numeric list (LUT_value_to_index). `requirement` is the text
// used when `value` is of the wrong kind or outside the list; `float_only` refuses integers.
int nearest_index(std::string_view codec, const std::string& requirement, const Value::List& list,
                  const Value& value, bool float_only);
// "within 2.4 and 3.581" for an ascending numeric list.
std::string range_text(const Value::List& list);

}  // namespace qvr::codec_args
