// Writing the tool's text files (configurations, register exports) so that a failure never
// leaves half a file: the text goes to a temporary file in the same folder, renamed over the
// target once it is complete.
#pragma once

#include <string>

namespace qvr {

// The system's line ending: "\r\n" on Windows, "\n" elsewhere.
const char* platform_line_ending();

// Writes `text`, whose lines end with "\n", with the system's line endings. Throws FileError
// naming `path` when the folder is missing or cannot be written; the target is then untouched.
void write_text_file(const std::string& path, const std::string& text);

}  // namespace qvr
