/*
 * Ties each stored monitoring entry to its YAML id, its row in the form's table and its line in a
 * settings file. A new MonitoringEntries takes its texts from the table; loading then overwrites
 * them from the file, and saving writes them back in the same id order. Entries stay text
 * throughout, and become numbers only when entry_number is asked.
 */
#include "core/monitoring/monitoring_entries.h"

#include <filesystem>
#include <fstream>

#include "core/errors.h"
#include "core/form/frame_model.h"
#include "core/form/qvr62471_tables.h"
#include "core/number_text.h"
#include "core/output_file.h"
#include "core/yaml_io.h"

namespace qvr {

namespace {

// Only a row of type EN matches, so an id the table uses for another kind of row throws like an
// unknown one.
const ParamDesc& entry_desc(std::string_view yaml_id) {
    for (const auto& frame : qvr62471_tables::monitoring_frame_configs())
        for (const auto& p : frame.params)
            if (p.yaml_id == yaml_id && p.type == ParamType::EN) return p;
    throw InvalidArgument("the Monitoring tab has no entry '" + std::string(yaml_id) + "'");
}

// One lookup serves both the const and the mutable operator[]; the result refers into `e` and
// lives no longer than it.
template <class Entries, class Text>
Text& member(Entries& e, std::string_view id) {
    if (id == "ALPHA_SRCLP") return e.ALPHA_SRCLP;
    if (id == "ALPHA_SRCHP") return e.ALPHA_SRCHP;
    if (id == "ALPHA_LOAD") return e.ALPHA_LOAD;
    if (id == "I5V_CC") return e.I5V_CC;
    if (id == "RTH0_MEAS") return e.RTH0_MEAS;
    if (id == "BETA_MEAS") return e.BETA_MEAS;
    if (id == "RDIV_MEAS") return e.RDIV_MEAS;
    if (id == "T0_MEAS") return e.T0_MEAS;
    throw InvalidArgument("the Monitoring tab has no entry '" + std::string(id) + "'");
}

}  // namespace

MonitoringEntries::MonitoringEntries() {
    // Each id listed must be known to both member() and the table, or construction throws.
    for (const char* id : MONITORING_WIDGETS_TO_RESTORE) (*this)[id] = monitoring_entry_default(id);
}

std::string& MonitoringEntries::operator[](std::string_view yaml_id) {
    return member<MonitoringEntries, std::string>(*this, yaml_id);
}

const std::string& MonitoringEntries::operator[](std::string_view yaml_id) const {
    return member<const MonitoringEntries, const std::string>(*this, yaml_id);
}

std::string monitoring_entry_name(std::string_view yaml_id) {
    return entry_desc(yaml_id).name;
}

std::string monitoring_entry_default(std::string_view yaml_id) {
    // The text a fresh entry of that row shows, by the form's own rule.
    return ConfigFrameParam(entry_desc(yaml_id)).variable().get();
}

// Callers decide what a missing number means: MonitoringRun refuses to start on a bad RTH0_MEAS,
// but takes a bad ALPHA_LOAD as 0.
std::optional<double> entry_number(const std::string& text) {
    return parse_number_text(text);
}

void save_monitoring_entries(const std::string& path, const MonitoringEntries& entries) {
    // Written whole or not at all: a half file would start the next session on defaults.
    std::string text;
    for (const char* id : MONITORING_WIDGETS_TO_RESTORE) text += std::string(id) + ": " + entries[id] + "\n";
    write_file_atomically(path, text);
}

void load_monitoring_entries(const std::string& path, MonitoringEntries& entries,
                             UserDialogs& dialogs) {
    if (!std::filesystem::exists(path)) {
        dialogs.console(
            "No \"config_monitoring.yaml\" file found, loading default GUI monitoring "
            "configuration.");
        return;
    }
    try {
        // Parsed in full before any entry changes, so a file that fails here leaves them all
        // alone.
        const ConfigMap map = read_yaml_file(path);
        // A failure at BETA_MEAS leaves the four entries before it replaced and the rest
        // untouched.
        for (const char* id : MONITORING_WIDGETS_TO_RESTORE) entries[id] = map.at(id).str();
        dialogs.console("Succesfully loaded config_monitoring.yaml");
    } catch (const Error& e) {
        dialogs.console(std::string("An error occurred: ") + e.what());
    }
}

}  // namespace qvr
