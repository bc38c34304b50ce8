// The arithmetic of monitoring: from the chip's 15 result registers to watts, joules, averages
// and the texts the Monitoring tab shows. No bridge and no clock here: the run hands in the
// burst, the CHG5V register and the time of the sample, so every rule is testable by hand.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/monitoring/data_log.h"

namespace qvr {

// Monitoring constants of the chip window.
inline constexpr int MONITORING_APM_WINDOW = 233;  // ms
inline constexpr int MONITORING_CHG5V_MAX_COUNTER = 128;

// The value labels of the Monitoring tab, by YAML id.
// clang-format off
inline constexpr std::array<const char*, 23> MONITORING_DISPLAY_IDS = {
    "APM_W_SRCLP", "APM_W_AVG_SRCLP", "APM_J_ACC_SRCLP", "APM_TIME_ELAPSED_SRCLP",
    "APM_W_SRCHP", "APM_W_AVG_SRCHP", "APM_J_ACC_SRCHP", "APM_TIME_ELAPSED_SRCHP",
    "APM_W_SRC",   "APM_W_AVG_SRC",   "APM_J_ACC_SRC",
    "APM_W_LOAD",  "APM_W_AVG_LOAD",  "APM_J_ACC_LOAD",  "APM_TIME_ELAPSED_LOAD",
    "CHG5V_TIME",  "APM_W_CHG5V",     "APM_W_AVG_CHG5V", "APM_J_ACC_CHG5V", "APM_TIME_ELAPSED_CHG5V",
    "TEMP_MEAS",
    "SRC_MEAS",    "STO_MEAS"};
// clang-format on

// Text of a value label by YAML id; every label starts at "0".
using MonitoringDisplays = std::map<std::string, std::string>;
MonitoringDisplays initial_monitoring_displays();

// What a value shows when it cannot be computed (a source code without voltage, a thermistor
// without temperature); its CSV field stays empty.
inline constexpr const char* NOT_AVAILABLE = "n/a";

// Number texts of the Monitoring tab and the data log.
// Engineering text with 2 decimals ("12.30E-3 "), "0" below 1e-18, "n/a" past its range.
std::string engineering_text(double v);
// Scientific notation with four decimals ("6.9634e-03"), as the data log writes watts and joules.
std::string sci4_text(double v);
// Whole seconds as hours, minutes and seconds, two digits each; hours count modulo 24.
std::string hms_text(double seconds);

// The run's constants for the arithmetic, read from the entries when the run starts.
struct SampleSettings {
    std::array<double, 3> alphas{};  // W per count: SRCLP, SRCHP, LOAD
    double i5v_cc_mA = 135.0;
    double rth0 = 10000, beta = 3380, rdiv = 22000, t0 = 298.15;
    // The storage overdischarge threshold (V) below which the charger limits its current; none
    // when unknown, and the user's charging current is then taken.
    std::optional<double> vovdis;
};

// One sample in numbers, for front ends that want more than the texts.
struct MonitoringSample {
    std::int64_t raw_srclp = 0, raw_srchp = 0, raw_load = 0;
    int chg5v_counter = 0;
    double w_srclp = 0, w_srchp = 0, w_load = 0;
    std::optional<double> w_chg5v;  // only when the charger was on and counted
    double chg5v_duty = 0;          // 0..1 of a window
    std::optional<double> temperature_c, src_v;
    double sto_v = 0;
    double elapsed_s = 0;  // since the energy accumulation began
    bool first = true;     // the first sample after the run's start: no energies yet
};

class SampleProcessor {
public:
    // A fresh run: no samples, nothing accumulated.
    void start();
    // The two resets the user asks for. Power average: the sample count and the power sums.
    // Energy: the energy sums, and the elapsed time restarts at `now`.
    void reset_power_average();
    void reset_energy_accumulator(Nanos now);

    // One sample: the 15 registers from APM0BSTLP, the CHG5V register, and the time the burst
    // was read. Updates the label texts and fills the record (the data log's row).
    MonitoringSample process(const std::array<std::uint8_t, 15>& burst, std::uint8_t chg5v,
                             Nanos t_current, const SampleSettings& settings,
                             MonitoringDisplays& displays, DataLogRecord& record);

    int n() const { return n_; }

private:
    enum { SRCLP, SRCHP, LOAD, CHG5V };
    int n_ = 0;
    // Sums of raw counts (watts for CHG5V), and count-seconds (joules for CHG5V). Doubles: a
    // power-mode result may take 50 bits, and hours of them would overflow 64-bit integers.
    std::array<double, 4> accumulator_w_{}, accumulator_j_{};
    std::optional<Nanos> t_init_, t_previous_;
};

}  // namespace qvr
