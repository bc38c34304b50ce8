// The generic chip: what every chip class of the tool has, an I2C address, a display name, a
// register map and the lookup-table helpers that the field codecs share. Chip classes derive
// from it and replace what they define; callers always name the most derived class.
#pragma once

#include <string>
#include <vector>

#include "core/chip/register_set.h"
#include "core/value.h"

namespace qvr {

struct QVRxxxxx {
    static constexpr int I2C_ADDR = 0;
    static constexpr const char* NAME_STR = "";
    inline static const RegisterSet REG{};

    // lst[idx]; idx must be an integer with 0 <= idx < size of lst.
    static Value LUT_index_to_value(const Value::List& lst, const Value& idx);
    // Index of the entry of an ascending numeric list nearest to `value`: of equally near
    // entries the first, of repeated values the first index. `value` must lie within the first
    // and the last entry.
    static int LUT_value_to_index(const Value::List& lst, const Value& value);
    // True when every value is an integer from 0 to 255; a single value counts as a list of one,
    // an empty list is true, a floating value (even a whole one) or a boolean is false.
    static bool is_8bit_register(const Value& regs);
    // One character per byte, the byte value being the character code (UTF-8 above 127).
    static std::string bytes_to_str(const std::vector<int>& str_bytes);
};

}  // namespace qvr
