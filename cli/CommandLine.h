#pragma once

#include <optional>

// The command line, a front door beside the windows: the same boxes, reader,
// solver, files and messages, with values from options and results on
// standard output or in a file. It runs under a QCoreApplication and needs
// no display.
namespace zorvek {
class Runs;
} // namespace zorvek

namespace zorvek::cli {

// Handles the arguments when they ask for the command line (an argument that
// starts with "--", or -h, -? or -v) and returns the exit status: 0 done, 1 a
// failure with the error box's message on standard error, 2 a usage error.
// Returns nothing otherwise, before anything of Qt is made, so that the
// caller opens the windows. argc and argv as main() got them; runs: the
// owner of the runs a command makes.
std::optional<int> run(int &argc, char *argv[], Runs &runs);

} // namespace zorvek::cli
