#include "core/monitoring/data_log_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <fstream>
#include <iostream>
#include <istream>
#include <limits>
#include <optional>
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

const std::string& header_line() {
    static const std::string header = [] {
        std::string h;
        for (const char* f : DataLogRecord::FIELDS) h += (h.empty() ? "" : ",") + std::string(f);
        return h;
    }();
    return header;
}

// A row is a few hundred bytes; a longer line is no data log, and is not held whole. The limit
// counts the line without its line end.
constexpr std::size_t MAX_LINE = 1 << 16;

// The lines of a stream, read in large blocks and handed out as views into the block, so that a
// day's log is not copied line by line.
class LineSource {
public:
    explicit LineSource(std::istream& in) : in_(in), buffer_(BLOCK) {}

    enum class Got { Line, End, TooLong };
    // The next line without its line end; `complete` is false for a last line the file ends in
    // without a line end.
    Got next(std::string_view& line, bool& complete) {
        for (;;) {
            const char* from = buffer_.data() + begin_;
            const auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
            if (nl) {
                const auto length = static_cast<std::size_t>(nl - from);
                if (length > MAX_LINE + 1) return Got::TooLong;
                line = std::string_view(from, length);
                complete = true;
                begin_ += length + 1;
                return Got::Line;
            }
            if (end_ - begin_ > MAX_LINE + 1) return Got::TooLong;
            if (eof_) {
                if (begin_ == end_) return Got::End;
                line = std::string_view(from, end_ - begin_);
                complete = false;
                begin_ = end_;
                return Got::Line;
            }
            // Keep the start of the pending line and read on after it.
            std::memmove(buffer_.data(), from, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
            const auto got = static_cast<std::size_t>(in_.gcount());
            end_ += got;
            if (got == 0 || !in_) eof_ = true;
        }
    }

private:
    static constexpr std::size_t BLOCK = 1 << 20;  // well over a line's limit
    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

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
        // Every column holds a number a float can carry: a value such as 1e39 or "inf" would
        // turn every average and the balance into inf or nan without a word.
        std::array<double, COLUMNS> values;
        for (int column = 0; column < static_cast<int>(COLUMNS); ++column)
            values[static_cast<std::size_t>(column)] = number_at(column, number, column >= SRC_TARGET);
        const double t = values[TIME];
        // Elapsed seconds, never negative; a log that runs past what a chart can hold is refused
        // rather than drawn with its end piled on one instant.
        if (t < 0 || offset_ + t > RunHistory::MAX_TIME_S)
            throw FileError(path_, number, "TIME is out of range: '" + shown(TIME) + "'");
        RunHistory::Values v;
        v.srclp_w = values[SRCLP_W];
        v.srchp_w = values[SRCHP_W];
        v.load_w = values[LOAD_W];
        v.src_v = values[SRC_TARGET];
        v.sto_v = values[STO];
        v.temp_c = values[TEMPERATURE];
        // A time that goes back: the next run in the same file, or an energy restart.
        const bool new_run = out_.rows == 0 || t < last_t_ || header_seen_;
        header_seen_ = false;
        if (new_run) {
            offset_ += out_.rows == 0 ? 0.0 : last_t_;
            ++out_.runs;
        }
        last_t_ = t;
        // Each run's time 0 is its first sample, which the log leaves out: it has no energy.
        out_.history.append(offset_ + t, v, new_run ? std::optional<double>(offset_) : std::nullopt);
        ++out_.rows;
    }

    // A header again: two logs joined into one file; the next row starts a run.
    void header_again() { header_seen_ = true; }
    bool has_rows() const { return out_.rows > 0; }
    // Whether a row's TIME goes back, so that it begins the next run.
    bool begins_run(std::string_view line) const {
        const std::string_view text = line.substr(0, line.find(','));
        double t = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), t);
        return ec == std::errc() && end == text.data() + text.size() && t < last_t_;
    }

private:
    // An empty STO, SRC_TARGET or TEMPERATURE is a value the run could not compute.
    double number_at(int column, int line, bool may_be_empty) {
        const std::string_view text = cells_[static_cast<std::size_t>(column)];
        if (text.empty() && may_be_empty) return std::numeric_limits<double>::quiet_NaN();
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        const bool parsed = ec == std::errc() || ec == std::errc::result_out_of_range;
        // Most rows are fine: the field's name is only made for a refusal.
        const auto field = [column] {
            return std::string(DataLogRecord::FIELDS[static_cast<std::size_t>(column)]);
        };
        if (!parsed || end != text.data() + text.size() || (ec == std::errc() && !std::isfinite(value)))
            throw FileError(path_, line, field() + " is not a number: '" + shown(column) + "'");
        // Too large for a float; the log writes four decimals, so a value too small for a
        // double is no more a logged number. TIME has a range of its own.
        if (ec == std::errc::result_out_of_range && column == TIME)
            throw FileError(path_, line, "TIME is out of range: '" + shown(column) + "'");
        if (column != TIME && (ec == std::errc::result_out_of_range ||
                               std::fabs(value) > std::numeric_limits<float>::max()))
            throw FileError(path_, line,
                            field() + " is beyond the range of a float: '" + shown(column) + "'");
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
    bool header_seen_ = false;
};

// A row cut short while it was written, followed by the rows of a later run.
struct CutRow {
    int line;
    FileError error;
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
    LineSource lines(in);
    std::string_view line;
    int number = 0;
    bool header = true;
    int blank_at = 0;  // blank lines are fine at the end, and before a joined log's header
    std::optional<CutRow> cut;
    auto too_long = [&] {
        return FileError(path, number,
                         "a line longer than " + std::to_string(MAX_LINE) +
                             " bytes: not a monitoring data log");
    };
    // The cut row ended its run; reading on past it is the caller's choice.
    auto accept_cut = [&] {
        if (!options.allow_truncated)
            throw FileError(path, cut->line, "a row is cut short where a later run begins");
        out.cut_rows.push_back(path + ":" + std::to_string(cut->line));
        cut.reset();
    };
    const std::string_view bom = "\xEF\xBB\xBF";
    for (;;) {
        // A line that ends with the file, without its line end, was cut short while it was
        // written.
        bool complete = true;
        ++number;
        const LineSource::Got got = lines.next(line, complete);
        if (got == LineSource::Got::TooLong) throw too_long();
        if (got == LineSource::Got::End) break;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > MAX_LINE) throw too_long();
        if (header) {
            if (line.substr(0, 3) == bom) line.remove_prefix(3);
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
            if (cut) throw cut->error;
            if (!options.allow_truncated)
                throw FileError(path, number, "the last row is cut short");
            out.truncated = true;
            out.truncated_at = path + ":" + std::to_string(number);
            break;
        }
        if (line.empty()) {
            if (blank_at == 0) blank_at = number;
            continue;
        }
        const bool is_header = line == header_line() ||
                               (line.substr(0, 3) == bom && line.substr(3) == header_line());
        if (blank_at != 0 && !is_header) reader.row("", blank_at);  // refused: a row is missing
        blank_at = 0;
        if (is_header) {
            if (cut) accept_cut();
            reader.header_again();
            continue;
        }
        if (cut) {
            if (!reader.begins_run(line)) throw cut->error;
            accept_cut();
        }
        const auto fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
        try {
            reader.row(line, number);
        } catch (const FileError& e) {
            // Fewer fields than a row: perhaps the last row of a run that a full disk or a kill
            // cut short. Judged by the next line.
            if (fields >= COLUMNS || !reader.has_rows()) throw;
            cut = CutRow{number, e};
        }
    }
    if (cut) throw cut->error;
    if (in.bad()) throw FileError(path, number, "cannot be read");
    if (header) throw FileError(path, 1, "the file is empty, not a monitoring data log");
    return out;
}

}  // namespace qvr
