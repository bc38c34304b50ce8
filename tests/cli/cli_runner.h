// Runs the built qvr62471-cli and captures what a script would see.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "build_paths.h"
#include "temp_folder.h"

// The status is the exit code, or -1 when the shell that ran the command did not exit normally.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// The arguments go into a shell command as they are, so the shell splits them and callers must
// quote what should stay whole. Standard input is a file, so a program that reads it meets its end
// and does not hang.
inline CliResult run_cli(const std::string& args, const std::string& stdin_text = "") {
    namespace fs = std::filesystem;
    // Numbers the files of each call, so that a later run does not overwrite an earlier one's
    // output.
    static int counter = 0;
    fs::path dir = qvr::testing::scratch_folder() / "cli";
    fs::create_directories(dir);
    std::string n = std::to_string(counter++);
    fs::path out = dir / ("out" + n), err = dir / ("err" + n), in = dir / ("in" + n);
    std::ofstream(in) << stdin_text;
    std::string cmd = std::string(QVR_CLI_PATH) + " " + args + " <" + in.string() + " >" +
                      out.string() + " 2>" + err.string();
    int raw = std::system(cmd.c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

inline std::string test_data(const std::string& name) {
    return std::string(QVR_TEST_DATA_DIR) + "/" + name;
}
