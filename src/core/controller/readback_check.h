// Comparing a written register image with what the chip reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/controller/register_config.h"

namespace qvr {

struct ReadbackDifference {
    int address;
    std::string name;
    int written;
    int read_back;
};

// The registers of `image` that the chip stores (writable and not reserved) and that read back
// differently; `written` and `read_back` are in the image's register order. Read-only registers
// and the reserved ones, whose writes the chip ignores, are never differences.
std::vector<ReadbackDifference> readback_differences(const RegisterSetConfig& image,
                                                     const std::vector<int>& written,
                                                     const std::vector<std::uint8_t>& read_back);

}  // namespace qvr
