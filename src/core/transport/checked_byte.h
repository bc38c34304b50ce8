// A value bound for one byte on the bus, checked before anything goes out, so that a bad call
// never leaves a half-sent frame behind.
#pragma once

#include <cstdint>

namespace qvr {

// `value` as a byte; ValueError naming `what` and the value when it is outside 0..255.
std::uint8_t checked_byte(long long value, const char* what);

}  // namespace qvr
