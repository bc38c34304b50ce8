// The commands of qvr62471-cli. Each returns the process exit status; failures are thrown and
// turned into messages and statuses by main().
#pragma once

#include <iosfwd>

#include "cli/cli_options.h"

namespace qvr::cli {

int cmd_image(const Options& o, std::ostream& out);
int cmd_ports(const Options& o, std::ostream& out);
int cmd_dump(const Options& o, std::ostream& out);
int cmd_write(const Options& o, std::ostream& out, std::ostream& err);
int cmd_sweep(const Options& o, std::ostream& out);
// The configuration file a first start of the window autosaves, from the same form model;
// the user's configuration folder is neither read nor written. Messages go to `err`.
int cmd_defaults(const Options& o, std::ostream& out, std::ostream& err);

}  // namespace qvr::cli
