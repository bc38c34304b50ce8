// Files the user names, judged before they are opened: opening a pipe waits for a writer, and a
// device such as /dev/zero never ends, so only regular files are read.
#pragma once

#include <filesystem>
#include <string>

namespace qvr {

// The path (UTF-8, as the window and the command line pass it) of a regular file. Throws
// FileError when it is missing, a folder, or not a regular file (a device, a pipe, a socket).
std::filesystem::path regular_input_file(const std::string& path);

}  // namespace qvr
