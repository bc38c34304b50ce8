// Reading configuration files as a YAML 1.1 reader does: True/yes/on are booleans, unquoted
// numbers are integers or floating values (a floating value needs a point: 1.0e-08 is a
// number, 1e-08 a text), quoted values stay texts, ~ and null are nothing. Key order is kept.
#pragma once

#include <string>

#include "core/config_map.h"
#include "core/value.h"

namespace qvr {

// The value of an unquoted (plain) scalar under YAML 1.1 resolution. Throws ValueError for a
// number that does not fit int64 ("integer out of range") or has no digits (0x_).
Value resolve_plain_scalar(const std::string& text);

// Parses a whole document whose top level is a mapping. `source_name` names the file in
// errors. Throws FileError with the 1-based line where the parser knows it. Values may be
// scalars or (nested) lists; a mapping as a value is refused. A repeated key keeps its first
// place and takes the last value. Keys read as their value's text (yes: is "True").
// Explicit !!str, !!int, !!float, !!bool and !!null are honoured; other tags leave the text.
ConfigMap parse_yaml_map(const std::string& text, const std::string& source_name);

// Opens and parses a file. A missing or unreadable file, a syntax error or a top level that
// is not a mapping throws FileError naming the file.
ConfigMap read_yaml_file(const std::string& path);

}  // namespace qvr
