// The chip's register table under the short name the simulated kit's tests use.
#pragma once

#include "core/chip/qvr62471b.h"

namespace qvr::sim::test_support {
inline const auto& REG = QVR62471B::REG;
}  // namespace qvr::sim::test_support
