// Where the program finds the files it ships with (the images/ folder).
#pragma once

#include <string>

namespace qvr {

// `relative_path` beside the executable when it is there (builds and installs copy images/ next
// to the program), else in the working directory, made absolute.
std::string resource_path(const std::string& relative_path);

}  // namespace qvr
