/*
 * Walks the image's entries and both value lists in step and collects the stored registers whose
 * values differ.
 */
#include "core/controller/readback_check.h"

#include "core/chip/register.h"

namespace qvr {

std::vector<ReadbackDifference> readback_differences(const RegisterSetConfig& image,
                                                     const std::vector<int>& written,
                                                     const std::vector<std::uint8_t>& read_back) {
    std::vector<ReadbackDifference> differences;
    const auto entries = image.get_register_list();
    // Index i pairs the three lists, so both value lists must follow get_register_list();
    // positions past the shortest list are not compared.
    for (std::size_t i = 0; i < entries.size() && i < written.size() && i < read_back.size(); ++i) {
        const RegisterConfig& entry = *entries[i];
        if (!register_stores_writes(entry.name, entry.rw)) continue;
        if (read_back[i] != written[i])
            differences.push_back({entry.address, entry.name, written[i], read_back[i]});
    }
    return differences;
}

}  // namespace qvr
