// The data log of a run against the simulated kit: its files byte for byte, its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "monitoring_support.h"
#include "transport/stray_byte_link.h"

namespace qvr::testing {
namespace {

namespace fs = std::filesystem;
using MR = MonitoringRun;

const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER =
    "TIME,APM_SRCLP_RAW,APM_SRCLP_W,APM_SRCLP_J,APM_SRCHP_RAW,APM_SRCHP_W,APM_SRCHP_J,"
    "APM_TOTAL_SRCLP_SRCHP_W,TOTAL_ENERGY_ACC_J,APM_LOAD_RAW,APM_LOAD_W,APM_LOAD_J,SRC_TARGET,"
    "STO,TEMPERATURE\r\n";

std::vector<std::string> split(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    std::size_t from = 0, at;
    while ((at = text.find(sep, from)) != std::string::npos) {
        parts.push_back(text.substr(from, at - from));
        from = at + sep.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

TEST(DataLogFiles, NamesComeFromTheChosenName) {
    struct {
        std::string chosen, csv, config;
    } cases[] = {
        {"D:/logs/run1.csv", "D:/logs/run1_data.csv", "D:/logs/run1_config.txt"},
        {"D:/logs/run1", "D:/logs/run1_data.csv", "D:/logs/run1_config.txt"},
        {"/tmp/log.txt", "/tmp/log_data.csv", "/tmp/log_config.txt"},
        {"/tmp/a.b/log.data", "/tmp/a.b/log._data.csv", "/tmp/a.b/log._config.txt"},
    };
    for (const auto& c : cases) {
        const auto f = data_log_files_for(c.chosen);
        EXPECT_EQ(f.csv, c.csv) << c.chosen;
        EXPECT_EQ(f.config, c.config) << c.chosen;
    }
}

class DataLogTest : public MonitoringFixture {
protected:
    // A logged run of `samples` samples into `chosen` (through the save dialog).
    void logged_run(const fs::path& chosen, int samples) {
        dialogs.save_answers.push_back(chosen.string());
        ASSERT_EQ(run->start("KIT", entries, {true, std::nullopt}), MR::StartResult::Started);
        ASSERT_TRUE(run->logging());
        drive(*run, samples);
        run->request_stop();
        run->finish();
    }
    fs::path dir = temp_folder();
};

TEST_F(DataLogTest, NewFilesByteForByte) {
    logged_run(dir / "run1.csv", 3);
    EXPECT_EQ(dialogs.save_dialogs, 1);
    EXPECT_TRUE(dialogs.errors.empty());

    // The first row is the second sample, polled 250 ms after the first.
    const std::string csv = slurp(dir / "run1_data.csv");
    const auto lines = split(csv, "\r\n");
    ASSERT_EQ(lines.size(), 4u) << csv;  // header, two rows, nothing after the last CRLF
    EXPECT_EQ(csv.substr(0, BOM.size() + HEADER.size()), BOM + HEADER);
    EXPECT_EQ(lines[1],
              "0.250,403226,5.0000e-03,1.2500e-03,1869,1.9998e-02,4.9996e-03,2.4998e-02,"
              "6.2496e-03,913242,2.0000e-03,5.0000e-04,0.645,3.600,25.00");
    EXPECT_EQ(lines[2].substr(0, 6), "0.450,");
    EXPECT_EQ(lines[3], "");

    const std::string config = slurp(dir / "run1_config.txt");
    EXPECT_EQ(config,
              "TIMESTAMP_AT_START: \"2024-05-17 09:30:00\"\n"
              "SRCLP_ALPHA: 1.24e-08\n"
              "SRCHP_ALPHA: 1.07e-05\n"
              "LOAD_ALPHA: 2.19e-09\n"
              "RTH0: 10000.0\n"
              "T0: 298.15\n"
              "BETA: 3380.0\n"
              "RDIV: 22000.0\n"
              "\n"
              "# The following is the real qvr configuration given with the \"raw\" or "
              "hexadecimal values\n"
              "VERSION: 0x00\nSRCREGU0: 0x02\nSRCREGU1: 0x00\nVOVDIS: 0x06\nVCHRDY: 0x05\n"
              "VOVCH: 0x3A\nBSTLPCFG: 0x07\nBSTHPCFG: 0x07\nBUCKCFG: 0x30\nTEMPCOLDCH: 0xFF\n"
              "TEMPHOTCH: 0x02\nTEMPCOLDDIS: 0xFF\nTEMPHOTDIS: 0x02\nTEMPPROTECT: 0x01\n"
              "SRCLOW: 0x00\nAPM: 0x1F\nIRQEN0: 0x00\nIRQEN1: 0x40\nCTRL: 0x01\n"
              "\n"
              "# The following is the qvr configuration as written on the interface, with the "
              "interpreted values. Don't forget to write it to the qvr before logging the data\n"
              "SRC_MODE: \"MPPT\"\n"
              "BOOST_LP_EN: True\n"
              "VOVDIS: 2.513\n"
              "APM_WINDOW: 233\n");
}

// The user may take a while over the file name: the run starts when the name is given.
TEST_F(DataLogTest, StartTimeIsTakenAfterTheFileIsChosen) {
    dialogs.on_save_dialog = [this] { timestamp = "2024-05-17 09:41:07"; };
    logged_run(dir / "slow.csv", 2);
    EXPECT_EQ(slurp(dir / "slow_config.txt").rfind("TIMESTAMP_AT_START: \"2024-05-17 09:41:07\"\n", 0),
              0u);
}

TEST_F(DataLogTest, SecondRunAppendsWithoutHeaderAndRewritesTheConfiguration) {
    logged_run(dir / "run.csv", 3);
    entries.RTH0_MEAS = "4700";
    logged_run(dir / "run.csv", 2);
    const std::string csv = slurp(dir / "run_data.csv");
    const auto lines = split(csv, "\r\n");
    ASSERT_EQ(lines.size(), 5u) << csv;  // header, 2 rows, 1 row
    EXPECT_EQ(csv.find(BOM, 1), std::string::npos);
    EXPECT_EQ(csv.find("TIME", 10), std::string::npos);
    EXPECT_NE(slurp(dir / "run_config.txt").find("RTH0: 4700.0\n"), std::string::npos);
}

TEST_F(DataLogTest, NoFilesUntilTheSecondSampleAndNoneWhenCancelled) {
    logged_run(dir / "short.csv", 1);
    EXPECT_FALSE(fs::exists(dir / "short_data.csv"));
    EXPECT_FALSE(fs::exists(dir / "short_config.txt"));

    dialogs.save_answers.push_back(std::nullopt);
    ASSERT_EQ(run->start("KIT", entries, {true, std::nullopt}), MR::StartResult::Started);
    EXPECT_FALSE(run->logging());
    EXPECT_TRUE(run->logging_switched_off());
    drive(*run, 3);
    run->finish();
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(dialogs.errors.empty());
}

// A chip whose bridge falls silent as soon as monitoring is switched on.
class SilentAfterCtrl : public sim::PowerMonitorChip {
public:
    using PowerMonitorChip::PowerMonitorChip;
    void on_register_write(int addr, std::uint8_t value) override {
        PowerMonitorChip::on_register_write(addr, value);
        if (addr == QVR62471B::REG.CTRL.address && on_fault) on_fault(Fault::Silent);
    }
};

TEST_F(DataLogTest, ConfigurationRegistersThatCannotBeReadSwitchLoggingOffSilently) {
    auto chip = std::make_unique<SilentAfterCtrl>(steady_scenario());
    chip->on_fault = [this](sim::PowerMonitorChip::Fault) { kit->set_silent(true); };
    kit = std::make_shared<sim::SimulatedKit>(clock, std::move(chip));
    dialogs.save_answers.push_back((dir / "x.csv").string());
    ASSERT_EQ(run->start("KIT", entries, {true, std::nullopt}), MR::StartResult::Started);
    EXPECT_FALSE(run->logging());
    EXPECT_TRUE(run->logging_switched_off());
    EXPECT_TRUE(dialogs.errors.empty());
    // The silent bridge then fails the first pass.
    EXPECT_EQ(run->poll_once(), MR::PassResult::Ended);
    EXPECT_EQ(run->end_reason(), MR::EndReason::BridgeFailure);
    run->finish();
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(DataLogTest, FileThatCannotBeWrittenStopsLoggingOnceAndKeepsTheRows) {
    // Logging into a folder that does not exist: one box at the first row, the run goes on.
    dialogs.save_answers.push_back((dir / "missing" / "x.csv").string());
    ASSERT_EQ(run->start("KIT", entries, {true, std::nullopt}), MR::StartResult::Started);
    drive(*run, 4);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_NE(dialogs.errors[0].find("x_data.csv"), std::string::npos) << dialogs.errors[0];
    EXPECT_TRUE(run->logging_switched_off());
    EXPECT_EQ(run->samples(), 4);
    run->request_stop();
    EXPECT_TRUE(run->finish());  // the chip gets its registers back as usual

    // The configuration text replaced by a folder mid-run: the rows written stay whole.
    dialogs.errors.clear();
    dialogs.save_answers.push_back((dir / "y.csv").string());
    ASSERT_EQ(run->start("KIT", entries, {true, std::nullopt}), MR::StartResult::Started);
    drive(*run, 3);
    fs::remove(dir / "y_config.txt");
    fs::create_symlink(dir / "nowhere" / "y_config.txt", dir / "y_config.txt");
    drive(*run, 3);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(run->samples(), 6);
    run->finish();
    const auto lines = split(slurp(dir / "y_data.csv"), "\r\n");
    EXPECT_EQ(lines.size(), 4u);  // header, two rows, nothing after the last CRLF
    EXPECT_EQ(lines.back(), "");
}

TEST_F(DataLogTest, CommandLineNamesTheFilesAndSkipsTheDialog) {
    const DataLogFiles files{(dir / "direct.csv").string(), (dir / "direct_config.txt").string()};
    ASSERT_EQ(run->start("KIT", entries, {true, files}), MR::StartResult::Started);
    drive(*run, 2);
    run->finish();
    EXPECT_EQ(dialogs.save_dialogs, 0);
    EXPECT_EQ(slurp(dir / "direct.csv").substr(0, BOM.size() + HEADER.size()), BOM + HEADER);
    EXPECT_TRUE(fs::exists(dir / "direct_config.txt"));
}

// The raw register lines of a configuration text.
std::vector<std::string> raw_register_lines(const std::string& config) {
    std::vector<std::string> lines;
    for (const auto& line : split(config, "\n"))
        if (line.find(": 0x") != std::string::npos) lines.push_back(line);
    return lines;
}

// The configuration text's registers are read one at a time as the run starts: a stray byte in
// one of those replies must never be recorded as the chip's value, and a line that stays
// disturbed is a device problem that ends the run with the registers restored and no log.
TEST_F(DataLogTest, RawRegistersOfTheConfigurationTextAreConfirmed) {
    auto noise = std::make_shared<test::Noise>();
    MR::Environment env = environment();
    env.open_bridge = [this, noise](const std::string&) {
        return std::make_unique<SC18IM704PWJ>(
            QVR62471B::I2C_ADDR, std::make_unique<test::NoisyLink>(kit->connect(), noise));
    };
    run = std::make_unique<MR>(clock, dialogs, env);
    logged_run(dir / "clean.csv", 2);
    const auto clean = raw_register_lines(slurp(dir / "clean_config.txt"));
    ASSERT_EQ(clean.size(), DATA_LOG_RAW_REGISTERS.size());

    for (const char* name : {"VERSION", "VOVDIS", "TEMPCOLDCH", "APM", "CTRL"}) {
        for (auto kind : {test::Noise::Kind::Insert, test::Noise::Kind::Replace}) {
            SCOPED_TRACE(std::string(name) + (kind == test::Noise::Kind::Insert ? " +" : " ~"));
            const int address = QVR62471B::REG.get_by_name(name)->address;
            *noise = test::Noise{test::burst_read_frame(address, 1), 1, 1, 0, kind, 0xA5};
            const std::string stem = std::string(name) + std::to_string(static_cast<int>(kind));
            logged_run(dir / (stem + ".csv"), 2);
            EXPECT_EQ(noise->disturbed, 1);
            EXPECT_EQ(raw_register_lines(slurp(dir / (stem + "_config.txt"))), clean);
        }
    }
    EXPECT_TRUE(dialogs.errors.empty());

    const std::uint8_t apm = kit->reg(QVR62471B::REG.APM.address);
    *noise = test::Noise{test::burst_read_frame(QVR62471B::REG.VOVDIS.address, 1), 1, 1000, 0};
    dialogs.save_answers.push_back((dir / "noisy.csv").string());
    EXPECT_EQ(run->start("KIT", entries, {true, std::nullopt}), MR::StartResult::Failed);
    EXPECT_EQ(run->restore_result(), MR::Restore::Restored);
    EXPECT_EQ(kit->reg(QVR62471B::REG.APM.address), apm);
    ASSERT_EQ(dialogs.error_details.size(), 1u);
    EXPECT_NE(dialogs.error_details[0].find("unexpected bytes on the line"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "noisy_data.csv"));
    EXPECT_FALSE(fs::exists(dir / "noisy_config.txt"));
}

// A data log opened directly, as the command line does before it touches the chip.
class OpenedLogTest : public DataLogTest {
protected:
    DataLogFiles files_in(const std::string& stem) {
        return {(dir / (stem + ".csv")).string(), (dir / (stem + "_config.txt")).string()};
    }
    DataLogRecord record;
    DataLogContext context;
};

TEST_F(OpenedLogTest, PathsThatCannotTakeALogAreRefusedAtOpening) {
    ::mkfifo((dir / "fifo").c_str(), 0644);
    fs::create_directories(dir / "folder");
    struct {
        std::string path, problem;
    } cases[] = {
        {(dir / "missing" / "x.csv").string(), std::strerror(ENOENT)},
        {(dir / "folder").string(), std::strerror(EISDIR)},
        {"", "no file name given"},
        // Opening a pipe for writing would wait for a reader, with the chip set up.
        {(dir / "fifo").string(), "it is a pipe that nobody reads"},
    };
    for (const auto& c : cases) {
        DataLog log({c.path, c.path + "_config.txt"});
        try {
            log.open();
            ADD_FAILURE() << c.path << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), c.path);
            EXPECT_EQ(e.problem(), c.problem) << c.path;
        }
    }
    // Its configuration text cannot be replaced by a file either.
    fs::create_directories(dir / "taken_config.txt");
    DataLog log(files_in("taken"));
    EXPECT_THROW(log.open(), FileError);
}

// Folders that refuse a log whoever asks, root included: a "folder" that is a regular file, and
// the kernel's own file system.
TEST_F(OpenedLogTest, FoldersThatRefuseEvenRootAreRefusedAtOpening) {
    std::ofstream(dir / "plain") << "a file, not a folder";
    std::vector<std::string> paths = {(dir / "plain" / "run.csv").string()};
    if (fs::is_directory("/sys")) paths.push_back("/sys/qvr_data_log_test.csv");
    for (const auto& path : paths) {
        DataLog log({path, path + "_config.txt"});
        try {
            log.open();
            ADD_FAILURE() << path << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), path);
            EXPECT_FALSE(e.problem().empty());
        }
    }
    EXPECT_EQ(slurp(dir / "plain"), "a file, not a folder");
}

// Permission bits: root passes through them, so as root this says so and the test above carries
// the failure path instead.
TEST_F(OpenedLogTest, ReadOnlyAndForbiddenFoldersAreRefusedAtOpening) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which permission bits do not stop; "
                        "FoldersThatRefuseEvenRootAreRefusedAtOpening covers this path";
    for (const auto& [name, mode] :
         {std::pair<const char*, fs::perms>{"read_only", fs::perms::owner_read | fs::perms::owner_exec},
          {"forbidden", fs::perms::none}}) {
        fs::create_directories(dir / name);
        fs::permissions(dir / name, mode);
        const std::string path = (dir / name / "run.csv").string();
        DataLog log({path, path + "_config.txt"});
        try {
            log.open();
            ADD_FAILURE() << path << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), path);
            EXPECT_EQ(e.problem(), std::strerror(EACCES)) << path;
        }
        fs::permissions(dir / name, fs::perms::owner_all);
    }
}

// A text with a comma, a double quote or a line break stays one field for any CSV reader.
TEST_F(OpenedLogTest, TextsThatWouldSplitAFieldAreQuoted) {
    const auto files = files_in("quoted");
    DataLog log(files);
    log.open();
    record["TIME"] = Value("0.250");
    record["SRC_TARGET"] = Value("x\r\ny");
    record["STO"] = Value("a,b");
    record["TEMPERATURE"] = Value("say \"hi\"");
    log.append(record, context);
    const std::string csv = slurp(files.csv);
    EXPECT_TRUE(csv.ends_with(",0,\"x\r\ny\",\"a,b\",\"say \"\"hi\"\"\"\r\n")) << csv;
}

TEST_F(OpenedLogTest, ADeviceGetsRowsButNoConfigurationTextBesideIt) {
    DataLog log({"/dev/full", "/dev/full_config.txt"});
    log.open();
    try {
        log.append(record, context);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "/dev/full: " + std::string(std::strerror(ENOSPC)));
    }
    EXPECT_EQ(log.rows(), 0);
    EXPECT_FALSE(fs::exists("/dev/full_config.txt"));
}

TEST_F(OpenedLogTest, AppendingAfterACutRowStartsOnAFreshLine) {
    const auto files = files_in("cut");
    std::ofstream(files.csv, std::ios::binary) << BOM << HEADER << "0.233,3225";
    {
        DataLog log(files);
        log.open();
        record["TIME"] = Value("0.250");
        log.append(record, context);
        log.append(record, context);
        EXPECT_EQ(log.rows(), 2);
    }
    const std::string row = "0.250,0,0,0,0,0,0,0,0,0,0,0,0,,\r\n";
    EXPECT_EQ(slurp(files.csv), BOM + HEADER + "0.233,3225\r\n" + row + row);
}

TEST_F(OpenedLogTest, SecondRunOnTheSameLogIsRefusedNamingTheFirst) {
    DataLog first(files_in("shared"));
    first.open();
    DataLog second(files_in("shared"));
    try {
        second.open();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.problem(), "another monitoring run is logging into it (process " +
                                   std::to_string(::getpid()) + ")");
    }
    first.close();
    EXPECT_NO_THROW(second.open());
}

TEST_F(OpenedLogTest, ANewFileWithoutRowsIsRemovedAtTheEnd) {
    const auto files = files_in("unused");
    std::ofstream(dir / "kept.csv") << "";
    for (const auto& path : {files.csv, (dir / "kept.csv").string()}) {
        DataLog log({path, path + "_config.txt"});
        log.open();
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(files.csv));
    EXPECT_TRUE(fs::exists(dir / "kept.csv"));  // the user's empty file is theirs
}

// The command line's run: a log that cannot be written ends it, with the registers restored.
TEST_F(OpenedLogTest, AWriteFailureStopsARunThatAskedForIt) {
    MR::Logging logging(true);
    logging.log = std::make_shared<DataLog>(DataLogFiles{"/dev/full", "/dev/full_config.txt"});
    logging.stop_on_failure = true;
    logging.log->open();
    ASSERT_EQ(run->start("KIT", entries, logging), MR::StartResult::Started);
    EXPECT_EQ(drive(*run, 10), MR::PassResult::Ended);
    EXPECT_EQ(run->samples(), 2);  // the first row is the second sample's
    EXPECT_EQ(run->log_failure(),
              "Data logging failed: /dev/full: " + std::string(std::strerror(ENOSPC)) +
                  "; 0 rows kept.");
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Error: " + run->log_failure()});
    EXPECT_TRUE(run->finish());
}

}  // namespace
}  // namespace qvr::testing
