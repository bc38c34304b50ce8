// Every file and stream the programs produce goes through here. A file is written whole under a
// temporary name in its own folder, flushed, synced and renamed over the target, then the folder
// is synced: a crash, a kill or a full disk leaves either the old file or the new one, never a
// half. Standard output is written through a checked buffer, so that a full disk or a closed
// pipe is reported instead of ending with exit status 0.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace qvr {

// The system's words for an errno value.
std::string errno_text(int error);

// Writes all of `data` to a descriptor, through interrupted and partial writes. False with errno
// set on failure (part of the data may then be written).
bool write_all(int fd, std::string_view data);

// Replaces `path` with `content`, or throws FileError naming `path` and the cause; the target is
// then untouched and no temporary file is left behind.
void write_file_atomically(const std::string& path, std::string_view content);

// The temporary name write_file_atomically() uses beside `path`, unique to this write.
std::string temporary_name_beside(const std::string& path);
// Whether a file name in a folder is one of those temporary names.
bool is_temporary_name(const std::string& filename);
// Removes the temporary files a write interrupted by a crash left in `folder`; returns their
// names. Quiet: a folder that cannot be listed has nothing to clean.
std::vector<std::string> remove_stale_temporaries(const std::string& folder);

// A stream buffer over a file descriptor (standard output as a rule) that remembers the first
// write error. Writes to a terminal go out line by line, so they interleave with standard error.
class CheckedOutputBuffer : public std::streambuf {
public:
    explicit CheckedOutputBuffer(int fd);
    ~CheckedOutputBuffer() override;
    CheckedOutputBuffer(const CheckedOutputBuffer&) = delete;
    CheckedOutputBuffer& operator=(const CheckedOutputBuffer&) = delete;

    // Flushes and closes the descriptor: some file systems report a lost write only there.
    // Returns the first error met since the start (0 when none).
    int finish();
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool drain();
    int fd_;
    bool line_buffered_;
    bool closed_ = false;
    int error_ = 0;
    std::vector<char> buffer_;
};

}  // namespace qvr
