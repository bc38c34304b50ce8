#include "core/monitoring/sample_processing.h"

#include <charconv>
#include <cmath>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"
#include "core/number_text.h"

namespace qvr {

namespace {

std::string two_digits(long long v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

double seconds_between(Nanos later, Nanos earlier) {
    return static_cast<double>((later - earlier).count()) / 1e9;
}

// A product for the data log: 0 when it is exactly zero, else four-decimal scientific text.
Value log_number(double v) {
    return v == 0 ? Value(0) : Value(sci4_text(v));
}

struct ConverterIds {
    const char* w;
    const char* avg;
    const char* j;
    const char* elapsed;
    const char* rec_raw;
    const char* rec_w;
    const char* rec_j;
    int first;  // position of its three bytes in the burst
};

const ConverterIds CONVERTERS[3] = {
    {"APM_W_SRCLP", "APM_W_AVG_SRCLP", "APM_J_ACC_SRCLP", "APM_TIME_ELAPSED_SRCLP", "APM_SRCLP_RAW",
     "APM_SRCLP_W", "APM_SRCLP_J", 0},
    {"APM_W_SRCHP", "APM_W_AVG_SRCHP", "APM_J_ACC_SRCHP", "APM_TIME_ELAPSED_SRCHP", "APM_SRCHP_RAW",
     "APM_SRCHP_W", "APM_SRCHP_J", 3},
    {"APM_W_LOAD", "APM_W_AVG_LOAD", "APM_J_ACC_LOAD", "APM_TIME_ELAPSED_LOAD", "APM_LOAD_RAW",
     "APM_LOAD_W", "APM_LOAD_J", 6},
};

}  // namespace

MonitoringDisplays initial_monitoring_displays() {
    MonitoringDisplays d;
    for (const char* id : MONITORING_DISPLAY_IDS) d[id] = "0";
    return d;
}

std::string engineering_text(double v) {
    try {
        return engineering_format(v, 2);
    } catch (const ValueError&) {
        return NOT_AVAILABLE;
    }
}

std::string sci4_text(double v) {
    if (!std::isfinite(v)) return shortest_float_text(v);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4);
    return std::string(buf, res.ptr);
}

std::string hms_text(double seconds) {
    const long long whole = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    return two_digits(whole / 3600 % 24) + ":" + two_digits(whole / 60 % 60) + ":" +
           two_digits(whole % 60);
}

void SampleProcessor::start() {
    n_ = 0;
    accumulator_w_.fill(0);
    accumulator_j_.fill(0);
    t_init_.reset();
    t_previous_.reset();
}

void SampleProcessor::reset_power_average() {
    n_ = 0;
    accumulator_w_.fill(0);
}

void SampleProcessor::reset_energy_accumulator(Nanos now) {
    t_init_ = now;
    accumulator_j_.fill(0);
}

MonitoringSample SampleProcessor::process(const std::array<std::uint8_t, 15>& burst,
                                          std::uint8_t chg5v, Nanos t_current,
                                          const SampleSettings& settings,
                                          MonitoringDisplays& displays, DataLogRecord& record) {
    using Chip = QVR62471B;
    MonitoringSample s;
    s.first = !t_previous_.has_value();
    if (!t_init_) t_init_ = t_current;
    ++n_;
    const double elapsed = seconds_between(t_current, *t_init_);
    s.elapsed_s = elapsed;
    record["APM_TOTAL_SRCLP_SRCHP_W"] = 0;
    record["TOTAL_ENERGY_ACC_J"] = 0;

    // 5 V charger: the counter tells how much of the window it conducted; its power is estimated
    // from the charging current, which the charger cuts to 6.75 mA below Vovdis.
    const int counter = static_cast<int>(Chip::APMxCH5V_to_counter_data(burst[9], burst[10]));
    const int mode = chg5v & 3;
    const double duty = counter / static_cast<double>(MONITORING_CHG5V_MAX_COUNTER - 1);
    s.chg5v_counter = counter;
    s.chg5v_duty = duty;
    displays["CHG5V_TIME"] = fixed_text(100 * duty, 0);
    if (mode != 0 && counter != 0) {
        const double v_sto = Chip::STO_to_voltage(burst[13]);
        // Both voltages lie on the chip's storage steps of 4.8 V / 256, the threshold's list
        // rounding them to the millivolt: compared as whole steps, a reading exactly at the
        // threshold counts as at it (2.7 V from STO code 144 is 2.6999999999999997 in a double).
        const double step = Chip::STO_to_voltage(1);
        const bool above = !settings.vovdis ||
                           std::lround(v_sto / step) >= std::lround(*settings.vovdis / step);
        const double current_mA = above ? settings.i5v_cc_mA : Chip::CST::I5V_OVDIS_CC_mA;
        const double p = (current_mA / 1000) * v_sto * duty;
        accumulator_w_[CHG5V] += p;
        accumulator_j_[CHG5V] += p * (MONITORING_APM_WINDOW / 1000.0);  // one window per sample
        displays["APM_W_CHG5V"] = engineering_text(p);
        displays["APM_J_ACC_CHG5V"] = engineering_text(accumulator_j_[CHG5V]);
        s.w_chg5v = p;
    }
    if (counter == 0) displays["APM_W_CHG5V"] = "0";
    displays["APM_W_AVG_CHG5V"] = engineering_text(accumulator_w_[CHG5V] / n_);
    displays["APM_TIME_ELAPSED_CHG5V"] = hms_text(elapsed);

    // Boosts and load: raw counts times the user's calibration factors.
    double sum_w = 0, sum_avg = 0, sum_j = 0, total_w = 0, total_j = 0;
    for (int i = SRCLP; i <= LOAD; ++i) {
        const ConverterIds& c = CONVERTERS[i];
        const double alpha = settings.alphas[i];
        const std::uint8_t b0 = burst[c.first], b1 = burst[c.first + 1], b2 = burst[c.first + 2];
        // The high-power boost always counts; the others report in power mode.
        const std::int64_t raw = i == SRCHP ? Chip::APMxSRCx_to_counter_data(b0, b1, b2)
                                            : Chip::APMxSRC_to_power_data(b0, b1, b2);
        const double w = static_cast<double>(raw) * alpha;
        record[c.rec_raw] = Value(static_cast<long long>(raw));
        displays[c.w] = engineering_text(w);
        record[c.rec_w] = log_number(w);
        if (i != LOAD) total_w += w;
        accumulator_w_[i] += static_cast<double>(raw);
        const double avg = accumulator_w_[i] * alpha / n_;
        displays[c.avg] = engineering_text(avg);
        if (t_previous_) {
            accumulator_j_[i] += static_cast<double>(raw) *
                                 static_cast<double>((t_current - *t_previous_).count()) / 1e9;
            const double j = accumulator_j_[i] * alpha;
            displays[c.j] = engineering_text(j);
            if (i != LOAD) {
                sum_w += w;
                sum_avg += avg;
                sum_j += j;
                total_j += j;
            }
            record[c.rec_j] = log_number(j);
            record["TIME"] = fixed_text(elapsed, 3);
            displays[c.elapsed] = hms_text(elapsed);
        }
        (i == SRCLP ? s.raw_srclp : i == SRCHP ? s.raw_srchp : s.raw_load) = raw;
        (i == SRCLP ? s.w_srclp : i == SRCHP ? s.w_srchp : s.w_load) = w;
    }
    record["APM_TOTAL_SRCLP_SRCHP_W"] = log_number(total_w);
    record["TOTAL_ENERGY_ACC_J"] = log_number(total_j);
    displays["APM_W_SRC"] = engineering_text(sum_w);
    displays["APM_W_AVG_SRC"] = engineering_text(sum_avg);
    displays["APM_J_ACC_SRC"] = engineering_text(sum_j);
    t_previous_ = t_current;

    // Temperature, storage and source. A code or a thermistor without a meaning shows "n/a" and
    // leaves its CSV field empty; the run goes on.
    std::string temp_text;
    try {
        const double t = Chip::TEMP_to_temperature(burst[12], settings.beta, settings.rth0,
                                                   settings.rdiv, settings.t0);
        if (std::isfinite(t)) {
            s.temperature_c = t;
            temp_text = fixed_text(t, 2);
        }
    } catch (const Error&) {
    }
    displays["TEMP_MEAS"] = temp_text.empty() ? NOT_AVAILABLE : temp_text;
    record["TEMPERATURE"] = temp_text;

    s.sto_v = Chip::STO_to_voltage(burst[13]);
    displays["STO_MEAS"] = fixed_text(s.sto_v, 3);
    record["STO"] = displays["STO_MEAS"];

    std::string src_text;
    try {
        s.src_v = Chip::SRC_to_voltage(burst[14]).as_double();
        src_text = fixed_text(*s.src_v, 3);
    } catch (const Error&) {
    }
    displays["SRC_MEAS"] = src_text.empty() ? NOT_AVAILABLE : src_text;
    record["SRC_TARGET"] = src_text;
    return s;
}

}  // namespace qvr
