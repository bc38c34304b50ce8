// The machine-readable results: one JSON document per command line command (JSON Lines for a
// monitoring run), built with nlohmann-json so that names, texts and numbers are always escaped
// and formatted the same way. The Python module hands the same documents over as dicts, so a
// script sees the same keys and values either way. Keys are documented in the README; scripts
// rely on them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/form/config_compare.h"
#include "core/monitoring/data_log.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_summary.h"
#include "core/monitoring/sample_processing.h"
#include "core/monitoring/tune.h"

namespace qvr {
class ReadTab;
struct SerialPortInfo;
}  // namespace qvr

namespace qvr::json {

using Json = nlohmann::ordered_json;

// [{"address": 5, "name": "VOVDIS", "value": 42}, ...] for values in register-list order.
Json registers(const std::vector<int>& values);

// An image as exports show it: the part-number registers carry the chip's digits.
std::vector<int> shown_image(std::vector<int> image);

// {"VOVDIS": {"text": "2.513", "value": 2.513, "unit": "V"}, ...}: every Read-tab row in table
// order; "value" is what the text means (a boolean, the APM counters' integer, a number, the
// word), null for a row without one; "unit" is null for a row without one.
Json read_rows(const ReadTab& tab);

// [{"name": "ttyUSB0", "vid": 1027, "pid": 24577, "description": ..., "serial_number": ...}]
Json ports(const std::vector<SerialPortInfo>& ports);

// [{"key": ..., "file": ..., "chip": ...}] with the two sides named as given; a side that lacks
// the key is null.
Json key_differences(const std::vector<KeyDifference>& differences, const char* first_name,
                     const char* second_name);
Json register_differences(const std::vector<RegisterDifference>& differences,
                          const char* first_name, const char* second_name);

// What a logged run came to, numbers in SI units, the unit in each key (W, J, V, s, degC); a
// value the log does not have is null. See the README.
Json run_summary(const std::string& file, const RunSummary& summary);
// The same with the energy budget and forecast under "budget", and under "span" the span's
// times when the summary is of a span.
Json run_summary(const std::string& file, const RunSummary& summary, const EnergyBudget& budget,
                 const std::optional<SpanStatistics>& span);

// {"error": message, "file": ..., "line": N, "key": ..., "keys": [...], "exit": N}: file, line
// and key are null when unknown (line 0); `key` may name several keys refused together
// ("A, B"), which "keys" lists each on its own, "key" then being null.
Json error(const std::string& message, const std::optional<std::string>& file,
           const std::optional<std::string>& key, int exit_status, int line = 0);

// One monitoring sample as a JSON Lines object: the data log's columns, with the unit in the
// key where the column name has none (TIME_s, SRC_TARGET_V, STO_V, TEMPERATURE_degC), and the
// 5 V charger's duty and powers (CHG5V_DUTY_pct, CHG5V_W, CHG5V_AVG_W, CHG5V_J). Numbers as
// numbers; a value the sample does not have ("n/a", empty) is null.
Json monitor_sample(const DataLogRecord& record, const MonitoringDisplays& displays);

// One measured source setting of `tune`: {"setting", "mode", "ratio" or "level_V",
// "average_W", "spread_W", "windows", "relative"}; relative to `best_w`, null without a best.
Json tune_measurement(const TuneMeasurement& m, double best_w);

// Writes the document on one line and flushes, so a reader following a live run sees it now.
void print(std::ostream& out, const Json& document);

}  // namespace qvr::json
