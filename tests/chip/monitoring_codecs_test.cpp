// Codecs of the measuring side: APM configuration and results, interrupt enables, thermistor.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "chip_test_support.h"
#include "core/chip/qvr62471b.h"

namespace qvr {
namespace {

using C = QVR62471B;
using chip_test::expect_same;
using chip_test::Failure;
using chip_test::failure_of;
using Pair = std::array<int, 2>;

using chip_test::expect_failures;
using chip_test::FailCase;

// The expected bytes fix the layout: the four enables fill bits 0 to 3, the mode is bit 4 (16 for
// power) and the window is bit 5 (32 for 116). Four enables with power and 233 give 15 + 16 = 31.
TEST(ApmConfiguration, SetterAndDecoders) {
    EXPECT_EQ(C::APM_setter(true, true, true, true, "power", 233), 31);
    EXPECT_EQ(C::APM_setter(true, true, true, true, "power", 116), 63);
    EXPECT_EQ(C::APM_setter(false, false, false, false, "counter", 233), 0);
    // 42 is 32 + 8 + 2: window 116, 5 V charger and high-power boost. The window is matched by
    // value, so the floating 116.0 is accepted, whereas the enables insist on real booleans.
    EXPECT_EQ(C::APM_setter(false, true, false, true, "counter", 116.0), 42);
    expect_same(C::APM_to_apm_mode(16), "power");
    expect_same(C::APM_to_apm_mode(8), "counter");  // bit 3 is the 5 V charger enable
    expect_same(C::APM_to_apm_window(32), 116);
    // 31 has all five lower bits set and still reads 233, so neither the enables nor the mode leak
    // into the window.
    expect_same(C::APM_to_apm_window(31), 233);
    expect_same(C::APM_to_lp_boost_apm_en(42), false);
    expect_same(C::APM_to_hp_boost_apm_en(42), true);
    expect_same(C::APM_to_load_apm_en(42), false);
    expect_same(C::APM_to_5V_charger_en(42), true);
    // Names are case-sensitive, a window must be one of the listed values, and an integer 1 does
    // not pass for true. Decoders are strict the other way round: they need an integer register,
    // so 16.0 and true both fail.
    expect_failures({
        {"mode 'Power'", [] { C::APM_setter(true, true, true, true, "Power", 233); },
         Failure::InvalidArgument},
        {"window 200", [] { C::APM_setter(true, true, true, true, "power", 200); },
         Failure::InvalidArgument},
        {"enable 1", [] { C::APM_setter(true, 1, true, true, "power", 233); },
         Failure::InvalidArgument},
        {"mode of 16.0", [] { C::APM_to_apm_mode(16.0); }, Failure::InvalidArgument},
        {"enable of True", [] { C::APM_to_lp_boost_apm_en(true); }, Failure::InvalidArgument},
    });
}

// The register stores the count less one, which lets a single byte cover 1 to 256. A count of 0
// would need code -1 and a count of 257 code 256, so both are refused rather than wrapped.
TEST(ApmConfiguration, AccumulationCount) {
    EXPECT_EQ(C::APMACC_setter(1), 0);
    EXPECT_EQ(C::APMACC_setter(256), 255);
    expect_same(C::APMACC_to_apm_count(0), 1);
    expect_same(C::APMACC_to_apm_count(255), 256);
    expect_failures({
        {"count 0", [] { C::APMACC_setter(0); }, Failure::InvalidArgument},
        {"count 257", [] { C::APMACC_setter(257); }, Failure::InvalidArgument},
        {"count 2.0", [] { C::APMACC_setter(2.0); }, Failure::InvalidArgument},
        {"count of 256", [] { C::APMACC_to_apm_count(256); }, Failure::InvalidArgument},
        {"count of -1", [] { C::APMACC_to_apm_count(-1); }, Failure::InvalidArgument},
        {"count of 1.0", [] { C::APMACC_to_apm_count(1.0); }, Failure::InvalidArgument},
    });
}

TEST(ApmResults, CountsAndPowers) {
    // Registers come low byte first, and the top bit of the third is masked off: 0xFF contributes
    // 0x7F, giving 0x7F1234.
    EXPECT_EQ(C::APMxSRCx_to_counter_data(0x34, 0x12, 0xFF), 0x7F1234);
    // The third register is split: its low 3 bits extend the mantissa and its high 5 bits are a
    // power of two. 0x19 gives mantissa bits 1 and exponent 3, so the mantissa is 0x11234 = 70196
    // and the result 70196 x 8.
    EXPECT_EQ(C::APMxSRC_to_power_data(0x34, 0x12, 0x19), 561568);              // 70196 x 2^3
    // The largest reading needs 50 bits, so the return type and any variable that holds it must be
    // 64 bits wide.
    EXPECT_EQ(C::APMxSRC_to_power_data(0xFF, 0xFF, 0xFF), 1125897759358976LL);  // 524287 x 2^31
    EXPECT_EQ(C::APMxSRC_to_power_data(0, 0, 0), 0);
    EXPECT_EQ(C::APMxCH5V_to_counter_data(0x34, 0x12), 4660);
    // Each register is checked separately for being an integer from 0 to 255, so a bad value
    // cannot spill into its neighbour's bits when the bytes are joined.
    expect_failures({
        {"counter reg0 256", [] { C::APMxSRCx_to_counter_data(256, 0, 0); },
         Failure::InvalidArgument},
        {"counter reg2 256", [] { C::APMxSRCx_to_counter_data(0, 0, 256); },
         Failure::InvalidArgument},
        {"power reg1 256", [] { C::APMxSRC_to_power_data(0, 256, 0); }, Failure::InvalidArgument},
        {"power reg2 -1", [] { C::APMxSRC_to_power_data(0, 0, -1); }, Failure::InvalidArgument},
        {"power reg0 1.0", [] { C::APMxSRC_to_power_data(1.0, 0, 0); }, Failure::InvalidArgument},
        {"5 V reg1 256", [] { C::APMxCH5V_to_counter_data(0, 256); }, Failure::InvalidArgument},
    });
}

TEST(Interrupts, EnableSetter) {
    struct Case {
        std::vector<std::string> names;
        Pair regs;
    };
    // Each name sets one bit in one of two registers, except RESERVED, which sets two. The third
    // case splits as 1 + 128 = 129 in the first register and 2 + 128 = 130 in the second. The last
    // case lists the 14 real names: the first register fills up, and the second reaches 255 - 12 =
    // 243 because bits 2 and 3 are reserved.
    const Case cases[] = {
        {{}, {0, 0}},
        {{"APMDONE"}, {0, 64}},
        {{"I2CRDY", "CHG5VCONN", "SRCMPPTDONE", "APMERR"}, {129, 130}},
        {{"APMERR", "I2CRDY", "APMERR"}, {1, 128}},  // order and repeats do not matter
        {{"RESERVED"}, {0, 12}},                     // both reserved bits bear the name
        {{"I2CRDY", "VOVDIS", "VCHRDY", "VOVCH", "SRCLOW", "TEMPCH", "TEMPDIS", "CHG5VCONN",
          "SRCMPPTSTART", "SRCMPPTDONE", "STODONE", "TEMPDONE", "APMDONE", "APMERR"},
         {255, 243}},
    };
    for (const auto& c : cases) EXPECT_EQ(C::IRQENx_setter(c.names), c.regs);
    // One unknown name fails the whole call, even after a valid one, and the spelling must match
    // in case.
    EXPECT_EQ(failure_of([] {
                  C::IRQENx_setter({"APMDONE", "apmdone"});
              }),
              Failure::InvalidArgument);
}

TEST(Interrupts, EnableDecoders) {
    using Decoder = Value (*)(const Value&);
    struct Bit {
        Decoder decode;
        int bit;
    };
    // Each row pairs a decoder with the bit it must read, so a new interrupt needs a row here as
    // well as a name in the setter test.
    const Bit irqen0[] = {
        {&C::IRQEN0_to_irq_i2c_ready_enable, 0},
        {&C::IRQEN0_to_irq_vovdis_enable, 1},
        {&C::IRQEN0_to_irq_vchrdy_enable, 2},
        {&C::IRQEN0_to_irq_vovch_enable, 3},
        {&C::IRQEN0_to_irq_srclow_enable, 4},
        {&C::IRQEN0_to_irq_temperature_charge_enable, 5},
        {&C::IRQEN0_to_irq_temperature_discharge_enable, 6},
        {&C::IRQEN0_to_irq_5v_charger_connected, 7},
    };
    // Bits 2 and 3 have no row because they are the reserved pair.
    const Bit irqen1[] = {
        {&C::IRQEN1_to_irq_src_mppt_start_enable, 0},
        {&C::IRQEN1_to_irq_src_mppt_done_enable, 1},
        {&C::IRQEN1_to_irq_sto_done_enable, 4},
        {&C::IRQEN1_to_irq_temperature_done_enable, 5},
        {&C::IRQEN1_to_irq_apm_done_enable, 6},
        {&C::IRQEN1_to_irq_apm_error_enable, 7},
    };
    // Each decoder sees its own bit and no other.
    const auto check = [](const auto& table) {
        for (const Bit& b : table) {
            // The first check sets the decoder's bit alone, the second sets the other seven. For
            // bit 4 these are 16 and 239. Together they catch a wrong mask as well as one that is
            // too wide.
            expect_same(b.decode(1 << b.bit), true);
            expect_same(b.decode(255 & ~(1 << b.bit)), false);
        }
    };
    check(irqen0);
    check(irqen1);
    expect_same(C::IRQEN0_to_irq_5v_charger_connected(0x81), true);
    expect_same(C::IRQEN0_to_irq_vovdis_enable(0x81), false);
    expect_same(C::IRQEN1_to_irq_sto_done_enable(16), true);
    EXPECT_EQ(failure_of([] { C::IRQEN1_to_irq_apm_done_enable(64.0); }), Failure::InvalidArgument);
}

TEST(Thermal, ProtectEnable) {
    EXPECT_EQ(C::TEMPPROTECT_setter(true), 1);
    EXPECT_EQ(C::TEMPPROTECT_setter(false), 0);
    expect_same(C::TEMPPROTECT_to_enable(1), true);
    // 254 sets every bit but bit 0 and still reads false, so bit 0 alone carries the enable.
    expect_same(C::TEMPPROTECT_to_enable(254), false);
    EXPECT_EQ(failure_of([] { C::TEMPPROTECT_setter(1); }), Failure::InvalidArgument);
}

TEST(Thermal, DefaultThermistorLandmarks) {
    // At 25 degrees the thermistor has its nominal resistance, so the code is 256 x 10000 / (10000
    // + 22000) = 80, using the resistances that the round trips below pass explicitly.
    EXPECT_EQ(C::TEMPCOLDCH_setter(25), 80);
    EXPECT_EQ(C::TEMPHOTDIS_setter(25.0), 80);
    EXPECT_NEAR(C::TEMPCOLDCH_to_temperature(80), 25.0, 1e-9);
    // Decoding inverts the divider, then applies the beta equation. Code 209 gives Rth = 22000 x
    // 209 / 47, about 97830 ohms. Then 1/298.15 + ln(9.783)/3380 is 1/248.22 K, or -24.93 degrees.
    // Higher codes therefore mean colder, since the resistance rises as the temperature falls.
    EXPECT_NEAR(C::TEMPCOLDCH_to_temperature(209), -24.93, 0.005);
    EXPECT_NEAR(C::TEMPHOTCH_to_temperature(24), 69.78, 0.005);
    EXPECT_NEAR(C::TEMPCOLDDIS_to_temperature(1), 240.23, 0.005);
    EXPECT_NEAR(C::TEMPHOTDIS_to_temperature(255), -81.83, 0.005);
    EXPECT_NEAR(C::TEMPCOLDCH_to_temperature(0), -10581.3, 0.05);  // code 0 counts as 0.001
    // The computed value is about 254.8 here and about 255.5 at -90, so rounding takes the second
    // one past the byte. A caller that writes the result to a register has to check the range
    // itself.
    EXPECT_EQ(C::TEMPCOLDCH_setter(-80), 255);
    EXPECT_EQ(C::TEMPCOLDCH_setter(-90), 256);  // beyond the register; passed on as computed
}

// Every code the parameter tables offer survives decode then encode, through every codec pair.
TEST(Thermal, EveryCodeRoundTrips) {
    using Setter = int (*)(const Value&, const Value&, const Value&, const Value&, const Value&);
    using Decoder =
        double (*)(const Value&, const Value&, const Value&, const Value&, const Value&);
    // Calls through function pointers cannot use default arguments, so the loops below pass all
    // five values explicitly.
    const Setter setters[] = {&C::TEMPCOLDCH_setter, &C::TEMPHOTCH_setter, &C::TEMPCOLDDIS_setter,
                              &C::TEMPHOTDIS_setter};
    const Decoder decoders[] = {&C::TEMPCOLDCH_to_temperature, &C::TEMPHOTCH_to_temperature,
                                &C::TEMPCOLDDIS_to_temperature, &C::TEMPHOTDIS_to_temperature,
                                &C::TEMP_to_temperature};
    for (std::size_t k = 0; k < 5; ++k) {
        // There are five decoders but four setters. The fifth, for the measured temperature, has
        // no setter in the list, so k % 4 pairs it with the first.
        const Setter set = setters[k % 4];
        // Code 0 is left out because it decodes through the substituted 0.001, and 256 because it
        // makes the divider's denominator zero.
        for (int code = 1; code <= 255; ++code) {
            const double t = decoders[k](code, 3380, 10000, 22000, 298.15);
            // The comparison is exact on the integer code: rounding in the setter absorbs the
            // floating error of the decoder. ASSERT stops at the first mismatch instead of
            // reporting hundreds.
            ASSERT_EQ(set(t, 3380, 10000, 22000, 298.15), code)
                << "code " << code << ", pair " << k;
        }
    }
    // Another thermistor given as floating values round-trips too.
    for (int code = 1; code <= 255; ++code) {
        const double t = C::TEMP_to_temperature(code, 3950.0, 47000.0, 100000.0, 298.15);
        ASSERT_EQ(C::TEMPHOTCH_setter(t, 3950.0, 47000.0, 100000.0, 298.15), code) << code;
    }
}

TEST(Thermal, SetterRoundsHalvesToEven) {
    // beta 0 makes Rth = rth0, so the code is exactly 256 x rth0 / (rth0 + rdiv).
    EXPECT_EQ(C::TEMPCOLDCH_setter(25, 0, 1, 511), 0);  // 0.5
    EXPECT_EQ(C::TEMPCOLDCH_setter(25, 0, 3, 509), 2);  // 1.5
    // This case and the 0.5 one tell the rounding rules apart: rounding halves away from zero
    // would give 3 and 1, while 1.5 and 3.5 come out the same either way.
    EXPECT_EQ(C::TEMPCOLDCH_setter(25, 0, 5, 507), 2);  // 2.5
    EXPECT_EQ(C::TEMPCOLDCH_setter(25, 0, 7, 505), 4);  // 3.5
}

TEST(Thermal, ArgumentAndArithmeticFailuresStayApart) {
    // Setters refuse wrong types first and then let the arithmetic fail by its own kind: 0 K or t0
    // = 0 divides by zero, and 1e6 x (1/3.15 - 1/298.15) is too large an exponent. Decoders reject
    // a zero rth0 or t0 as arguments. Beyond that, rdiv 0, a negative rth0 or code 300 reaches the
    // logarithm with a value that is not positive, code 256 makes 256 - code zero, and beta 0
    // divides by zero.
    expect_failures({
        {"setter temp text", [] { C::TEMPCOLDCH_setter("25"); }, Failure::InvalidArgument},
        {"setter beta boolean", [] { C::TEMPHOTCH_setter(25, true); }, Failure::InvalidArgument},
        {"setter t0 missing", [] { C::TEMPHOTCH_setter(25, 3380, 10000, 22000, Value()); },
         Failure::InvalidArgument},
        {"setter at 0 K", [] { C::TEMPCOLDCH_setter(-273.15); }, Failure::ZeroDivision},
        {"setter t0 0", [] { C::TEMPCOLDCH_setter(25, 3380, 10000, 22000, 0); },
         Failure::ZeroDivision},
        {"setter Rth + rdiv 0", [] { C::TEMPCOLDDIS_setter(25, 0, 1000, -1000); },
         Failure::ZeroDivision},
        {"setter exponent overflow", [] { C::TEMPHOTDIS_setter(-270, 1e6); }, Failure::Overflow},
        {"decoder reg 80.0", [] { C::TEMP_to_temperature(80.0, 3380, 10000, 22000, 298.15); },
         Failure::InvalidArgument},
        {"decoder reg True", [] { C::TEMP_to_temperature(true, 3380, 10000, 22000, 298.15); },
         Failure::InvalidArgument},
        {"decoder beta text", [] { C::TEMP_to_temperature(80, "3380", 10000, 22000, 298.15); },
         Failure::InvalidArgument},
        {"decoder rth0 0", [] { C::TEMP_to_temperature(80, 3380, 0, 22000, 298.15); },
         Failure::InvalidArgument},
        {"decoder t0 0.0", [] { C::TEMP_to_temperature(80, 3380, 10000, 22000, 0.0); },
         Failure::InvalidArgument},
        {"decoder rdiv 0", [] { C::TEMP_to_temperature(80, 3380, 10000, 0, 298.15); },
         Failure::ValueError},
        {"decoder rth0 negative", [] { C::TEMPCOLDCH_to_temperature(80, 3380, -10000); },
         Failure::ValueError},
        {"decoder code 300", [] { C::TEMP_to_temperature(300, 3380, 10000, 22000, 298.15); },
         Failure::ValueError},
        {"decoder beta 0 at Rth = rth0",
         [] { C::TEMP_to_temperature(80, 0, 10000, 22000, 298.15); }, Failure::ZeroDivision},
        {"decoder code 256", [] { C::TEMP_to_temperature(256, 3380, 10000, 22000, 298.15); },
         Failure::ZeroDivision},
    });
}

}  // namespace
}  // namespace qvr
