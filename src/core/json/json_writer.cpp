/*
 * Builds the JSON documents from the program's result structures and prints them. The builders
 * only read their arguments and return a value, so they share no state and can be called in any
 * order; print then puts a finished document on a stream. Small helpers turn missing optionals
 * into null and shorten numbers that began as single precision. The documents are ordered, so the
 * order in which keys are added here is the order a reader sees.
 */
#include "core/json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/chip/qvr62471b.h"
#include "core/form/read_tab_model.h"
#include "core/number_text.h"
#include "core/transport/serial_ports.h"

namespace qvr::json {

namespace {

// "Level [V]" -> "V"; nothing for a name without a unit in brackets.
std::optional<std::string> unit_of(const std::string& name) {
    // In "Level [V]" the brackets are at 6 and 8, which gives one character from position 7. The
    // distance test also turns away "[]" and a closing bracket that stands before the opening one.
    const auto open = name.rfind('[');
    const auto close = name.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open + 2)
        return std::nullopt;
    return name.substr(open + 1, close - open - 1);
}

// A row whose name carries no unit in brackets, though its value has one.
std::optional<std::string> unit_of_row(const std::string& id, const std::string& name) {
    // Looked up by id, ahead of the general rule, because the name would give no unit.
    if (id == "CHG5V_THRESH") return "V";
    return unit_of(name);
}

// What a Read-tab row's text means: a check box or an Enable/Disable choice as a boolean, a
// hexadecimal counter as its integer, a decimal text as a number (an integer without point or
// exponent), another word as itself, and null for a row without a value.
Json row_value(const ConfigFrameParam& row) {
    // The order of the tests decides the type: check boxes first, then the texts that stand for no
    // value, then hexadecimal by format, and only then the decimal readings. Moving the decimal
    // tests up would read a counter such as "001E10" as a power of ten.
    const std::string text = row.variable().get();
    if (row.type() == ParamType::CK) return text == "True";
    if (text == ReadTab::NO_VALUE || text == ReadTab::NOT_AVAILABLE ||
        text.rfind("Invalid (", 0) == 0)
        return nullptr;
    const std::string& format = row.desc().nb_format;
    if (!format.empty() && format.back() == 'X') {
        // The APM counters: hexadecimal digits, never a decimal number ("001E10" is 7696).
        std::int64_t n = 0;
        // Fifteen hexadecimal digits are 60 bits, which fit a signed 64-bit integer; a longer text
        // could overflow `n` and is given as null.
        if (text.empty() || text.size() > 15) return nullptr;
        for (char c : text) {
            const int digit = (c >= '0' && c <= '9')   ? c - '0'
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                       : -1;
            // One character that is not a hexadecimal digit makes the whole value null; no partial
            // number is returned.
            if (digit < 0) return nullptr;
            n = n * 16 + digit;
        }
        return n;
    }
    // Integers are tried before general numbers, so "42" stays an integer in the document while
    // "2.513" becomes a floating-point value.
    if (auto whole = parse_integer_text(text)) return *whole;
    if (auto number = parse_number_text(text)) return *number;
    // The choice boxes' words for a boolean setting.
    if (text == "Enable" || text == "Disable") return text == "Enable";
    return text;
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// A number from a log or label text ("12.30E-3 ", "3.600"), or null.
Json number_or_null(const std::string& text) {
    if (auto number = parse_number_text(text)) return *number;
    return nullptr;
}

// A summary number as the data log's single-precision values give it: 3.6, not
// 3.5999999046325684.
double tidy(double v) {
    // Infinity and NaN skip the text round trip; the JSON library writes them as null.
    if (!std::isfinite(v)) return v;
    char buf[32];
    // For a float, to_chars gives the shortest text that reads back as the same float, here "3.6";
    // parsing that text as a double drops the digits that only came from widening.
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)).ptr;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

Json optional_number(const std::optional<double>& v) {
    return v ? Json(tidy(*v)) : Json(nullptr);
}

Json converter(const ConverterSummary& c) {
    return {{"average_W", tidy(c.average_w)},
            {"peak_W", tidy(c.peak_w)},
            {"energy_J", tidy(c.energy_j)}};
}

Json optional_int(const std::optional<int>& v) {
    return v ? Json(*v) : Json(nullptr);
}

}  // namespace

// Values are matched to registers by position in the register list, not by address. If the two
// lengths differ, the shorter one ends the list.
Json registers(const std::vector<int>& values) {
    Json list = Json::array();
    const auto regs = QVR62471B::REG.get_register_list();
    for (std::size_t i = 0; i < regs.size() && i < values.size(); ++i)
        list.push_back(
            {{"address", regs[i].address}, {"name", regs[i].name}, {"value", values[i]}});
    return list;
}

std::vector<int> shown_image(std::vector<int> image) {
    // The codes replace the last entries of the image: with 3 codes and 10 values, positions 7, 8
    // and 9 are overwritten. An image shorter than the codes is returned unchanged, and since it
    // is passed by value the caller's copy keeps what was read.
    const auto codes = QVR62471B::part_number_codes();
    for (std::size_t i = 0; i < codes.size() && image.size() >= codes.size(); ++i)
        image[image.size() - codes.size() + i] = codes[i];
    return image;
}

Json read_rows(const ReadTab& tab) {
    // Rows are keyed by their YAML id, so ids have to be unique within the table: a repeated one
    // would replace the earlier row's entry.
    Json rows = Json::object();
    for (const ConfigFrameParam* row : tab.controls_list_read)
        rows[row->yaml_id()] = {{"text", row->variable().get()},
                                {"value", row_value(*row)},
                                {"unit", optional_text(unit_of_row(row->yaml_id(), row->desc().name))}};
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
        // The comparison is with the name as the log has it; a column not listed above keeps its
        // name as the key.
        for (const auto& [from, to] : renamed)
            if (key == from) key = to;
        const Value& value = record[field];
        // Numbers take the same way as texts, through their printed form, so both end up as a
        // parsed number or as null.
        sample[key] =
            value.is_text() ? number_or_null(value.as_text()) : number_or_null(value.str());
    }
    const std::pair<const char*, const char*> charger[] = {{"CHG5V_DUTY_pct", "CHG5V_TIME"},
                                                           {"CHG5V_W", "APM_W_CHG5V"},
                                                           {"CHG5V_AVG_W", "APM_W_AVG_CHG5V"},
                                                           {"CHG5V_J", "APM_J_ACC_CHG5V"}};
    // These values are looked up by id in the displays and not in the record; an id that is not
    // displayed gives null, so the key is present in every sample.
    for (const auto& [key, id] : charger) {
        const auto shown = displays.find(id);
        sample[key] = shown == displays.end() ? Json(nullptr) : number_or_null(shown->second);
    }
    return sample;
}

Json key_differences(const std::vector<KeyDifference>& differences, const char* first_name,
                     const char* second_name) {
    // The two names become keys of each entry, so they must differ from "key" and from each other
    // for both sides to appear.
    Json list = Json::array();
    for (const auto& d : differences)
        list.push_back({{"key", d.key},
                        {first_name, optional_text(d.first)},
                        {second_name, optional_text(d.second)}});
    return list;
}

Json register_differences(const std::vector<RegisterDifference>& differences,
                          const char* first_name, const char* second_name) {
    // Both sides are plain numbers here, unlike the key comparison, where a side can be null.
    Json list = Json::array();
    for (const auto& d : differences)
        list.push_back({{"address", d.address},
                        {"name", d.name},
                        {first_name, d.first},
                        {second_name, d.second}});
    return list;
}

// Energies, powers, voltages and temperatures are shortened by tidy, while the duration and the
// counts go out as they are. "charger_5v" is a single null when the summary has no charger part,
// but the storage and temperature objects are always present and hold nulls inside.
Json run_summary(const std::string& file, const RunSummary& s) {
    return {{"file", file},
            {"duration_s", s.duration_s},
            {"runs", s.runs},
            {"samples", s.samples},
            {"missed_windows", s.missed_windows},
            {"low_power_boost", converter(s.srclp)},
            {"high_power_boost", converter(s.srchp)},
            {"load", converter(s.load)},
            {"charger_5v", s.chg5v ? converter(*s.chg5v) : Json(nullptr)},
            {"harvested_J", tidy(s.harvested_j)},
            {"load_J", tidy(s.load_j)},
            {"balance_J", tidy(s.balance_j)},
            {"storage_V",
             {{"first", optional_number(s.sto_first)},
              {"min", optional_number(s.sto_min)},
              {"max", optional_number(s.sto_max)},
              {"last", optional_number(s.sto_last)}}},
            {"temperature_degC",
             {{"min", optional_number(s.temp_min)}, {"max", optional_number(s.temp_max)}}}};
}

namespace {

// A figure: its value and the numbers it came from, or null and why not.
Json figure(const BudgetFigure& f, const char* unit) {
    // The unit is part of the key, as in "value_s" or "value_W". The second key depends on the
    // outcome: "basis" beside a number, "unavailable" beside null, so a script can test for
    // either.
    return {{std::string("value_") + unit, f.value ? Json(*f.value) : Json(nullptr)},
            {f.value ? "basis" : "unavailable", f.basis}};
}

}  // namespace

// Starts from the plain summary and adds to it, so the keys shared by both forms stay identical.
// "span" is left out altogether when there is none, whereas "budget" is always added.
Json run_summary(const std::string& file, const RunSummary& summary, const EnergyBudget& b,
                 const std::optional<SpanStatistics>& span) {
    Json out = run_summary(file, summary);
    if (span) out["span"] = {{"from_s", span->t0_s}, {"to_s", span->t1_s}};
    const CapacitanceEstimate& e = b.estimate;
    // Stays null as a whole when the thresholds are unknown, rather than an object of three nulls.
    Json thresholds = nullptr;
    if (b.thresholds)
        thresholds = {{"VOVDIS_V", b.thresholds->vovdis_v},
                      {"VCHRDY_V", b.thresholds->vchrdy_v},
                      {"VOVCH_V", b.thresholds->vovch_v}};
    // Only the storage voltage is passed through tidy; the other figures keep their full double
    // precision. In "capacitance", exactly one of "estimate_F" and "unavailable" is set, since
    // both follow from the same optional.
    out["budget"] = {
        {"time_s", b.time_s},
        {"harvested_W", b.harvested_w},
        {"load_W", b.load_w},
        {"charger_5v_W", b.charger_w ? Json(*b.charger_w) : Json(nullptr)},
        {"net_W", b.net_w},
        {"storage_V", b.present_v ? Json(tidy(*b.present_v)) : Json(nullptr)},
        {"thresholds", thresholds},
        {"capacitance",
         {{"estimate_F", e.farads ? Json(*e.farads) : Json(nullptr)},
          {"net_J", e.net_j},
          {"volts_squared", e.volts_squared},
          {"stretches", e.stretches},
          {"unavailable", e.farads ? Json(nullptr) : Json(e.missing)},
          {"given_F", b.given_farads ? Json(*b.given_farads) : Json(nullptr)}}},
        {"time_to_VCHRDY", figure(b.to_vchrdy, "s")},
        {"time_to_VOVCH", figure(b.to_vovch, "s")},
        {"autonomy_to_VOVDIS", figure(b.autonomy, "s")},
        {"harvest_needed", figure(b.harvest_needed, "W")}};
    return out;
}

Json error(const std::string& message, const std::optional<std::string>& file,
           const std::optional<std::string>& key, int exit_status, int line) {
    // A refusal of several keys mapped together ("BOOSTLP_ENABLE, BOOSTLP_TMULT") names each
    // key on its own; "key" is set only when there is one.
    Json keys = Json::array();
    if (key) {
        // For "A, B" the first pass finds the comma at 1 and takes "A"; the next starts at 3,
        // finds none, and the minimum with the length 4 takes "B"; start is then 6 and the loop
        // ends. An empty key runs once and gives one empty name.
        for (std::size_t start = 0; start <= key->size();) {
            const std::size_t comma = std::min(key->find(", ", start), key->size());
            keys.push_back(key->substr(start, comma - start));
            start = comma + 2;
        }
    }
    return {{"error", message},
            {"file", optional_text(file)},
            {"line", line > 0 ? Json(line) : Json(nullptr)},
            {"key", keys.size() == 1 ? keys.front() : Json(nullptr)},
            {"keys", keys},
            {"exit", exit_status}};
}

Json tune_measurement(const TuneMeasurement& m, double best_w) {
    Json j = {{"setting", m.candidate.label()},
              {"mode", m.candidate.mppt ? "MPPT" : "Constant Voltage"}};
    // Only the key that belongs to the mode is written, so "ratio" and "level_V" do not appear
    // together.
    if (m.candidate.mppt)
        j["ratio"] = m.candidate.ratio;
    else
        j["level_V"] = m.candidate.level_v;
    j["average_W"] = m.average_w;
    j["spread_W"] = m.spread_w;
    j["windows"] = m.windows;
    // The test avoids dividing by zero or by a negative best. A setting with 0.9 W against a best
    // of 1.2 W gives 0.75.
    j["relative"] = best_w > 0 ? Json(m.average_w / best_w) : Json(nullptr);
    return j;
}

void print(std::ostream& out, const Json& document) {
    // Texts from files and chips may hold invalid UTF-8: replace rather than throw.
    out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    out.flush();
}

}  // namespace qvr::json
