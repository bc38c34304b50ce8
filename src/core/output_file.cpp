/*
 * Puts bytes on a descriptor or into a file so that a failure reaches the caller.
 * write_file_atomically() follows symbolic links to the real target, writes a temporary file
 * beside it and renames that over the target. The marker in the temporary name lets
 * remove_stale_temporaries() recognise leftovers later. The stream buffer collects output in
 * memory and passes it on through drain(), which keeps the first error and refuses further output
 * after it. Both paths share write_all(), which leaves the cause in errno, so callers must copy it
 * before another system call.
 */
#include "core/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/errors.h"

namespace qvr {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEMP_MARK = ".qvrtmp-";

fs::path utf8_path(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

// A file reached through a symbolic link is replaced where it lives; the link stays.
fs::path final_target(const std::string& path) {
    fs::path target = utf8_path(path);
    std::error_code ec;
    // The hop limit ends a circle of links. A missing target is not a symlink, so the loop also
    // stops there and the file can be created where a dangling link points.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

}  // namespace

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero return sets no errno and makes no progress; EIO gives the caller a cause and
        // keeps the loop from spinning.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string errno_text(int error) {
    return std::strerror(error);
}

std::string temporary_name_beside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    const fs::path target = utf8_path(path);
    // Process id, per-process random number and counter: data/out.csv may become
    // data/.out.csv.qvrtmp-4711-52063-0, and the next call ends in -1.
    const std::string unique = std::to_string(::getpid()) + "-" + std::to_string(seed % 100000) +
                               "-" + std::to_string(counter++);
    return (target.parent_path() / ("." + target.filename().string() + std::string(TEMP_MARK) +
                                    unique))
        .string();
}

bool is_temporary_name(const std::string& filename) {
    if (filename.empty() || filename[0] != '.') return false;
    const auto mark = filename.rfind(TEMP_MARK);
    // At least one character must stand between the leading dot and the mark: ".a.qvrtmp-1" has it
    // at index 2, ".qvrtmp-1" at 0.
    if (mark == std::string::npos || mark < 2) return false;
    const std::string tail = filename.substr(mark + TEMP_MARK.size());
    return !tail.empty() && tail.find_first_not_of("0123456789-") == std::string::npos;
}

std::vector<std::string> remove_stale_temporaries(const std::string& folder) {
    std::vector<std::string> removed;
    std::error_code ec;
    // A write still going on in another window of the program is recent: leave it be.
    const auto recent = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    for (fs::directory_iterator it(utf8_path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_temporary_name(name) || !it->is_regular_file(ec)) continue;
        if (it->last_write_time(ec) > recent) continue;
        if (fs::remove(it->path(), ec)) removed.push_back(name);
    }
    return removed;
}

void write_file_atomically(const std::string& path, std::string_view content) {
    if (path.empty()) throw FileError(path, 0, "no file name given");
    const fs::path target = final_target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) throw FileError(path, 0, "it is a folder");
    const std::string tmp = temporary_name_beside(target.string());
    // O_EXCL refuses an existing name, so another writer's file is never truncated.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The folder's fault (missing, read-only, not a folder) is the target's to report.
        throw FileError(path, 0, errno_text(errno));
    }
    int err = 0;
    // The data must be synced before the rename, or a crash could leave the new name on incomplete
    // content. The close runs even after a failure, and the first error is the one kept.
    if (!write_all(fd, content) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        throw FileError(path, 0, errno_text(err));
    }
    // The rename itself reaches the disk only with the folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

CheckedOutputBuffer::CheckedOutputBuffer(int fd)
    : fd_(fd), line_buffered_(::isatty(fd) == 1), buffer_(1 << 16) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

CheckedOutputBuffer::~CheckedOutputBuffer() {
    drain();
}

bool CheckedOutputBuffer::drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    // The pointers are reset before the write, so after a failure the pending bytes are dropped,
    // not sent twice.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (n == 0) return error_ == 0;
    if (closed_ || error_ != 0) return false;  // after a failure, nothing more goes out
    if (!write_all(fd_, std::string_view(buffer_.data(), n))) {
        error_ = errno;
        return false;
    }
    return true;
}

// Called when the buffer is full; an eof argument only drains it.
CheckedOutputBuffer::int_type CheckedOutputBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (line_buffered_ && traits_type::to_char_type(c) == '\n' && !drain())
        return traits_type::eof();
    return c;
}

std::streamsize CheckedOutputBuffer::xsputn(const char* s, std::streamsize n) {
    if (error_ != 0) return 0;
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize room = epptr() - pptr();
        if (room == 0 && !drain()) return done;
        // From an empty buffer, 150000 bytes are copied as 65536, 65536 and 18928, with a drain
        // before the second and third; the last part stays buffered unless a terminal newline
        // forces it out.
        const std::streamsize chunk = std::min(n - done, epptr() - pptr());
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
        pbump(static_cast<int>(chunk));
        done += chunk;
    }
    if (line_buffered_ && std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr && !drain())
        return 0;  // the stream turns bad at once; the count written is not what matters
    return done;
}

int CheckedOutputBuffer::sync() {
    return drain() ? 0 : -1;
}

int CheckedOutputBuffer::finish() {
    drain();
    if (!closed_) {
        closed_ = true;
        // An interrupted close is not counted as a lost write, and an earlier error is kept.
        // closed_ makes a second call skip the close.
        if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    }
    return error_;
}

}  // namespace qvr
