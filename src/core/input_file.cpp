#include "core/input_file.h"

#include "core/errors.h"

namespace qvr {

std::filesystem::path regular_input_file(const std::string& path) {
    namespace fs = std::filesystem;
    // Paths arrive as UTF-8 from the window and the command line, also on Windows.
    const fs::path p(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (status.type() == fs::file_type::not_found) throw FileError(path, 0, "file not found");
    if (ec) throw FileError(path, 0, "cannot read the file: " + ec.message());
    if (fs::is_directory(status)) throw FileError(path, 0, "cannot read the file: it is a folder");
    if (!fs::is_regular_file(status))
        throw FileError(path, 0,
                        "cannot read the file: it is not a regular file (a device, a pipe or a "
                        "socket)");
    return p;
}

}  // namespace qvr
