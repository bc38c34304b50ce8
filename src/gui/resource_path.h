// Where the program finds the files it ships with (the images/ folder).
#pragma once

#include <string>

namespace qvr {

// The shared data folder of an installed program, relative to the folder of its executable
// (<prefix>/bin -> <prefix>/share/qvr62471).
inline constexpr const char* INSTALLED_DATA_DIR = "../share/qvr62471";

// The first of these that exists, made absolute and link-resolved: `relative_path` beside the
// executable (builds copy images/ there), in the installed data folder relative to the
// executable's prefix (packages put it there), in the working directory. When none exists, the
// working directory's path, so the message about the missing file names a real place.
std::string resource_path_in(const std::string& relative_path, const std::string& executable_dir,
                             const std::string& working_dir);

// resource_path_in with the running program's folder and the current working directory.
std::string resource_path(const std::string& relative_path);

}  // namespace qvr
