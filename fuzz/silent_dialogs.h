// Dialogs for the fuzz targets: every box is dropped and every file dialog is cancelled, so an
// input can never make a target write a file.
#pragma once

#include "core/form/user_dialogs.h"

namespace qvr::fuzz {

class SilentDialogs final : public NoFileDialogs {
public:
    void show_error(const std::string&, const std::string&) override { ++boxes; }
    void show_info(const std::string&, const std::string&) override { ++boxes; }
    void console(const std::string&) override {}

    int boxes = 0;
};

}  // namespace qvr::fuzz
