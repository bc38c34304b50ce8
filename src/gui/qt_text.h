// The core speaks std::string (UTF-8); the widgets take QString.
#pragma once

#include <QString>
#include <string>

namespace qvr {

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace qvr
