// The monitoring data log: one CSV row per sample, and beside it a text file that records what
// the numbers mean (calibration, thermistor, the chip's raw registers and the Write tab's
// settings). Users leave logging on for hours, so every row reaches the disk as it is written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config_map.h"
#include "core/value.h"

namespace qvr {

// The record of one sample (DATA_LOGGING_DICT), one CSV row: numbers or texts already in their
// file form.
class DataLogRecord {
public:
    // clang-format off
    static constexpr std::array<const char*, 15> FIELDS = {
        "TIME",
        "APM_SRCLP_RAW", "APM_SRCLP_W", "APM_SRCLP_J",
        "APM_SRCHP_RAW", "APM_SRCHP_W", "APM_SRCHP_J",
        "APM_TOTAL_SRCLP_SRCHP_W", "TOTAL_ENERGY_ACC_J",
        "APM_LOAD_RAW", "APM_LOAD_W", "APM_LOAD_J",
        "SRC_TARGET", "STO", "TEMPERATURE"};
    // clang-format on

    DataLogRecord() { init(); }
    // Every field back to its initial value: 0, and empty texts for STO and TEMPERATURE.
    void init();

    // InvalidArgument for a name that is not a field.
    Value& operator[](std::string_view field);
    const Value& operator[](std::string_view field) const;
    // The fields' texts in column order.
    std::vector<std::string> cells() const;

private:
    std::array<Value, 15> values_;
};

// The two files of one log.
struct DataLogFiles {
    std::string csv;     // stem + "_data.csv"
    std::string config;  // stem + "_config.txt"
};

// From the name chosen in the save dialog: its last four characters (".csv" as a rule) give way
// to the two suffixes. A name without any extension is taken as if ".csv" had been added.
DataLogFiles data_log_files_for(const std::string& chosen);

// The registers recorded raw in the configuration text, in their order.
inline constexpr std::array<const char*, 19> DATA_LOG_RAW_REGISTERS = {
    "VERSION",  "SRCREGU0", "SRCREGU1",   "VOVDIS",    "VCHRDY",      "VOVCH",      "BSTLPCFG",
    "BSTHPCFG", "BUCKCFG",  "TEMPCOLDCH", "TEMPHOTCH", "TEMPCOLDDIS", "TEMPHOTDIS", "TEMPPROTECT",
    "SRCLOW",   "APM",      "IRQEN0",     "IRQEN1",    "CTRL"};

// What the configuration text tells, besides the Write tab's settings.
struct DataLogContext {
    std::string timestamp_at_start;  // "YYYY-MM-DD HH:MM:SS", local time
    std::array<double, 3> alphas{};  // SRCLP, SRCHP, LOAD
    double rth0 = 0, t0 = 0, beta = 0, rdiv = 0;
    std::vector<std::pair<std::string, std::uint8_t>> raw_registers;  // DATA_LOG_RAW_REGISTERS
    // The Write tab's configuration as "config.yaml" holds it; may throw. Empty: no settings.
    std::function<ConfigMap()> write_configuration;
};

// The configuration text file's content, lines ended by `eol`.
std::string data_log_config_text(const DataLogContext& context, const std::string& eol);

// The log of one run. The CSV file is opened once, before the chip is touched, so that a path
// that cannot be written is refused while nothing has changed yet; it stays open and locked for
// the run, so that a second run cannot interleave its rows into it.
class DataLog {
public:
    explicit DataLog(DataLogFiles files) : files_(std::move(files)) {}
    ~DataLog();
    DataLog(const DataLog&) = delete;
    DataLog& operator=(const DataLog&) = delete;
    const DataLogFiles& files() const { return files_; }

    // Opens the CSV file for appending, creating it when missing, and locks it. A pipe is opened
    // without waiting for a reader: with none it is refused. Throws FileError with the cause
    // (and, when another run holds the file, that run's process).
    void open();
    // Appends one row: the header first into an empty file (after a UTF-8 byte-order mark), the
    // configuration text when this log has not written it yet or it was deleted since. A file
    // that does not end with a line end (a row cut short by a full disk) gets one first. Opens
    // the file when open() was not called. Throws FileError; a row may then be cut short.
    void append(const DataLogRecord& record, const DataLogContext& context);
    // Ends the run's log and releases the lock; a file this log created and never wrote to is
    // removed, so a run stopped before its second sample leaves nothing behind.
    void close();
    // Rows this log wrote whole.
    int rows() const { return rows_; }

private:
    void write_config_text(const DataLogContext& context);
    void open_csv();
    bool csv_was_replaced() const;

    DataLogFiles files_;
    bool log_config_data_ = true;
    int fd_ = -1;
    bool regular_ = true;       // a device or a pipe gets no configuration text beside it
    bool created_ = false;      // this log made the file
    bool line_checked_ = false;  // the end of earlier content was looked at
    int rows_ = 0;
};
}  // namespace qvr
