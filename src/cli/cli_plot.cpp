/*
 * Finds the drawing program relative to this executable and replaces the process with it through
 * execv, so after a successful start nothing here runs any more and the exit status is the drawing
 * program's.
 */
#include "cli/cli_plot.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "cli/cli_options.h"
#include "core/output_file.h"

namespace qvr::cli {

std::string plot_program_path() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Our own file, not PATH nor the working folder: nobody else's program runs in its place.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path dir = self.parent_path();
    for (const fs::path& candidate :
         {dir / "qvr62471-plot", dir / ".." / "lib" / "qvr62471" / "qvr62471-plot"}) {
        // For /usr/bin/qvr62471-cli the second candidate comes out as
        // /usr/lib/qvr62471/qvr62471-plot.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
    }
    return {};
}

int run_plot_program(const std::string& log, const std::string& output, int width, int height,
                     bool allow_truncated, std::ostream& err) {
    const std::string program = plot_program_path();
    if (program.empty()) {
        err << "plot: the drawing program qvr62471-plot is not installed beside qvr62471-cli\n";
        return kUsage;
    }
    std::vector<std::string> args = {program, "--width", std::to_string(width), "--height",
                                     std::to_string(height)};
    if (allow_truncated) args.push_back("--allow-truncated");
    args.insert(args.end(), {"--", log, output});
    // execv wants an array of char pointers ended by a null one; these point into args, which must
    // not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Text still buffered in err would be lost once execv replaces the process image.
    err.flush();
    ::execv(program.c_str(), argv.data());
    err << "plot: " << program << ": cannot be started: " << errno_text(errno) << "\n";
    return kUsage;
}

}  // namespace qvr::cli
