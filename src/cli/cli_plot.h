// qvr62471-cli plot: the window's monitoring charts drawn from a data log, without a display.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace qvr::cli {

// The application object for a command line. Drawing needs a GUI application; `plot` gets one
// on the offscreen platform unless QT_QPA_PLATFORM names another, so it runs without a display.
std::unique_ptr<QCoreApplication> make_cli_application(int& argc, char** argv);

inline constexpr int PLOT_DEFAULT_WIDTH = 1200;
inline constexpr int PLOT_DEFAULT_HEIGHT = 800;
// The largest picture drawn: what 256 MiB holds at four bytes a pixel (8192 x 8192).
inline constexpr std::int64_t PLOT_MAX_PIXELS = (std::int64_t{256} << 20) / 4;

// Writes the charts of the whole log into `output` (.png, or .svg where the build has Qt SVG).
// Exit status 2 for a bad log or an image that cannot be written.
int cmd_plot(const std::string& log, const std::string& output, int width, int height,
             bool allow_truncated, std::ostream& err);

}  // namespace qvr::cli
