#include "core/monitoring/data_log_reader.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <istream>
#include <limits>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/input_file.h"
#include "core/monitoring/data_log.h"

namespace qvr {

namespace {

// Columns of the data file used here.
enum Column {
    TIME = 0,
    SRCLP_W = 2,
    SRCHP_W = 5,
    LOAD_W = 10,
    SRC_TARGET = 12,
    STO = 13,
    TEMPERATURE = 14,
};
constexpr std::size_t COLUMNS = DataLogRecord::FIELDS.size();

std::string header_line() {
    std::string h;
    for (const char* f : DataLogRecord::FIELDS) h += (h.empty() ? "" : ",") + std::string(f);
    return h;
}

void split(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = line.find(',', from);
        cells.push_back(line.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) return;
        from = comma + 1;
    }
}

class Reader {
public:
    Reader(const std::string& path, DataLogContents& out) : path_(path), out_(out) {}

    void row(std::string_view line, int number) {
        split(line, cells_);
        if (cells_.size() != COLUMNS)
            throw FileError(path_, number,
                            "a data log row has " + std::to_string(COLUMNS) + " fields, this one " +
                                std::to_string(cells_.size()));
        const double t = number_at(TIME, number, false);
        // Elapsed seconds, never negative; a log that runs past what a chart can hold is refused
        // rather than drawn with its end piled on one instant.
        if (t < 0 || offset_ + t > RunHistory::MAX_TIME_S)
            throw FileError(path_, number, "TIME is out of range: '" + shown(TIME) + "'");
        RunHistory::Values v;
        v.srclp_w = number_at(SRCLP_W, number, false);
        v.srchp_w = number_at(SRCHP_W, number, false);
        v.load_w = number_at(LOAD_W, number, false);
        v.src_v = number_at(SRC_TARGET, number, true);
        v.sto_v = number_at(STO, number, true);
        v.temp_c = number_at(TEMPERATURE, number, true);
        // A time that goes back: the next run in the same file, or an energy restart.
        const bool new_run = out_.rows == 0 || t < last_t_;
        if (new_run) {
            offset_ += out_.rows == 0 ? 0.0 : last_t_;
            ++out_.runs;
        }
        last_t_ = t;
        // Each run's time 0 is its first sample, which the log leaves out: it has no energy.
        out_.history.append(offset_ + t, v, new_run ? std::optional<double>(offset_) : std::nullopt);
        ++out_.rows;
    }

private:
    // An empty STO, SRC_TARGET or TEMPERATURE is a value the run could not compute.
    double number_at(int column, int line, bool may_be_empty) {
        const std::string_view text = cells_[static_cast<std::size_t>(column)];
        if (text.empty() && may_be_empty) return std::numeric_limits<double>::quiet_NaN();
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            throw FileError(path_, line,
                            std::string(DataLogRecord::FIELDS[static_cast<std::size_t>(column)]) +
                                " is not a number: '" + shown(column) + "'");
        return value;
    }
    // A field as an error shows it: a hostile file's megabyte of digits is cut short.
    std::string shown(int column) const {
        constexpr std::size_t MAX = 40;
        const std::string_view text = cells_[static_cast<std::size_t>(column)];
        return text.size() <= MAX ? std::string(text) : std::string(text.substr(0, MAX)) + "...";
    }

    const std::string& path_;
    DataLogContents& out_;
    std::vector<std::string_view> cells_;
    double offset_ = 0, last_t_ = 0;
};

}  // namespace

DataLogContents read_data_log(const std::string& path, const DataLogReadOptions& options) {
    // Standard input, a pipe or a device is read as a file is: the line limit below keeps an
    // endless one (/dev/zero) from being held.
    if (is_standard_input(path)) return read_data_log(std::cin, input_name(path), options);
    std::ifstream in(input_file_path(path), std::ios::binary);
    if (!in) throw FileError(path, 0, "cannot be opened");
    return read_data_log(in, path, options);
}

DataLogContents read_data_log(std::istream& in, const std::string& path,
                              const DataLogReadOptions& options) {
    DataLogContents out;
    Reader reader(path, out);
    // A row is a few hundred bytes; a longer line is no data log, and is not held whole.
    constexpr std::size_t MAX_LINE = 1 << 16;
    std::vector<char> buffer(MAX_LINE + 1);
    std::string line;
    int number = 0;
    bool header = true;
    for (;;) {
        in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.fail() && !in.eof())
            throw FileError(path, number + 1,
                            "a line longer than " + std::to_string(MAX_LINE) +
                                " bytes: not a monitoring data log");
        if (got == 0 && in.eof()) break;
        ++number;
        // A line that ends with the file, without its line end, was cut short while it was
        // written.
        const bool complete = !in.eof();
        line.assign(buffer.data(), complete ? got - 1 : got);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) {
            if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (line.empty() && !complete && number == 1)
                throw FileError(path, 1, "the file is empty, not a monitoring data log");
            if (line != header_line())
                throw FileError(path, number,
                                "not a monitoring data log (the first line is not its header)");
            header = false;
            continue;
        }
        if (!complete) {
            if (line.empty()) break;
            if (!options.allow_truncated)
                throw FileError(path, number, "the last row is cut short");
            out.truncated = true;
            out.truncated_at = path + ":" + std::to_string(number);
            break;
        }
        reader.row(line, number);
    }
    if (in.bad()) throw FileError(path, number, "cannot be read");
    if (header) throw FileError(path, 1, "the file is empty, not a monitoring data log");
    return out;
}

}  // namespace qvr
