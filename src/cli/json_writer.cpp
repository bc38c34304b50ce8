/*
 * Builds the JSON documents that commands print and writes them out. The builders copy their input
 * into a fresh Json value and keep no state, and print puts a finished document on the stream.
 * Readings that arrive as display text go through parse_number_text; where that fails, monitor
 * samples carry null while read rows leave the number out.
 */
#include "cli/json_writer.h"

#include "core/chip/qvr62471b.h"
#include "core/form/read_tab_model.h"
#include "core/number_text.h"
#include "core/transport/serial_ports.h"

namespace qvr::cli::json {

namespace {

// "Level [V]" -> "V"; nothing for a name without a unit in brackets.
std::optional<std::string> unit_of(const std::string& name) {
    const auto open = name.rfind('[');
    const auto close = name.rfind(']');
    // In "Level [V]" open is 6 and close is 8, so one character is taken from position 7. Asking
    // for close to be at least open + 2 turns away "[]" and a ']' that stands before the '['.
    if (open == std::string::npos || close == std::string::npos || close < open + 2)
        return std::nullopt;
    return name.substr(open + 1, close - open - 1);
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// A number from a log or label text ("12.30E-3 ", "3.600"), or null.
Json number_or_null(const std::string& text) {
    if (auto number = parse_number_text(text)) return *number;
    return nullptr;
}

Json optional_int(const std::optional<int>& v) {
    return v ? Json(*v) : Json(nullptr);
}

}  // namespace

Json registers(const std::vector<int>& values) {
    // Starting from an explicit array makes an empty result print as [], where a default Json
    // would print null.
    Json list = Json::array();
    const auto regs = QVR62471B::REG.get_register_list();
    // Values belong to registers by position and the shorter list ends the loop: too few values
    // give a shorter array, and values beyond the register map are dropped.
    for (std::size_t i = 0; i < regs.size() && i < values.size(); ++i)
        list.push_back(
            {{"address", regs[i].address}, {"name", regs[i].name}, {"value", values[i]}});
    return list;
}

Json read_rows(const ReadTab& tab) {
    Json rows = Json::object();
    for (const auto& [id, text] : tab.shown_texts()) {
        // The text is present in every row, but value needs a text that parses and unit needs a
        // known control with a unit in its name, so a reader must expect either key to be missing.
        Json row = {{"text", text}};
        if (auto number = parse_number_text(text)) row["value"] = *number;
        if (const auto* control = tab.controls_list_read.get_control_from_yaml_id(id))
            if (auto unit = unit_of(control->desc().name)) row["unit"] = *unit;
        rows[id] = std::move(row);
    }
    return rows;
}

Json ports(const std::vector<SerialPortInfo>& ports) {
    Json list = Json::array();
    for (const auto& p : ports)
        list.push_back({{"name", p.short_name},
                        {"vid", optional_int(p.vendor_id)},
                        {"pid", optional_int(p.product_id)},
                        {"description", p.description},
                        {"serial_number", p.serial_number}});
    return list;
}

Json monitor_sample(const DataLogRecord& record, const MonitoringDisplays& displays) {
    // Columns whose names carry no unit get one.
    const std::pair<const char*, const char*> renamed[] = {{"TIME", "TIME_s"},
                                                           {"SRC_TARGET", "SRC_TARGET_V"},
                                                           {"STO", "STO_V"},
                                                           {"TEMPERATURE", "TEMPERATURE_degC"}};
    Json sample = Json::object();
    for (const char* field : DataLogRecord::FIELDS) {
        std::string key = field;
        for (const auto& [from, to] : renamed)
            if (key == from) key = to;
        const Value& value = record[field];
        // Values that are not text are printed by str() and parsed again, so both kinds follow one
        // rule and whatever does not parse becomes null.
        sample[key] =
            value.is_text() ? number_or_null(value.as_text()) : number_or_null(value.str());
    }
    const std::pair<const char*, const char*> charger[] = {{"CHG5V_DUTY_pct", "CHG5V_TIME"},
                                                           {"CHG5V_W", "APM_W_CHG5V"},
                                                           {"CHG5V_AVG_W", "APM_W_AVG_CHG5V"},
                                                           {"CHG5V_J", "APM_J_ACC_CHG5V"}};
    for (const auto& [key, id] : charger) {
        // A display that is absent still gets its key, with null, so the set of keys stays the
        // same from sample to sample.
        const auto shown = displays.find(id);
        sample[key] = shown == displays.end() ? Json(nullptr) : number_or_null(shown->second);
    }
    return sample;
}

Json key_differences(const std::vector<KeyDifference>& differences, const char* first_name,
                     const char* second_name) {
    // The two names become keys of each object, so they must differ from each other and from
    // "key", or a value would be lost.
    Json list = Json::array();
    for (const auto& d : differences)
        list.push_back({{"key", d.key}, {first_name, d.first}, {second_name, d.second}});
    return list;
}

Json register_differences(const std::vector<RegisterDifference>& differences,
                          const char* first_name, const char* second_name) {
    Json list = Json::array();
    for (const auto& d : differences)
        list.push_back({{"address", d.address},
                        {"name", d.name},
                        {first_name, d.first},
                        {second_name, d.second}});
    return list;
}

Json error(const std::string& message, const std::optional<std::string>& file,
           const std::optional<std::string>& key, int exit_status) {
    return {{"error", message},
            {"file", optional_text(file)},
            {"key", optional_text(key)},
            {"exit", exit_status}};
}

// An indent of -1 selects the compact form, so each document takes exactly one line and a series
// of them can be read line by line.
void print(std::ostream& out, const Json& document) {
    // Texts from files and chips may hold invalid UTF-8: replace rather than throw.
    out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    out.flush();
}

}  // namespace qvr::cli::json
