#pragma once

#include <optional>
#include <string>

// The command line, a front door beside the windows: the same boxes, reader,
// solver, files and messages, with values from options and results on
// standard output or in a file. It runs under a QCoreApplication and needs
// no display.
namespace zorvek {
class Runs;
} // namespace zorvek

namespace zorvek::cli {

// What main() does after the command line: exit with a status, or open the
// windows, with a values file's boxes when the arguments named one.
struct NextStep {
    std::optional<int> exitStatus;
    std::optional<std::string> valuesFile; // its name's bytes
};

// Handles the arguments unless they ask for the windows (none at all, only
// Qt's own options, or with them one values file, FILE.zorvek) and gives the
// exit status: 0 done, 1 a failure with the error box's message on standard
// error, 2 a usage error, each before any window or display is touched. For
// the windows, gives no status, before anything of Qt is made, so that the
// caller opens them; or 1 with one line on standard error when there is no
// display to open them on. argc and argv as main() got them, left as they are
// for QApplication; runs: the owner of the runs a command makes.
NextStep run(int &argc, char *argv[], Runs &runs);

} // namespace zorvek::cli
