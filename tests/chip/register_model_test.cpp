// Registers, register sets, the generic lookup helpers and the chip's register map.
#include <gtest/gtest.h>

#include <vector>

#include "chip_test_support.h"
#include "core/chip/qvr62471b.h"

namespace qvr {
namespace {

using chip_test::Failure;
using chip_test::failure_of;

TEST(Register, StandsForItsAddress) {
    const Register r{21, "IRQEN0", 1, "rw"};
    // A register compares and indexes as its address, which is what lets it stand directly as a
    // subscript into a burst of bytes below.
    EXPECT_EQ(r, 21);
    EXPECT_NE(r, 22);
    std::vector<int> burst(48, 0);
    burst[21] = 7;
    EXPECT_EQ(burst[QVR62471B::REG.IRQEN0], 7);
    EXPECT_TRUE(r.writable());
    EXPECT_FALSE((Register{0, "VERSION", 0, "r"}).writable());
}

// A base set and a derived set that moves one member, adds one and ties two on one address.
struct BaseSet : RegisterSet {
    // The call to add both records the register under its member name and returns it to initialise
    // the field, so the field and the set's list cannot drift apart.
    const Register A = add("A", {1, "A", 0, "r"});
    const Register B = add("B", {2, "B", 0, "r"});
};
struct DerivedSet : BaseSet {
    // Base members are initialised first, so this call finds a B already recorded and replaces
    // that entry. The C++ field merely hides the base field; it is the matching member name that
    // keeps the list free of duplicates.
    const Register B = add("B", {9, "B_MOVED", 0, "rw"});
    // The member name and the register name are separate: Z and M are different members whose
    // registers share both the name SAME and the address 5. Their default values, 0 and 1, tell
    // them apart.
    const Register Z = add("Z", {5, "SAME", 0, "r"});
    const Register M = add("M", {5, "SAME", 1, "r"});
};

TEST(RegisterSet, DerivedMembersReplaceBaseMembersOfTheSameMemberName) {
    const DerivedSet set;
    // Five add calls leave four entries, since the second B takes the place of the first.
    ASSERT_EQ(set.get_register_count(), 4);
    std::vector<std::string> names;
    for (const auto& m : set.get_member_list()) names.push_back(m.member_name);
    // By address; the tie at 5 goes by member name, not by declaration order.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "M", "Z", "B"}));
    // The address B had in the base set is released along with the replaced entry.
    EXPECT_FALSE(set.get_by_address(2).has_value());
    EXPECT_EQ(set.get_by_address(9)->name, "B_MOVED");
    EXPECT_EQ(set.get_by_name("SAME")->default_value, 1);  // first in list order: member M
    // Lookup goes by register name, not member name. Member B now holds a register called B_MOVED,
    // so searching for B finds nothing.
    EXPECT_FALSE(set.get_by_name("B").has_value());
    const auto records = set.as_dict_list();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records.back().name, "B_MOVED");
    EXPECT_EQ(records.back().address, 9);
    EXPECT_EQ(records.back().rw, "rw");
}

TEST(LookupHelpers, NearestEntryTakesTheFirstOfEquallyNearAndOfEqualValues) {
    const Value::List tmult{1, 2, 3, 4, 6, 8, 12, 16};
    struct Case {
        Value value;
        int index;
    };
    // 5 lies midway between 4 and 6 and takes index 3, the earlier one. 10 and 14 are ties as
    // well. 5.1 and 4.999 sit just either side of the first tie and fall to different entries.
    const Case cases[] = {{5, 3}, {10, 5}, {14, 6}, {16, 7}, {1, 0}, {5.1, 4}, {4.999, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(QVRxxxxx::LUT_value_to_index(tmult, c.value), c.index) << c.value.repr();
    // The top value is repeated at the end of both chip lists, so the first matching index has to
    // come back: 101 here, although code 127 also decodes to 4.594.
    EXPECT_EQ(QVR62471B::LUT_value_to_index(QVR62471B::CST::VOVCH_LIST, 4.594), 101);
    EXPECT_EQ(QVR62471B::LUT_value_to_index(QVR62471B::CST::SRCREGUx_LVL_LIST, 4.455), 198);

    // Values outside the list's span are refused, not clamped to the nearest end: 0.5 is below 1
    // and 17 above 16. Booleans and text fail too, even where they would convert to a listed
    // number.
    for (const Value& bad : {Value(0.5), Value(17), Value(true), Value("5"), Value()})
        EXPECT_EQ(failure_of([&] { QVRxxxxx::LUT_value_to_index(tmult, bad); }),
                  Failure::InvalidArgument)
            << bad.repr();
    // An empty list has no nearest entry, so it is reported as a bad argument.
    EXPECT_EQ(failure_of([] { QVRxxxxx::LUT_value_to_index({}, 1); }), Failure::InvalidArgument);
}

TEST(LookupHelpers, IndexToValueChecksTheIndex) {
    const Value::List& vovdis = QVR62471B::CST::VOVDIS_LIST;
    ASSERT_EQ(vovdis.size(), 64u);
    chip_test::expect_same(QVRxxxxx::LUT_index_to_value(vovdis, 63), 3.581);
    chip_test::expect_same(QVRxxxxx::LUT_index_to_value(vovdis, 0), 2.4);
    // 64 is one past the end, and -1 does not count back from it. 3.0 fails although it equals a
    // valid index, because the type is checked as well as the range.
    for (const Value& bad : {Value(64), Value(-1), Value(3.0), Value(true)})
        EXPECT_EQ(failure_of([&] { QVRxxxxx::LUT_index_to_value(vovdis, bad); }),
                  Failure::InvalidArgument)
            << bad.repr();
}

TEST(LookupHelpers, Is8bitRegister) {
    // A list passes when each of its elements is a byte value, so an empty list passes too.
    const Value yes[] = {0, 255, Value::List{}, Value::List{1, 2, 3}};
    // A single bad element spoils a whole list, whether by range (300) or by type (2.0).
    const Value no[] = {256, -1, 3.0, true, "7", Value::List{1, 2, 300}, Value::List{1, 2.0}};
    for (const Value& v : yes) EXPECT_TRUE(QVRxxxxx::is_8bit_register(v)) << v.repr();
    for (const Value& v : no) EXPECT_FALSE(QVRxxxxx::is_8bit_register(v)) << v.repr();
}

TEST(LookupHelpers, BytesToStr) {
    // Each number is taken as a character code: 54, 50, 52, 55 and 49 are the digits 6, 2, 4, 7
    // and 1.
    EXPECT_EQ(QVRxxxxx::bytes_to_str({54, 50, 52, 55, 49}), "62471");
    EXPECT_EQ(QVRxxxxx::bytes_to_str({}), "");
    EXPECT_EQ(QVRxxxxx::bytes_to_str({0xE9}), "\xC3\xA9");  // the character U+00E9, in UTF-8
    // Where UTF-8 takes one byte more: 0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000.
    EXPECT_EQ(QVRxxxxx::bytes_to_str({0x7F, 0x80}), "\x7F\xC2\x80");
    EXPECT_EQ(QVRxxxxx::bytes_to_str({0x7FF}), "\xDF\xBF");
    EXPECT_EQ(QVRxxxxx::bytes_to_str({0x800}), "\xE0\xA0\x80");
    // 0xFFFF is the last code to fit three bytes (EF BF BF) and 0x10000 the first to need four (F0
    // 90 80 80). Passing them in one call also shows that sequences of different lengths join
    // without a gap.
    EXPECT_EQ(QVRxxxxx::bytes_to_str({0xFFFF, 0x10000}), "\xEF\xBF\xBF\xF0\x90\x80\x80");
    EXPECT_EQ(failure_of([] { QVRxxxxx::bytes_to_str({-1}); }), Failure::InvalidArgument);
}

TEST(ChipClasses, Identity) {
    // The generic class carries neutral values: address 0, an empty name and a set without
    // registers. The chip class supplies its own under the same names.
    EXPECT_EQ(QVRxxxxx::I2C_ADDR, 0);
    EXPECT_STREQ(QVRxxxxx::NAME_STR, "");
    EXPECT_EQ(QVRxxxxx::REG.get_register_count(), 0);
    EXPECT_EQ(QVR62471B::I2C_ADDR, 97);
    EXPECT_STREQ(QVR62471B::NAME_STR, "QVR62471B");
}

TEST(RegisterMap, HoldsExactlyTheChipsFortyEightAddressesInOrder) {
    const auto& reg = QVR62471B::REG;
    const auto list = reg.get_register_list();
    ASSERT_EQ(reg.get_register_count(), 48);
    ASSERT_EQ(list.size(), 48u);
    std::vector<int> want;
    // The map is two runs with a gap between them: 0 to 42 makes 43 addresses, and 224 to 228 adds
    // five, 48 in total.
    for (int a = 0; a <= 42; ++a) want.push_back(a);
    for (int a = 224; a <= 228; ++a) want.push_back(a);
    std::vector<int> got;
    for (const auto& r : list) got.push_back(r.address);
    // Comparing the whole vector checks order as well as content, so a missing, doubled or
    // misplaced address fails here.
    EXPECT_EQ(got, want);
    EXPECT_EQ(list.front().name, "VERSION");
    EXPECT_EQ(list.back().name, "PN4");

    // Exactly the configuration registers 1 to 23 are writable.
    for (const auto& r : list) EXPECT_EQ(r.writable(), r.address >= 1 && r.address <= 23) << r.name;

    // 43 is the first address in the gap between the two runs.
    EXPECT_FALSE(reg.get_by_address(43).has_value());
    EXPECT_EQ(reg.get_by_address(224)->name, "PN0");
    // Two registers share the name RSVD_WI. Lookup by name returns the one at the lower address,
    // so the one at 4 has to be reached through its member, RSVD_WI2.
    EXPECT_EQ(reg.get_by_name("RSVD_WI")->address, 3);
    EXPECT_EQ(reg.RSVD_WI1, 3);
    EXPECT_EQ(reg.RSVD_WI2, 4);
    EXPECT_EQ(reg.RSVD_WI2.name, "RSVD_WI");
    EXPECT_FALSE(reg.get_by_name("NOPE").has_value());
}

TEST(RegisterMap, MonitoringBurstOfFifteenEndsAtSrc) {
    const auto& reg = QVR62471B::REG;
    EXPECT_EQ(reg.APM0BSTLP, 28);
    // A burst read from address 28 is unpacked by offset, so these distances must hold. Fifteen
    // bytes cover 28 to 42, which puts TEMP at 40, STO at 41 and SRC last.
    EXPECT_EQ(reg.APM0BSTLP + 12, reg.TEMP);
    EXPECT_EQ(reg.APM0BSTLP + 13, reg.STO);
    EXPECT_EQ(reg.APM0BSTLP + 14, reg.SRC);
    EXPECT_EQ(reg.APM0BSTLP + 9, reg.APM0CHG5V);
    EXPECT_EQ(reg.SRC, 42);
}

TEST(RegisterMap, FamilyRegistersAreMovedOrKept) {
    const auto& family = QVR024xCommon::REG;
    const auto& model = QVR62471B::REG;
    ASSERT_EQ(family.get_register_count(), 25);
    int kept = 0;
    for (const auto& f : family.get_register_list()) {
        const auto m = model.get_by_name(f.name);
        // Registers are matched by name, and each one in the family must exist in the model.
        // ASSERT also guards the dereference of m that follows.
        ASSERT_TRUE(m.has_value()) << f.name;
        if (m->address == f.address) ++kept;
    }
    // With 25 family registers and 4 kept, the other 21 have a different address in this model, so
    // code for this chip must take addresses from the model's set.
    EXPECT_EQ(kept, 4);  // VERSION and the three storage thresholds
    EXPECT_EQ(model.BUCKCFG, 10);
    // The member and the lookup by name have to agree on the moved address. If the family entry
    // were still listed, they could differ.
    EXPECT_EQ(model.get_by_name("BUCKCFG")->address, 10);
    EXPECT_EQ(model.VOVDIS, family.VOVDIS);
}

TEST(RegisterMap, PartNumberRegistersHoldTheDigitsLastFirst) {
    const auto& reg = QVR62471B::REG;
    const std::vector<int> pn0_to_pn4{reg.PN0.default_value, reg.PN1.default_value,
                                      reg.PN2.default_value, reg.PN3.default_value,
                                      reg.PN4.default_value};
    const auto codes = QVR62471B::part_number_codes();
    EXPECT_EQ(pn0_to_pn4, std::vector<int>(codes.begin(), codes.end()));
    EXPECT_EQ(reg.PN0.default_value, 0x31);
    // Reading the defaults from PN4 back to PN0 gives the digits in their printed order. PN0 holds
    // 0x31, the character 1, which therefore comes last.
    EXPECT_EQ(QVRxxxxx::bytes_to_str({pn0_to_pn4.rbegin(), pn0_to_pn4.rend()}),
              QVR62471B::PART_NUMBER_DIGITS);
}

// The reset values mean what the chip's documentation says once decoded.
TEST(RegisterMap, ResetValuesDecodeToTheChipsDefaults) {
    using C = QVR62471B;
    const auto& reg = C::REG;
    // Decoders take a Value that must hold an integer, hence the explicit cast to int before the
    // reset value is wrapped.
    const auto d = [](const Register& r) { return Value(static_cast<int>(r.default_value)); };
    chip_test::expect_same(C::SRCREGU0_to_vreg_mode(d(reg.SRCREGU0)), "Constant Voltage");
    // The level is spread over two registers, so both reset values go in together.
    chip_test::expect_same(C::SRCREGUx_to_src_level(d(reg.SRCREGU0), d(reg.SRCREGU1)), 0.0);
    chip_test::expect_same(C::SRCREGU1_to_mppt_wait(d(reg.SRCREGU1)), 1.8);
    chip_test::expect_same(C::SRCREGU1_to_mppt_period(d(reg.SRCREGU1)), 116);
    chip_test::expect_same(C::VOVDIS_to_voltage(d(reg.VOVDIS)), 2.513);
    chip_test::expect_same(C::VCHRDY_to_voltage(d(reg.VCHRDY)), 2.55);
    chip_test::expect_same(C::VOVCH_to_voltage(d(reg.VOVCH)), 3.788);
    chip_test::expect_same(C::VCHRDYBUCK_to_voltage(d(reg.VCHRDYBUCK)), 2.55);
    chip_test::expect_same(C::BSTLPCFG_to_boost_enable(d(reg.BSTLPCFG)), true);
    chip_test::expect_same(C::BSTHPCFG_to_timing_mult(d(reg.BSTHPCFG)), 2);
    chip_test::expect_same(C::BUCKCFG_to_buck_voltage(d(reg.BUCKCFG)), "OFF");
    chip_test::expect_same(C::BUCKCFG_to_buck_timing(d(reg.BUCKCFG)), 4);
    chip_test::expect_same(C::CHG5V_to_charger_enable(d(reg.CHG5V)), true);
    chip_test::expect_same(C::CHG5V_to_constant_voltage_enable(d(reg.CHG5V)), false);
    chip_test::expect_same(C::CHG5V_to_threshold(d(reg.CHG5V)), 2.65);
    // These are the temperatures that codes 209 and 24 decode to, the cold limit having the higher
    // code. They are compared with a tolerance because they are computed, not looked up in a list.
    EXPECT_NEAR(C::TEMPCOLDCH_to_temperature(d(reg.TEMPCOLDCH)), -24.93, 0.005);
    EXPECT_NEAR(C::TEMPHOTDIS_to_temperature(d(reg.TEMPHOTDIS)), 69.78, 0.005);
    chip_test::expect_same(C::TEMPPROTECT_to_enable(d(reg.TEMPPROTECT)), true);
    chip_test::expect_same(C::SRCLOW_to_srclow_threshold(d(reg.SRCLOW)), "Reserved");
    chip_test::expect_same(C::APM_to_apm_mode(d(reg.APM)), "counter");
    chip_test::expect_same(C::APM_to_apm_window(d(reg.APM)), 233);
    chip_test::expect_same(C::APMACC_to_apm_count(d(reg.APMACC)), 1);
    chip_test::expect_same(C::IRQEN0_to_irq_i2c_ready_enable(d(reg.IRQEN0)), true);
    chip_test::expect_same(C::IRQEN0_to_irq_vovdis_enable(d(reg.IRQEN0)), false);
}

}  // namespace
}  // namespace qvr
