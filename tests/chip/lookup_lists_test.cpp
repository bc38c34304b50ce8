// The chip's lookup lists: sizes, kinds and the landmark entries of the computed lists,
// including the rounded halves, the cut rows and the repeated tops that binary arithmetic gets
// wrong or that the nearest-entry search must skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chip_test_support.h"
#include "core/chip/qvr62471b.h"
#include "core/number_text.h"

namespace qvr {
namespace {

using CST = QVR62471B::CST;

// One expected entry, with its list held by pointer so the table copies nothing.
struct Landmark {
    const char* list_name;
    const Value::List* list;
    int index;
    double value;
};

// The storage lists fit a step of 0.01875: VOVDIS entry 6 is 2.4 + 6*0.01875 = 2.5125, rounded up
// to 2.513. VCHRDY rounds its half at entry 51 (3.4125 to 3.413) but is cut from entry 66 on, so
// 3.69375 gives 3.693. Changing either rule, or the row where it switches, moves these entries by
// 0.001.
TEST(LookupLists, ComputedListsHitTheirLandmarks) {
    const Landmark landmarks[] = {
        {"VOVDIS", &CST::VOVDIS_LIST, 0, 2.4},
        {"VOVDIS", &CST::VOVDIS_LIST, 1, 2.419},
        {"VOVDIS", &CST::VOVDIS_LIST, 2, 2.438},  // 2.4375, an exact half
        {"VOVDIS", &CST::VOVDIS_LIST, 6, 2.513},  // 2.5125
        {"VOVDIS", &CST::VOVDIS_LIST, 63, 3.581},
        {"VOVCH", &CST::VOVCH_LIST, 0, 2.7},
        {"VOVCH", &CST::VOVCH_LIST, 1, 2.719},
        {"VOVCH", &CST::VOVCH_LIST, 58, 3.788},   // 3.7875
        {"VOVCH", &CST::VOVCH_LIST, 101, 4.594},  // 4.59375
        {"VOVCH", &CST::VOVCH_LIST, 102, 4.594},
        {"VOVCH", &CST::VOVCH_LIST, 127, 4.594},
        {"VCHRDY", &CST::VCHRDY_LIST, 0, 2.456},
        {"VCHRDY", &CST::VCHRDY_LIST, 1, 2.475},
        {"VCHRDY", &CST::VCHRDY_LIST, 2, 2.494},
        {"VCHRDY", &CST::VCHRDY_LIST, 5, 2.55},
        {"VCHRDY", &CST::VCHRDY_LIST, 51, 3.413},  // 3.4125
        {"VCHRDY", &CST::VCHRDY_LIST, 65, 3.675},
        {"VCHRDY", &CST::VCHRDY_LIST, 66, 3.693},  // 3.69375 cut, not rounded
        {"VCHRDY", &CST::VCHRDY_LIST, 67, 3.712},  // 3.7125 cut
        {"VCHRDY", &CST::VCHRDY_LIST, 70, 3.768},  // 3.76875 cut
        {"VCHRDY", &CST::VCHRDY_LIST, 99, 4.312},  // 4.3125 cut
        {"VCHRDYBUCK", &CST::VCHRDYBUCK_LIST, 67, 3.712},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 0, 0.0},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 36, 0.0},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 37, 0.3},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 84, 1.005},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 115, 1.47},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 116, 1.478},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 117, 1.5},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 118, 1.522},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 148, 2.194},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 149, 2.227},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 150, 2.273},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 195, 4.318},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 198, 4.455},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 255, 4.455},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 0, 0.113},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 6, 0.113},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 7, 0.128},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 12, 0.203},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 13, 0.135},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 14, 0.165},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 57, 1.455},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 58, 0.0},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 103, 0.0},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 104, 1.41},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 105, 1.455},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 106, 1.5},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 121, 2.172},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 122, 0.0},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 158, 0.0},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 159, 2.045},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 160, 2.136},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 185, 4.409},
    };
    // expect_same also compares kinds, so the 0.0 rows must be floats and not the integer 0. The
    // at() call throws on an index past the end instead of reading beyond a list that came out
    // short.
    for (const auto& l : landmarks)
        chip_test::expect_same(l.list->at(static_cast<std::size_t>(l.index)), l.value);
}

// Checks size, kind and exact value of every entry, then the order. SRC_VALUE is left out of the
// order check because it falls back, from 0.203 at entry 12 to 0.135 at entry 13, and holds runs
// of zeros.
TEST(LookupLists, ComputedListsAreThreeDecimalFloatsInAscendingRuns) {
    struct Shape {
        const char* name;
        const Value::List* list;
        std::size_t size;
    };
    const Shape shapes[] = {
        {"VOVDIS", &CST::VOVDIS_LIST, 64},
        {"VOVCH", &CST::VOVCH_LIST, 128},
        {"VCHRDY", &CST::VCHRDY_LIST, 100},
        {"VCHRDYBUCK", &CST::VCHRDYBUCK_LIST, 100},
        {"SRCREGUx_LVL", &CST::SRCREGUx_LVL_LIST, 256},
        {"SRC_VALUE", &CST::SRC_VALUE_LIST, 186},
    };
    for (const auto& s : shapes) {
        // The size is asserted first because the loop indexes without a bounds check.
        ASSERT_EQ(s.list->size(), s.size) << s.name;
        for (std::size_t i = 0; i < s.size; ++i) {
            const Value& v = (*s.list)[i];
            // Stops here on a wrong kind, before the entry is read as a double below.
            ASSERT_TRUE(v.is_float()) << s.name << "[" << i << "]";
            // Each entry is the double a YAML reader makes of its three-decimal text.
            const std::string text = fixed_text(v.as_double(), 3);
            // The comparison is exact on purpose. A computed 2.4000000000000004 would print as
            // 2.400 and read back as 2.4, so it fails here, although a tolerance would hide it;
            // such an entry would not equal the same number read from a configuration file.
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), v.as_double())
                << s.name << "[" << i << "]";
        }
    }
    // Being equal to VCHRDY_LIST, the buck list needs no order check of its own.
    EXPECT_TRUE(CST::VCHRDYBUCK_LIST == CST::VCHRDY_LIST);
    // The storage and level lists only climb (the nearest-entry search relies on it).
    for (const auto* list :
         {&CST::VOVDIS_LIST, &CST::VOVCH_LIST, &CST::VCHRDY_LIST, &CST::SRCREGUx_LVL_LIST})
        for (std::size_t i = 1; i < list->size(); ++i)
            EXPECT_LE((*list)[i - 1].as_double(), (*list)[i].as_double());
}

// The kinds within one list can differ and must be kept: SRCREGUx_MPPT_WAIT goes from the float
// 7.3 to the integer 15, and BUCKCFG_VLOAD begins with the text OFF and holds 3.0 as a float.
// Writing 15.0 or 3 in the expected rows would therefore fail. Order matters too, as entries are
// compared by position: APM_WINDOW has 233 before 116.
TEST(LookupLists, ShortListsKeepTheirKinds) {
    struct Row {
        const char* name;
        const Value::List* list;
        Value::List want;
    };
    const Row rows[] = {
        {"SRCREGU0_MODE", &CST::SRCREGU0_MODE_LIST, {"Constant Voltage", "MPPT"}},
        {"SRCREGUx_MPPT_RATIO", &CST::SRCREGUx_MPPT_RATIO_LIST, {50, 65, 70, 75, 80, 85}},
        {"SRCREGUx_MPPT_PERIOD",
         &CST::SRCREGUx_MPPT_PERIOD_LIST,
         {116, 233, 465, 931, 1862, 3724, 7447, 14895}},
        {"SRCREGUx_MPPT_WAIT",
         &CST::SRCREGUx_MPPT_WAIT_LIST,
         {1.8, 3.6, 7.3, 15, 29, 116, 233, 465}},
        {"SRCLOW_THRESHOLD", &CST::SRCLOW_THRESHOLD_LIST, {0.3, 0.36, 0.405, 0.51, 0.6}},
        {"BSTLPCFG_TMULT", &CST::BSTLPCFG_TMULT_LIST, {1, 2, 3, 4, 6, 8, 12, 16}},
        {"BSTHPCFG_TMULT", &CST::BSTHPCFG_TMULT_LIST, {1, 2, 3, 4, 6, 8, 12, 16}},
        {"BUCKCFG_TMULT", &CST::BUCKCFG_TMULT_LIST, {1, 2, 3, 4, 6, 8, 12, 16}},
        {"BUCKCFG_VLOAD",
         &CST::BUCKCFG_VLOAD_LIST,
         {"OFF", 0.6, 0.9, 1.2, 1.5, 1.8, 2.2, 2.5, 2.8, 3.0, 3.3}},
        {"APM_MODE", &CST::APM_MODE_LIST, {"counter", "power"}},
        {"APM_WINDOW", &CST::APM_WINDOW_LIST, {233, 116}},
    };
    for (const auto& r : rows) {
        // Ends the test on a size mismatch, so the loop cannot index past a list shorter than the
        // expected one.
        ASSERT_EQ(r.list->size(), r.want.size()) << r.name;
        for (std::size_t i = 0; i < r.want.size(); ++i)
            chip_test::expect_same((*r.list)[i], r.want[i]);
    }
    // Only entries around the changes of spacing are sampled: from entry 7 to 27 the values rise
    // by 0.05 a row (3.3 + 14*0.05 = 4.0 at entry 21), and after that by 0.1, reaching 4.7 at
    // entry 31.
    ASSERT_EQ(CST::CHG5V_THRESH_LIST.size(), 32u);
    chip_test::expect_same(CST::CHG5V_THRESH_LIST[0], 2.65);
    chip_test::expect_same(CST::CHG5V_THRESH_LIST[7], 3.3);
    chip_test::expect_same(CST::CHG5V_THRESH_LIST[21], 4.0);
    chip_test::expect_same(CST::CHG5V_THRESH_LIST[27], 4.3);
    chip_test::expect_same(CST::CHG5V_THRESH_LIST[28], 4.4);
    chip_test::expect_same(CST::CHG5V_THRESH_LIST[31], 4.7);
    // Exact equality is fine here because 6.75 has an exact binary form.
    EXPECT_EQ(CST::I5V_OVDIS_CC_mA, 6.75);
    EXPECT_EQ(CST::IRQEN0_NAMES.size(), 8u);
    // The reserved name holds its place in the list; dropping it would shift the later names down,
    // and APMDONE would no longer be at index 6.
    EXPECT_EQ(CST::IRQEN1_NAMES[2], "RESERVED");
    EXPECT_EQ(CST::IRQEN1_NAMES[6], "APMDONE");
}

// A family codec reads the lists of the class it is called on.
TEST(LookupLists, FamilyCodecsReadTheModelsLists) {
    // The family's own lists are empty, so the results below can only come from the model's lists.
    // A codec bound to the family class would have nothing to search or index.
    EXPECT_TRUE(QVR024xCST::VCHRDY_LIST.empty());
    EXPECT_TRUE(QVR024xCST::APM_WINDOW_LIST.empty());
    // 4.312 is the last of the 100 entries, so it encodes to 99, and decoding 99 must give back
    // the same float.
    EXPECT_EQ(QVR62471B::VCHRDY_setter(4.312), 99);
    chip_test::expect_same(QVR62471B::VCHRDY_to_voltage(99), 4.312);
}

}  // namespace
}  // namespace qvr
