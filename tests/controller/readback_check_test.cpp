// What `write` reports after reading the chip back: only registers the chip stores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/controller/readback_check.h"

namespace qvr {
namespace {

TEST(ReadbackDifferences, OnlyRegistersTheChipStoresCount) {
    QVR62471B_Controller ctrl;
    const auto written = ctrl.cfg().register_values_to_list();
    std::vector<std::uint8_t> back(written.begin(), written.end());
    const auto& reg = QVR62471B::REG;
    // Reserved bits that read non-zero, and read-only registers that hold measurements.
    back[reg.RSVD_WI1.address] = 0x5A;
    back[reg.RSVD_WI2.address] = 0xFF;
    back[reg.VERSION.address] = 0x03;
    back[42] = 0x7E;
    EXPECT_TRUE(readback_differences(ctrl.cfg(), written, back).empty());

    // A stored register that did not take its value is one difference, named.
    back[reg.VOVDIS.address] = static_cast<std::uint8_t>(written[reg.VOVDIS.address] + 1);
    const auto differences = readback_differences(ctrl.cfg(), written, back);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0].address, reg.VOVDIS.address);
    EXPECT_EQ(differences[0].name, "VOVDIS");
    EXPECT_EQ(differences[0].written, written[reg.VOVDIS.address]);
    EXPECT_EQ(differences[0].read_back, written[reg.VOVDIS.address] + 1);
}

}  // namespace
}  // namespace qvr
