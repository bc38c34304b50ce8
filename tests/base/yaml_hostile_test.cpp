// Files a bench engineer can produce by accident (a truncated paste, a half-saved file, a typo)
// or on purpose: each is read or refused with one short line naming the file, never a crash,
// an endless read or a memory blow-up. The small cases live in fuzz/corpus/yaml, so the fuzz
// targets start from them too; the large ones are made here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#define QVR_HAS_FIFO 1
#endif

#include "core/errors.h"
#include "core/yaml_io.h"
#include "build_paths.h"

namespace qvr {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kCorpus = fs::path(QVR_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" / "yaml";

std::string corpus_text(const std::string& name) {
    std::ifstream in(kCorpus / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `count` keys whose values all alias one anchor (100,000 of them fit in 1 MiB).
std::string aliased_keys(int count) {
    std::string text = "anchor: &x 1\n";
    for (int i = 0; i < count; ++i) text += std::to_string(i) + ": *x\n";
    return text;
}

std::string repeated(const std::string& unit, std::size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// A refusal is one line that starts with the file's name (and line), short enough to read.
void expect_one_line_naming(const FileError& e, const std::string& file, int line) {
    const std::string what = e.what();
    EXPECT_EQ(e.file(), file);
    EXPECT_EQ(e.line(), line) << what;
    EXPECT_EQ(what.rfind(file, 0), 0u) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    EXPECT_LT(what.size(), 200u) << what;
}

TEST(YamlHostileText, EachIsReadOrRefusedWithOneLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;             // of the refusal; -1 when the file is read
        const char* problem;  // part of the refusal's message
    } cases[] = {
        // The multi-document loader handed out empty documents without end on these.
        {"a lone comma", corpus_text("comma.yaml"), 1, "no mapping of settings"},
        {"a comma and letters", corpus_text("comma_pptt.yaml"), 1, "no mapping of settings"},
        {"a second document", corpus_text("second_document.yaml"), 3, "more than one document"},
        // A regular expression recursing once per character overflowed the stack.
        {"a 30,000-digit integer", corpus_text("long_integer.yaml"), 1,
         "BOOSTLP_TMULT: integer out of range: 1111111111"},
        {"a 30,000-digit floating value", corpus_text("long_float.yaml"), -1, ""},
        {"a 30,000-letter text", corpus_text("long_text.yaml"), -1, ""},
        // Aliases expanding to a billion values, and keys that each repeat one anchor.
        {"an alias bomb", corpus_text("alias_bomb.yaml"), 5, "l4: the file holds more than"},
        {"100,000 aliased keys", aliased_keys(100000), 25001, "more than 50000 values"},
        {"24,000 aliased keys", aliased_keys(24000), -1, ""},
        {"lists 3000 deep", corpus_text("deep_lists.yaml"), 1, "a: lists are nested more than"},
        // The library holds a token for every open bracket: a megabyte of them is refused
        // before it reads one.
        {"1 MiB of open brackets", "a: 1\nb: " + std::string(YamlLimits::MAX_FILE_BYTES - 9, '['),
         2, "b: lists are nested more than 15 deep"},
        {"1 MiB of open braces", "a: " + std::string(YamlLimits::MAX_FILE_BYTES - 4, '{'), 1,
         "a: lists are nested more than 15 deep"},
        {"1 MiB of block lists on a line", "a:\n" + repeated("- ", YamlLimits::MAX_FILE_BYTES / 2 - 2),
         2, "a: lists are nested more than 15 deep"},
        {"brackets in texts, comments and words", corpus_text("brackets_in_texts.yaml"), -1, ""},
        // Lists 8 deep, then an alias of them inside 7 or 8 more: the alias's own depth counts.
        {"nesting that reaches the limit through an alias",
         "a: &x [[[[[[[[1]]]]]]]]\nb: [[[[[[[*x]]]]]]]\n", -1, ""},
        {"nesting that grows past the limit through an alias",
         "a: &x [[[[[[[[1]]]]]]]]\nb: [[[[[[[[*x]]]]]]]]\n", 2,
         "b: lists are nested more than 15 deep"},
        {"an alias inside its own list", corpus_text("recursive_alias.yaml"), 1, "alias"},
        {"an alias of the mapping", corpus_text("alias_to_mapping.yaml"), 3, "alias"},
        {"an alias of nothing", corpus_text("undefined_alias.yaml"), 1, "anchor"},
        {"a nested mapping", corpus_text("nested_mapping.yaml"), 3, "b: nested mappings"},
        {"a list as a key", corpus_text("list_as_key.yaml"), 1, "plain word"},
        {"a NUL byte", corpus_text("nul_byte.yaml"), 3, "\\x"},
        {"over 1 MiB", "#" + std::string(YamlLimits::MAX_FILE_BYTES, ' ') + "\na: 1\n", 0,
         "larger than 1 MiB"},
        {"1 MiB exactly", "a: 1\n#" + std::string(YamlLimits::MAX_FILE_BYTES - 7, ' ') + "\n", -1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.text.empty());
        try {
            const ConfigMap map = parse_yaml_map(c.text, "hostile.yaml");
            EXPECT_EQ(c.line, -1) << "read, not refused";
        } catch (const FileError& e) {
            EXPECT_NE(c.line, -1) << e.what();
            expect_one_line_naming(e, "hostile.yaml", c.line);
            EXPECT_THAT(e.problem(), HasSubstr(c.problem));
        }
    }
    EXPECT_TRUE(std::isinf(parse_yaml_map(corpus_text("long_float.yaml"), "f").at("VOVDIS")
                               .as_double()));
    EXPECT_EQ(parse_yaml_map(aliased_keys(24000), "f").size(), 24001u);
}

// Whatever the corpus holds, reading it ends in a map or in one FileError naming the file.
TEST(YamlHostileText, EveryCorpusFileIsReadOrRefusedAsAFileError) {
    ASSERT_TRUE(fs::is_directory(kCorpus)) << kCorpus;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        ++files;
        try {
            read_yaml_file(path);
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
    EXPECT_GT(files, 0);
}

class YamlHostileFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qvr_hostile_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The refusal of `path`, which must be refused before any content is read.
    static std::optional<FileError> refusal_of(const std::string& path) {
        try {
            read_yaml_file(path);
        } catch (const FileError& e) {
            return e;
        }
        return std::nullopt;
    }
    fs::path dir_;
};

TEST_F(YamlHostileFile, AnyReadableInputIsReadUpTo1MiBAndAFolderIsNot) {
    struct Case {
        const char* what;
        std::string path;
        const char* problem;
    };
    std::vector<Case> cases;

    const fs::path large = dir_ / "large.yaml";
    std::ofstream(large) << "a: 1\n#" << std::string(YamlLimits::MAX_FILE_BYTES, ' ') << "\n";
    cases.push_back({"a file over 1 MiB", large.string(), "larger than 1 MiB"});
    cases.push_back({"a folder", dir_.string(), "it is a folder"});
    cases.push_back({"a missing file", (dir_ / "none.yaml").string(), "file not found"});
#ifdef QVR_HAS_FIFO
    // A device that never ends is read one byte past the limit, then refused for its size.
    if (fs::exists("/dev/zero")) {
        cases.push_back({"/dev/zero", "/dev/zero", "larger than 1 MiB"});
        const fs::path link = dir_ / "zero.yaml";
        fs::create_symlink("/dev/zero", link);
        cases.push_back({"a link to /dev/zero", link.string(), "larger than 1 MiB"});
    }
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = refusal_of(c.path);
        ASSERT_TRUE(e.has_value()) << "read";
        expect_one_line_naming(*e, c.path, 0);
        EXPECT_THAT(e->problem(), HasSubstr(c.problem));
    }
}

#ifdef QVR_HAS_FIFO
// A writer into a pipe whose reader has gone sees EPIPE rather than the signal.
struct IgnoreSigpipe {
    IgnoreSigpipe() : old(std::signal(SIGPIPE, SIG_IGN)) {}
    ~IgnoreSigpipe() { std::signal(SIGPIPE, old); }
    void (*old)(int);
};

// A reader that never opened the FIFO leaves its writer waiting in open(): let it through.
void release_writer(const fs::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}
#endif

TEST_F(YamlHostileFile, ALinkAndAPipeAreReadAsTheFileTheyLeadTo) {
    const fs::path file = dir_ / "config.yaml";
    std::ofstream(file) << "VOVDIS: 2.5\nTEMP_ENABLE: True\n";
    const ConfigMap expected{{"VOVDIS", 2.5}, {"TEMP_ENABLE", true}};
    const fs::path link = dir_ / "link.yaml";
    fs::create_symlink(file, link);
    EXPECT_EQ(read_yaml_file(link.string()), expected);
#ifdef QVR_HAS_FIFO
    const fs::path fifo = dir_ / "fifo.yaml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const IgnoreSigpipe ignore;
    std::thread writer([&] { std::ofstream(fifo) << "VOVDIS: 2.5\nTEMP_ENABLE: True\n"; });
    std::optional<ConfigMap> read;
    try {
        read = read_yaml_file(fifo.string());
    } catch (const FileError& e) {
        ADD_FAILURE() << e.what();
    }
    release_writer(fifo);
    writer.join();
    EXPECT_EQ(read, expected);
#endif
}

#ifdef QVR_HAS_FIFO
// An input that keeps growing while it is read (a writer that never stops) is read one byte past
// the limit and refused; the reader does not wait for its end.
TEST_F(YamlHostileFile, AnInputThatKeepsGrowingIsRefusedAtTheLimit) {
    const fs::path fifo = dir_ / "growing.yaml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const IgnoreSigpipe ignore;
    std::atomic<bool> reader_gone{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string line = "# a comment line that goes on and on\n";
        std::size_t written = 0;
        // Four times the limit at most, so that a reader that waits for the end finds one.
        while (written < 4 * YamlLimits::MAX_FILE_BYTES &&
               ::write(fd, line.data(), line.size()) > 0)
            written += line.size();
        reader_gone = written < 4 * YamlLimits::MAX_FILE_BYTES;
        ::close(fd);
    });
    const auto e = refusal_of(fifo.string());
    release_writer(fifo);
    writer.join();
    ASSERT_TRUE(e.has_value());
    expect_one_line_naming(*e, fifo.string(), 0);
    EXPECT_THAT(e->problem(), HasSubstr("larger than 1 MiB"));
    EXPECT_TRUE(reader_gone) << "the whole input was read";
}
#endif

}  // namespace
}  // namespace qvr
