// Codecs of the power path: source regulation, boosts, buck, 5 V charger, storage thresholds.
#include "core/chip/codec_args.h"
#include "core/chip/qvr62471b.h"
#include "core/errors.h"

namespace qvr {

using namespace codec_args;

// --- Source regulation ---------------------------------------------------------------------

std::array<int, 2> QVR62471B::SRCREGUx_LVL_setter(const Value& level) {
    const Value::List& lst = CST::SRCREGUx_LVL_LIST;
    if (!level.is_number())
        fail("SRCREGUx_LVL_setter", "level must be a number of volts " + range_text(lst), level);
    double volts = level.as_double();
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected as
    // well.
    if (!(lst.front().as_double() <= volts && volts <= lst.back().as_double()))
        throw InvalidArgument("The SRC level specified in the Yaml file is out of range");
    // Codes 13 to 36 are 0.0 V entries the chip regulates at 0.3 V: asking for 0.0 V means that.
    bool at_floor = false;
    for (int i = 13; i <= 36; ++i) at_floor = at_floor || lst[i].as_double() <= volts;
    // The upper bound keeps voltages above the 0.0 V entries as they were asked for. The
    // replacement has to happen before the search, which would otherwise find one of those
    // entries.
    if (at_floor && volts <= lst[36].as_double()) volts = 0.3;
    const int code = nearest_index("SRCREGUx_LVL_setter", "level must be a number of volts", lst,
                                   Value(volts), false);
    // The code is split over two registers: its low three bits go to bits 1 to 3 of the first, the
    // other five to the second. Code 37 gives {10, 4}. Bit 0 of the first stays 0, where
    // SRCREGUx_MPPT_setter sets it to 1.
    return {(code & 7) * 2, (code & 248) / 8};
}

// Packs the ratio code above the mode bit in the first register, and the period above the three
// wait bits in the second. List positions 2 for ratio, 2 for period and 5 for wait give {7, 21}.
// The ratio is stored one higher than its position, which SRCREGU0_to_mppt_ratio takes off again.
std::array<int, 2> QVR62471B::SRCREGUx_MPPT_setter(const Value& ratio, const Value& period,
                                                   const Value& wait) {
    constexpr const char* codec = "SRCREGUx_MPPT_setter";
    const int r = require_in_list(codec, "ratio", CST::SRCREGUx_MPPT_RATIO_LIST, ratio);
    const int p = require_in_list(codec, "period", CST::SRCREGUx_MPPT_PERIOD_LIST, period);
    const int w = require_in_list(codec, "wait", CST::SRCREGUx_MPPT_WAIT_LIST, wait);
    // Mode bit 0 set, ratio codes 1 to 6 (0 and 7 are reserved).
    return {(r + 1) * 2 + 1, p * 8 + w};
}

Value QVR62471B::SRCREGU0_to_vreg_mode(const Value& reg) {
    // This bit tells how to read the rest of the pair: bits 1 to 3 of the same register hold
    // either the low part of a level code or an MPPT ratio code. The decoders of those fields do
    // not look at it themselves.
    return CST::SRCREGU0_MODE_LIST[register_value("SRCREGU0_to_vreg_mode", reg) & 1];
}

Value QVR62471B::SRCREGUx_to_src_level(const Value& srcregu0, const Value& srcregu1) {
    constexpr const char* codec = "SRCREGUx_to_src_level";
    const std::int64_t low = register_value(codec, srcregu0);
    const std::int64_t high = register_value(codec, srcregu1);
    // Reverses the split in SRCREGUx_LVL_setter: {10, 4} gives 4 * 8 + 5 = 37. The masks keep the
    // code within 0 to 255.
    std::int64_t code = (high & 31) * 8 + (low & 14) / 2;
    if (code >= 13 && code <= 36) code = 37;  // the chip regulates these at 0.3 V
    return CST::SRCREGUx_LVL_LIST[static_cast<std::size_t>(code)];
}

Value QVR62471B::SRCREGU0_to_mppt_ratio(const Value& reg) {
    const std::int64_t code = (register_value("SRCREGU0_to_mppt_ratio", reg) & 14) >> 1;
    // Checked before the subtraction, since code 0 would otherwise become a huge index after the
    // cast.
    if (code < 1 || code > 6) return Value("Reserved");
    return CST::SRCREGUx_MPPT_RATIO_LIST[static_cast<std::size_t>(code - 1)];
}

Value QVR62471B::SRCREGU1_to_mppt_wait(const Value& reg) {
    return CST::SRCREGUx_MPPT_WAIT_LIST[register_value("SRCREGU1_to_mppt_wait", reg) & 7];
}

Value QVR62471B::SRCREGU1_to_mppt_period(const Value& reg) {
    return CST::SRCREGUx_MPPT_PERIOD_LIST[(register_value("SRCREGU1_to_mppt_period", reg) >> 3) &
                                          7];
}

Value QVR62471B::SRC_to_voltage(const Value& reg) {
    const std::int64_t code = register_value("SRC_to_voltage", reg);
    // Only these three ranges are accepted as readings; code 58, for example, throws. The test
    // also keeps negative codes away from the index cast.
    const bool reported =
        (code >= 0 && code <= 57) || (code >= 104 && code <= 121) || (code >= 159 && code <= 185);
    if (!reported) throw ValueError("The register value is not within the authorized values");
    return CST::SRC_VALUE_LIST[static_cast<std::size_t>(code)];
}

int QVR62471B::SRCLOW_setter(const Value& thres_src) {
    // The decoder shows codes 0, 1 and 2 all as Reserved, so decoding a 1 or 2 and encoding it
    // again gives 0.
    if (thres_src == Value("Reserved")) return 0;
    const int k = index_of(CST::SRCLOW_THRESHOLD_LIST, thres_src);
    if (k < 0)
        fail("SRCLOW_setter",
             "thres_src must be one of " + list_text(CST::SRCLOW_THRESHOLD_LIST) + " or 'Reserved'",
             thres_src);
    // Thresholds start at code 3: the first list entry is stored as 3 and the fifth as 7, the
    // highest code the decoder's three-bit mask lets through.
    return k + 3;
}

Value QVR62471B::SRCLOW_to_srclow_threshold(const Value& reg) {
    const std::int64_t code = register_value("SRCLOW_to_srclow_threshold", reg) & 7;
    if (code < 3) return Value("Reserved");
    return CST::SRCLOW_THRESHOLD_LIST[static_cast<std::size_t>(code - 3)];
}

// --- Boost converters ----------------------------------------------------------------------

namespace {
// Both boosts: enable in bit 0, timing multiplier code in bits 2 to 4, bit 1 left at 0.
int boost_setter(const char* codec, const Value::List& tmult, const Value& en, const Value& icfg) {
    const bool enabled = require_bool(codec, "en", en);
    // Multiplier position 3 with the boost enabled gives 3 * 4 + 1 = 13; the decoders get the 3
    // back with (13 >> 2) & 7.
    return require_in_list(codec, "icfg", tmult, icfg) * 4 + (enabled ? 1 : 0);
}
}  // namespace

int QVR62471B::BSTLPCFG_setter(const Value& en, const Value& icfg) {
    // The two boosts share one layout but have separate multiplier lists, so each setter must pass
    // the list its own decoder indexes.
    return boost_setter("BSTLPCFG_setter", CST::BSTLPCFG_TMULT_LIST, en, icfg);
}

int QVR62471B::BSTHPCFG_setter(const Value& en, const Value& icfg) {
    return boost_setter("BSTHPCFG_setter", CST::BSTHPCFG_TMULT_LIST, en, icfg);
}

Value QVR62471B::BSTLPCFG_to_boost_enable(const Value& reg) {
    return bit_flag("BSTLPCFG_to_boost_enable", reg, 0);
}

Value QVR62471B::BSTHPCFG_to_boost_enable(const Value& reg) {
    return bit_flag("BSTHPCFG_to_boost_enable", reg, 0);
}

Value QVR62471B::BSTLPCFG_to_timing_mult(const Value& reg) {
    return CST::BSTLPCFG_TMULT_LIST[(register_value("BSTLPCFG_to_timing_mult", reg) >> 2) & 7];
}

Value QVR62471B::BSTHPCFG_to_timing_mult(const Value& reg) {
    return CST::BSTHPCFG_TMULT_LIST[(register_value("BSTHPCFG_to_timing_mult", reg) >> 2) & 7];
}

// --- Buck converter ------------------------------------------------------------------------

int QVR62471B::BUCKCFG_setter(const Value& vcfg, const Value& icfg) {
    constexpr const char* codec = "BUCKCFG_setter";
    // Built ahead of the checks because two of them report it. The first list entry is skipped, as
    // the text already names it as 'OFF'.
    const std::string vload_rule =
        "vcfg must be 'OFF' or a floating value of " +
        list_text(Value::List(CST::BUCKCFG_VLOAD_LIST.begin() + 1, CST::BUCKCFG_VLOAD_LIST.end()));
    // An integer is refused here by type, before the list is searched.
    if (!vcfg.is_float() && !vcfg.is_text()) fail(codec, vload_rule, vcfg);
    // Runs before vcfg is looked up, so a wrongly typed icfg is reported ahead of an unlisted
    // voltage.
    require_int(codec, "icfg", icfg);
    const int v = index_of(CST::BUCKCFG_VLOAD_LIST, vcfg);
    if (v < 0) fail(codec, vload_rule, vcfg);
    // The voltage takes the low four bits and the timing the bits above: timing position 2 and
    // voltage position 4 give 36.
    return require_in_list(codec, "icfg", CST::BUCKCFG_TMULT_LIST, icfg) * 16 + v;
}

Value QVR62471B::BUCKCFG_to_buck_voltage(const Value& reg) {
    std::int64_t code = register_byte("BUCKCFG_to_buck_voltage", "the register value", reg) & 15;
    // For 43, the low four bits are 11, which is read as entry 0. Encoding that result again
    // stores 0 in those bits, not 11.
    if (code > 10) code = 0;  // codes 11 to 15 switch the buck off too
    return CST::BUCKCFG_VLOAD_LIST[static_cast<std::size_t>(code)];
}

Value QVR62471B::BUCKCFG_to_buck_timing(const Value& reg) {
    // The mask drops bit 7, so it has no effect on the timing: 36 and 164 both give entry 2.
    return CST::BUCKCFG_TMULT_LIST
        [(register_byte("BUCKCFG_to_buck_timing", "the register value", reg) >> 4) & 7];
}

// --- 5 V charger ---------------------------------------------------------------------------

int QVR62471B::CHG5V_setter(const Value& en, const Value& cven, const Value& thresh) {
    constexpr const char* codec = "CHG5V_setter";
    const bool enabled = require_bool(codec, "en", en);
    const bool constant_voltage = require_bool(codec, "cven", cven);
    const std::string thresh_rule =
        "thresh must be a floating value of " + list_text(CST::CHG5V_THRESH_LIST);
    // As with the buck voltage, the type is checked first, so an integer never reaches the search.
    if (!thresh.is_float()) fail(codec, thresh_rule, thresh);
    const int t = index_of(CST::CHG5V_THRESH_LIST, thresh);
    if (t < 0) fail(codec, thresh_rule, thresh);
    // Threshold position 5 with both flags set gives 5 * 4 + 2 + 1 = 23.
    return t * 4 + (constant_voltage ? 2 : 0) + (enabled ? 1 : 0);
}

Value QVR62471B::CHG5V_to_charger_enable(const Value& reg) {
    return bit_flag("CHG5V_to_charger_enable", reg, 0);
}

Value QVR62471B::CHG5V_to_constant_voltage_enable(const Value& reg) {
    return bit_flag("CHG5V_to_constant_voltage_enable", reg, 1);
}

Value QVR62471B::CHG5V_to_threshold(const Value& reg) {
    // Five bits are kept after the two flags: (23 >> 2) & 31 is 5 again. Bit 7 is ignored.
    return CST::CHG5V_THRESH_LIST[(register_value("CHG5V_to_threshold", reg) >> 2) & 31];
}

// --- Storage element -----------------------------------------------------------------------

int QVR62471B::VCHRDYBUCK_setter(const Value& voltage) {
    // The setter and the decoder must be given the same list, or a voltage would read back as a
    // different one.
    return threshold_setter("VCHRDYBUCK_setter", CST::VCHRDYBUCK_LIST, voltage);
}

Value QVR62471B::VCHRDYBUCK_to_voltage(const Value& reg) {
    return threshold_to_voltage("VCHRDYBUCK_to_voltage", CST::VCHRDYBUCK_LIST, reg);
}

}  // namespace qvr
