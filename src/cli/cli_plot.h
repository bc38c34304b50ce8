// qvr62471-cli plot: hands the drawing to the qvr62471-plot program installed beside the command
// line, so that only this command loads the drawing libraries.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace qvr::cli {

inline constexpr int PLOT_DEFAULT_WIDTH = 1200;
inline constexpr int PLOT_DEFAULT_HEIGHT = 800;
// The largest picture drawn: what 256 MiB holds at four bytes a pixel (8192 x 8192).
inline constexpr std::int64_t PLOT_MAX_PIXELS = (std::int64_t{256} << 20) / 4;

// The drawing program: beside this program in a build folder, in ../lib/qvr62471 when
// installed. Empty when neither is there.
std::string plot_program_path();

// Runs the drawing program in place of this process; returns only when it cannot be started,
// having said why on `err` (exit status 1).
int run_plot_program(const std::string& log, const std::string& output, int width, int height,
                     bool allow_truncated, std::ostream& err);

}  // namespace qvr::cli
