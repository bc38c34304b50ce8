/*
 * Converts each "\n" to the platform's line ending in memory, then writes the finished content in
 * one atomic step.
 */
#include "core/form/text_file.h"

#include "core/output_file.h"

namespace qvr {

const char* platform_line_ending() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

void write_text_file(const std::string& path, const std::string& text) {
    std::string content;
    // Leaves spare room for the added "\r" characters.
    content.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            content += platform_line_ending();
        else
            content += c;
    }
    write_file_atomically(path, content);
}

}  // namespace qvr
