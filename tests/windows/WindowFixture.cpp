/*
 * Gives window tests a fresh set of windows each time, and helpers that answer modal dialogs, send
 * keys and check pixels. A modal dialog holds its caller in a nested event loop, so the dialog
 * helpers work from timers started before the action that opens it. Pending file dialog answers
 * sit in one shared list, which cleanup() checks and then empties.
 */
#include "windows/WindowFixture.h"

#include "mainwindow/Startup.h"
#include "mainwindow/Unit1.h"
#include "oscilloscope/Unit3.h"

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace zorvek::testing {

namespace {

// How long an answer waits for its dialog, and how often it looks.
constexpr int kDialogWaitMs = 5000;
constexpr int kDialogPollMs = 5;

// The answers given for file dialogs, each dropped when its test ends, so
// that none is left to answer a later test's dialog.
std::vector<std::unique_ptr<QTimer>> &waitingAnswers()
{
    static std::vector<std::unique_ptr<QTimer>> answers;
    return answers;
}

} // namespace

void WindowTestCase::initTestCase()
{
    // The file dialog keeps its state in the settings: keep it out of the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void WindowTestCase::init()
{
    createTestWindows();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void WindowTestCase::cleanup()
{
    // Read this before the list is cleared, as clearing destroys the timers. A poll still active
    // has neither met a dialog nor run out of time.
    const bool unanswered = std::any_of(waitingAnswers().begin(), waitingAnswers().end(),
                                        [](const std::unique_ptr<QTimer> &poll) { return poll->isActive(); });
    waitingAnswers().clear();
    destroyTestWindows();
    // Checked last because QVERIFY2 returns on failure, which would skip the tear-down above.
    QVERIFY2(!unanswered, "a file dialog was to be answered, but none opened");
}

// Runs the action and returns the boxes it showed, in order. The timer can fire only while an
// event loop runs, such as the one a modal box starts inside the action.
QList<ShownBox> errorBoxesOf(const std::function<void()> &action)
{
    QList<ShownBox> shown;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The save dialog's question before it overwrites a file: yes.
        if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        // Copy the details before the click: it ends the box's loop, and its owner may then
        // destroy it.
        shown.append({box->windowTitle(), box->text(), box->windowModality() == Qt::ApplicationModal,
                      box->icon() == QMessageBox::Critical});
        box->button(QMessageBox::Ok)->click();
    });
    watcher.start();
    action();
    watcher.stop();
    return shown;
}

// Returns at once, so call it before the action that opens the dialog. The deadline counts from
// this call, not from the action.
void whenFileDialogOpens(std::function<void(QFileDialog *)> answer)
{
    QTimer *poll = waitingAnswers().emplace_back(std::make_unique<QTimer>()).get();
    poll->setInterval(kDialogPollMs);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, deadline = QDeadlineTimer(kDialogWaitMs), answer = std::move(answer)] {
                         auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                         if (!dialog && !deadline.hasExpired())
                             return;
                         // Stop first: the answer may start a nested event loop, where a running
                         // poll would fire again.
                         poll->stop();
                         QVERIFY(dialog);
                         answer(dialog);
                     });
    poll->start();
}

// An empty path cancels the dialog.
void answerFileDialog(const QString &path)
{
    whenFileDialogOpens([path](QFileDialog *dialog) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // selectFile() leaves the name box alone while it has the focus, as
        // it has when a dialog opens a second time.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

void replaceText(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // Selecting everything makes the first typed character replace the old text.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

rlim_t addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The first field is the total size in pages: 25600 pages of 4096 bytes give 104857600 bytes.
    return static_cast<rlim_t>(statm.readLine().split(' ').value(0).toULongLong()) *
           static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

QRect desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }

// Only exact green counts, not blended shades. QRect's bottom() and right() are inclusive, so a
// 10-pixel area from 0 covers 0 to 9.
bool hasGreen(const QImage &image, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 255, 0))
                return true;
    return false;
}

void pressMnemonic(char16_t letter)
{
    // Qt's key codes for A to Z equal the capital letters' codes, so pass a capital: 'F' is 0x46,
    // the same as Qt::Key_F.
    const QChar upper(letter);
    QTest::sendKeyEvent(QTest::Click, Form1, static_cast<Qt::Key>(upper.unicode()), QString(upper.toLower()),
                        Qt::AltModifier);
}

// The text must match exactly, including any '&' that marks a mnemonic; null means no such action.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The red limit keeps out white, whose blue is also 255.
bool isCursorColour(QColor colour) { return colour.blue() >= 140 && colour.red() < 128; }

int cursorPixelsInColumn(const QImage &image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += isCursorColour(image.pixelColor(x, y));
    return count;
}

CursorPair shownCursors() { return Form3->options().cursors.value_or(CursorPair{}); }

// Uses the width and last index of the moment, so ask again after either changes.
std::size_t sampleOfColumn(int column)
{
    return traceSampleIndex(column, state().LastIndex, Form3->width(), state().IL6.size());
}

} // namespace zorvek::testing
