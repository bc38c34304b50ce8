// Register values as a person pastes them: the register export line of the Write tab
// ("0x00, 0x08, ..."), or bytes typed by hand ("0a 1F").
#pragma once

#include <string>
#include <vector>

namespace qvr {

// The values of `text` in order. Each is one byte, 0x00 to 0xFF, written as one or two
// hexadecimal digits with or without "0x"/"0X"; blanks and commas separate them (a trailing comma
// is fine). No sign, no third digit. Throws ValueError naming the first token that is no byte.
std::vector<int> parse_register_values(const std::string& text);

}  // namespace qvr
