#include "core/monitoring/data_log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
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
// The columns whose values the history keeps; the others are only checked.
constexpr std::array<bool, COLUMNS> USED = [] {
    std::array<bool, COLUMNS> used{};
    for (const Column c : {TIME, SRCLP_W, SRCHP_W, LOAD_W, SRC_TARGET, STO, TEMPERATURE})
        used[c] = true;
    return used;
}();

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
// Room made ahead for at most this many rows (eleven days of windows); a larger file's history
// grows as it is read.
constexpr std::size_t MAX_RESERVED_ROWS = 1 << 22;

// Where a log's bytes come from, one block at a time: a stream, or a file (a regular one read a
// block ahead on a thread of its own, so that the system's copying of the file overlaps the
// reading of the rows).
class BlockSource {
public:
    virtual ~BlockSource() = default;
    // Fills `to` with up to `n` bytes; 0 at the end. Throws FileError when the file cannot be
    // read.
    virtual std::size_t read(char* to, std::size_t n) = 0;
    // Asks ahead for the block that the next read() into `to` returns (where the source reads
    // ahead at all).
    virtual void prefetch(char* to, std::size_t n) { (void)to, (void)n; }
    // Waits for a block on its way, if any: its buffer may be freed after this.
    virtual void settle() {}
};

class StreamBlocks : public BlockSource {
public:
    StreamBlocks(std::istream& in, const std::string& path) : in_(in), path_(path) {}
    std::size_t read(char* to, std::size_t n) override {
        if (ended_) return 0;
        in_.read(to, static_cast<std::streamsize>(n));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (in_.bad()) throw FileError(path_, 0, "cannot be read");
        if (got < n) ended_ = true;
        return got;
    }

private:
    std::istream& in_;
    const std::string& path_;
    bool ended_ = false;
};

// A file read through its descriptor, which it closes. A regular file is read on a helper
// thread one block ahead: while the caller works on one block, the next is on its way into the
// buffer the caller named for it. A pipe or a device is read when asked, as a read there may
// wait for a writer for good.
class FileBlocks : public BlockSource {
public:
    FileBlocks(int fd, const std::string& path, bool read_ahead) : fd_(fd), path_(path) {
        if (read_ahead) thread_ = std::thread([this] { run(); });
    }
    ~FileBlocks() override {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                quit_ = true;
            }
            changed_.notify_all();
            thread_.join();
        }
        ::close(fd_);
    }
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    void prefetch(char* to, std::size_t n) override {
        if (!thread_.joinable()) return;
        asked_to_ = to;
        asked_n_ = n;
        {
            std::lock_guard lock(mutex_);
            to_ = to;
            n_ = n;
            pending_ = true;
        }
        changed_.notify_all();
    }
    void settle() override {
        if (!thread_.joinable()) return;
        asked_to_ = nullptr;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
    }
    std::size_t read(char* to, std::size_t n) override {
        // A pipe hands over what it has: its first lines are judged without waiting for more.
        if (!thread_.joinable()) return checked(read_up_to(to, n, false));
        if (to != asked_to_ || n != asked_n_) prefetch(to, n);
        asked_to_ = nullptr;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        return checked(done_);
    }

private:
    struct Done {
        std::size_t got = 0;
        int error = 0;
    };
    // Up to `n` bytes; with `fill`, as many as there are until the end.
    Done read_up_to(char* to, std::size_t n, bool fill) const {
        Done d;
        while (d.got < n && (fill || d.got == 0)) {
            const ssize_t r = ::read(fd_, to + d.got, n - d.got);
            if (r > 0) {
                d.got += static_cast<std::size_t>(r);
            } else if (r == 0 || errno != EINTR) {
                if (r < 0) d.error = errno;
                break;
            }
        }
        return d;
    }
    std::size_t checked(const Done& d) const {
        if (d.error != 0)
            throw FileError(path_, 0, std::string("cannot be read: ") + std::strerror(d.error));
        return d.got;
    }
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || pending_; });
            if (quit_) return;
            char* to = to_;
            const std::size_t n = n_;
            lock.unlock();
            const Done d = read_up_to(to, n, true);
            lock.lock();
            done_ = d;
            pending_ = false;
            changed_.notify_all();
        }
    }

    int fd_;
    const std::string& path_;
    char* asked_to_ = nullptr;  // the caller's side of the last request
    std::size_t asked_n_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    char* to_ = nullptr;  // the request and its outcome, under the mutex
    std::size_t n_ = 0;
    Done done_;
    bool pending_ = false, quit_ = false;
    std::thread thread_;
};

// The lines of a log, handed out as views into one of two block buffers, so that a day's log is
// not copied line by line. Each buffer has room before its block for the start of a line the
// other block ended in.
class LineSource {
public:
    explicit LineSource(BlockSource& blocks)
        : blocks_(blocks) {
        // The blocks are left uninitialised: a short file touches only the memory it fills.
        for (auto& b : buffers_) b = std::make_unique_for_overwrite<char[]>(CARRY + BLOCK + SLACK);
        begin_ = end_ = CARRY;
        blocks_.prefetch(block(1), BLOCK);
    }
    // A log refused halfway leaves a block on its way into a buffer of ours.
    ~LineSource() {
        blocks_.settle();
    }
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    enum class Got { Line, End, TooLong };
    // The next line without its line end; `complete` is false for a last line the file ends in
    // without a line end.
    Got next(std::string_view& line, bool& complete) {
        for (;;) {
            const char* from = buffers_[current_].get() + begin_;
            const auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
            if (nl) {
                const auto length = static_cast<std::size_t>(nl - from);
                if (length > MAX_LINE + 1) return Got::TooLong;
                line = std::string_view(from, length);
                complete = true;
                begin_ += length + 1;
                line_start_ = offset_;
                offset_ += length + 1;
                return Got::Line;
            }
            if (end_ - begin_ > MAX_LINE + 1) return Got::TooLong;
            if (eof_) {
                if (begin_ == end_) return Got::End;
                line = std::string_view(from, end_ - begin_);
                complete = false;
                line_start_ = offset_;
                offset_ += end_ - begin_;
                begin_ = end_;
                return Got::Line;
            }
            // The next block, with the start of the pending line carried in front of it.
            const std::size_t next = 1 - current_, carried = end_ - begin_;
            const std::size_t got = blocks_.read(block(next), BLOCK);
            std::memcpy(block(next) - carried, from, carried);
            std::memset(block(next) + got, 0, SLACK);
            current_ = next;
            begin_ = CARRY - carried;
            end_ = CARRY + got;
            if (got == 0) eof_ = true;
            else blocks_.prefetch(block(1 - current_), BLOCK);
        }
    }

    // Where the line next() gave last begins in the file.
    std::uint64_t line_start() const { return line_start_; }

    // Bytes after the data that may be read and are not used: numbers are read eight bytes at
    // a time. They are zeros after the file's last byte.
    static constexpr std::size_t SLACK = 8;

private:
    static constexpr std::size_t BLOCK = 1 << 18;      // well over a line's limit
    static constexpr std::size_t CARRY = MAX_LINE + 8;  // the longest line still pending
    char* block(std::size_t i) { return buffers_[i].get() + CARRY; }

    BlockSource& blocks_;
    std::array<std::unique_ptr<char[]>, 2> buffers_;
    std::size_t current_ = 0, begin_ = 0, end_ = 0;
    std::uint64_t offset_ = 0, line_start_ = 0;  // in the file
    bool eof_ = false;
};

// The walk along a row is the reader's inner loop: its number reading is kept inline.
#if defined(__GNUC__)
#define ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define ALWAYS_INLINE inline
#endif

// The powers of ten a double holds exactly.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t POW10_INT[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

// Eight bytes of text as one word, the first byte lowest.
inline std::uint64_t eight_bytes(const char* s) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, s, sizeof v);
    } else {
        for (int i = 0; i < 8; ++i) v |= std::uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
    }
    return v;
}

// How many of the eight bytes, from the first, are digits: a digit is 0x30 to 0x39, so its high
// nibble is 3 both as it is and with 6 added.
inline int leading_digits(std::uint64_t v) {
    constexpr std::uint64_t HIGH = 0xF0F0F0F0F0F0F0F0u, THREES = 0x3030303030303030u;
    const std::uint64_t other =
        ((v & HIGH) ^ THREES) | (((v + 0x0606060606060606u) & HIGH) ^ THREES);
    return other == 0 ? 8 : std::countr_zero(other) >> 3;
}

// The value of the first `n` (1 to 8) bytes, all digits, in three multiplications.
inline std::uint64_t digits_value(std::uint64_t v, int n) {
    v = (v - 0x3030303030303030u) << (8 * (8 - n));
    v = v * 10 + (v >> 8);
    constexpr std::uint64_t PAIRS = 0x000000FF000000FFu;
    return ((v & PAIRS) * 0x000F424000000064u + ((v >> 16) & PAIRS) * 0x0000271000000001u) >> 32;
}

// The digits from `s` on, eight at a time, appended to `m` (with `Value`); how many there were.
// Past 19 digits it stops counting, as no plain number has that many. Reads up to eight bytes
// past `end`, which the line source's buffer has.
template <bool Value>
ALWAYS_INLINE int take_digits(const char*& s, const char* end, std::uint64_t& m) {
    int total = 0;
    for (;;) {
        const std::uint64_t v = eight_bytes(s);
        const int n = std::min<int>(leading_digits(v), static_cast<int>(end - s));
        if (n == 0) return total;
        if constexpr (Value) m = m * POW10_INT[n] + digits_value(v, n);
        s += n;
        total += n;
        if (n < 8 || total > 19) return total;
    }
}

// A number in the forms the log writes ("0.233", "322581", "4.0000e-03", "-1.5"): with at most
// 19 digits making an integer a double holds exactly, and a power of ten within 1e22, one
// multiplication or division gives the correctly rounded value, the very one from_chars gives.
// False, and `p` untouched, for anything else; the caller then asks from_chars. Without
// `Value`, the text is only checked: the columns the summary does not use need no division.
template <bool Value>
ALWAYS_INLINE bool plain_decimal(const char*& p, const char* end, double& out) {
    const char* s = p;
    const bool negative = s != end && *s == '-';
    if (negative) ++s;
    std::uint64_t m = 0;
    int digits = take_digits<Value>(s, end, m);
    if (digits == 0) return false;
    int exponent = 0;
    if (s != end && *s == '.') {
        ++s;
        exponent = -take_digits<Value>(s, end, m);
        digits -= exponent;
    }
    if (digits > 19) return false;
    if (s != end && (*s == 'e' || *s == 'E')) {
        ++s;
        bool minus = false;
        if (s != end && (*s == '-' || *s == '+')) minus = *s++ == '-';
        const char* const e_first = s;
        int e = 0;
        while (s != end && static_cast<unsigned>(*s - '0') < 10 && s - e_first < 4)
            e = e * 10 + (*s++ - '0');
        if (s == e_first || (s != end && static_cast<unsigned>(*s - '0') < 10)) return false;
        exponent += minus ? -e : e;
    }
    if (exponent < -22 || exponent > 22) return false;
    // Only checked: fifteen digits stay below 2^53 as well.
    if (Value ? m > (std::uint64_t(1) << 53) : digits > 15) return false;
    if constexpr (Value) {
        const double v = exponent < 0 ? static_cast<double>(m) / POW10[-exponent]
                                      : static_cast<double>(m) * POW10[exponent];
        out = negative ? -v : v;
    }
    p = s;
    return true;
}

using RowValues = std::array<double, COLUMNS>;

// The row as the log writes it: fifteen plain numbers, the last three possibly empty, read in
// one walk along the line. False for anything else, which the reader then reads field by field
// or refuses in its own words. A plain number stays below 1e38, within a float's range. Reads
// up to eight bytes past the line, which every buffer of lines has.
bool plain_row(std::string_view line, RowValues& values) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (std::size_t column = 0; column < COLUMNS; ++column) {
        if (column > 0) {
            if (p == end || *p != ',') return false;
            ++p;
        }
        if (column >= SRC_TARGET && (p == end || *p == ','))
            values[column] = std::numeric_limits<double>::quiet_NaN();
        else if (!(USED[column] ? plain_decimal<true>(p, end, values[column])
                                : plain_decimal<false>(p, end, values[column])))
            return false;
    }
    return p == end;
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

// The rows of two of every three quarter megabytes of a regular file, read on a helper thread
// straight from the file, while the reader's thread cuts every line, reads the rows of the third
// quarter and keeps the history: a day's log is read on two cores. The reader takes a row's
// values only where the helper saw the very same line (its start and its length) and found it a
// plain row; it reads any other line itself, and judges every line exactly as it would alone.
class RowsReadAhead {
public:
    // The helper reads no further than `size`, the file's size when it was opened.
    RowsReadAhead(int fd, std::uint64_t size) : fd_(fd), size_(size) {
        thread_ = std::thread([this] { run(); });
    }
    ~RowsReadAhead() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RowsReadAhead(const RowsReadAhead&) = delete;
    RowsReadAhead& operator=(const RowsReadAhead&) = delete;

    // Files smaller than this are read on one thread.
    static constexpr std::uint64_t WORTH_IT = 4 * (std::uint64_t(1) << 18);

    // The values of the line of `length` bytes before its '\n' that begins at `start`, when the
    // helper read it as a plain row; the lines come in the file's order.
    const RowValues* values(std::uint64_t start, std::size_t length) {
        const std::uint64_t quarter = start / QUARTER;
        if (!for_helper(quarter) || ended_) return nullptr;
        if (!taken_ || taken_->quarter != quarter) {
            if (taken_ && taken_->quarter > quarter) return nullptr;
            while (!taken_ || taken_->quarter < quarter) {
                take_next();
                if (!taken_) {
                    ended_ = true;
                    return nullptr;
                }
            }
            at_ = 0;
            if (taken_->quarter != quarter) return nullptr;
        }
        const std::vector<Row>& rows = taken_->rows;
        while (at_ < rows.size() && rows[at_].start < start) ++at_;
        if (at_ == rows.size() || rows[at_].start != start || rows[at_].length != length ||
            !rows[at_].plain)
            return nullptr;
        return &rows[at_].values;
    }

private:
    static constexpr std::uint64_t QUARTER = std::uint64_t(1) << 18;
    // The helper's share: the reader's thread also cuts every line and keeps the history, so
    // two thirds of the rows to the helper keep both threads about as busy.
    static bool for_helper(std::uint64_t quarter) { return quarter % 3 != 0; }
    // Read past a quarter's end for its last line; a plain row is far shorter.
    static constexpr std::size_t OVERLAP = 4096;
    static constexpr std::size_t BATCHES = 3;  // one with the reader, two ready ahead

    struct Row {
        std::uint64_t start = 0;
        std::uint32_t length = 0;
        bool plain = false;
        RowValues values;
    };
    struct Batch {
        std::uint64_t quarter = 0;
        std::vector<Row> rows;
    };

    void run() {
        try {
            help();
        } catch (...) {
            // Out of memory here: the reader reads the rest alone.
        }
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    void help() {
        std::vector<char> bytes(1 + QUARTER + OVERLAP + LineSource::SLACK);
        for (std::uint64_t quarter = 1; quarter * QUARTER < size_; ++quarter) {
            if (!for_helper(quarter)) continue;
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return quit_ || made_ < BATCHES || !free_.empty(); });
                if (quit_) return;
                if (!free_.empty()) {
                    batch = std::move(free_.back());
                    free_.pop_back();
                } else {
                    ++made_;
                    batch = std::make_unique<Batch>();
                }
            }
            batch->quarter = quarter;
            if (!read_quarter(quarter, bytes, batch->rows)) return;
            {
                std::lock_guard lock(mutex_);
                ready_.push_back(std::move(batch));
            }
            changed_.notify_all();
        }
    }

    // The lines that begin in the quarter, each read as a plain row where it is one. False
    // when the file cannot be read there: the reader then reads the rest alone.
    bool read_quarter(std::uint64_t quarter, std::vector<char>& bytes,
                      std::vector<Row>& rows) const {
        rows.clear();
        // From the byte before the quarter: a line begins at the quarter's first byte when the
        // byte before it ends a line.
        const std::uint64_t from = quarter * QUARTER - 1;
        const std::uint64_t until =
            std::min<std::uint64_t>(size_, (quarter + 1) * QUARTER + OVERLAP);
        std::size_t got = 0;
        while (got < until - from) {
            const ssize_t r =
                ::pread(fd_, bytes.data() + got, static_cast<std::size_t>(until - from) - got,
                        static_cast<off_t>(from + got));
            if (r > 0)
                got += static_cast<std::size_t>(r);
            else if (r == 0 || errno != EINTR)
                break;
        }
        if (got == 0) return false;
        std::memset(bytes.data() + got, 0, LineSource::SLACK);
        const char* const data = bytes.data();
        const char* const end = data + got;
        const char* line = data + 1;
        if (data[0] != '\n') {
            const auto* nl = static_cast<const char*>(std::memchr(data, '\n', got));
            if (!nl) return true;  // no line begins in what was read
            line = nl + 1;
        }
        const std::uint64_t quarter_end = (quarter + 1) * QUARTER;
        while (line < end && from + static_cast<std::uint64_t>(line - data) < quarter_end) {
            const auto* nl = static_cast<const char*>(
                std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
            if (!nl) break;  // not in what was read: the reader reads it
            Row row;
            row.start = from + static_cast<std::uint64_t>(line - data);
            row.length = static_cast<std::uint32_t>(nl - line);
            std::string_view text(line, row.length);
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            row.plain = !text.empty() && text.size() <= MAX_LINE && plain_row(text, row.values);
            rows.push_back(row);
            line = nl + 1;
        }
        return true;
    }

    // The next batch the helper made, or none once it has finished.
    void take_next() {
        std::unique_lock lock(mutex_);
        if (taken_) free_.push_back(std::move(taken_));
        changed_.notify_all();
        changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
        if (ready_.empty()) return;
        taken_ = std::move(ready_.front());
        ready_.erase(ready_.begin());
    }

    int fd_;
    std::uint64_t size_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Batch>> ready_, free_;  // under the mutex
    std::size_t made_ = 0;
    bool quit_ = false, finished_ = false;
    std::unique_ptr<Batch> taken_;  // the reader's own
    std::size_t at_ = 0;
    bool ended_ = false;
    std::thread thread_;
};

class Reader {
public:
    Reader(const std::string& path, DataLogContents& out) : path_(path), out_(out) {}

    // `line` lies in the line source's buffer, which may be read a few bytes past it. `ahead`
    // is the row as plain_row read it already, if it did.
    void row(std::string_view line, int number, const RowValues* ahead = nullptr) {
        RowValues values;
        // An empty line is no row (and lies in no line buffer that may be read ahead).
        if (ahead)
            values = *ahead;
        else if (line.empty() || !plain_row(line, values))
            careful_row(line, number, values);
        append(values, line, number);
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
    // Any row, field by field: what it holds, or the refusal with the field's name.
    void careful_row(std::string_view line, int number, RowValues& values) {
        split(line, cells_);
        if (cells_.size() != COLUMNS)
            throw FileError(path_, number,
                            "a data log row has " + std::to_string(COLUMNS) + " fields, this one " +
                                std::to_string(cells_.size()));
        // Every column holds a number a float can carry: a value such as 1e39 or "inf" would
        // turn every average and the balance into inf or nan without a word.
        for (int column = 0; column < static_cast<int>(COLUMNS); ++column)
            values[static_cast<std::size_t>(column)] = number_at(column, number, column >= SRC_TARGET);
    }

    void append(const RowValues& values, std::string_view line, int number) {
        const double t = values[TIME];
        // Elapsed seconds, never negative; a log that runs past what a chart can hold is refused
        // rather than drawn with its end piled on one instant.
        if (t < 0 || offset_ + t > RunHistory::MAX_TIME_S) {
            // The time's own text, wherever the row was read.
            split(line, cells_);
            throw FileError(path_, number, "TIME is out of range: '" + shown(TIME) + "'");
        }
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

DataLogContents read_log(BlockSource& in, const std::string& path,
                         const DataLogReadOptions& options, std::size_t expected_rows,
                         RowsReadAhead* ahead = nullptr) {
    DataLogContents out;
    out.history.reserve(expected_rows);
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
        const std::size_t length = line.size();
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
        try {
            reader.row(line, number, ahead ? ahead->values(lines.line_start(), length) : nullptr);
        } catch (const FileError& e) {
            // Fewer fields than a row: perhaps the last row of a run that a full disk or a kill
            // cut short. Judged by the next line.
            const auto fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
            if (fields >= COLUMNS || !reader.has_rows()) throw;
            cut = CutRow{number, e};
        }
    }
    if (cut) throw cut->error;
    if (header) throw FileError(path, 1, "the file is empty, not a monitoring data log");
    return out;
}

}  // namespace

DataLogContents read_data_log(const std::string& path, const DataLogReadOptions& options) {
    // Standard input, a pipe or a device is read as a file is: the line limit below keeps an
    // endless one (/dev/zero) from being held.
    if (is_standard_input(path)) return read_data_log(std::cin, input_name(path), options);
    const std::filesystem::path file = input_file_path(path);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(path, 0, "cannot be opened");
    // A logged row takes about a hundred bytes: room for the rows a file of this size holds,
    // so that a day's history is not copied as it grows.
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const std::size_t size = regular ? static_cast<std::size_t>(st.st_size) : 0;
    FileBlocks blocks(fd, path, regular);
    std::optional<RowsReadAhead> ahead;
    if (regular && size >= RowsReadAhead::WORTH_IT) ahead.emplace(fd, size);
    return read_log(blocks, path, options, std::min<std::size_t>(size / 96, MAX_RESERVED_ROWS),
                    ahead ? &*ahead : nullptr);
}

DataLogContents read_data_log(std::istream& in, const std::string& path,
                              const DataLogReadOptions& options) {
    StreamBlocks blocks(in, path);
    return read_log(blocks, path, options, 0);
}

}  // namespace qvr
