/*
 * Implements the helpers that chip classes share: table lookups in both directions, a test for
 * byte values and the encoding of character codes as UTF-8. The functions keep no state. The
 * lookups leave their refusals and the nearest-entry search to codec_args, and unusable arguments
 * there or a bad character code end in InvalidArgument, while is_8bit_register just answers false.
 */
#include "core/chip/chip_base.h"

#include "core/chip/codec_args.h"
#include "core/errors.h"

namespace qvr {

Value QVRxxxxx::LUT_index_to_value(const Value::List& lst, const Value& idx) {
    // The size is cast to int before 1 is taken off, so an empty list reads "0 to -1" and not a
    // wrapped unsigned number; every index is then refused below.
    const std::string requirement =
        "idx must be an integer from 0 to " + std::to_string(static_cast<int>(lst.size()) - 1);
    if (!idx.is_int() || idx.as_int() < 0 || idx.as_int() >= static_cast<std::int64_t>(lst.size()))
        codec_args::fail("LUT_index_to_value", requirement, idx);
    return lst[static_cast<std::size_t>(idx.as_int())];
}

int QVRxxxxx::LUT_value_to_index(const Value::List& lst, const Value& value) {
    return codec_args::nearest_index("LUT_value_to_index",
                                     "value must be a number " + codec_args::range_text(lst), lst,
                                     value, false);
}

bool QVRxxxxx::is_8bit_register(const Value& regs) {
    const auto is_byte = [](const Value& v) {
        return v.is_int() && v.as_int() >= 0 && v.as_int() <= 255;
    };
    if (!regs.is_list()) return is_byte(regs);
    for (const Value& v : regs.as_list())
        if (!is_byte(v)) return false;
    return true;
}

std::string QVRxxxxx::bytes_to_str(const std::vector<int>& str_bytes) {
    std::string out;
    for (int c : str_bytes) {
        if (c < 0 || c > 0x10FFFF)
            throw InvalidArgument("bytes_to_str: a character code must lie in 0 to 1114111, got " +
                                  std::to_string(c));
        const auto u = static_cast<unsigned>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // Code 181 (0xB5) shows the split: 181 >> 6 is 2, giving 0xC2, and the low six bits,
            // 0x35, give 0xB5, so the output is C2 B5.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace qvr
