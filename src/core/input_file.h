// Files the user names, as every command and the window read them. Any readable input is taken
// (a regular file, a pipe, process substitution, a FIFO, a character device, "-" for standard
// input): what keeps a hostile input harmless is the size limit of the reading, not the kind of
// file. A folder is still refused, since reading one says nothing useful.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace qvr {

// "-" names standard input, as in every command-line tool; a file called "-" is "./-".
bool is_standard_input(const std::string& path);

// The name of `path` in messages: "standard input" for "-", the path as given otherwise.
std::string input_name(const std::string& path);

// The path (UTF-8, as the window and the command line pass it) of an input to read. Throws
// FileError when it is missing or a folder.
std::filesystem::path input_file_path(const std::string& path);

// At most `limit` + 1 bytes of the input `path` names (standard input for "-"), so that a
// caller sees that an input is too large without holding more of it, whatever its kind: a
// file that grows while it is read, a pipe that never ends, /dev/zero. Throws FileError when
// the input is missing, a folder or cannot be read.
std::string read_input_text(const std::string& path, std::size_t limit);

// The same from a stream already open; `name` names it in errors.
std::string read_input_text(std::istream& in, const std::string& name, std::size_t limit);

}  // namespace qvr
