/*
 * Splits a command line into a command word, bare flags, options with values and positional words;
 * the caller lists the options that take a value, and any other option counts as a flag.
 */
#include "cli/cli_options.h"

#include <algorithm>

namespace qvr::cli {

bool Options::flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::optional<std::string> Options::value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

Options parse_options(int argc, char** argv, const std::vector<std::string>& valued) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0 && a.size() > 2) {
            auto eq = a.find('=');
            // For --port=x the '=' is at index 6, so 4 characters from index 2 give "port";
            // without '=' the rest of the word is the name.
            std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            bool takes_value = std::find(valued.begin(), valued.end(), name) != valued.end();
            if (!takes_value) {
                if (eq != std::string::npos) throw UsageError("--" + name + " takes no value");
                o.flags.push_back(name);
            } else if (eq != std::string::npos) {
                o.values[name] = a.substr(eq + 1);
            } else if (i + 1 < argc) {
                // The next word is taken whatever it begins with; ++i keeps the loop from reading
                // it a second time.
                o.values[name] = argv[++i];
            } else {
                throw UsageError("--" + name + " needs a value");
            }
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

}  // namespace qvr::cli
