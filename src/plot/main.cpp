// qvr62471-plot: the drawing of `qvr62471-cli plot`, which starts it in its own place with
//   qvr62471-plot --width PX --height PX [--allow-truncated] -- LOG OUTPUT
// The command line checks the user's arguments; this program trusts only their form.
#include <QCoreApplication>
#include <charconv>
#include <clocale>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/cli_options.h"
#include "plot/plot_drawing.h"

namespace {

bool pixels(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0;
    bool allow_truncated = false;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string arg = argv[i];
        if (arg == "--allow-truncated") {
            allow_truncated = true;
        } else if ((arg == "--width" || arg == "--height") && i + 1 < argc &&
                   pixels(argv[i + 1], arg == "--width" ? width : height)) {
            ++i;
        } else {
            break;
        }
    }
    if (i + 3 != argc || std::strcmp(argv[i], "--") != 0 || width == 0 || height == 0) {
        std::cerr << "qvr62471-plot draws for qvr62471-cli plot; run that instead\n";
        return qvr::cli::kUsage;
    }
    const auto app = qvr::cli::make_drawing_application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return qvr::cli::cmd_plot(argv[i + 1], argv[i + 2], width, height, allow_truncated, std::cerr);
}
