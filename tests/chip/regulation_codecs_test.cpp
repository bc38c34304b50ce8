// Codecs of the power path: source regulation, boosts, buck, 5 V charger, storage thresholds.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "chip_test_support.h"
#include "core/chip/qvr62471b.h"

namespace qvr {
namespace {

using C = QVR62471B;
using chip_test::expect_same;
using chip_test::Failure;
using chip_test::failure_of;
using chip_test::message_of;
using Pair = std::array<int, 2>;

using chip_test::expect_failures;
using chip_test::FailCase;

TEST(SourceRegulation, LevelSetter) {
    struct Case {
        Value level;
        Pair regs;
    };
    // The level code is split over the registers: its low 3 bits go to bits 1 to 3 of the first,
    // and the rest to the second. Code 84 is 10 x 8 + 4, giving 4 x 2 = 8 and 10. Bit 0 of the
    // first stays clear, which selects constant voltage.
    const Case cases[] = {
        {1.0, {8, 10}},                       // code 84, 1.005 V
        {0.0, {10, 4}},                       // 0.0 V regulates at 0.3 V: code 37
        {0, {10, 4}},                         // an integer level is a level too
        {0.3, {10, 4}},    {1.478, {8, 14}},  // code 116
        {4.455, {12, 24}},                    // code 198, the first of the repeated top
        {0.1, {0, 0}},                        // nearer the 0.0 V entry at code 0 than 0.3 V
        {0.15, {0, 0}},                       // equally near: the first wins
    };
    for (const auto& c : cases)
        EXPECT_EQ(C::SRCREGUx_LVL_setter(c.level), c.regs) << c.level.repr();

    // The exact wording is compared, so changing the message in the setter breaks this test. 4.5
    // lies just above the top entry of 4.455, and -0.1 below 0.
    for (const Value& bad : {Value(4.5), Value(-0.1)})
        EXPECT_EQ(message_of([&] { C::SRCREGUx_LVL_setter(bad); }),
                  "The SRC level specified in the Yaml file is out of range");
    expect_failures({
        {"4.5 V", [] { C::SRCREGUx_LVL_setter(4.5); }, Failure::InvalidArgument},
        {"text", [] { C::SRCREGUx_LVL_setter("1.0"); }, Failure::InvalidArgument},
        {"boolean", [] { C::SRCREGUx_LVL_setter(true); }, Failure::InvalidArgument},
    });
}

TEST(SourceRegulation, LevelReadBack) {
    struct Case {
        int srcregu0, srcregu1;
        double volts;
    };
    // Reading back joins the bits again: 12 and 24 give 24 x 8 + 6 = 198. Several codes share a
    // level, as 16, 36 and 37 do for 0.3 V, so a level does not identify its code.
    const Case cases[] = {
        {10, 4, 0.3},                    // code 37
        {2, 0, 0.0},                     // reset values, code 1
        {0, 2, 0.3},                     // code 16 reads as code 37
        {8, 4, 0.3},                     // code 36
        {8, 10, 1.005},                  // code 84
        {12, 24, 4.455},                 // code 198
        {255, 255, 4.455}, {1, 0, 0.0},  // the mode bit is not part of the level
    };
    for (const auto& c : cases)
        expect_same(C::SRCREGUx_to_src_level(c.srcregu0, c.srcregu1), c.volts);
    // Every level the setter accepts reads back as the list entry it chose.
    for (std::size_t code = 37; code < C::CST::SRCREGUx_LVL_LIST.size(); ++code) {
        const Value& level = C::CST::SRCREGUx_LVL_LIST[code];
        const Pair regs = C::SRCREGUx_LVL_setter(level);
        // Levels are compared, not codes: the top value is repeated, so a later code is written
        // back as 198 yet still reads 4.455.
        expect_same(C::SRCREGUx_to_src_level(regs[0], regs[1]), level);
    }
    EXPECT_EQ(failure_of([] { C::SRCREGUx_to_src_level(10.0, 4); }), Failure::InvalidArgument);
}

TEST(SourceRegulation, MpptRoundTrip) {
    // The first register is 1 for MPPT mode plus the ratio code times 2: 70 has code 3, giving 7.
    // The second holds the wait code in its low 3 bits and the period code above them: 1 + 1 x 8 =
    // 9 for 3.6 and 233.
    EXPECT_EQ(C::SRCREGUx_MPPT_setter(70, 233, 3.6), (Pair{7, 9}));
    EXPECT_EQ(C::SRCREGUx_MPPT_setter(50, 116, 1.8), (Pair{3, 0}));
    // Period and wait both take code 7 here, filling the six bits used: 7 + 7 x 8 = 63. The ratio
    // code 6 gives 6 x 2 + 1 = 13.
    EXPECT_EQ(C::SRCREGUx_MPPT_setter(85, 14895, 465), (Pair{13, 63}));
    EXPECT_EQ(C::SRCREGUx_MPPT_setter(70.0, 233.0, 15.0), (Pair{7, 11}));  // 15.0 matches 15
    expect_same(C::SRCREGU0_to_vreg_mode(7), "MPPT");
    expect_same(C::SRCREGU0_to_vreg_mode(2), "Constant Voltage");
    expect_same(C::SRCREGU0_to_mppt_ratio(7), 70);
    expect_same(C::SRCREGU1_to_mppt_wait(9), 3.6);
    expect_same(C::SRCREGU1_to_mppt_wait(11), 15);
    expect_same(C::SRCREGU1_to_mppt_period(9), 233);
    expect_same(C::SRCREGU1_to_mppt_period(63), 14895);
    expect_same(C::SRCREGU0_to_mppt_ratio(1), "Reserved");   // code 0
    expect_same(C::SRCREGU0_to_mppt_ratio(15), "Reserved");  // code 7
    expect_same(C::SRCREGU0_to_mppt_ratio(13), 85);
    // Unlike the level setter, this one wants an exact list entry: period 234 and wait 3.7 are not
    // rounded to the 233 and 3.6 beside them.
    expect_failures({
        {"ratio 35", [] { C::SRCREGUx_MPPT_setter(35, 233, 3.6); }, Failure::InvalidArgument},
        {"ratio 100", [] { C::SRCREGUx_MPPT_setter(100, 233, 3.6); }, Failure::InvalidArgument},
        {"period 234", [] { C::SRCREGUx_MPPT_setter(70, 234, 3.6); }, Failure::InvalidArgument},
        {"wait 3.7", [] { C::SRCREGUx_MPPT_setter(70, 233, 3.7); }, Failure::InvalidArgument},
        {"ratio True", [] { C::SRCREGUx_MPPT_setter(true, 233, 3.6); }, Failure::InvalidArgument},
        {"ratio of 7.0", [] { C::SRCREGU0_to_mppt_ratio(7.0); }, Failure::InvalidArgument},
    });
}

TEST(SourceRegulation, TargetReading) {
    struct Case {
        int code;
        double volts;
    };
    // The scale is not monotonic: code 13 reads 0.135 V, below the 0.203 V of code 12, and code
    // 104 reads less than code 57. A higher code therefore cannot be taken for a higher voltage.
    const Case cases[] = {{0, 0.113},  {12, 0.203},  {13, 0.135},  {57, 1.455},
                          {104, 1.41}, {121, 2.172}, {159, 2.045}, {185, 4.409}};
    for (const auto& c : cases) expect_same(C::SRC_to_voltage(c.code), c.volts);
    // The first five codes sit directly beside accepted ones (57, 104, 121, 159 and 185) and so
    // pin the edges of the gaps. An integer outside the accepted codes is a ValueError, while a
    // wrong type, as with 12.0 below, is an invalid argument.
    for (int code : {58, 103, 122, 158, 186, -1, 255}) {
        EXPECT_EQ(failure_of([&] { C::SRC_to_voltage(code); }), Failure::ValueError) << code;
        EXPECT_EQ(message_of([&] { C::SRC_to_voltage(code); }),
                  "The register value is not within the authorized values");
    }
    EXPECT_EQ(failure_of([] { C::SRC_to_voltage(12.0); }), Failure::InvalidArgument);
}

TEST(SourceRegulation, SourceLowThreshold) {
    // Reserved stands at more than one code, since code 2 decodes to it as well; the setter
    // returns the first.
    EXPECT_EQ(C::SRCLOW_setter("Reserved"), 0);
    EXPECT_EQ(C::SRCLOW_setter(0.3), 3);
    EXPECT_EQ(C::SRCLOW_setter(0.6), 7);
    // Called without an argument, the setter uses the 0.3 V threshold and so returns 3.
    EXPECT_EQ(C::SRCLOW_setter(), 3);
    expect_same(C::SRCLOW_to_srclow_threshold(2), "Reserved");
    expect_same(C::SRCLOW_to_srclow_threshold(3), 0.3);
    // 15 decodes like 7, so bit 3 has no influence on the threshold.
    expect_same(C::SRCLOW_to_srclow_threshold(15), 0.6);
    expect_failures({
        {"0.113", [] { C::SRCLOW_setter(0.113); }, Failure::InvalidArgument},
        {"reserved", [] { C::SRCLOW_setter("reserved"); }, Failure::InvalidArgument},
    });
}

TEST(Boosts, SetterAndDecoders) {
    using Setter = int (*)(const Value&, const Value&);
    // Both boosts share one layout, so the same expectations run against each setter: the enable
    // is bit 0 and the timing code starts at bit 2. A multiplier of 16 has code 7, giving 7 x 4 +
    // 1 = 29.
    for (Setter set : {&C::BSTLPCFG_setter, &C::BSTHPCFG_setter}) {
        EXPECT_EQ(set(true, 16), 29);
        EXPECT_EQ(set(false, 1), 0);
        EXPECT_EQ(set(true, 2), 5);
        EXPECT_EQ(failure_of([&] { set(true, 5); }), Failure::InvalidArgument);
        EXPECT_EQ(failure_of([&] { set(1, 2); }), Failure::InvalidArgument);  // not a boolean
    }
    for (int reg : {7, 29, 0}) {
        // The two decoders are compared with each other here, and the absolute values are checked
        // once below.
        expect_same(C::BSTLPCFG_to_boost_enable(reg), C::BSTHPCFG_to_boost_enable(reg));
        expect_same(C::BSTLPCFG_to_timing_mult(reg), C::BSTHPCFG_to_timing_mult(reg));
    }
    expect_same(C::BSTLPCFG_to_boost_enable(7), true);
    // 7 has bit 1 set, which belongs to neither field: bit 0 is the enable, and the remaining 4 is
    // timing code 1, a multiplier of 2.
    expect_same(C::BSTLPCFG_to_timing_mult(7), 2);
    expect_same(C::BSTLPCFG_to_timing_mult(29), 16);
    expect_same(C::BSTHPCFG_to_boost_enable(6), false);
}

TEST(Buck, SetterAndDecoders) {
    // The voltage code sits in the low four bits and the timing code in the three above: 1.8 V is
    // 5 and a multiplier of 4 is 3, so 5 + 3 x 16 = 53.
    EXPECT_EQ(C::BUCKCFG_setter(1.8, 4), 53);
    EXPECT_EQ(C::BUCKCFG_setter("OFF", 1), 0);
    EXPECT_EQ(C::BUCKCFG_setter(3.3, 16), 122);
    expect_same(C::BUCKCFG_to_buck_voltage(53), 1.8);
    // Voltage codes above 10, the one for 3.3 V, read as OFF, just as code 0 does.
    expect_same(C::BUCKCFG_to_buck_voltage(11), "OFF");
    expect_same(C::BUCKCFG_to_buck_voltage(15), "OFF");
    expect_same(C::BUCKCFG_to_buck_voltage(10), 3.3);
    expect_same(C::BUCKCFG_to_buck_timing(53), 4);
    // Bit 7 is not part of the timing: 255 leaves code 7 after masking, which is 16.
    expect_same(C::BUCKCFG_to_buck_timing(255), 16);
    // The integer 3 and the floating 4.0 both fail, so voltage and timing each demand their own
    // numeric type. This differs from the MPPT setter, which accepts 70.0 for 70.
    expect_failures({
        {"vcfg 3 (integer)", [] { C::BUCKCFG_setter(3, 4); }, Failure::InvalidArgument},
        {"vcfg 'off'", [] { C::BUCKCFG_setter("off", 4); }, Failure::InvalidArgument},
        {"vcfg 1.7", [] { C::BUCKCFG_setter(1.7, 4); }, Failure::InvalidArgument},
        {"icfg 4.0", [] { C::BUCKCFG_setter(1.8, 4.0); }, Failure::InvalidArgument},
        {"icfg 5", [] { C::BUCKCFG_setter(1.8, 5); }, Failure::InvalidArgument},
        {"voltage of 256", [] { C::BUCKCFG_to_buck_voltage(256); }, Failure::InvalidArgument},
        {"voltage of -1", [] { C::BUCKCFG_to_buck_voltage(-1); }, Failure::InvalidArgument},
        {"timing of 53.0", [] { C::BUCKCFG_to_buck_timing(53.0); }, Failure::InvalidArgument},
    });
}

TEST(Charger5V, SetterAndDecoders) {
    // Bit 0 enables the charger, bit 1 the constant voltage, and the threshold code starts at bit
    // 2. 4.0 V has code 21, so 21 x 4 + 1 = 85.
    EXPECT_EQ(C::CHG5V_setter(true, false, 4.0), 85);
    EXPECT_EQ(C::CHG5V_setter(true, true, 4.7), 127);
    EXPECT_EQ(C::CHG5V_setter(false, false, 2.65), 0);
    expect_same(C::CHG5V_to_threshold(128), 2.65);  // bit 7 is ignored
    expect_same(C::CHG5V_to_threshold(85), 4.0);
    expect_same(C::CHG5V_to_charger_enable(85), true);
    expect_same(C::CHG5V_to_constant_voltage_enable(85), false);
    expect_same(C::CHG5V_to_constant_voltage_enable(127), true);
    // Thresholds must be floating and exactly listed: the integer 4 fails although 4.0 is valid,
    // and 4.35 is not moved to a neighbour.
    expect_failures({
        {"thresh 4 (integer)", [] { C::CHG5V_setter(true, false, 4); }, Failure::InvalidArgument},
        {"thresh 4.35", [] { C::CHG5V_setter(true, false, 4.35); }, Failure::InvalidArgument},
        {"en 1", [] { C::CHG5V_setter(1, false, 4.0); }, Failure::InvalidArgument},
        {"cven 'True'", [] { C::CHG5V_setter(true, "True", 4.0); }, Failure::InvalidArgument},
        {"threshold of 1.5", [] { C::CHG5V_to_threshold(1.5); }, Failure::InvalidArgument},
    });
}

TEST(StorageThresholds, SettersTakeTheNearestEntry) {
    EXPECT_EQ(C::VOVDIS_setter(2.5), 5);  // 2.494 is nearer than 2.513
    EXPECT_EQ(C::VOVDIS_setter(2.4), 0);
    EXPECT_EQ(C::VOVDIS_setter(3.581), 63);
    // The first of the repeated top entries is chosen. Code 127 decodes to the same 4.594 V
    // further down, so that register value would be written back as 101.
    EXPECT_EQ(C::VOVCH_setter(4.594), 101);
    EXPECT_EQ(C::VOVCH_setter(3.788), 58);
    EXPECT_EQ(C::VCHRDY_setter(3.413), 51);
    EXPECT_EQ(C::VCHRDYBUCK_setter(3.413), 51);
    // The limits themselves are accepted, as 2.4 and 3.581 show above, but nothing outside them is
    // clamped. The integer 3 lies within range and fails on its type alone, unlike in the source
    // level setter, which takes an integer 0.
    expect_failures({
        {"VOVDIS 3.59", [] { C::VOVDIS_setter(3.59); }, Failure::InvalidArgument},
        {"VOVDIS 3 (integer)", [] { C::VOVDIS_setter(3); }, Failure::InvalidArgument},
        {"VOVCH 2.69", [] { C::VOVCH_setter(2.69); }, Failure::InvalidArgument},
        {"VCHRDY 4.32", [] { C::VCHRDY_setter(4.32); }, Failure::InvalidArgument},
        {"VCHRDYBUCK text", [] { C::VCHRDYBUCK_setter("3.0"); }, Failure::InvalidArgument},
    });
    // The message has to name the setter, its limits, and the offending value with its type, since
    // the value 3 alone would look acceptable.
    EXPECT_EQ(message_of([] { C::VOVDIS_setter(3); }),
              "VOVDIS_setter: voltage must be a floating value within 2.4 and 3.581, got 3 (int)");
}

TEST(StorageThresholds, DecodersIndexTheirLists) {
    // 127, 99 and 63 are the last valid codes of their lists, so each list sets its own limit. The
    // failures below try the code just after each of them.
    expect_same(C::VOVCH_to_voltage(127), 4.594);
    expect_same(C::VCHRDY_to_voltage(99), 4.312);
    expect_same(C::VCHRDYBUCK_to_voltage(0), 2.456);
    expect_same(C::VOVDIS_to_voltage(63), 3.581);
    expect_failures({
        {"VCHRDY 100", [] { C::VCHRDY_to_voltage(100); }, Failure::InvalidArgument},
        {"VCHRDYBUCK 100", [] { C::VCHRDYBUCK_to_voltage(100); }, Failure::InvalidArgument},
        {"VOVDIS 64", [] { C::VOVDIS_to_voltage(64); }, Failure::InvalidArgument},
        {"VOVCH 128", [] { C::VOVCH_to_voltage(128); }, Failure::InvalidArgument},
        {"VOVDIS -1", [] { C::VOVDIS_to_voltage(-1); }, Failure::InvalidArgument},
        {"VOVDIS 6.0", [] { C::VOVDIS_to_voltage(6.0); }, Failure::InvalidArgument},
    });
}

TEST(StorageThresholds, StorageVoltage) {
    EXPECT_EQ(C::STO_to_voltage(128), 2.4);
    // The reading is 4.8 V x code / 256: 128 gives half of 4.8, and 255 gives 4.78125, so a full
    // code stays one step short of 4.8 V.
    EXPECT_EQ(C::STO_to_voltage(255), 4.78125);
    EXPECT_EQ(C::STO_to_voltage(0), 0.0);
    EXPECT_EQ(failure_of([] { C::STO_to_voltage("128"); }), Failure::InvalidArgument);
}

}  // namespace
}  // namespace qvr
