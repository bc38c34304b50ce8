#include "core/monitoring/data_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/errors.h"
#include "core/number_text.h"

namespace qvr {

namespace {

std::size_t field_index(std::string_view field) {
    for (std::size_t i = 0; i < DataLogRecord::FIELDS.size(); ++i)
        if (field == DataLogRecord::FIELDS[i]) return i;
    throw InvalidArgument("the data log has no field '" + std::string(field) + "'");
}

// Quotes only where a reader would otherwise split the field.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csv_row(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) row += (i ? "," : "") + csv_field(cells[i]);
    return row + "\r\n";
}

// A value of the Write tab's configuration as the YAML reader gave it.
std::string config_value_text(const Value& v) {
    return v.is_text() ? "\"" + v.as_text() + "\"" : v.str();
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const std::string& path, const char* mode) {
    errno = 0;
    File f(std::fopen(path.c_str(), mode));
    if (!f) throw FileError(path, 0, errno ? std::strerror(errno) : "cannot be opened");
    return f;
}

void write_all(std::FILE* f, const std::string& path, const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
        throw FileError(path, 0, errno ? std::strerror(errno) : "cannot be written");
}

const char* const EOL =
#if defined(_WIN32)
    "\r\n";
#else
    "\n";
#endif

}  // namespace

void DataLogRecord::init() {
    values_.fill(Value(0));
    (*this)["STO"] = Value("");
    (*this)["TEMPERATURE"] = Value("");
}

Value& DataLogRecord::operator[](std::string_view field) {
    return values_[field_index(field)];
}

const Value& DataLogRecord::operator[](std::string_view field) const {
    return values_[field_index(field)];
}

std::vector<std::string> DataLogRecord::cells() const {
    std::vector<std::string> cells;
    for (const Value& v : values_) cells.push_back(v.str());
    return cells;
}

DataLogFiles data_log_files_for(const std::string& chosen) {
    std::string name = chosen;
    if (!std::filesystem::path(name).has_extension()) name += ".csv";
    const std::string stem = name.substr(0, name.size() - 4);
    return {stem + "_data.csv", stem + "_config.txt"};
}

std::string data_log_config_text(const DataLogContext& c, const std::string& eol) {
    std::string t;
    auto line = [&](const std::string& s) { t += s + eol; };
    // The YAML block: the timestamp always double-quoted, the numbers in the YAML float form.
    line("TIMESTAMP_AT_START: \"" + c.timestamp_at_start + "\"");
    line("SRCLP_ALPHA: " + yaml_float_text(c.alphas[0]));
    line("SRCHP_ALPHA: " + yaml_float_text(c.alphas[1]));
    line("LOAD_ALPHA: " + yaml_float_text(c.alphas[2]));
    line("RTH0: " + yaml_float_text(c.rth0));
    line("T0: " + yaml_float_text(c.t0));
    line("BETA: " + yaml_float_text(c.beta));
    line("RDIV: " + yaml_float_text(c.rdiv));
    line("");
    line(
        "# The following is the real qvr configuration given with the \"raw\" or hexadecimal "
        "values");
    for (const auto& [name, value] : c.raw_registers) line(name + ": 0x" + hex_text(value, 2));
    line("");
    line(
        "# The following is the qvr configuration as written on the interface, with the "
        "interpreted values. Don't forget to write it to the qvr before logging the data");
    if (c.write_configuration) {
        try {
            for (const auto& [key, value] : c.write_configuration())
                line(key + ": " + config_value_text(value));
        } catch (const Error& e) {
            // The data matter more than this section: say why it is missing and go on.
            line(std::string("# Not available: ") + e.what());
        }
    }
    return t;
}

void DataLog::append(const DataLogRecord& record, const DataLogContext& context) {
    File csv = open_file(files_.csv, "ab");
    std::error_code ec;
    const auto size = std::filesystem::file_size(files_.csv, ec);
    if (!ec && size == 0) {
        write_all(
            csv.get(), files_.csv,
            "\xEF\xBB\xBF" + csv_row({DataLogRecord::FIELDS.begin(), DataLogRecord::FIELDS.end()}));
    }
    if (log_config_data_ || !std::filesystem::exists(files_.config)) {
        log_config_data_ = false;
        write_config_text(context);
    }
    write_all(csv.get(), files_.csv, csv_row(record.cells()));
    errno = 0;
    if (std::fclose(csv.release()) != 0)
        throw FileError(files_.csv, 0, errno ? std::strerror(errno) : "cannot be written");
}

void DataLog::write_config_text(const DataLogContext& context) {
    const std::string text = data_log_config_text(context, EOL);
    File f = open_file(files_.config, "wb");
    write_all(f.get(), files_.config, text);
    errno = 0;
    if (std::fclose(f.release()) != 0)
        throw FileError(files_.config, 0, errno ? std::strerror(errno) : "cannot be written");
}

}  // namespace qvr
