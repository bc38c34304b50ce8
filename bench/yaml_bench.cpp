// Reading hostile configuration files of up to 1 MiB, as the command line and the window read
// them (read_yaml_file): each must be read or refused within 100 ms of CPU time and 50 MB.
// The CPU column is the time; peak_heap_MB is the most heap held at once during one read
// (every operator new of the process is counted, the YAML library's included); rss_MB is the
// process's peak resident size after the case, which includes the benchmark program itself.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/yaml_io.h"

namespace {
std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};
}  // namespace

// The heap count needs the allocator's size of a block (glibc); elsewhere it stays 0.
#if defined(__GLIBC__)
#include <malloc.h>

#include "build_paths.h"

namespace {

void* counted_alloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t now = heap_now += malloc_usable_size(p);
    std::size_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void counted_free(void* p) noexcept {
    if (!p) return;
    heap_now -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    return counted_alloc(n);
}
void* operator new[](std::size_t n) {
    return counted_alloc(n);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}
#endif

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMiB = qvr::YamlLimits::MAX_FILE_BYTES;

// `unit` repeated to fill `size` bytes after `head`.
std::string filled(const std::string& head, const std::string& unit, std::size_t size = kMiB) {
    std::string s = head;
    while (s.size() + unit.size() <= size) s += unit;
    return s;
}

std::string aliased_keys(std::size_t size) {
    std::string s = "anchor: &x 1\n";
    for (int i = 0;; ++i) {
        const std::string line = "k" + std::to_string(i) + ": *x\n";
        if (s.size() + line.size() > size) return s;
        s += line;
    }
}

std::string alias_bomb() {
    std::string s = "l0: &l0 [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\n";
    for (int i = 1; i < 10; ++i) {
        const std::string prev = "*l" + std::to_string(i - 1);
        s += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) s += (k ? ", " : "") + prev;
        s += "]\n";
    }
    return s;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct HostileFile {
    std::string name;
    std::string content;
};

std::vector<HostileFile> hostile_files() {
    return {
        {"tool_file", text_of(std::string(QVR_TEST_DATA_DIR) + "/cv_defaults.yaml")},
        {"comma", ","},
        {"comma_PPTt", ",PPTt\n"},
        {"integer_30000_digits", "BOOSTLP_TMULT: " + std::string(30000, '1') + "\n"},
        {"plain_scalar_1MiB", filled("a: ", "1", kMiB - 1) + "\n"},
        {"folded_scalar_1MiB", filled("a: 1\n", "  1111111111111111111111111111111\n")},
        {"quoted_scalar_1MiB", filled("a: \"", "x", kMiB - 2) + "\"\n"},
        {"comments_1MiB", filled("a: 1\n", "# a comment line of some length\n")},
        {"flow_list_1MiB", filled("a: [", "1,", kMiB - 3) + "1]\n"},
        {"block_keys_1MiB", filled("", "KEY_WITH_A_NAME: 1.5\n")},
        {"aliased_keys_1MiB", aliased_keys(kMiB)},
        {"aliased_keys_24000", aliased_keys(24000 * 9)},
        {"alias_bomb", alias_bomb()},
        {"open_brackets_1MiB", filled("a: ", "[", kMiB - 1) + "\n"},
        {"open_braces_1MiB", filled("a: ", "{", kMiB - 1) + "\n"},
        {"brackets_in_quotes_1MiB", filled("a: \"", "[", kMiB - 2) + "\"\n"},
        {"block_lists_on_a_line_1MiB", filled("a:\n", "- ", kMiB - 2) + "1\n"},
        {"flow_keys_1MiB", filled("a: [", "k: 1, ", kMiB - 3) + "1]\n"},
        {"over_1MiB", filled("a: 1\n", "#", kMiB + 1)},
    };
}

// The files, written once into a folder of their own and removed at the end.
class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / "qvr_yaml_bench") {
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string write(const HostileFile& f) const {
        const fs::path p = path_ / (f.name + ".yaml");
        std::ofstream(p, std::ios::binary) << f.content;
        return p.string();
    }

private:
    fs::path path_;
};

double rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void read_or_refuse(benchmark::State& state, const std::string& path) {
    std::size_t peak = 0;
    bool refused = false;
    for (auto _ : state) {
        const std::size_t before = heap_now.load();
        heap_peak = before;
        try {
            benchmark::DoNotOptimize(qvr::read_yaml_file(path));
        } catch (const qvr::FileError&) {
            refused = true;
        }
        peak = std::max(peak, heap_peak.load() - before);
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["rss_MB"] = rss_mb();
    state.counters["refused"] = refused ? 1 : 0;
}

[[maybe_unused]] const bool registered = [] {
    static const Folder folder;
    for (const auto& f : hostile_files()) {
        const std::string path = folder.write(f);
        benchmark::RegisterBenchmark(("BM_ReadHostileYaml/" + f.name).c_str(),
                                     [path](benchmark::State& s) { read_or_refuse(s, path); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_ReadHostileYaml/dev_zero", [](benchmark::State& s) {
        read_or_refuse(s, "/dev/zero");
    })->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
