/*
 * Collects the part number's ASCII codes, last digit first: PN0 gives 49.
 */
#include "core/chip/qvr62471b.h"

namespace qvr {

std::array<int, 5> QVR62471B::part_number_codes() {
    std::array<int, 5> codes{};
    for (int pn = 0; pn < 5; ++pn) codes[static_cast<std::size_t>(pn)] = qvr62471b_part::code(pn);
    return codes;
}

}  // namespace qvr
