// Data logs read back for summaries and charts: the arithmetic on a small log checked by hand,
// and every kind of bad file stopping with its file and line.
#include "core/monitoring/data_log_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include "build_paths.h"
#include "core/errors.h"
#include "core/monitoring/run_summary.h"
#include "core/number_text.h"
#include "monitoring_support.h"

namespace qvr::testing {
namespace {

const std::string FIXTURE = std::string(QVR_TEST_DATA_DIR) + "/two_runs_data.csv";
const std::string LOG_HEADER =
    "\xEF\xBB\xBFTIME,APM_SRCLP_RAW,APM_SRCLP_W,APM_SRCLP_J,APM_SRCHP_RAW,APM_SRCHP_W,"
    "APM_SRCHP_J,APM_TOTAL_SRCLP_SRCHP_W,TOTAL_ENERGY_ACC_J,APM_LOAD_RAW,APM_LOAD_W,APM_LOAD_J,"
    "SRC_TARGET,STO,TEMPERATURE\r\n";
const std::string ROW =
    "0.233,322581,4.0000e-03,9.3200e-04,0,0,0,4.0000e-03,9.3200e-04,456621,1.0000e-03,"
    "2.3300e-04,0.645,3.600,25.00\r\n";

// ROW with one field replaced.
std::string with_field(int index, const std::string& text) {
    std::string row = ROW;
    std::size_t from = 0;
    for (int i = 0; i < index; ++i) from = row.find(',', from) + 1;
    const std::size_t to = row.find_first_of(",\r", from);
    return row.replace(from, to - from, text);
}
std::string with_time(const std::string& time) {
    return with_field(0, time);
}
// A TIME of 0.5 written with trailing zeros, so that its row is `length` bytes before the CRLF.
std::string padded_time(std::size_t length) {
    const std::size_t rest = with_time("").size() - 2;
    return "0.5" + std::string(length - rest - 3, '0');
}

// The fixture: a run of four logged windows (one gap of three windows) and a second run of one
// appended to the same file. Watts per row (low-power, high-power, load):
//   0.233 s  4e-3  0     1e-3      0.466 s  2e-3  1e-2  3e-3
//   1.165 s  6e-3  0     1e-3      1.398 s  0     2e-2  1e-3      then 0.233 s  1e-3  0  0
TEST(RunSummary, FixtureLogCheckedByHand) {
    const DataLogContents log = read_data_log(FIXTURE);
    EXPECT_EQ(log.rows, 5);
    EXPECT_EQ(log.runs, 2);
    EXPECT_FALSE(log.truncated);
    // The second run continues the time axis after the first.
    EXPECT_DOUBLE_EQ(log.history.time_s(4), 1.398 + 0.233);

    const RunSummary s = summarize(log.history);
    EXPECT_NEAR(s.duration_s, 1.398 + 0.233, 1e-9);
    EXPECT_EQ(s.samples, 5);
    EXPECT_EQ(s.runs, 2);
    EXPECT_EQ(s.missed_windows, 2);  // 0.466 -> 1.165 s is three windows
    constexpr double tol = 1e-9;
    // Energy: each power over the time since the previous sample, the first from the run's 0.
    EXPECT_NEAR(s.srclp.energy_j, 4e-3 * .233 + 2e-3 * .233 + 6e-3 * .699 + 1e-3 * .233, tol);
    EXPECT_NEAR(s.srchp.energy_j, 1e-2 * .233 + 2e-2 * .233, tol);
    EXPECT_NEAR(s.load.energy_j, 1e-3 * .233 + 3e-3 * .233 + 1e-3 * .699 + 1e-3 * .233, tol);
    EXPECT_NEAR(s.srclp.average_w, 13e-3 / 5, tol);
    EXPECT_NEAR(s.srchp.average_w, 30e-3 / 5, tol);
    EXPECT_NEAR(s.load.average_w, 6e-3 / 5, tol);
    EXPECT_NEAR(s.srclp.peak_w, 6e-3, tol);
    EXPECT_NEAR(s.srchp.peak_w, 2e-2, tol);
    EXPECT_NEAR(s.load.peak_w, 3e-3, tol);
    EXPECT_NEAR(s.harvested_j, 0.005825 + 0.00699, tol);
    EXPECT_NEAR(s.load_j, 0.001864, tol);
    EXPECT_NEAR(s.balance_j, 0.005825 + 0.00699 - 0.001864, tol);
    EXPECT_FALSE(s.chg5v.has_value());  // the data log has no charger power
    EXPECT_NEAR(*s.sto_first, 3.6, 1e-6);
    EXPECT_NEAR(*s.sto_min, 3.5, 1e-6);
    EXPECT_NEAR(*s.sto_max, 3.7, 1e-6);
    EXPECT_NEAR(*s.sto_last, 3.66, 1e-6);
    EXPECT_NEAR(*s.temp_min, 24.5, 1e-6);  // the row without temperature is left out
    EXPECT_NEAR(*s.temp_max, 26.25, 1e-6);

    const auto lines = run_summary_lines(s);
    EXPECT_EQ(lines[0], "Duration: 1.631 s in 2 runs");
    EXPECT_EQ(lines[2], "Missed windows: 2");
    EXPECT_EQ(lines[3],
              "Low-power boost: average 2.6000e-03 W, peak 6.0000e-03 W, energy 5.8250e-03 J");
    EXPECT_EQ(lines.back(), "Temperature: min 24.50 °C, max 26.25 °C");

    // The window writes powers and energies as its displays do.
    const auto shown = run_summary_lines(s, SummaryStyle::Engineering);
    EXPECT_EQ(shown[3], "Low-power boost: average 2.60E-3 W, peak 6.00E-3 W, energy 5.83E-3 J");
    EXPECT_EQ(shown[8], "Balance: +10.95E-3 J");
    EXPECT_EQ(shown.back(), lines.back());
}

TEST(DataLogReader, BadFilesNameTheirLine) {
    struct {
        const char* what;
        std::string content;
        int line;
        std::string problem;
    } cases[] = {
        {"empty", "", 1, "empty"},
        {"only the byte-order mark", "\xEF\xBB\xBF", 1, "empty"},
        {"other header", "time,power\r\n1,2\r\n", 1, "not a monitoring data log"},
        {"truncated last row", LOG_HEADER + ROW + "0.466,161290,2.00", 3, "cut short"},
        {"number that does not parse", LOG_HEADER + ROW + "0.466,1,2.0e-0x,0,0,0,0,0,0,0,0,0,0,3.5,25\r\n",
         3, "APM_SRCLP_W is not a number: '2.0e-0x'"},
        {"row without its fields", LOG_HEADER + "0.233,1,2\r\n" + ROW, 2, "has 15 fields, this one 3"},
        {"empty line inside", LOG_HEADER + ROW + "\r\n" + ROW, 3, "this one 1"},
        {"negative time", LOG_HEADER + "-5" + ROW.substr(ROW.find(',')), 2, "TIME is out of range: '-5'"},
        {"time past what a chart holds", LOG_HEADER + ROW + "1e300" + ROW.substr(ROW.find(',')), 3,
         "TIME is out of range: '1e300'"},
        {"a huge field is cut short in the message",
         LOG_HEADER + ROW + "0.466,1," + std::string(5000, '7') + "x,0,0,0,0,0,0,0,0,0,0,3.5,25\r\n", 3,
         "APM_SRCLP_W is not a number: '" + std::string(40, '7') + "...'"},
        {"a line no row is as long as", LOG_HEADER + ROW + std::string(70000, '1') + "\r\n", 3,
         "a line longer than 65536 bytes"},
        {"one byte past the length limit", LOG_HEADER + ROW + with_time(padded_time(65537)), 3,
         "a line longer than 65536 bytes"},
        {"an extra field", LOG_HEADER + ROW + "0.466," + ROW.substr(ROW.find(',') + 1, 4) + "," +
                               ROW.substr(ROW.find(',') + 1),
         3, "has 15 fields, this one 16"},
        // Values a float cannot hold would sum to inf and nan without a word.
        {"infinity", LOG_HEADER + ROW + with_field(2, "inf"), 3, "APM_SRCLP_W is not a number: 'inf'"},
        {"not a number", LOG_HEADER + ROW + with_field(10, "nan"), 3,
         "APM_LOAD_W is not a number: 'nan'"},
        {"beyond a float", LOG_HEADER + ROW + with_field(5, "1e39"), 3,
         "APM_SRCHP_W is beyond the range of a float: '1e39'"},
        {"beyond a double", LOG_HEADER + ROW + with_field(3, "1e400"), 3,
         "APM_SRCLP_J is beyond the range of a float: '1e400'"},
        {"beyond a float in an energy column", LOG_HEADER + ROW + with_field(8, "-1e308"), 3,
         "TOTAL_ENERGY_ACC_J is beyond the range of a float: '-1e308'"},
        // A row cut short is the end of its run only where a later run begins.
        {"cut row before a later time", LOG_HEADER + ROW + "0.233,3225" + "\r\n" + with_time("0.466"),
         3, "has 15 fields, this one 2"},
        {"cut row as the first of a run", LOG_HEADER + "0.233,3225\r\n" + ROW, 2,
         "has 15 fields, this one 2"},
        {"cut row not allowed", LOG_HEADER + with_time("0.466") + "0.699,3225\r\n" + ROW, 3,
         "a row is cut short where a later run begins"},
    };
    const auto dir = temp_folder();
    for (const auto& c : cases) {
        const std::string path = (dir / "log.csv").string();
        std::ofstream(path, std::ios::binary) << c.content;
        try {
            read_data_log(path);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), path) << c.what;
            EXPECT_EQ(e.line(), c.line) << c.what;
            EXPECT_NE(e.problem().find(c.problem), std::string::npos) << c.what << ": " << e.what();
        }
    }
    EXPECT_THROW(read_data_log((dir / "missing.csv").string()), FileError);
    // A folder is refused before it is opened; a device is read like a file, and /dev/zero,
    // which has no line end ever, is refused at the line limit without being held.
    for (const auto& [path, line, problem] :
         {std::tuple{dir.string(), 0, "folder"}, std::tuple{std::string("/dev/zero"), 1, "longer"}}) {
        try {
            read_data_log(path);
            ADD_FAILURE() << path << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.line(), line) << path;
            EXPECT_NE(e.problem().find(problem), std::string::npos) << e.what();
        }
    }
}

TEST(DataLogReader, TruncatedRowLeftOutOnlyWhenAllowed) {
    const auto dir = temp_folder();
    const std::string path = (dir / "cut.csv").string();
    std::ofstream(path, std::ios::binary) << LOG_HEADER << ROW << ROW << "0.699,3";
    const DataLogContents log = read_data_log(path, {.allow_truncated = true});
    EXPECT_EQ(log.rows, 2);
    EXPECT_TRUE(log.truncated);
    EXPECT_EQ(log.truncated_at, path + ":4");
    // A header alone is a log with no rows yet.
    std::ofstream(path, std::ios::binary) << LOG_HEADER;
    EXPECT_EQ(read_data_log(path).rows, 0);
}

}  // namespace
}  // namespace qvr::testing

namespace qvr::testing {
namespace {

// Logs a crash, a full disk or `cat` leave behind, read as the runs they hold.
TEST(DataLogReader, JoinedAndInterruptedLogsAreReadRunByRun) {
    const std::string cut = "0.699,3225\r\n";  // a run that ended on a full disk
    struct {
        const char* what;
        std::string content;
        int rows, runs;
        std::vector<std::string> cut_rows;  // line numbers
    } cases[] = {
        {"blank lines at the end", LOG_HEADER + ROW + with_time("0.466") + "\r\n\r\n\n", 2, 1, {}},
        {"two logs joined with cat", LOG_HEADER + ROW + with_time("5.0") + LOG_HEADER + with_time("7.5"), 3,
         2, {}},
        {"joined after blank lines", LOG_HEADER + ROW + "\r\n" + LOG_HEADER + ROW, 2, 2, {}},
        {"three appended runs, two ended by a full disk",
         LOG_HEADER + ROW + with_time("0.466") + cut + ROW + with_time("0.466") + cut + ROW +
             with_time("0.466"),
         6, 3, {"4", "7"}},
        {"a cut row before a joined log", LOG_HEADER + ROW + with_time("0.466") + cut + LOG_HEADER + ROW,
         3, 2, {"4"}},
        {"a row of exactly the length limit",
         LOG_HEADER + ROW + with_time(padded_time(65536)) + with_time("0.7"), 3, 1, {}},
    };
    const auto dir = temp_folder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "log.csv").string();
        std::ofstream(path, std::ios::binary) << c.content;
        const DataLogContents log = read_data_log(path, {.allow_truncated = true});
        EXPECT_EQ(log.rows, c.rows);
        EXPECT_EQ(log.runs, c.runs);
        EXPECT_FALSE(log.truncated);
        std::vector<std::string> expected;
        for (const auto& line : c.cut_rows) expected.push_back(path + ":" + line);
        EXPECT_EQ(log.cut_rows, expected);
        if (c.cut_rows.empty()) {
            EXPECT_EQ(read_data_log(path).rows, c.rows);
        }
    }
}

}  // namespace
}  // namespace qvr::testing

namespace qvr::testing {
namespace {

// Every way a number may be written reads as before: the log's own forms, the forms other tools
// write, and the texts that are refused with the field's name. Each case replaces one field of
// the second row; the history keeps the value as a float.
TEST(DataLogReader, NumbersInEveryFormReadAsBefore) {
    const float NONE = std::numeric_limits<float>::quiet_NaN();
    struct {
        int field;
        std::string text;
        float value;          // as the history keeps it (the field's series), when read
        std::string refused;  // the problem, when refused
    } cases[] = {
        {2, "4.0000e-03", 4e-3f, ""},
        {2, "1E-3", 1e-3f, ""},
        {2, "1e+2", 100.0f, ""},
        {2, ".5", 0.5f, ""},
        {2, "5.", 5.0f, ""},
        {2, "-0", 0.0f, ""},
        {2, "00012", 12.0f, ""},
        {2, "1e00005", 1e5f, ""},
        {2, "0.1000000000000000055511151231257827", 0.1f, ""},
        {2, "12345678901234567890", 12345678901234567890.0f, ""},
        {2, "9007199254740993", 9007199254740992.0f, ""},
        {2, "1e-30", 1e-30f, ""},
        {2, "3.4e38", 3.4e38f, ""},
        {5, "-2.5e-7", -2.5e-7f, ""},
        {10, "123456789012345.6789", 123456789012345.6789f, ""},
        {12, "", NONE, ""},
        {13, "3.6", 3.6f, ""},
        {14, "-40.5", -40.5f, ""},
        {14, "", NONE, ""},
        {1, "1.5e3", NONE, ""},  // a column the history does not keep: only checked
        {2, "3.5e38", 0, "APM_SRCLP_W is beyond the range of a float: '3.5e38'"},
        {2, "1e-400", 0, "APM_SRCLP_W is beyond the range of a float: '1e-400'"},
        {2, "+1", 0, "APM_SRCLP_W is not a number: '+1'"},
        {2, " 1", 0, "APM_SRCLP_W is not a number: ' 1'"},
        {2, "1 ", 0, "APM_SRCLP_W is not a number: '1 '"},
        {2, "0x10", 0, "APM_SRCLP_W is not a number: '0x10'"},
        {2, "1e", 0, "APM_SRCLP_W is not a number: '1e'"},
        {2, "1e+", 0, "APM_SRCLP_W is not a number: '1e+'"},
        {2, "-", 0, "APM_SRCLP_W is not a number: '-'"},
        {2, "1.2.3", 0, "APM_SRCLP_W is not a number: '1.2.3'"},
        {2, "", 0, "APM_SRCLP_W is not a number: ''"},
        {2, "Infinity", 0, "APM_SRCLP_W is not a number: 'Infinity'"},
        {3, "1e39", 0, "APM_SRCLP_J is beyond the range of a float: '1e39'"},
        {9, "abc", 0, "APM_LOAD_RAW is not a number: 'abc'"},
        {13, "3,6", 0, "has 15 fields, this one 16"},
        {13, "3.6\r", 0, "STO is not a number: '3.6\r'"},
    };
    const std::map<int, Series> kept = {{2, Series::SRCLP}, {5, Series::SRCHP}, {10, Series::LOAD},
                                        {12, Series::SRC},  {13, Series::STO},  {14, Series::TEMP}};
    const auto dir = temp_folder();
    const std::string path = (dir / "log.csv").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::binary) << LOG_HEADER << ROW << with_field(c.field, c.text) << ROW;
        if (!c.refused.empty()) {
            try {
                read_data_log(path);
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                EXPECT_EQ(e.line(), 3);
                EXPECT_NE(e.problem().find(c.refused), std::string::npos) << e.what();
            }
            continue;
        }
        const DataLogContents log = read_data_log(path);
        ASSERT_EQ(log.rows, 3);
        if (const auto s = kept.find(c.field); s != kept.end()) {
            const float got = log.history[1].value(s->second);
            if (std::isnan(c.value))
                EXPECT_TRUE(std::isnan(got)) << got;
            else
                EXPECT_EQ(got, c.value);
        }
    }
}

// A number as the careful reading takes it, in every locale the same.
double parsed(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// A log longer than the reader's blocks: rows that straddle two blocks, plain numbers and ones
// only the careful reading takes, LF and CRLF line ends; every value arrives where it was
// written, the history's extremes see them all, and a bad field deep in the file is refused at
// its own line.
TEST(DataLogReader, LongLogReadsEveryRowAcrossBlocks) {
    constexpr int ROWS = 9000;  // about a megabyte
    std::string text = LOG_HEADER;
    std::vector<std::string> powers, storage;
    for (int i = 1; i <= ROWS; ++i) {
        // Every seventh power in a form the log never writes.
        powers.push_back(i % 7 == 0 ? "." + std::to_string(i) + "e-6"
                                    : std::to_string(i) + ".0000e-06");
        storage.push_back(std::to_string(3 + i % 2) + "." + std::to_string(100 + i % 900));
        text += fixed_text(i * 0.25, 3) + ",1," + powers.back() + ",0,0,0,0,0,0,0," +
                std::to_string(i) + ".5,0,0.645," + storage.back() + ",25.00" +
                (i % 3 ? "\r\n" : "\n");
    }
    const auto dir = temp_folder();
    const std::string path = (dir / "long.csv").string();
    std::ofstream(path, std::ios::binary) << text;
    const DataLogContents log = read_data_log(path);
    ASSERT_EQ(log.rows, ROWS);
    EXPECT_EQ(log.runs, 1);
    float peak = 0;
    for (int i = 1; i <= ROWS; ++i) {
        const HistorySample& s = log.history[static_cast<std::size_t>(i - 1)];
        const auto k = static_cast<std::size_t>(i - 1);
        ASSERT_EQ(s.t_ms, static_cast<std::uint32_t>(i * 250)) << i;
        ASSERT_EQ(s.value(Series::SRCLP), static_cast<float>(parsed(powers[k]))) << powers[k];
        ASSERT_EQ(s.value(Series::LOAD), static_cast<float>(i + 0.5)) << i;
        ASSERT_EQ(s.value(Series::STO), static_cast<float>(parsed(storage[k]))) << storage[k];
        peak = std::max(peak, s.value(Series::SRCLP));
    }
    EXPECT_EQ(summarize(log.history).srclp.peak_w, peak);

    for (const int bad_row : {2, 4567, ROWS}) {
        SCOPED_TRACE(bad_row);
        std::string bad = text;
        const std::string field = "," + powers[static_cast<std::size_t>(bad_row - 1)] + ",";
        std::size_t at = 0;
        for (int line = 0; line < bad_row; ++line) at = bad.find('\n', at) + 1;
        bad.replace(bad.find(field, at), field.size(), ",4.0e-0x,");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
        try {
            read_data_log(path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.line(), bad_row + 1);
            EXPECT_EQ(e.problem(), "APM_SRCLP_W is not a number: '4.0e-0x'");
        }
    }
}

// A log of several megabytes is read on two threads: a helper reads the rows of two of every
// three quarter megabytes straight from the file. The outcome must be exactly what one thread
// reading the same bytes as a stream gives: every sample, run and cut row, and every refusal with
// its line and words, for rows anywhere, those across a quarter's edge included.
TEST(DataLogReader, ABigFileReadsAsTheSameBytesReadAsAStream) {
    std::string text = LOG_HEADER;
    std::vector<std::size_t> row_starts;  // every data row, by its first byte
    double t = 0;
    for (int i = 1; text.size() < 3'300'000; ++i) {
        if (i % 4000 == 0) {  // a log joined on: a blank line, the header, a new run
            text += (i % 8000 ? "\r\n" : "") + LOG_HEADER;
            t = 0;
        }
        t += 0.233;
        row_starts.push_back(text.size());
        const std::string power = i % 7 == 0 ? "." + std::to_string(i) + "e-6"  // careful form
                                             : std::to_string(i % 997) + ".0000e-06";
        const std::string tail =
            i % 11 == 0 ? ",,," : ",0.645,3." + std::to_string(100 + i % 900) + ",25.00";
        text += fixed_text(t, 3) + ",1," + power + ",0,0,2.5e-3,0,0,0,0," + std::to_string(i % 50) +
                ".5e-4,0" + tail + (i % 3 ? "\r\n" : "\n");
    }
    const auto dir = temp_folder();
    const std::string path = (dir / "big.csv").string();
    auto read_both = [&](const std::string& bytes, std::string& file_error,
                         std::string& stream_error, std::optional<DataLogContents>& file_log,
                         std::optional<DataLogContents>& stream_log) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        try {
            file_log = read_data_log(path);
        } catch (const FileError& e) {
            file_error = e.what();
        }
        std::istringstream in(bytes);
        try {
            stream_log = read_data_log(in, path);
        } catch (const FileError& e) {
            stream_error = e.what();
        }
    };

    {
        std::string file_error, stream_error;
        std::optional<DataLogContents> a, b;
        read_both(text, file_error, stream_error, a, b);
        ASSERT_TRUE(a && b) << file_error << stream_error;
        EXPECT_EQ(a->rows, static_cast<int>(row_starts.size()));
        EXPECT_GT(a->runs, 5);
        EXPECT_EQ(std::tie(a->rows, a->runs, a->truncated, a->cut_rows),
                  std::tie(b->rows, b->runs, b->truncated, b->cut_rows));
        ASSERT_EQ(a->history.size(), b->history.size());
        for (std::size_t i = 0; i < a->history.size(); ++i)
            ASSERT_EQ(std::memcmp(&a->history[i], &b->history[i], sizeof(HistorySample)), 0) << i;
    }

    // Rows in the helper's quarters (1, 2, 4, 5, ...): a first line, lines across the edges to
    // the reader's own quarters, one well inside.
    constexpr std::size_t QUARTER = 1 << 18;
    std::vector<std::size_t> chosen;
    for (const std::size_t byte :
         {QUARTER, 3 * QUARTER - 40, 4 * QUARTER + 70'000, 6 * QUARTER - 30, 10 * QUARTER + 5}) {
        const auto next = std::upper_bound(row_starts.begin(), row_starts.end(), byte);
        chosen.push_back(*(next - 1));  // the row holding that byte
        chosen.push_back(*next);        // the one after
    }
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> change;  // of the row, without its end
    } faults[] = {
        {"bad number",
         [](const std::string& row) {
             return row.substr(0, row.find(',')) + ",1,4.0e-0x" +
                    row.substr(row.find(',', row.find(',') + 3));
         }},
        {"time out of range",
         [](const std::string& row) { return "-1" + row.substr(row.find(',')); }},
        {"beyond a float",
         [](const std::string& row) { return row.substr(0, row.rfind(',')) + ",1e39"; }},
        {"cut short", [](const std::string& row) { return row.substr(0, row.size() / 2); }},
        {"blank", [](const std::string&) { return std::string(); }},
    };
    for (const std::size_t start : chosen) {
        const std::size_t end = text.find('\n', start);
        const std::size_t body_end = text[end - 1] == '\r' ? end - 1 : end;
        const std::string row = text.substr(start, body_end - start);
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(f.what) + " at byte " + std::to_string(start));
            std::string bad = text;
            bad.replace(start, body_end - start, f.change(row));
            std::string file_error, stream_error;
            std::optional<DataLogContents> a, b;
            read_both(bad, file_error, stream_error, a, b);
            EXPECT_FALSE(file_error.empty());
            EXPECT_EQ(file_error, stream_error);
        }
    }
}

// A pipe is judged by what it has delivered: a writer that sends a wrong first line and keeps
// the pipe open gets its refusal at once, not when it closes. (A watchdog closes the pipe if
// the reader waits, so that a fault fails the test instead of hanging it.)
TEST(DataLogReader, APipeIsJudgedWithoutWaitingForItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "garbage\n", 8), 8);
    std::mutex m;
    std::condition_variable done_cv;
    bool done = false, watchdog_closed = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!done_cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            watchdog_closed = true;
            ::close(ends[1]);
        }
    });
    std::string problem;
    try {
        (void)read_data_log("/dev/fd/" + std::to_string(ends[0]));
    } catch (const FileError& e) {
        problem = e.problem();
    }
    {
        std::lock_guard lock(m);
        done = true;
    }
    done_cv.notify_all();
    watchdog.join();
    if (!watchdog_closed) ::close(ends[1]);
    ::close(ends[0]);
    EXPECT_FALSE(watchdog_closed) << "the reader waited for the writer to close the pipe";
    EXPECT_NE(problem.find("not a monitoring data log"), std::string::npos) << problem;
}

}  // namespace
}  // namespace qvr::testing
