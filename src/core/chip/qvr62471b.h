// The QVR62471B energy-harvesting power-management chip: 48 8-bit registers at I2C address 97,
// its lookup lists and the codecs between register fields and physical settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/chip/qvr024x.h"

namespace qvr {

namespace qvr62471b_part {
// The part number the chip reports, and the ASCII code register PNk holds (last digit first).
inline constexpr const char* DIGITS = "62471";
constexpr std::uint8_t code(int pn) {
    return static_cast<std::uint8_t>(DIGITS[4 - pn]);
}
}  // namespace qvr62471b_part

// The chip's map: addresses 0 to 42 without gap, then the part number at 224 to 228.
// Registers 1 to 23 are the configuration the tool writes; from 24 up they are read-only.
struct QVR62471BRegisters : QVR024xRegisters {
    // VERSION, VOVDIS, VCHRDY and VOVCH are the family's, at the family's addresses.
    // Each row: add(member name, {address, name, reset value, access}).
    const Register SRCREGU0 = add("SRCREGU0", {1, "SRCREGU0", 2, "rw"});
    const Register SRCREGU1 = add("SRCREGU1", {2, "SRCREGU1", 0, "rw"});
    const Register RSVD_WI1 = add("RSVD_WI1", {3, "RSVD_WI", 0, "rw"});
    const Register RSVD_WI2 = add("RSVD_WI2", {4, "RSVD_WI", 0, "rw"});
    const Register BSTLPCFG = add("BSTLPCFG", {8, "BSTLPCFG", 7, "rw"});
    const Register BSTHPCFG = add("BSTHPCFG", {9, "BSTHPCFG", 7, "rw"});
    const Register BUCKCFG = add("BUCKCFG", {10, "BUCKCFG", 48, "rw"});
    const Register VCHRDYBUCK = add("VCHRDYBUCK", {11, "VCHRDYBUCK", 5, "rw"});
    const Register CHG5V = add("CHG5V", {12, "CHG5V", 1, "rw"});
    const Register TEMPCOLDCH = add("TEMPCOLDCH", {13, "TEMPCOLDCH", 209, "rw"});
    const Register TEMPHOTCH = add("TEMPHOTCH", {14, "TEMPHOTCH", 24, "rw"});
    const Register TEMPCOLDDIS = add("TEMPCOLDDIS", {15, "TEMPCOLDDIS", 209, "rw"});
    const Register TEMPHOTDIS = add("TEMPHOTDIS", {16, "TEMPHOTDIS", 24, "rw"});
    const Register TEMPPROTECT = add("TEMPPROTECT", {17, "TEMPPROTECT", 1, "rw"});
    const Register SRCLOW = add("SRCLOW", {18, "SRCLOW", 0, "rw"});
    const Register APM = add("APM", {19, "APM", 0, "rw"});
    const Register APMACC = add("APMACC", {20, "APMACC", 0, "rw"});
    const Register IRQEN0 = add("IRQEN0", {21, "IRQEN0", 1, "rw"});
    const Register IRQEN1 = add("IRQEN1", {22, "IRQEN1", 0, "rw"});
    const Register CTRL = add("CTRL", {23, "CTRL", 0, "rw"});
    const Register IRQFLG0 = add("IRQFLG0", {24, "IRQFLG0", 0, "r"});
    const Register IRQFLG1 = add("IRQFLG1", {25, "IRQFLG1", 0, "r"});
    const Register STATUS0 = add("STATUS0", {26, "STATUS0", 0, "r"});
    const Register STATUS1 = add("STATUS1", {27, "STATUS1", 0, "r"});
    // APM results, least significant byte first: the monitoring burst of 15 starts here.
    const Register APM0BSTLP = add("APM0BSTLP", {28, "APM0BSTLP", 0, "r"});
    const Register APM1BSTLP = add("APM1BSTLP", {29, "APM1BSTLP", 0, "r"});
    const Register APM2BSTLP = add("APM2BSTLP", {30, "APM2BSTLP", 0, "r"});
    const Register APM0BSTHP = add("APM0BSTHP", {31, "APM0BSTHP", 0, "r"});
    const Register APM1BSTHP = add("APM1BSTHP", {32, "APM1BSTHP", 0, "r"});
    const Register APM2BSTHP = add("APM2BSTHP", {33, "APM2BSTHP", 0, "r"});
    const Register APM0LOAD = add("APM0LOAD", {34, "APM0LOAD", 0, "r"});
    const Register APM1LOAD = add("APM1LOAD", {35, "APM1LOAD", 0, "r"});
    const Register APM2LOAD = add("APM2LOAD", {36, "APM2LOAD", 0, "r"});
    const Register APM0CHG5V = add("APM0CHG5V", {37, "APM0CHG5V", 0, "r"});
    const Register APM1CHG5V = add("APM1CHG5V", {38, "APM1CHG5V", 0, "r"});
    const Register APMERR = add("APMERR", {39, "APMERR", 0, "r"});
    const Register TEMP = add("TEMP", {40, "TEMP", 0, "r"});
    const Register STO = add("STO", {41, "STO", 0, "r"});
    const Register SRC = add("SRC", {42, "SRC", 0, "r"});
    const Register PN0 = add("PN0", {224, "PN0", qvr62471b_part::code(0), "r"});
    const Register PN1 = add("PN1", {225, "PN1", qvr62471b_part::code(1), "r"});
    const Register PN2 = add("PN2", {226, "PN2", qvr62471b_part::code(2), "r"});
    const Register PN3 = add("PN3", {227, "PN3", qvr62471b_part::code(3), "r"});
    const Register PN4 = add("PN4", {228, "PN4", qvr62471b_part::code(4), "r"});
};

struct QVR62471B : QVR024x<QVR62471B> {
    static constexpr int I2C_ADDR = 97;
    static constexpr const char* NAME_STR = "QVR62471B";
    static constexpr const char* PART_NUMBER_DIGITS = qvr62471b_part::DIGITS;
    inline static const QVR62471BRegisters REG{};

    // Reset values of PN0 to PN4, in that order.
    static std::array<int, 5> part_number_codes();

    // Lookup lists: an entry's position is the field code that selects it. Volts and ms.
    struct CST : QVR024xCST {
        inline static const Value::List SRCREGU0_MODE_LIST{"Constant Voltage", "MPPT"};
        inline static const Value::List SRCREGUx_LVL_LIST = lookup_lists::srcregux_lvl();
        // Entry k is ratio code k + 1 (percent).
        inline static const Value::List SRCREGUx_MPPT_RATIO_LIST{50, 65, 70, 75, 80, 85};
        inline static const Value::List SRCREGUx_MPPT_PERIOD_LIST{116,  233,  465,  931,
                                                                  1862, 3724, 7447, 14895};
        inline static const Value::List SRCREGUx_MPPT_WAIT_LIST{1.8, 3.6, 7.3, 15,
                                                                29,  116, 233, 465};
        inline static const Value::List SRC_VALUE_LIST = lookup_lists::src_value();
        // Entry k is threshold code k + 3; codes 0 to 2 are reserved.
        inline static const Value::List SRCLOW_THRESHOLD_LIST{0.3, 0.36, 0.405, 0.51, 0.6};
        inline static const Value::List BSTLPCFG_TMULT_LIST{1, 2, 3, 4, 6, 8, 12, 16};
        inline static const Value::List BSTHPCFG_TMULT_LIST{1, 2, 3, 4, 6, 8, 12, 16};
        // "OFF" at code 0 switches the buck converter off.
        inline static const Value::List BUCKCFG_VLOAD_LIST{"OFF", 0.6, 0.9, 1.2, 1.5, 1.8,
                                                           2.2,   2.5, 2.8, 3.0, 3.3};
        inline static const Value::List BUCKCFG_TMULT_LIST{1, 2, 3, 4, 6, 8, 12, 16};
        inline static const Value::List CHG5V_THRESH_LIST{
            2.65, 2.75, 2.85, 2.95, 3.05, 3.15, 3.25, 3.3,  3.35, 3.4,  3.45,
            3.5,  3.55, 3.6,  3.65, 3.7,  3.75, 3.8,  3.85, 3.9,  3.95, 4.0,
            4.05, 4.1,  4.15, 4.2,  4.25, 4.3,  4.4,  4.5,  4.6,  4.7};
        inline static const Value::List VCHRDY_LIST = lookup_lists::vchrdy();
        inline static const Value::List VCHRDYBUCK_LIST = lookup_lists::vchrdy();
        inline static const Value::List APM_MODE_LIST{"counter", "power"};
        inline static const Value::List APM_WINDOW_LIST{233, 116};
        // Charging current of the 5 V charger while the storage is below its overdischarge
        // threshold; the monitoring estimates the charger's power from it.
        static constexpr double I5V_OVDIS_CC_mA = 6.75;
        // Interrupt names by bit, as IRQENx_setter takes them.
        inline static const std::vector<std::string> IRQEN0_NAMES{
            "I2CRDY", "VOVDIS", "VCHRDY", "VOVCH", "SRCLOW", "TEMPCH", "TEMPDIS", "CHG5VCONN"};
        inline static const std::vector<std::string> IRQEN1_NAMES{
            "SRCMPPTSTART", "SRCMPPTDONE", "RESERVED", "RESERVED",
            "STODONE",      "TEMPDONE",    "APMDONE",  "APMERR"};
    };

    // --- Source regulation: SRCREGU0 and SRCREGU1 are set together, [SRCREGU0, SRCREGU1].
    // Constant-voltage level in volts, 0.0 to 4.455; 0.0 V regulates at 0.3 V.
    static std::array<int, 2> SRCREGUx_LVL_setter(const Value& level);
    // MPPT ratio (percent), period (ms) and wait (ms), each one of its list.
    static std::array<int, 2> SRCREGUx_MPPT_setter(const Value& ratio, const Value& period,
                                                   const Value& wait);
    static Value SRCREGU0_to_vreg_mode(const Value& reg);  // "Constant Voltage" or "MPPT"
    static Value SRCREGUx_to_src_level(const Value& srcregu0, const Value& srcregu1);
    static Value SRCREGU0_to_mppt_ratio(const Value& reg);  // percent, or "Reserved"
    static Value SRCREGU1_to_mppt_wait(const Value& reg);
    static Value SRCREGU1_to_mppt_period(const Value& reg);
    // Regulation target in volts; codes the chip never reports throw ValueError.
    static Value SRC_to_voltage(const Value& reg);
    // Source-low threshold in volts, or "Reserved" for code 0.
    static int SRCLOW_setter(const Value& thres_src = 0.3);
    static Value SRCLOW_to_srclow_threshold(const Value& reg);

    // --- Boost converters: enable and timing multiplier.
    static int BSTLPCFG_setter(const Value& en, const Value& icfg);
    static int BSTHPCFG_setter(const Value& en, const Value& icfg);
    static Value BSTLPCFG_to_boost_enable(const Value& reg);
    static Value BSTHPCFG_to_boost_enable(const Value& reg);
    static Value BSTLPCFG_to_timing_mult(const Value& reg);
    static Value BSTHPCFG_to_timing_mult(const Value& reg);

    // --- Buck converter: load voltage (floating, or "OFF") and timing multiplier (integer).
    static int BUCKCFG_setter(const Value& vcfg, const Value& icfg);
    static Value BUCKCFG_to_buck_voltage(const Value& reg);
    static Value BUCKCFG_to_buck_timing(const Value& reg);

    // --- 5 V charger: enable, constant-voltage mode and stop voltage (floating).
    static int CHG5V_setter(const Value& en, const Value& cven, const Value& thresh);
    static Value CHG5V_to_charger_enable(const Value& reg);
    static Value CHG5V_to_constant_voltage_enable(const Value& reg);
    static Value CHG5V_to_threshold(const Value& reg);

    // --- Charge-ready threshold of the buck converter (the other storage thresholds are the
    // family's).
    static int VCHRDYBUCK_setter(const Value& voltage);
    static Value VCHRDYBUCK_to_voltage(const Value& reg);

    // --- Average power monitor.
    static int APM_setter(const Value& bstlpen, const Value& bsthpen, const Value& loaden,
                          const Value& chg5ven, const Value& mode, const Value& window);
    static Value APM_to_lp_boost_apm_en(const Value& reg);  // bit 0
    static Value APM_to_hp_boost_apm_en(const Value& reg);  // bit 1
    static Value APM_to_5V_charger_en(const Value& reg);    // bit 3
    static Value APM_to_apm_mode(const Value& reg);         // "counter" or "power"
    static Value APM_to_apm_window(const Value& reg);       // 233 or 116 ms
    // Number of windows accumulated before APMDONE, 1 to 256.
    static int APMACC_setter(const Value& apm_count);
    static Value APMACC_to_apm_count(const Value& reg);
    // APM results, bytes least significant first; raw counts without unit.
    static std::int64_t APMxSRCx_to_counter_data(const Value& reg0, const Value& reg1,
                                                 const Value& reg2);
    static std::int64_t APMxSRC_to_power_data(const Value& reg0, const Value& reg1,
                                              const Value& reg2);
    static std::int64_t APMxCH5V_to_counter_data(const Value& reg0, const Value& reg1);

    // --- Interrupt enables: [IRQEN0, IRQEN1] with a bit set for each name of en_list.
    static std::array<int, 2> IRQENx_setter(const std::vector<std::string>& en_list);
    static Value IRQEN0_to_irq_5v_charger_connected(const Value& reg);   // bit 7
    static Value IRQEN1_to_irq_src_mppt_start_enable(const Value& reg);  // bit 0
    static Value IRQEN1_to_irq_src_mppt_done_enable(const Value& reg);   // bit 1
};

}  // namespace qvr
