// What the mains of the full-screen programs share around their own class: a command line that
// takes no argument but --help and --version, and the run on the real terminal, given back as it
// was found.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/console/console.h"
#include "shared/dos/desqview.h"

namespace marl {

// nullopt when there is no argument (go on); else the exit status: 0 after printing `usage` for
// --help or -h, or "<program> <version>" for --version; 2 after naming an unknown argument on
// standard error. With `config_dir`, also -c DIR, --config DIR and --config=DIR, whose DIR is
// stored there.
std::optional<int> handle_command_line(std::string_view program, std::string_view usage, int argc,
                                       char** argv, std::string* config_dir = nullptr);

// Takes over the terminal, runs `body` on a Console over it, gives the terminal back; the exit
// status: 0, or 1 after saying on standard output why the terminal could not be had.
int run_on_terminal(std::string_view program, Desqview& desqview,
                    const std::function<void(Console&)>& body);

}  // namespace marl
