// Every command of qvr62471-cli, in the order its usage lists them. A new command is one file
// defining its add_..._command and one line here.
#include "cli/command_line.h"

namespace qvr::cli {

void add_image_command(CommandLine&);
void add_ports_command(CommandLine&);
void add_dump_command(CommandLine&);
void add_write_command(CommandLine&);
void add_sweep_command(CommandLine&);
void add_defaults_command(CommandLine&);
void add_monitor_command(CommandLine&);
void add_decode_command(CommandLine&);
void add_read_command(CommandLine&);
void add_verify_command(CommandLine&);
void add_diff_command(CommandLine&);
void add_plot_command(CommandLine&);
void add_summary_command(CommandLine&);
void add_tune_command(CommandLine&);

void add_all_commands(CommandLine& line) {
    for (auto add : {add_image_command, add_ports_command, add_dump_command, add_write_command,
                     add_sweep_command, add_defaults_command, add_monitor_command,
                     add_decode_command, add_read_command, add_verify_command, add_diff_command,
                     add_plot_command, add_summary_command, add_tune_command})
        add(line);
}

}  // namespace qvr::cli
