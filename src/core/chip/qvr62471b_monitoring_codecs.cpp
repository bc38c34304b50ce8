// Codecs of the measuring side: average power monitor and interrupt enables.
#include <algorithm>

#include "core/chip/codec_args.h"
#include "core/chip/qvr62471b.h"
#include "core/errors.h"

namespace qvr {

using namespace codec_args;

// --- Average power monitor configuration ---------------------------------------------------

int QVR62471B::APM_setter(const Value& bstlpen, const Value& bsthpen, const Value& loaden,
                          const Value& chg5ven, const Value& mode, const Value& window) {
    constexpr const char* codec = "APM_setter";
    const bool lp = require_bool(codec, "bstlpen", bstlpen);
    const bool hp = require_bool(codec, "bsthpen", bsthpen);
    const bool load = require_bool(codec, "loaden", loaden);
    const bool chg = require_bool(codec, "chg5ven", chg5ven);
    const int m = require_in_list(codec, "mode", CST::APM_MODE_LIST, mode);
    const int w = require_in_list(codec, "window", CST::APM_WINDOW_LIST, window);
    // Each setting has its own weight, so the sum never carries from one field into the next. With
    // window code 1, mode code 0, loaden and bstlpen true and the rest false, the result is 32 + 0
    // + 4 + 1 = 37.
    return w * 32 + m * 16 + (chg ? 8 : 0) + (load ? 4 : 0) + (hp ? 2 : 0) + (lp ? 1 : 0);
}

Value QVR62471B::APM_to_lp_boost_apm_en(const Value& reg) {
    // Bit positions here must match the weights in APM_setter: bstlpen is added as 1, which is bit
    // 0.
    return bit_flag("APM_to_lp_boost_apm_en", reg, 0);
}

Value QVR62471B::APM_to_hp_boost_apm_en(const Value& reg) {
    return bit_flag("APM_to_hp_boost_apm_en", reg, 1);
}

Value QVR62471B::APM_to_5V_charger_en(const Value& reg) {
    // APM_setter adds 8 for chg5ven, hence bit 3. Bit 2 in between belongs to loaden.
    return bit_flag("APM_to_5V_charger_en", reg, 3);
}

Value QVR62471B::APM_to_apm_mode(const Value& reg) {
    // The mask leaves 0 or 1 whatever the other bits hold, so the list index cannot leave a
    // two-entry list.
    return CST::APM_MODE_LIST[(register_value("APM_to_apm_mode", reg) >> 4) & 1];
}

Value QVR62471B::APM_to_apm_window(const Value& reg) {
    // For the register value 37, 37 >> 5 is 1, the window code that was encoded.
    return CST::APM_WINDOW_LIST[(register_value("APM_to_apm_window", reg) >> 5) & 1];
}

int QVR62471B::APMACC_setter(const Value& apm_count) {
    constexpr const char* rule = "apm_count must be an integer number of windows from 1 to 256";
    // The type test comes first, so as_int() is reached only for an integer.
    if (!apm_count.is_int() || apm_count.as_int() < 1 || apm_count.as_int() > 256)
        fail("APMACC_setter", rule, apm_count);
    // The register holds the count less one, which lets 256 windows fit in a byte: 1 is stored as
    // 0 and 256 as 255. APMACC_to_apm_count adds the one back.
    return static_cast<int>(apm_count.as_int() - 1);
}

Value QVR62471B::APMACC_to_apm_count(const Value& reg) {
    // Values outside a byte are refused rather than masked, so the result stays within 1 to 256,
    // the range APMACC_setter accepts.
    if (!reg.is_int() || reg.as_int() < 0 || reg.as_int() > 255)
        fail("APMACC_to_apm_count", "the register value must be an integer from 0 to 255", reg);
    return Value(reg.as_int() + 1);
}

// --- Average power monitor results ---------------------------------------------------------

std::int64_t QVR62471B::APMxSRCx_to_counter_data(const Value& reg0, const Value& reg1,
                                                 const Value& reg2) {
    constexpr const char* codec = "APMxSRCx_to_counter_data";
    const std::int64_t b0 = register_byte(codec, "reg0", reg0);
    const std::int64_t b1 = register_byte(codec, "reg1", reg1);
    const std::int64_t b2 = register_byte(codec, "reg2", reg2);
    // The lowest byte comes first. With reg0 = 3, reg1 = 2 and reg2 = 129, the top byte counts as
    // 1 and the result is 65536 + 512 + 3 = 66051.
    return (b2 & 127) * 65536 + b1 * 256 + b0;  // 23-bit count, bit 7 of reg2 ignored
}

std::int64_t QVR62471B::APMxSRC_to_power_data(const Value& reg0, const Value& reg1,
                                              const Value& reg2) {
    constexpr const char* codec = "APMxSRC_to_power_data";
    const std::int64_t b0 = register_byte(codec, "reg0", reg0);
    const std::int64_t b1 = register_byte(codec, "reg1", reg1);
    const std::int64_t b2 = register_byte(codec, "reg2", reg2);
    // 19-bit mantissa and a 5-bit exponent in the top bits: up to 50 bits.
    const std::int64_t mantissa = (b2 & 7) * 65536 + b1 * 256 + b0;
    // Bits 3 to 7 of reg2 are the exponent and bits 0 to 2 the top of the mantissa. For reg2 = 26
    // they are 3 and 2; with reg1 = 0 and reg0 = 1 the mantissa is 131073 and the result 131073 <<
    // 3 = 1048584.
    const std::int64_t exponent = (b2 & 248) / 8;
    // The shift reaches 31, so the mantissa has to be 64 bits wide before it is shifted.
    return mantissa << exponent;
}

std::int64_t QVR62471B::APMxCH5V_to_counter_data(const Value& reg0, const Value& reg1) {
    constexpr const char* codec = "APMxCH5V_to_counter_data";
    const std::int64_t b0 = register_byte(codec, "reg0", reg0);
    const std::int64_t b1 = register_byte(codec, "reg1", reg1);
    return b1 * 256 + b0;
}

// --- Interrupt enables ---------------------------------------------------------------------

std::array<int, 2> QVR62471B::IRQENx_setter(const std::vector<std::string>& en_list) {
    const auto& row0 = CST::IRQEN0_NAMES;
    const auto& row1 = CST::IRQEN1_NAMES;
    const auto in = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // All names are checked before a bit is set, so an unknown name ends in an error and not in a
    // partial pair of registers.
    for (const std::string& name : en_list) {
        if (!in(row0, name) && !in(row1, name)) {
            std::string known;
            // The message lists the names in bit order, first row first, and leaves the reserved
            // places out.
            for (const auto* row : {&row0, &row1})
                for (const std::string& n : *row)
                    if (n != "RESERVED") known += (known.empty() ? "" : ", ") + n;
            fail("IRQENx_setter", "every name must be one of " + known, Value(name));
        }
    }
    std::array<int, 2> regs{0, 0};
    for (int bit = 0; bit < 8; ++bit) {
        // A name's place in its row is its bit number: the fourth name of row0 sets 1 << 3 = 8.
        // Order and duplicates in en_list make no difference, and an empty list gives two zeros.
        if (in(en_list, row0[static_cast<std::size_t>(bit)])) regs[0] |= 1 << bit;
        if (in(en_list, row1[static_cast<std::size_t>(bit)])) regs[1] |= 1 << bit;
    }
    return regs;
}

Value QVR62471B::IRQEN0_to_irq_5v_charger_connected(const Value& reg) {
    // Bit 7 is the place of the eighth name in IRQEN0_NAMES, so reordering that row means changing
    // this number too.
    return bit_flag("IRQEN0_to_irq_5v_charger_connected", reg, 7);
}

Value QVR62471B::IRQEN1_to_irq_src_mppt_start_enable(const Value& reg) {
    return bit_flag("IRQEN1_to_irq_src_mppt_start_enable", reg, 0);
}

Value QVR62471B::IRQEN1_to_irq_src_mppt_done_enable(const Value& reg) {
    return bit_flag("IRQEN1_to_irq_src_mppt_done_enable", reg, 1);
}

}  // namespace qvr
