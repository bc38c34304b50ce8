/*
 * Narrows an integer to one byte after a range check; the wide parameter lets 256 arrive unchanged
 * and be refused instead of wrapping to 0.
 */
#include "core/transport/checked_byte.h"

#include <string>

#include "core/errors.h"

namespace qvr {

std::uint8_t checked_byte(long long value, const char* what) {
    if (value < 0 || value > 255) {
        throw ValueError(std::string(what) + " " + std::to_string(value) +
                         " does not fit in a byte (0..255)");
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace qvr
