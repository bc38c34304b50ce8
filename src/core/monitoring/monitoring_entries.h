// The eight entries of the Monitoring tab as the user typed them: three calibration factors, the
// 5 V charging current and the four thermistor numbers. They are kept from one program run to the
// next in "config_monitoring.yaml".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/form/user_dialogs.h"

namespace qvr {

// The entries kept between program runs, in the order of their file.
inline constexpr std::array<const char*, 8> MONITORING_WIDGETS_TO_RESTORE = {
    "ALPHA_SRCLP", "ALPHA_SRCHP", "ALPHA_LOAD", "RTH0_MEAS",
    "BETA_MEAS",   "RDIV_MEAS",   "T0_MEAS",    "I5V_CC"};

struct MonitoringEntries {
    // Every entry at the default of its row in the Monitoring tab's table.
    MonitoringEntries();

    std::string ALPHA_SRCLP, ALPHA_SRCHP, ALPHA_LOAD;      // W per APM count
    std::string I5V_CC;                                    // mA
    std::string RTH0_MEAS, BETA_MEAS, RDIV_MEAS, T0_MEAS;  // ohm, K, ohm, K

    // By YAML id; InvalidArgument for an id that is not one of the eight.
    std::string& operator[](std::string_view yaml_id);
    const std::string& operator[](std::string_view yaml_id) const;
};

// What the Monitoring tab's table says of an entry: its label ("RTH0 [Ohm]") and its default
// text ("10000"). InvalidArgument for an id that is not an entry of that table.
std::string monitoring_entry_name(std::string_view yaml_id);
std::string monitoring_entry_default(std::string_view yaml_id);

// The number an entry holds, as a person types it; nothing for anything else.
std::optional<double> entry_number(const std::string& text);

// Writes the eight "ID: text" lines, replacing the file. Throws FileError.
void save_monitoring_entries(const std::string& path, const MonitoringEntries& entries);
// Reads the file back into `entries`, id by id, telling the console how it went. A missing file
// leaves the entries alone; a bad one keeps what was read before the problem.
void load_monitoring_entries(const std::string& path, MonitoringEntries& entries,
                             UserDialogs& dialogs);

}  // namespace qvr
