// The QVR024x chip family: its register map, its lookup lists and the codecs that the family's
// chips share. A family codec reads its lists through the chip class it is called on, so that
// QVR62471B::VCHRDY_setter uses the model's 100 thresholds, not the family's empty list.
#pragma once

#include <optional>
#include <string_view>

#include "core/chip/chip_base.h"
#include "core/chip/lookup_lists.h"

namespace qvr {

// The family's map. VERSION and the three storage thresholds keep their place in every chip of
// the family; the other 21 are where the family's first chips had them, and the chip models
// redefine all of them.
struct QVR024xRegisters : RegisterSet {
    // Each row: add(member name, {address, name, reset value, access}).
    const Register VERSION = add("VERSION", {0, "VERSION", 0, "r"});
    const Register VOVDIS = add("VOVDIS", {5, "VOVDIS", 6, "rw"});
    const Register VCHRDY = add("VCHRDY", {6, "VCHRDY", 5, "rw"});
    const Register VOVCH = add("VOVCH", {7, "VOVCH", 58, "rw"});
    const Register BUCKCFG = add("BUCKCFG", {8, "BUCKCFG", 48, "rw"});
    const Register TEMPCOLDCH = add("TEMPCOLDCH", {9, "TEMPCOLDCH", 209, "rw"});
    const Register TEMPHOTCH = add("TEMPHOTCH", {10, "TEMPHOTCH", 24, "rw"});
    const Register TEMPCOLDDIS = add("TEMPCOLDDIS", {11, "TEMPCOLDDIS", 209, "rw"});
    const Register TEMPHOTDIS = add("TEMPHOTDIS", {12, "TEMPHOTDIS", 24, "rw"});
    const Register TEMPPROTECT = add("TEMPPROTECT", {13, "TEMPPROTECT", 1, "rw"});
    const Register SRCLOW = add("SRCLOW", {14, "SRCLOW", 0, "rw"});
    const Register APM = add("APM", {15, "APM", 0, "rw"});
    const Register IRQEN0 = add("IRQEN0", {16, "IRQEN0", 1, "rw"});
    const Register IRQEN1 = add("IRQEN1", {17, "IRQEN1", 0, "rw"});
    const Register CTRL = add("CTRL", {18, "CTRL", 0, "rw"});
    const Register IRQFLG0 = add("IRQFLG0", {19, "IRQFLG0", 0, "r"});
    const Register IRQFLG1 = add("IRQFLG1", {20, "IRQFLG1", 0, "r"});
    const Register STATUS0 = add("STATUS0", {21, "STATUS0", 0, "r"});
    const Register STATUS1 = add("STATUS1", {22, "STATUS1", 0, "r"});
    const Register APM0LOAD = add("APM0LOAD", {23, "APM0LOAD", 0, "r"});
    const Register APM1LOAD = add("APM1LOAD", {24, "APM1LOAD", 0, "r"});
    const Register APM2LOAD = add("APM2LOAD", {25, "APM2LOAD", 0, "r"});
    const Register APMERR = add("APMERR", {26, "APMERR", 0, "r"});
    const Register TEMP = add("TEMP", {27, "TEMP", 0, "r"});
    const Register STO = add("STO", {28, "STO", 0, "r"});
};

// The family's lists. VCHRDY_LIST and APM_WINDOW_LIST stay empty: each chip model supplies its own.
struct QVR024xCST {
    inline static const Value::List VOVDIS_LIST = lookup_lists::vovdis();
    inline static const Value::List VOVCH_LIST = lookup_lists::vovch();
    inline static const Value::List VCHRDY_LIST{};
    inline static const Value::List APM_WINDOW_LIST{};
};

// The family codecs that read no list, and the helpers of those that do.
struct QVR024xCommon : QVRxxxxx {
    using CST = QVR024xCST;
    inline static const QVR024xRegisters REG{};

    // Thermistor of the evaluation kit: beta model, divider resistor, reference temperature.
    static constexpr int DEFAULT_BETA = 3380;     // K
    static constexpr int DEFAULT_RTH0 = 10000;    // ohm at DEFAULT_T0
    static constexpr int DEFAULT_RDIV = 22000;    // ohm
    static constexpr double DEFAULT_T0 = 298.15;  // K

    // Storage voltage: 4.8 V x code / 256, unrounded.
    static double STO_to_voltage(const Value& reg);

    static Value APM_to_load_apm_en(const Value& reg);  // bit 2

    static int TEMPPROTECT_setter(const Value& en);
    static Value TEMPPROTECT_to_enable(const Value& reg);  // bit 0

    // Temperature in degrees Celsius to the thermistor divider code, rounded half to even.
    static int TEMPCOLDCH_setter(const Value& temp, const Value& beta = DEFAULT_BETA,
                                 const Value& rth0 = DEFAULT_RTH0, const Value& rdiv = DEFAULT_RDIV,
                                 const Value& t0 = DEFAULT_T0);
    static int TEMPHOTCH_setter(const Value& temp, const Value& beta = DEFAULT_BETA,
                                const Value& rth0 = DEFAULT_RTH0, const Value& rdiv = DEFAULT_RDIV,
                                const Value& t0 = DEFAULT_T0);
    static int TEMPCOLDDIS_setter(const Value& temp, const Value& beta = DEFAULT_BETA,
                                  const Value& rth0 = DEFAULT_RTH0,
                                  const Value& rdiv = DEFAULT_RDIV, const Value& t0 = DEFAULT_T0);
    static int TEMPHOTDIS_setter(const Value& temp, const Value& beta = DEFAULT_BETA,
                                 const Value& rth0 = DEFAULT_RTH0, const Value& rdiv = DEFAULT_RDIV,
                                 const Value& t0 = DEFAULT_T0);

    // Thermistor divider code to degrees Celsius, unrounded.
    static double TEMPCOLDCH_to_temperature(const Value& reg, const Value& beta = DEFAULT_BETA,
                                            const Value& rth0 = DEFAULT_RTH0,
                                            const Value& rdiv = DEFAULT_RDIV,
                                            const Value& t0 = DEFAULT_T0);
    static double TEMPHOTCH_to_temperature(const Value& reg, const Value& beta = DEFAULT_BETA,
                                           const Value& rth0 = DEFAULT_RTH0,
                                           const Value& rdiv = DEFAULT_RDIV,
                                           const Value& t0 = DEFAULT_T0);
    static double TEMPCOLDDIS_to_temperature(const Value& reg, const Value& beta = DEFAULT_BETA,
                                             const Value& rth0 = DEFAULT_RTH0,
                                             const Value& rdiv = DEFAULT_RDIV,
                                             const Value& t0 = DEFAULT_T0);
    static double TEMPHOTDIS_to_temperature(const Value& reg, const Value& beta = DEFAULT_BETA,
                                            const Value& rth0 = DEFAULT_RTH0,
                                            const Value& rdiv = DEFAULT_RDIV,
                                            const Value& t0 = DEFAULT_T0);
    // The present temperature; the caller always gives the thermistor it configured.
    static double TEMP_to_temperature(const Value& reg, const Value& beta, const Value& rth0,
                                      const Value& rdiv, const Value& t0);

    // The temperatures (°C) that a threshold can be set to with this thermistor: those whose
    // code rounds to 1..255 (0 and 256 do not fit a threshold). Nothing when the thermistor
    // codes no range at all (a zero beta, a zero divider resistor).
    struct TemperatureRange {
        double coldest;
        double hottest;
    };
    static std::optional<TemperatureRange> coded_temperature_range(const Value& beta,
                                                                   const Value& rth0,
                                                                   const Value& rdiv,
                                                                   const Value& t0);

    static Value IRQEN0_to_irq_i2c_ready_enable(const Value& reg);              // bit 0
    static Value IRQEN0_to_irq_vovdis_enable(const Value& reg);                 // bit 1
    static Value IRQEN0_to_irq_vchrdy_enable(const Value& reg);                 // bit 2
    static Value IRQEN0_to_irq_vovch_enable(const Value& reg);                  // bit 3
    static Value IRQEN0_to_irq_srclow_enable(const Value& reg);                 // bit 4
    static Value IRQEN0_to_irq_temperature_charge_enable(const Value& reg);     // bit 5
    static Value IRQEN0_to_irq_temperature_discharge_enable(const Value& reg);  // bit 6
    static Value IRQEN1_to_irq_sto_done_enable(const Value& reg);               // bit 4
    static Value IRQEN1_to_irq_temperature_done_enable(const Value& reg);       // bit 5
    static Value IRQEN1_to_irq_apm_done_enable(const Value& reg);               // bit 6
    static Value IRQEN1_to_irq_apm_error_enable(const Value& reg);              // bit 7

protected:
    // A storage threshold: the nearest list entry of a floating voltage.
    static int threshold_setter(std::string_view codec, const Value::List& list,
                                const Value& voltage);
    // The list entry at a register value, 0 <= value < size of the list.
    static Value threshold_to_voltage(std::string_view codec, const Value::List& list,
                                      const Value& reg);
    // One bit of a register value as a boolean.
    static Value bit_flag(std::string_view codec, const Value& reg, int bit);
    static int temperature_to_code(std::string_view codec, const Value& temp, const Value& beta,
                                   const Value& rth0, const Value& rdiv, const Value& t0);
    static double code_to_temperature(std::string_view codec, const Value& reg, const Value& beta,
                                      const Value& rth0, const Value& rdiv, const Value& t0);
};

// The family codecs that read lists, through the chip class `Chip` (the class callers name).
template <class Chip>
struct QVR024x : QVR024xCommon {
    static int VOVDIS_setter(const Value& voltage) {
        return threshold_setter("VOVDIS_setter", Chip::CST::VOVDIS_LIST, voltage);
    }
    static Value VOVDIS_to_voltage(const Value& reg) {
        return threshold_to_voltage("VOVDIS_to_voltage", Chip::CST::VOVDIS_LIST, reg);
    }
    static int VCHRDY_setter(const Value& voltage) {
        return threshold_setter("VCHRDY_setter", Chip::CST::VCHRDY_LIST, voltage);
    }
    static Value VCHRDY_to_voltage(const Value& reg) {
        return threshold_to_voltage("VCHRDY_to_voltage", Chip::CST::VCHRDY_LIST, reg);
    }
    static int VOVCH_setter(const Value& voltage) {
        return threshold_setter("VOVCH_setter", Chip::CST::VOVCH_LIST, voltage);
    }
    static Value VOVCH_to_voltage(const Value& reg) {
        return threshold_to_voltage("VOVCH_to_voltage", Chip::CST::VOVCH_LIST, reg);
    }
};

}  // namespace qvr
