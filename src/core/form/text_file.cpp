#include "core/form/text_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/errors.h"

namespace qvr {

namespace fs = std::filesystem;

const char* platform_line_ending() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

namespace {
// A name no other writer in this folder uses at the same time.
fs::path temporary_beside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(stamp) +
                                   "." + std::to_string(counter++) + ".tmp");
}
}  // namespace

void write_text_file(const std::string& path, const std::string& text) {
    const fs::path target(path);
    std::string content;
    content.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            content += platform_line_ending();
        else
            content += c;
    }
    const fs::path tmp = temporary_beside(target);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw FileError(path, 0, "cannot write the file there");
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw FileError(path, 0, "cannot write the file there");
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw FileError(path, 0, "cannot write the file: " + ec.message());
    }
}

}  // namespace qvr
