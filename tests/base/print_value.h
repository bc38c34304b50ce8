// Lets GoogleTest show a Value as it reads in a file instead of its bytes.
#pragma once

#include <ostream>

#include "core/value.h"

namespace qvr {
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << v.kind_name() << ' ' << v.repr();
}
}  // namespace qvr
