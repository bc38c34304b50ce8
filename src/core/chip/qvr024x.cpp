/*
 * Converts between register values and physical settings for the chip family: voltages, thermistor
 * temperatures and enable bits. The public codecs are thin wrappers that pass their own name to a
 * few shared helpers, so that an error names the call the user made. Setters go from a setting to
 * an integer code and the others go back; they only compute and return, so the caller moves the
 * value to or from the chip. No state is kept between calls, and the codecs can be called in any
 * order.
 */
#include "core/chip/qvr024x.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/chip/codec_args.h"
#include "core/errors.h"

namespace qvr {

using namespace codec_args;

namespace {

// Gives the errors thrown here the same "codec: " opening that fail() puts on an InvalidArgument.
std::string prefix(std::string_view codec) {
    return std::string(codec) + ": ";
}

// Goes through Value so that computed numbers in messages are written the way Value writes them.
std::string number_text(double x) {
    return Value(x).str();
}

// Nearest integer, an exact half to the even one (banker's rounding).
int round_half_even(std::string_view codec, double x) {
    // NaN and infinity have to be refused first: neither has an integer to round to, and
    // converting them to int is undefined.
    if (std::isnan(x)) throw ValueError(prefix(codec) + "the divider code is not a number");
    if (std::isinf(x)) throw OverflowError(prefix(codec) + "the divider code is infinite");
    const double low = std::floor(x);
    const double frac = x - low;
    double r = low;
    // An exact half moves up only from an odd floor: 2.5 stays at 2, while 3.5 becomes 4.
    if (frac > 0.5 || (frac == 0.5 && std::fmod(low, 2.0) != 0.0)) r = low + 1.0;
    // The limits are compared as doubles, before the cast, because casting a double outside the
    // range of int is undefined.
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
        throw OverflowError(prefix(codec) + "the divider code " + number_text(r) +
                            " does not fit an integer");
    return static_cast<int>(r);
}

}  // namespace

// Code 128 is half of the 256 steps and gives 2.4 V.
double QVR024xCommon::STO_to_voltage(const Value& reg) {
    return 4.8 * require_number("STO_to_voltage", "the register value", reg) / 256.0;
}

Value QVR024xCommon::APM_to_load_apm_en(const Value& reg) {
    return bit_flag("APM_to_load_apm_en", reg, 2);
}

// The result is the whole register value, with every bit above bit 0 clear.
int QVR024xCommon::TEMPPROTECT_setter(const Value& en) {
    return require_bool("TEMPPROTECT_setter", "en", en) ? 1 : 0;
}

Value QVR024xCommon::TEMPPROTECT_to_enable(const Value& reg) {
    return bit_flag("TEMPPROTECT_to_enable", reg, 0);
}

// The four threshold setters share one formula, so equal arguments give equal codes; only the
// codec name in the errors differs.
int QVR024xCommon::TEMPCOLDCH_setter(const Value& temp, const Value& beta, const Value& rth0,
                                     const Value& rdiv, const Value& t0) {
    return temperature_to_code("TEMPCOLDCH_setter", temp, beta, rth0, rdiv, t0);
}

int QVR024xCommon::TEMPHOTCH_setter(const Value& temp, const Value& beta, const Value& rth0,
                                    const Value& rdiv, const Value& t0) {
    return temperature_to_code("TEMPHOTCH_setter", temp, beta, rth0, rdiv, t0);
}

int QVR024xCommon::TEMPCOLDDIS_setter(const Value& temp, const Value& beta, const Value& rth0,
                                      const Value& rdiv, const Value& t0) {
    return temperature_to_code("TEMPCOLDDIS_setter", temp, beta, rth0, rdiv, t0);
}

int QVR024xCommon::TEMPHOTDIS_setter(const Value& temp, const Value& beta, const Value& rth0,
                                     const Value& rdiv, const Value& t0) {
    return temperature_to_code("TEMPHOTDIS_setter", temp, beta, rth0, rdiv, t0);
}

// The threshold readers and TEMP_to_temperature share the inverse formula. Pass the same
// thermistor values as to the setter, or the temperature read back will not match the one set.
double QVR024xCommon::TEMPCOLDCH_to_temperature(const Value& reg, const Value& beta,
                                                const Value& rth0, const Value& rdiv,
                                                const Value& t0) {
    return code_to_temperature("TEMPCOLDCH_to_temperature", reg, beta, rth0, rdiv, t0);
}

double QVR024xCommon::TEMPHOTCH_to_temperature(const Value& reg, const Value& beta,
                                               const Value& rth0, const Value& rdiv,
                                               const Value& t0) {
    return code_to_temperature("TEMPHOTCH_to_temperature", reg, beta, rth0, rdiv, t0);
}

double QVR024xCommon::TEMPCOLDDIS_to_temperature(const Value& reg, const Value& beta,
                                                 const Value& rth0, const Value& rdiv,
                                                 const Value& t0) {
    return code_to_temperature("TEMPCOLDDIS_to_temperature", reg, beta, rth0, rdiv, t0);
}

double QVR024xCommon::TEMPHOTDIS_to_temperature(const Value& reg, const Value& beta,
                                                const Value& rth0, const Value& rdiv,
                                                const Value& t0) {
    return code_to_temperature("TEMPHOTDIS_to_temperature", reg, beta, rth0, rdiv, t0);
}

double QVR024xCommon::TEMP_to_temperature(const Value& reg, const Value& beta, const Value& rth0,
                                          const Value& rdiv, const Value& t0) {
    return code_to_temperature("TEMP_to_temperature", reg, beta, rth0, rdiv, t0);
}

// Solves the divider formula at the two edge codes instead of trying each temperature. Arguments
// that are not numbers throw; a thermistor with no usable range gives nullopt. The default
// thermistor gives about -89 to 301 °C.
std::optional<QVR024xCommon::TemperatureRange> QVR024xCommon::coded_temperature_range(
    const Value& beta, const Value& rth0, const Value& rdiv, const Value& t0) {
    constexpr std::string_view codec = "coded_temperature_range";
    const double b = require_number(codec, "beta", beta);
    const double r0 = require_number(codec, "rth0", rth0);
    const double rd = require_number(codec, "rdiv", rdiv);
    const double t_ref = require_number(codec, "t0", t0);
    // The setters round half to even, so the half codes 0.5 and 255.5 are the first to fall
    // out of the register: the range lies strictly between their temperatures.
    auto denominator_at = [&](double code) {
        // The same denominator as in code_to_temperature, ln(Rth / rth0) + beta / t0; a change to
        // the model there has to be made here too.
        return std::log(rd * code / (256.0 - code) / r0) + b / t_ref;
    };
    const double low = denominator_at(0.5), high = denominator_at(255.5);
    // Only a denominator of one sign over all codes gives one unbroken range above 0 K.
    if (!(low > 0.0 && high > 0.0) && !(low < 0.0 && high < 0.0)) return std::nullopt;
    const double a = b / low - 273.15, z = b / high - 273.15;
    // Zero parameters end up here as infinite, equal or non-positive results, since floating
    // division and log do not throw. With rdiv 0 both logarithms are minus infinity, so both ends
    // fall on 0 K.
    if (!std::isfinite(a) || !std::isfinite(z) || a == z || b / low <= 0.0 || b / high <= 0.0)
        return std::nullopt;
    // With a positive beta the low code is the hot end, with a negative beta the cold end, hence
    // min and max.
    return TemperatureRange{std::min(a, z), std::max(a, z)};
}

// Each reader picks one bit and ignores the others: the reset value 1 of IRQEN0 reads true here
// and false in the other IRQEN0 readers.
Value QVR024xCommon::IRQEN0_to_irq_i2c_ready_enable(const Value& reg) {
    return bit_flag("IRQEN0_to_irq_i2c_ready_enable", reg, 0);
}
Value QVR024xCommon::IRQEN0_to_irq_vovdis_enable(const Value& reg) {
    return bit_flag("IRQEN0_to_irq_vovdis_enable", reg, 1);
}
Value QVR024xCommon::IRQEN0_to_irq_vchrdy_enable(const Value& reg) {
    return bit_flag("IRQEN0_to_irq_vchrdy_enable", reg, 2);
}
Value QVR024xCommon::IRQEN0_to_irq_vovch_enable(const Value& reg) {
    return bit_flag("IRQEN0_to_irq_vovch_enable", reg, 3);
}
Value QVR024xCommon::IRQEN0_to_irq_srclow_enable(const Value& reg) {
    return bit_flag("IRQEN0_to_irq_srclow_enable", reg, 4);
}
Value QVR024xCommon::IRQEN0_to_irq_temperature_charge_enable(const Value& reg) {
    return bit_flag("IRQEN0_to_irq_temperature_charge_enable", reg, 5);
}
Value QVR024xCommon::IRQEN0_to_irq_temperature_discharge_enable(const Value& reg) {
    return bit_flag("IRQEN0_to_irq_temperature_discharge_enable", reg, 6);
}
// IRQEN1 reuses bit numbers of IRQEN0 with other meanings: 16 is the source-low enable there and
// the storage-done enable here.
Value QVR024xCommon::IRQEN1_to_irq_sto_done_enable(const Value& reg) {
    return bit_flag("IRQEN1_to_irq_sto_done_enable", reg, 4);
}
Value QVR024xCommon::IRQEN1_to_irq_temperature_done_enable(const Value& reg) {
    return bit_flag("IRQEN1_to_irq_temperature_done_enable", reg, 5);
}
Value QVR024xCommon::IRQEN1_to_irq_apm_done_enable(const Value& reg) {
    return bit_flag("IRQEN1_to_irq_apm_done_enable", reg, 6);
}
Value QVR024xCommon::IRQEN1_to_irq_apm_error_enable(const Value& reg) {
    return bit_flag("IRQEN1_to_irq_apm_error_enable", reg, 7);
}

// The last argument makes nearest_index refuse integers, so 3.0 is accepted and 3 is not. In
// VOVDIS_LIST, 2.41 lies between 2.4 and 2.419 and gives code 1, the closer entry.
int QVR024xCommon::threshold_setter(std::string_view codec, const Value::List& list,
                                    const Value& voltage) {
    return nearest_index(codec, "voltage must be a floating value " + range_text(list), list,
                         voltage, true);
}

Value QVR024xCommon::threshold_to_voltage(std::string_view codec, const Value::List& list,
                                          const Value& reg) {
    // The kind is tested before the value is read, and the size is cast to signed so that a
    // negative register value compares as negative.
    if (!reg.is_int() || reg.as_int() < 0 || reg.as_int() >= static_cast<std::int64_t>(list.size()))
        fail(codec,
             "the register value must be an integer from 0 to " + std::to_string(list.size() - 1),
             reg);
    // VOVDIS code 6, for example, gives 2.513 V.
    return list[static_cast<std::size_t>(reg.as_int())];
}

Value QVR024xCommon::bit_flag(std::string_view codec, const Value& reg, int bit) {
    return Value(((register_value(codec, reg) >> bit) & 1) != 0);
}

// Beta model, then divider: Rth = rth0 x exp(beta x (1/T - 1/t0)), code = 256 x Rth / (Rth +
// rdiv). With the defaults, 25 °C gives Rth 10000 ohm and code 80. The result is not limited to a
// byte: extreme temperatures round to 0 or 256, and coded_temperature_range tells which
// temperatures stay within 1 to 255.
int QVR024xCommon::temperature_to_code(std::string_view codec, const Value& temp, const Value& beta,
                                       const Value& rth0, const Value& rdiv, const Value& t0) {
    const double celsius = require_number(codec, "temp", temp);
    const double b = require_number(codec, "beta", beta);
    const double r0 = require_number(codec, "rth0", rth0);
    const double rd = require_number(codec, "rdiv", rdiv);
    const double t_ref = require_number(codec, "t0", t0);

    const double kelvin = celsius + 273.15;
    // Floating division by zero yields infinity rather than an exception, so each zero divisor is
    // tested by hand.
    if (kelvin == 0.0)
        throw ZeroDivisionError(prefix(codec) + "temp " + temp.str() +
                                " °C is 0 K, the thermistor model divides by it");
    if (t_ref == 0.0) throw ZeroDivisionError(prefix(codec) + "t0 is 0, the model divides by it");
    const double exponent = b * (1.0 / kelvin - 1.0 / t_ref);
    const double growth = std::exp(exponent);
    // Only overflow is caught here; a very negative exponent gives growth 0, hence Rth 0.
    if (std::isinf(growth))
        throw OverflowError(prefix(codec) + "beta x (1/T - 1/t0) = " + number_text(exponent) +
                            " is beyond the floating range of the exponential");
    const double rth = r0 * growth;
    if (rth + rd == 0.0)
        throw ZeroDivisionError(prefix(codec) + "Rth + rdiv is 0, the divider ratio divides by it");
    return round_half_even(codec, 256.0 * rth / (rth + rd));
}

// Inverts temperature_to_code without rounding. With the defaults, code 80 gives Rth = 22000 x 80
// / 176 = 10000 ohm, a ratio of 1, a logarithm of 0 and so t0 itself, 25 °C.
double QVR024xCommon::code_to_temperature(std::string_view codec, const Value& reg,
                                          const Value& beta, const Value& rth0, const Value& rdiv,
                                          const Value& t0) {
    const double b = require_number(codec, "beta", beta);
    const double r0 = require_number(codec, "rth0", rth0);
    const double rd = require_number(codec, "rdiv", rdiv);
    const double t_ref = require_number(codec, "t0", t0);
    const std::int64_t code = require_int(codec, "the register value", reg);
    if (r0 == 0.0) fail(codec, "rth0 must not be 0", rth0);
    if (t_ref == 0.0) fail(codec, "t0 must not be 0", t0);

    // Code 0 would put the thermistor at 0 ohm; 0.001 keeps the logarithm finite.
    const double c = code == 0 ? 0.001 : static_cast<double>(code);
    if (256.0 - c == 0.0)
        throw ZeroDivisionError(prefix(codec) + "code 256 is a divider with no fixed resistor");
    const double rth = rd * c / (256.0 - c);
    const double ratio = rth / r0;
    // With positive resistors, this refuses negative codes and codes above 256, whose Rth comes
    // out negative.
    if (ratio <= 0.0)
        throw ValueError(prefix(codec) + "Rth / rth0 = " + number_text(ratio) +
                         " is not positive, its logarithm is undefined");
    // The beta model solved for 1/T and multiplied by beta, which leaves T = beta / denominator in
    // kelvin.
    const double denominator = std::log(ratio) + b / t_ref;
    if (denominator == 0.0)
        throw ZeroDivisionError(prefix(codec) + "ln(Rth / rth0) + beta / t0 is 0");
    return b / denominator - 273.15;
}

}  // namespace qvr
