// The command line reaches real ports through the serial side it loads from its own places, and
// needs nothing of it for the commands that never touch a port.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;

TEST(CliSerialSide, PortsAreListedThroughTheSerialSide) {
    const CliResult r = run_cli("ports --all --json");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"ports\""), std::string::npos) << r.out;
}

// A command line copied away from its serial side still does everything without a port, and
// says what is missing when a port is wanted. A search path pointing at a serial side is not
// followed: only the program's own places count.
TEST(CliSerialSide, WithoutItsSerialSideOnlyPortsFailAndSaySo) {
    const fs::path dir = qvr::testing::scratch_folder() / "lone_cli";
    fs::create_directories(dir);
    const fs::path lone = dir / "qvr62471-cli";
    fs::copy_file(QVR_CLI_PATH, lone, fs::copy_options::overwrite_existing);
    const std::string build_dir = fs::path(QVR_CLI_PATH).parent_path().string();
    const auto run_lone = [&](const std::string& args) {
        const std::string out = (dir / "out").string(), err = (dir / "err").string();
        const int raw = std::system(("LD_LIBRARY_PATH='" + build_dir + "' '" + lone.string() +
                                     "' " + args + " >'" + out + "' 2>'" + err + "'")
                                        .c_str());
        std::ifstream e(err);
        std::stringstream text;
        text << e.rdbuf();
        return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str());
    };

    const auto image = run_lone("image '" + test_data("cv_defaults.yaml") + "'");
    EXPECT_EQ(image.first, 0) << image.second;

    for (const std::string args : {"ports", "dump --port /dev/ttyUSB0"}) {
        const auto r = run_lone(args);
        EXPECT_EQ(r.first, 3) << args;
        EXPECT_NE(r.second.find("cannot load the serial port support (libqvr62471-serial.so)"),
                  std::string::npos)
            << args << ": " << r.second;
    }
    fs::remove_all(dir);
}

}  // namespace
