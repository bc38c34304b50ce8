// Dialogs for the fuzz targets: every box is dropped and every file dialog is cancelled, so an
// input can never make a target write a file.
#pragma once

#include "core/form/user_dialogs.h"

namespace qvr::fuzz {

class SilentDialogs final : public UserDialogs {
public:
    void show_error(const std::string&, const std::string&) override { ++boxes; }
    void show_info(const std::string&, const std::string&) override { ++boxes; }
    std::optional<std::string> ask_save_file(const std::string&, const std::string&,
                                             const std::vector<FileType>&) override {
        return std::nullopt;
    }
    std::optional<std::string> ask_open_file(const std::vector<FileType>&) override {
        return std::nullopt;
    }
    void set_clipboard(const std::string&) override {}
    void console(const std::string&) override {}

    int boxes = 0;
};

}  // namespace qvr::fuzz
