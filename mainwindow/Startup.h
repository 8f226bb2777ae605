#pragma once

#include <QString>

class QTranslator;

// Start-up and the end of the program, shared by main() and the window tests.
namespace zorvek {

// What the process sets up for itself first: a write beyond the file-size
// limit then fails with an error the program reports, rather than ending it,
// and a signal that ends it leaves no new file of a write under way.
void prepareProcess();

// Installs Qt's own Russian translations whatever the locale, so that the
// toolkit's dialogs and buttons speak the program's language. Returns the
// translator, owned by the application, or nullptr when the catalogue is
// missing.
QTranslator *installQtTranslation();

class Runs;
class Study;

// Creates the main window, then the about box and the oscilloscope window,
// both hidden, all handed the owner of the runs, the main window the study's
// owner too. decimalSeparator: the user's, read once here.
void createWindows(Runs &runs, Study &study, const QString &decimalSeparator);

// Destroys the windows.
void destroyWindows();

} // namespace zorvek
