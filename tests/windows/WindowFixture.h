#pragma once

// What the window tests share: the three windows made afresh for every test
// function, the program's run state as the windows leave it, and helpers
// that answer dialogs, type and read pictures.

#include "mainwindow/Startup.h"
#include "model/Runs.h"
#include "model/Transient.h"
#include "scope/CursorPair.h"
#include "scope/DisplayScale.h"
#include "study/Study.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include <sys/resource.h>

class QAction;
class QFileDialog;
class QLineEdit;
class QMenu;

namespace zorvek::testing {

// The base of every window test: the main window shown before each test
// function, all windows destroyed after it.
class WindowTestCase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

// The owner of the runs that the windows are handed, made with them and gone
// with them. The tests reach the runs only through these, so that a change
// in how the windows get them is made here alone.
inline std::optional<Runs> &heldRuns()
{
    static std::optional<Runs> runs;
    return runs;
}
inline Runs &runs() { return *heldRuns(); }
inline std::unique_ptr<Study> &heldStudy()
{
    static std::unique_ptr<Study> study;
    return study;
}
inline SimulationState &state() { return runs().state(); }

// The three windows with a fresh owner of the runs, the user's separator a
// comma; and their end.
inline void createTestWindows()
{
    heldRuns().emplace();
    heldStudy() = std::make_unique<Study>();
    createWindows(*heldRuns(), *heldStudy(), QStringLiteral(","));
}
inline void destroyTestWindows()
{
    destroyWindows();
    heldStudy().reset();
    heldRuns().reset();
}

struct ShownBox {
    QString caption;
    QString text;
    bool modal = false;
    bool critical = false;
};

// Runs the action and closes, through its OK button, every error box it
// opens, recording what each showed. A question is answered yes.
QList<ShownBox> errorBoxesOf(const std::function<void()> &action);

// Gives the next file dialog to answer once it is the active modal window.
// On a loaded machine the dialog may open well after the event loop first
// turns, so it is looked for every few milliseconds, for a few seconds at
// most; a test that ends with an answer not given fails.
void whenFileDialogOpens(std::function<void(QFileDialog *)> answer);

// Answers the next file dialog: a path to accept, or an empty one to cancel.
void answerFileDialog(const QString &path);

void replaceText(QLineEdit *edit, const QString &text);

// Bytes of address space the process holds now.
rlim_t addressSpaceInUse();

QRect desktop();

bool hasGreen(const QImage &image, QRect area);

// Alt with a Cyrillic letter, as a Russian keyboard sends it.
void pressMnemonic(char16_t letter);

QAction *actionNamed(QMenu *menu, const QString &text);

// The cursors' colours, bright or dim; none of the trace's, the exact
// curve's, the warnings' or the labels'.
bool isCursorColour(QColor colour);

int cursorPixelsInColumn(const QImage &image, int x);

CursorPair shownCursors();

// The sample that trace column c shows, as the readout is to read it.
std::size_t sampleOfColumn(int column);

} // namespace zorvek::testing
