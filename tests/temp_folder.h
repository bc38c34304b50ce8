// Folders the tests write into, under the system's temporary folder, removed with everything in
// them: a test run leaves nothing behind.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qvr::testing {

// A fresh folder, removed when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "qvr_form_test_") {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The test program's own folder, made on first use and removed when the program ends.
inline const std::filesystem::path& scratch_folder() {
    static const TempFolder folder("qvr_tests_");
    return folder.path();
}

}  // namespace qvr::testing
