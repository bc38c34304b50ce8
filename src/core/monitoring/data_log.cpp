/*
 * Logs monitoring samples as rows of a CSV file and keeps a text file beside it with the
 * configuration they were taken under. Opening takes a lock on a regular file, so that two runs do
 * not mix their rows. Each append first makes sure that the descriptor still belongs to the file
 * of that name, then adds what the row needs before it: a header, a line end or the configuration
 * text. Closing removes a file that this log created and never filled.
 */
#include "core/monitoring/data_log.h"
#include "core/monitoring/data_log_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/errors.h"
#include "core/number_text.h"
#include "core/output_file.h"

namespace qvr {

namespace {

// The position found here is also the index into the record's values, so both follow the order of
// FIELDS. An unknown name throws instead of adding a field.
std::size_t field_index(std::string_view field) {
    for (std::size_t i = 0; i < DataLogRecord::FIELDS.size(); ++i)
        if (field == DataLogRecord::FIELDS[i]) return i;
    throw InvalidArgument("the data log has no field '" + std::string(field) + "'");
}

// Quotes only where a reader would otherwise split the field.
std::string csv_field(const std::string& text) {
    // Inside quotes a quote is doubled: a"b,c becomes "a""b,c".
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
    // Quoting keeps a text such as "12" distinct from the number 12 in the file.
    return v.is_text() ? "\"" + v.as_text() + "\"" : v.str();
}

// The process holding a whole-file lock on a file, as the kernel lists it.
std::optional<long> lock_holder(const struct stat& st) {
    // If the list cannot be opened the loop does not run and the holder is simply unknown.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string id, kind, advisory, mode, where;
        long pid = 0;
        if (!(in >> id >> kind) || kind != "FLOCK") continue;  // "->" marks a waiter
        if (!(in >> advisory >> mode >> pid >> where)) continue;
        unsigned dev_major = 0, dev_minor = 0;
        unsigned long long inode = 0;
        // The place is written as major:minor:inode, the first two in hexadecimal and the inode in
        // decimal. All three have to match, since inode numbers repeat across devices.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &dev_major, &dev_minor, &inode) != 3) continue;
        if (dev_major == major(st.st_dev) && dev_minor == minor(st.st_dev) && inode == st.st_ino)
            return pid;
    }
    return std::nullopt;
}

const char* const EOL =
#if defined(_WIN32)
    "\r\n";
#else
    "\n";
#endif

}  // namespace

// Every field starts at 0 except the storage voltage and the temperature, which start as empty
// texts, so a sample without them leaves an empty cell and not a false zero.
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
    // "run" first becomes "run.csv"; without its last four characters that gives "run_data.csv"
    // and "run_config.txt".
    std::string name = chosen;
    if (!std::filesystem::path(name).has_extension()) name += ".csv";
    const std::string stem = name.substr(0, name.size() - 4);
    return {stem + "_data.csv", stem + "_config.txt"};
}

// Here the CSV name is kept exactly as given and only its last extension is dropped for the
// companion: "run_data.csv" goes with "run_data_config.txt".
DataLogFiles data_log_files_named(const std::string& csv) {
    std::filesystem::path stem(csv);
    stem.replace_extension();
    return {csv, stem.string() + "_config.txt"};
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
    // The callback is optional; without it the heading stands with nothing below it.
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

DataLog::~DataLog() {
    close();
}

void DataLog::open() {
    // A second call while the file is open does nothing, which keeps the descriptor and its lock.
    if (fd_ >= 0) return;
    open_csv();
    // The configuration text is replaced at the first row; a folder in its place would fail
    // only then.
    std::error_code ec;
    // Has to come after open_csv, which sets `regular_`: no configuration text is written beside a
    // pipe or a device.
    if (regular_ && std::filesystem::is_directory(files_.config, ec))
        throw FileError(files_.config, 0, "it is a folder");
}

void DataLog::open_csv() {
    const std::string& path = files_.csv;
    if (path.empty()) throw FileError(path, 0, "no file name given");
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    const bool pipe = existed && S_ISFIFO(before.st_mode);
    // A pipe opened for writing waits for a reader: without one, the run would hang with the
    // chip set up for monitoring.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // Exclusive creation comes first because its success is what shows that this run made the
    // file; close relies on that before deleting anything. An existing file is then opened without
    // the creation flags. Non-blocking mode serves only the opening and is switched off again
    // below.
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    created_ = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader.
        if (err == ENXIO && pipe) throw FileError(path, 0, "it is a pipe that nobody reads");
        throw FileError(path, 0, errno_text(err));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    ::fstat(fd, &st);
    regular_ = S_ISREG(st.st_mode);
    // The lock belongs to the open descriptor and ends when it is closed. LOCK_NB makes a file
    // that is already locked fail at once instead of waiting for the other run to finish.
    if (regular_ && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) throw FileError(path, 0, errno_text(err));
        const auto pid = lock_holder(st);
        throw FileError(path, 0,
                        "another monitoring run is logging into it" +
                            (pid ? " (process " + std::to_string(*pid) + ")" : std::string()));
    }
    // Set only once the lock is held, so a failed opening does not store a descriptor.
    fd_ = fd;
}

// The file was deleted or replaced during the run: rows go to the file of that name again.
bool DataLog::csv_was_replaced() const {
    if (!regular_) return false;
    struct stat now {}, held {};
    if (::fstat(fd_, &held) != 0) return false;
    // Device and inode together identify a file. A path that can no longer be looked up counts as
    // replaced too, and the next opening creates it anew.
    return ::stat(files_.csv.c_str(), &now) != 0 || now.st_ino != held.st_ino ||
           now.st_dev != held.st_dev;
}

void DataLog::append(const DataLogRecord& record, const DataLogContext& context) {
    // Checked before every row. The new file may already have content from elsewhere, so the check
    // of its last line has to run again.
    if (fd_ >= 0 && csv_was_replaced()) {
        ::close(fd_);
        fd_ = -1;
        line_checked_ = false;
    }
    if (fd_ < 0) open_csv();
    std::string text;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw FileError(files_.csv, 0, errno_text(errno));
    // Only an empty file gets the byte order mark and the header, so a later run that appends to
    // it does not repeat them.
    if (st.st_size == 0) {
        text = "\xEF\xBB\xBF" +
               csv_row({DataLogRecord::FIELDS.begin(), DataLogRecord::FIELDS.end()});
    } else if (regular_ && !line_checked_) {
        // A row cut short at the end (a full disk, a kill) must not swallow this run's first.
        char last = '\n';
        // The log's own descriptor is write-only, so the last byte is read through a second one;
        // closing that does not release the flock. `last` starts as a line end, so a failed read
        // adds nothing.
        if (const int in = ::open(files_.csv.c_str(), O_RDONLY | O_CLOEXEC); in >= 0) {
            if (::pread(in, &last, 1, st.st_size - 1) == 1 && last != '\n') text = "\r\n";
            ::close(in);
        }
    }
    line_checked_ = true;
    // Written with this log's first row and again if the file has gone missing since. It comes
    // before the row, so a failure here throws before the row is written.
    if (regular_ && (log_config_data_ || !std::filesystem::exists(files_.config))) {
        log_config_data_ = false;
        write_config_text(context);
    }
    text += csv_row(record.cells());
    // The header or repairing line end goes out in the same call as the row. The count rises only
    // after success, so close sees 0 when no row got through.
    if (!write_all(fd_, text)) throw FileError(files_.csv, 0, errno_text(errno));
    ++rows_;
}

void DataLog::close() {
    if (fd_ < 0) return;
    // All conditions protect data: a file that existed before, holds rows or now belongs to
    // someone else under that name is kept. The size is checked as well, and the deletion happens
    // while the lock is still held.
    if (created_ && rows_ == 0 && regular_ && !csv_was_replaced()) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_size == 0) ::unlink(files_.csv.c_str());
    }
    ::close(fd_);
    fd_ = -1;
}

void DataLog::write_config_text(const DataLogContext& context) {
    write_file_atomically(files_.config, data_log_config_text(context, EOL));
}

}  // namespace qvr
