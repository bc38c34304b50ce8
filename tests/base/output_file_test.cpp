// The one writer for the files the programs produce: whole or not at all, and failures named.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/output_file.h"
#include "temp_folder.h"

namespace qvr {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
    const fs::path dir =
        qvr::testing::scratch_folder() / "output" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that fills up after `bytes`: the process's file-size limit, with its signal ignored so
// that writes fail with EFBIG as they would with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    sighandler_t old_handler_;
};

TEST(WriteFileAtomically, ReplacesWholeAndFailuresLeaveTheOldFile) {
    const fs::path dir = fresh_folder("replace");
    const std::string target = (dir / "config.yaml").string();
    write_file_atomically(target, "first\n");
    write_file_atomically(target, "second, longer\n");
    EXPECT_EQ(slurp(target), "second, longer\n");

    // A disk that fills up in the middle of the write: the old file stays as it was.
    {
        const FileSizeLimit full(4);
        try {
            write_file_atomically(target, std::string(100, 'x'));
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), target);
            EXPECT_EQ(e.problem(), errno_text(EFBIG));
        }
    }
    EXPECT_EQ(slurp(target), "second, longer\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"config.yaml"});  // no temporary left

    struct {
        std::string path, problem;
    } refused[] = {
        {(dir / "missing" / "x.yaml").string(), errno_text(ENOENT)},
        {dir.string(), "it is a folder"},
        {"", "no file name given"},
    };
    for (const auto& c : refused) {
        try {
            write_file_atomically(c.path, "x");
            ADD_FAILURE() << c.path << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), c.path);
            EXPECT_EQ(e.problem(), c.problem) << c.path;
        }
    }
}

// The error that creating `path` gives this process, as the system words it.
std::string creation_error(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return "";
    }
    return errno_text(errno);
}

// Folders that refuse the file whoever asks, root included: a "folder" that is a regular file,
// and the kernel's own file system. The old file, where there was one, stays.
TEST(WriteFileAtomically, FoldersThatRefuseEvenRootAreReported) {
    const fs::path dir = fresh_folder("refusing");
    std::ofstream(dir / "plain") << "a file, not a folder";
    struct Case {
        std::string path, problem;
    };
    std::vector<Case> cases = {{(dir / "plain" / "config.yaml").string(), errno_text(ENOTDIR)}};
    if (fs::is_directory("/sys")) {
        const std::string refused = creation_error("/sys/qvr_probe");
        ASSERT_FALSE(refused.empty()) << "/sys took a new file";
        cases.push_back({"/sys/qvr_output_test.yaml", refused});
    }
    for (const auto& c : cases) {
        try {
            write_file_atomically(c.path, "x");
            ADD_FAILURE() << c.path << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), c.path);
            EXPECT_EQ(e.problem(), c.problem) << c.path;
        }
    }
    EXPECT_EQ(slurp(dir / "plain"), "a file, not a folder");
}

// Permission bits: root passes through them, so as root this says so and the cases above carry
// the failure paths instead.
TEST(WriteFileAtomically, ReadOnlyAndForbiddenFoldersAreReported) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which permission bits do not stop; "
                        "FoldersThatRefuseEvenRootAreReported covers these paths";
    const fs::path dir = fresh_folder("permissions");
    for (const auto& [name, mode] : {std::pair<const char*, fs::perms>{"read_only", fs::perms::owner_read | fs::perms::owner_exec},
                                     {"forbidden", fs::perms::none}}) {
        SCOPED_TRACE(name);
        fs::create_directories(dir / name);
        write_file_atomically((dir / name / "tou.ini").string(), "old");
        fs::permissions(dir / name, mode);
        try {
            write_file_atomically((dir / name / "tou.ini").string(), "new");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.problem(), errno_text(EACCES));
        }
        fs::permissions(dir / name, fs::perms::owner_all);
        EXPECT_EQ(slurp(dir / name / "tou.ini"), "old");
    }
}

TEST(WriteFileAtomically, ALinkedFileIsReplacedWhereItLives) {
    const fs::path dir = fresh_folder("link");
    fs::create_directories(dir / "real");
    write_file_atomically((dir / "real" / "tou.ini").string(), "old");
    fs::create_symlink("real/tou.ini", dir / "tou.ini");
    write_file_atomically((dir / "tou.ini").string(), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "tou.ini"));
    EXPECT_EQ(slurp(dir / "real" / "tou.ini"), "new");
}

TEST(StaleTemporaries, OnlyOldTemporariesAreRemoved) {
    const fs::path dir = fresh_folder("stale");
    const std::string stale = temporary_name_beside((dir / "config_monitoring.yaml").string());
    const std::string fresh = temporary_name_beside((dir / "tou.ini").string());
    EXPECT_NE(stale, fresh);
    for (const std::string& p : {stale, fresh, (dir / "config.yaml").string(),
                                 (dir / ".config.yaml.qvrtmp-notours").string()})
        std::ofstream(p) << "x";
    // Left by a crash an hour ago; the fresh one may be another window writing right now.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(remove_stale_temporaries(dir.string()),
              std::vector<std::string>{fs::path(stale).filename().string()});
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(dir / "config.yaml"));
    EXPECT_TRUE(fs::exists(dir / ".config.yaml.qvrtmp-notours"));
    EXPECT_TRUE(remove_stale_temporaries((dir / "missing").string()).empty());
}

TEST(CheckedOutputBuffer, AFullDiskIsReportedAtTheEnd) {
    const fs::path dir = fresh_folder("out");
    struct {
        std::string path;
        int error;
    } cases[] = {{"/dev/full", ENOSPC}, {(dir / "ok.txt").string(), 0}};
    for (const auto& c : cases) {
        const int fd = ::open(c.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << c.path;
        CheckedOutputBuffer buffer(fd);
        std::ostream out(&buffer);
        out << "short";  // held in the buffer: the error shows at the flush
        EXPECT_EQ(buffer.error(), 0);
        out << std::string(200000, 'y');  // more than the buffer holds
        EXPECT_EQ(out.good(), c.error == 0) << c.path;
        EXPECT_EQ(buffer.finish(), c.error) << c.path;
    }
    EXPECT_EQ(slurp(dir / "ok.txt"), "short" + std::string(200000, 'y'));
}

}  // namespace
}  // namespace qvr
