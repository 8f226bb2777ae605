#pragma once

#include <QString>

// Start-up and the end of the program, shared by main() and the window tests.
namespace zorvek {

// Creates the main window, then the about box and the oscilloscope window,
// both hidden. decimalSeparator: the user's, read once here.
void createWindows(const QString &decimalSeparator);

// Destroys the windows and releases the sample arrays.
void destroyWindows();

} // namespace zorvek
