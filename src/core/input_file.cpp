/*
 * Turns a path given by the user into the bytes behind it, with every refusal reported as a
 * FileError that names the input. The path is checked first, then opened in binary mode, and the
 * stream overload does the bounded reading for both files and standard input.
 */
#include "core/input_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>

#include "core/errors.h"

namespace qvr {

bool is_standard_input(const std::string& path) {
    return path == "-";
}

std::string input_name(const std::string& path) {
    return is_standard_input(path) ? "standard input" : path;
}

std::filesystem::path input_file_path(const std::string& path) {
    namespace fs = std::filesystem;
    // Paths arrive as UTF-8 from the window and the command line, also on Windows.
    const fs::path p(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    // Checked before `ec`, which may be set for a missing file as well, so that this case keeps
    // its own message.
    if (status.type() == fs::file_type::not_found) throw FileError(path, 0, "file not found");
    if (ec) throw FileError(path, 0, "cannot read the file: " + ec.message());
    if (fs::is_directory(status)) throw FileError(path, 0, "cannot read the file: it is a folder");
    return p;
}

std::string read_input_text(std::istream& in, const std::string& name, std::size_t limit) {
    std::string text;
    std::array<char, 1 << 16> chunk;
    while (text.size() <= limit) {
        // With a limit of 100000 the first pass asks for 65536 bytes and the second for 34465,
        // which ends at 100001.
        const std::size_t want = std::min(chunk.size(), limit + 1 - text.size());
        in.read(chunk.data(), static_cast<std::streamsize>(want));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    // A short last read sets only the eof and fail bits; the bad bit marks a real read error.
    if (in.bad()) throw FileError(name, 0, "cannot read the file");
    return text;
}

std::string read_input_text(const std::string& path, std::size_t limit) {
    if (is_standard_input(path)) return read_input_text(std::cin, input_name(path), limit);
    std::ifstream in(input_file_path(path), std::ios::binary);
    if (!in) throw FileError(path, 0, "cannot read the file");
    return read_input_text(in, path, limit);
}

}  // namespace qvr
