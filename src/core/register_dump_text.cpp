/*
 * Splits pasted text at whitespace and commas and turns each token into one byte value, stopping
 * with a ValueError at the first token that is not one or two hexadecimal digits.
 */
#include "core/register_dump_text.h"

#include <cctype>

#include "core/errors.h"

namespace qvr {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int byte_of(const std::string& token) {
    std::size_t at = 0;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) at = 2;
    const std::size_t digits = token.size() - at;
    int value = 0;
    // With no digits or more than two the loop body never runs and control falls to the throw.
    // Otherwise the value is returned from inside the loop at the last digit, so 0x1A gives 1 * 16
    // + 10 = 26.
    for (std::size_t i = at; digits >= 1 && digits <= 2 && i < token.size(); ++i) {
        const int digit = hex_digit(token[i]);
        if (digit < 0) break;
        value = value * 16 + digit;
        if (i + 1 == token.size()) return value;
    }
    // A long paste without separators is named by its start.
    const std::string shown = token.size() > 24 ? token.substr(0, 20) + "..." : token;
    throw ValueError("'" + shown + "' is not a register value (a hexadecimal byte such as 0x1A)");
}

}  // namespace

std::vector<int> parse_register_values(const std::string& text) {
    std::vector<int> values;
    std::string token;
    auto flush = [&] {
        if (!token.empty()) values.push_back(byte_of(token));
        token.clear();
    };
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',')
            flush();
        else
            token += c;
    }
    flush();
    return values;
}

}  // namespace qvr
