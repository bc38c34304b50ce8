// The drawing of `qvr62471-cli plot`: the window's monitoring charts drawn from a data log,
// without a display. It lives in its own program, qvr62471-plot, so that no other command of
// the command line loads the drawing libraries.
#pragma once

#include <QCoreApplication>
#include <memory>
#include <ostream>
#include <string>

namespace qvr::cli {

// The application object for drawing: a GUI application on the offscreen platform unless
// QT_QPA_PLATFORM names another, so it runs without a display.
std::unique_ptr<QCoreApplication> make_drawing_application(int& argc, char** argv);

// Writes the charts of the whole log into `output` (.png, or .svg where the build has Qt SVG).
// Exit status 2 for a bad log or an image that cannot be written.
int cmd_plot(const std::string& log, const std::string& output, int width, int height,
             bool allow_truncated, std::ostream& err);

}  // namespace qvr::cli
