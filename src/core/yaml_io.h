// Reading configuration files as a YAML 1.1 reader does: True/yes/on are booleans, unquoted
// numbers are integers or floating values (a floating value needs a point: 1.0e-08 is a
// number, 1e-08 a text), quoted values stay texts, ~ and null are nothing. Key order is kept.
//
// This is the one door for every YAML file of the tool (the command line, the window's "Read
// yaml file", the start-up load of config.yaml, config_monitoring.yaml), so one set of limits
// keeps a truncated paste, a half-saved file or a hostile one from eating memory or time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/config_map.h"
#include "core/value.h"

namespace qvr {

// What a configuration file may hold. A file written by the tool is about 4 KB, 49 keys.
struct YamlLimits {
    // Larger files are refused before they are read.
    static constexpr std::size_t MAX_FILE_BYTES = std::size_t{1} << 20;
    // Values in all, counting every key, every list item and every copy an alias makes.
    static constexpr std::size_t MAX_VALUES = 50000;
    // Lists inside lists, the settings' mapping counting as the first level.
    static constexpr int MAX_DEPTH = 16;
};

// The value of an unquoted (plain) scalar under YAML 1.1 resolution. Throws ValueError for a
// number that does not fit int64 ("integer out of range") or has no digits (0x_).
Value resolve_plain_scalar(const std::string& text);

// Receives each warning about a file that is still read (a key given twice), as one line.
using YamlWarnings = std::function<void(const std::string&)>;

// Parses a document whose top level is a mapping. `source_name` names the file in errors.
// Throws FileError with the 1-based line where the parser knows it, and the key where one is
// at fault. Values may be scalars or (nested) lists; a mapping as a value is refused. A
// repeated key keeps its first place and takes the last value, as older files rely on, and is
// reported to `warnings` (standard error when none is given). Keys read as their value's text
// (yes: is "True"). Explicit !!str, !!int, !!float, !!bool and !!null are honoured; other tags
// leave the text. A second document, and anything beyond YamlLimits, is refused; nesting is
// judged on the text before the YAML library reads it.
ConfigMap parse_yaml_map(const std::string& text, const std::string& source_name,
                         const YamlWarnings& warnings = {});

// The content of a configuration file: any readable input ("-" for standard input, a pipe, a
// device), refused with FileError when it is missing, a folder or larger than
// YamlLimits::MAX_FILE_BYTES. At most one byte past the limit is read, whatever the input.
std::string read_config_file_text(const std::string& path);

// read_config_file_text, then parse_yaml_map; errors name standard input as such.
ConfigMap read_yaml_file(const std::string& path, const YamlWarnings& warnings = {});

}  // namespace qvr
