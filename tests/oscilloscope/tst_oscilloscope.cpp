// The oscilloscope window: where it stands, its redraws, its screenshot and
// save dialogs, the clipboard, the samples as CSV, the cursors under the mouse
// and keys, and the tooltip.

#include "mainwindow/Startup.h"
#include "mainwindow/Unit1.h"
#include "model/NumberText.h"
#include "oscilloscope/Unit3.h"
#include "studywindow/StudyWindow.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>

using namespace zorvek::testing;

// Drives the real windows with simulated clicks, keys and help events, then checks what came out:
// pixels of Form3->surface(), files in a temporary folder, the clipboard or the tooltip text. Most
// cases open the oscilloscope from Form1, start a run with BitBtn3 and compare Form3 with the
// samples in state(). Picture coordinates recur throughout: the window is 517 by 323, trace column
// c lies at x = c + 21, and the time axis starts at y = 161. Dialog answers are arranged before
// the action that opens the dialog, and the result is read as soon as that action returns.
class TestOscilloscope : public WindowTestCase {
    Q_OBJECT

private slots:
    void oscilloscopePlacement();
    void hiddenOscilloscopeLosesTrace();
    void buttonRepaintsBringNoTrace();
    void screenshotThroughDialog();
    void screenshotCancelled();
    void screenshotToUncreatablePath();
    void screenshotFolderMustExist();
    void fileSizeLimitFailsTheSave();
    void pictureToClipboardAndFiles();
    void pictureSuffixFollowsTheFilter();
    void samplesToCsv();
    void cursorsFollowKeysAndMouse();
    void tooltipReadsTheColumn_data();
    void tooltipReadsTheColumn();
};

// Follows one window through open, drag, second click, hide and reopen. The corner rectangle
// computed on first opening is reused at the end, so both openings must give the same geometry.
void TestOscilloscope::oscilloscopePlacement()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Осциллограф"));
    QCOMPARE(Form3->size(), QSize(517, 323));
    QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
    // The left edge is the desktop's right end less the frame's width, which puts the frame flush
    // with the top-right corner. Frame sizes are used rather than client sizes, so any window
    // borders stay on the desktop too.
    const QRect corner(desktop().left() + desktop().width() - Form3->frameGeometry().width(), desktop().top(),
                       Form3->frameGeometry().width(), Form3->frameGeometry().height());
    QCOMPARE(Form3->frameGeometry(), corner);
    QCOMPARE(Form3->surface().pixelColor(100, 161), QColor(Qt::white)); // the axis

    // Dragged away, the oscilloscope button only brings it to the front.
    Form3->move(100, 100);
    // A window manager may carry out a move later than the call, so the position is polled.
    // Without the wait, the click below could be judged against a move still under way.
    QTRY_COMPARE(Form3->frameGeometry().topLeft(), QPoint(100, 100));
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QCOMPARE(Form3->frameGeometry().topLeft(), QPoint(100, 100));

    // Hidden and shown again, it is back in the corner.
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QVERIFY(!Form3->isVisible());
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QCOMPARE(Form3->frameGeometry(), corner);
}

// Separates the run from its drawing: hiding the window drops the picture of the trace but not the
// run, and reopening alone does not draw it again.
void TestOscilloscope::hiddenOscilloscopeLosesTrace()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // The area starts at x = 21, where the trace begins, and is 517 - 21 = 496 wide. Its 40 rows
    // from y = 150 take in the axis at 161.
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));

    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    // The run must still count as ready here. Otherwise the missing green below could simply mean
    // that there was nothing to draw.
    QVERIFY(state().TraceReady);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));
    // The axis is still white, so the reopened window shows its graticule and lacks only the
    // trace.
    QCOMPARE(Form3->surface().pixelColor(100, 161), QColor(Qt::white));

    // The next trace redraw brings it back.
    Form1->TrackBar1->setValue(999);
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));
}

// Starts from the same state as the previous case, a finished run with no trace on the reopened
// oscilloscope, and checks that repaints caused by the main window's buttons leave it that way.
void TestOscilloscope::buttonRepaintsBringNoTrace()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));

    // Buttons are not opaque: a hover or a press repaints the window under
    // them, which is not the main window's own surface being shown.
    for (QPushButton *button : {Form1->BitBtn3, Form1->BitBtn2, Form1->BitBtn1, Form1->Button1}) {
        // The move gives the button its hover look and repaint() paints at once, without waiting
        // for the event loop, so every button is painted before the check below.
        QTest::mouseMove(button);
        button->repaint();
    }
    // Pressed, and let go outside, so that no click follows.
    QTest::mousePress(Form1->BitBtn3, Qt::LeftButton);
    Form1->BitBtn3->repaint();
    // The point (-5, -5) is relative to the button and so outside it; Qt then emits no clicked
    // signal. A click on BitBtn3 would start a new run and draw the trace, spoiling the case.
    QTest::mouseRelease(Form1->BitBtn3, Qt::LeftButton, {}, QPoint(-5, -5));
    // Paint events still in the queue are delivered before the surface is examined, so a late
    // repaint cannot escape the check.
    QCoreApplication::processEvents();
    QVERIFY(state().TraceReady);
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));

    // A slider signals only a changed value. One step from 50 moves the axis by 4 pixels, from 161
    // to 165, which is still inside the area searched for green.
    Form1->TrackBar2->setValue(51);
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));
}

void TestOscilloscope::screenshotThroughDialog()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shot.bmp"));
    // Read before the dialog has been answered, so this is the name it offers by itself; the end
    // of the case reads the same property to find the confirmed path.
    QCOMPARE(QFileInfo(Form3->screenshotDialog()->selectedFiles().value(0)).fileName(), QStringLiteral("ScrShot.bmp"));
    answerFileDialog(path);
    QVERIFY(errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); }).isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    const QImage image(path, "BMP");
    // The screenshot has the size of the whole frame, yet the pixels below are looked up at the
    // surface's own coordinates. The two agree only where the frame adds nothing above or to the
    // left.
    QCOMPARE(image.size(), Form3->frameGeometry().size());
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
    QCOMPARE(image.pixelColor(100, 161), QColor(Qt::white));
    // Column 0 shows sample 0, whose value is zero, so the trace starts exactly on the axis. Green
    // here rather than white shows that the trace is painted over the axis.
    QCOMPARE(image.pixelColor(21, 161), QColor(0, 255, 0));
    // The dialog opens next time with the path just confirmed.
    QCOMPARE(Form3->screenshotDialog()->selectedFiles().value(0), path);
}

void TestOscilloscope::screenshotCancelled()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTemporaryDir folder;
    // The dialog is pointed at the empty folder so that a file written in spite of the cancel,
    // under the offered name, would land where the check looks.
    Form3->screenshotDialog()->setDirectory(folder.path());
    answerFileDialog(QString());
    QVERIFY(errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); }).isEmpty());
    // Hidden files are listed as well, so a temporary file left behind would also fail the case.
    QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestOscilloscope::screenshotToUncreatablePath()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    // A folder that exists but takes no new files, even from root.
    const QString path = QStringLiteral("/sys/shot.bmp");
    answerFileDialog(path);
    const QList<ShownBox> boxes = errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("tst_oscilloscope"));
    // Only the fixed beginning and the closing full stop are compared. The reason between them
    // comes from the system and may differ in wording.
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)),
             qPrintable(boxes[0].text));
    QVERIFY(boxes[0].text.endsWith(QLatin1Char('.')));
    QVERIFY(!QFileInfo::exists(path));
}

// The folder is refused by the dialog itself, before any save is attempted, so the warning has to
// be caught while the dialog is still open. That is why one box catcher runs inside the dialog's
// callback.
void TestOscilloscope::screenshotFolderMustExist()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing/shot.bmp"));
    QList<ShownBox> warnings;
    whenFileDialogOpens([&](QFileDialog *dialog) {
        dialog->selectFile(missing);
        // The dialog warns and stays open.
        warnings = errorBoxesOf([dialog] { QMetaObject::invokeMethod(dialog, "accept"); });
        // An accepted dialog would have closed. It is rejected afterwards, because the click that
        // opened it returns only when the dialog is done.
        QVERIFY(dialog->isVisible());
        dialog->reject();
    });
    QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings[0].text.contains(QStringLiteral("does not exist")));
    // Directories are listed too, so the case also fails if the missing folder was created on the
    // way.
    QVERIFY(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Makes a write fail halfway through rather than at opening: the file can be created, but the
// picture does not fit under the limit. The earlier file of that name must come through unharmed.
void TestOscilloscope::fileSizeLimitFailsTheSave()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's own files would meet the limit");
#endif
    // The program's own start-up decides what the signal does.
    const auto previous = std::signal(SIGXFSZ, SIG_DFL);
    zorvek::prepareProcess();
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shot.bmp"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    // The picture has at least 517 × 323 = 166,991 pixels, so even one byte for each is far beyond
    // 65,536. Only the soft limit is lowered, since a process may raise that again up to the hard
    // one.
    limited.rlim_cur = 65536;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    answerFileDialog(path);
    const QList<ShownBox> boxes = errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); });
    // Limit and signal handling go back before the results are checked: a failing QCOMPARE returns
    // from the function at once and would leave both in force for the cases that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Cannot create file \"")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(qt_error_string(EFBIG)), qPrintable(boxes[0].text));
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The old content is intact and the listing below holds that one name, so a failed save
    // neither truncates the existing file nor leaves a partial one beside it.
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("shot.bmp")});
}

// One image of the surface serves as the reference for three outputs. The clipboard and the PNG
// must match it pixel for pixel; the SVG is rendered back and may differ slightly.
void TestOscilloscope::pictureToClipboardAndFiles()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // A step of 5000 gives only 200 samples, so the trace is a visible staircase and stands apart
    // from the exact curve switched on below.
    Form1->Edit1->setText(QStringLiteral("5000"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    Form3->exactSolutionAction()->setChecked(true);
    const QImage screen = Form3->surface();

    // Ctrl+C copies the picture as the screen shows it.
    QGuiApplication::clipboard()->clear();
    Form3->activateWindow();
    QTest::keyClick(Form3, Qt::Key_C, Qt::ControlModifier);
    // Both sides are brought to one format, because images that look alike can still compare
    // unequal when their pixel formats differ. The clipboard is polled, as it may be filled after
    // the key press returns.
    QTRY_COMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 screen.convertToFormat(QImage::Format_RGB32));

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("scope.png"));
    answerFileDialog(png);
    QVERIFY(errorBoxesOf([] { Form3->savePictureFileAction()->trigger(); }).isEmpty());
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB32), screen.convertToFormat(QImage::Format_RGB32));

    // The SVG is drawn by the same painting: rendered back, it shows the
    // screen's picture; its labels are text.
    const QString svg = folder.filePath(QStringLiteral("scope.svg"));
    answerFileDialog(svg);
    QVERIFY(errorBoxesOf([] { Form3->savePictureFileAction()->trigger(); }).isEmpty());
    QFile file(svg);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(QDir(folder.path()).entryList(QDir::Files).join(u' ')));
    const QByteArray xml = file.readAll();
    QVERIFY(xml.contains("<text") && xml.contains("0,5") && xml.contains("<polyline"));
    QVERIFY(xml.contains("<title>Осциллограф</title>"));
    QSvgRenderer renderer(xml);
    QVERIFY(renderer.isValid());
    // The view box equals the window's logical size, so one SVG unit is one window pixel and the
    // rendering below needs no further scaling.
    QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), Form3->size()));
    QImage rendered(Form3->size(), QImage::Format_RGB32);
    rendered.fill(Qt::black);
    {
        // The inner block destroys the painter, and so finishes the drawing, before the image is
        // read.
        QPainter painter(&rendered);
        renderer.render(&painter, QRectF(QPointF(0, 0), Form3->size()));
    }
    // On a screen with a device pixel ratio above 1 the surface holds more pixels than the
    // window's logical size. Scaling it down makes the pixels correspond one to one.
    const QImage shown = screen.convertToFormat(QImage::Format_RGB32).scaled(Form3->size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y), b = rendered.pixelColor(x, y);
            // A pixel counts when its three component differences add up to more than 192 of a
            // possible 765. White against black gives 765 and counts; 64 in each component gives
            // exactly 192 and does not, which leaves room for antialiasing.
            differing +=
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 192;
        }
    }
    // The bound is one pixel in fifty: 517 × 323 / 50 = 3339 in whole numbers.
    QVERIFY2(differing < shown.width() * shown.height() / 50, qPrintable(QString::number(differing)));
}

void TestOscilloscope::pictureSuffixFollowsTheFilter()
{
    // A name typed without an extension gets the one of the type chosen, in
    // the oscilloscope's picture dialog and the study window's.
    for (QFileDialog *dialog : {Form3->pictureFileDialog(), Form1->studyWindow()->pictureDialog()}) {
        // This is the object name Qt gives the type list in its own file dialog. A native dialog
        // has no such child, and the check below would then stop the case.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("png"));
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentText(), QStringLiteral("Картинка SVG (*.svg)"));
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("svg"));
        QTest::keyClick(types, Qt::Key_Up);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("png"));
    }
}

// Takes the save action through its states in order: disabled without a run, enabled after one
// even when the trace is hidden, then a full save, a cancelled save, and disabled again after a
// failed run.
void TestOscilloscope::samplesToCsv()
{
    // No completed run: nothing to save.
    emit Form3->contextMenu()->aboutToShow();
    // The action's state is refreshed by the menu's aboutToShow signal, so the test emits it
    // before each look instead of opening the menu.
    QVERIFY(!Form3->saveSamplesAction()->isEnabled());

    Form3->showOscilloscope();
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // An edit hides the trace; the run's samples are still there to save.
    QTest::keyClicks(Form1->Edit7, QStringLiteral("0"));
    emit Form3->contextMenu()->aboutToShow();
    QVERIFY(Form3->saveSamplesAction()->isEnabled());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    answerFileDialog(path);
    QVERIFY(errorBoxesOf([] { Form3->saveSamplesAction()->trigger(); }).isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine(), QByteArray("t (s);IL6 (A);IL7 (A);UC2 (V)\n"));
    // Sample 1 of the default run, with the user's separator.
    QCOMPARE(file.readLine(), QByteArray("0;0;0;0\n"));
    const QList<QByteArray> second = file.readLine().trimmed().split(';');
    QCOMPARE(second.size(), 4);
    QCOMPARE(QByteArray(second[2]).replace(',', '.').toDouble(), state().IL7[1]);
    // The header and two samples have been read already. At the end of the file readLine() returns
    // an empty array, so the total is 1 header + 1,000,000 samples = 1,000,001.
    std::size_t rows = 3;
    while (!file.readLine().isEmpty())
        ++rows;
    QCOMPARE(rows, std::size_t{1'000'001});
    file.close();

    // Cancelled from its progress dialog: the old file stays as it was.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    file.close();
    // The timer can fire only if the save lets events through while it writes. It looks for the
    // progress dialog every millisecond, because that dialog does not exist until the save is
    // under way.
    QTimer canceller;
    canceller.setInterval(1);
    QObject::connect(&canceller, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(widget))
                progress->cancel();
    });
    canceller.start();
    answerFileDialog(path);
    QVERIFY(errorBoxesOf([] { Form3->saveSamplesAction()->trigger(); }).isEmpty());
    canceller.stop();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("run.csv")});

    // A run that fails leaves no completed run to save.
    Form1->Edit4->setText(QStringLiteral("0"));
    // The list of boxes is dropped on purpose: here the catcher only keeps the error box from
    // holding up the test.
    errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); });
    emit Form3->contextMenu()->aboutToShow();
    QVERIFY(!Form3->saveSamplesAction()->isEnabled());
}

// Positions are checked against the starting pair, columns 165 and 330, so each step's expected
// value follows from the ones before it.
void TestOscilloscope::cursorsFollowKeysAndMouse()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    Form3->cursorsAction()->setChecked(true);
    const zorvek::CursorPair start = shownCursors();

    // A click on the picture away from both cursors only takes the focus:
    // neither jumps to it.
    Form3->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    QSignalSpy redraws(Form3, &TForm3::optionsChanged);
    // With the second cursor at column 330 this is x = 330 + 21 + 40 = 391, well away from both
    // lines.
    QTest::mouseClick(Form3, Qt::LeftButton, {}, QPoint(start.columns[1] + 21 + 40, 150));
    QCOMPARE(QApplication::focusWidget(), Form3);
    QCOMPARE(shownCursors().columns, start.columns);
    QCOMPARE(shownCursors().active, 0);
    QCOMPARE(redraws.count(), 0);

    // The arrows move the active one a column at a time, ten with Shift;
    // Tab switches.
    QTest::keyClick(Form3, Qt::Key_Left);
    QCOMPARE(shownCursors().columns[0], start.columns[0] - 1);
    QTest::keyClick(Form3, Qt::Key_Right, Qt::ShiftModifier);
    // One column left and ten right: 165 - 1 + 10 = 174, which is 9 past the start.
    QCOMPARE(shownCursors().columns[0], start.columns[0] + 9);
    QTest::keyClick(Form3, Qt::Key_Tab);
    QCOMPARE(shownCursors().active, 1);
    QCOMPARE(QApplication::focusWidget(), Form3);
    QTest::keyClick(Form3, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(Form3, Qt::Key_Right);
    QCOMPARE(shownCursors().columns[1], start.columns[1] - 9);
    QCOMPARE(shownCursors().columns[0], start.columns[0] + 9);
    QVERIFY(cursorPixelsInColumn(Form3->surface(), start.columns[1] - 9 + 21) > 0);
    QCOMPARE(cursorPixelsInColumn(Form3->surface(), start.columns[1] + 21), 0);
    // Five keys were pressed, Tab among them, and each asked for exactly one redraw; the click
    // before them asked for none.
    QCOMPARE(redraws.count(), 5);

    // A press a few pixels from a cursor's line takes it without a jump and
    // makes it the active one; a drag carries it, and it stops at the
    // trace's first column.
    const int grabbed = shownCursors().columns[0] + 21 + 3;
    QTest::mousePress(Form3, Qt::LeftButton, {}, QPoint(grabbed, 200));
    QCOMPARE(shownCursors().columns[0], start.columns[0] + 9);
    QCOMPARE(shownCursors().active, 0);
    QTest::mouseMove(Form3, QPoint(300, 210));
    // During a drag the cursor goes to the pointer's own column, 300 - 21 = 279. The 3 pixels
    // between the line and the press are not kept.
    QCOMPARE(shownCursors().columns[0], 300 - 21);
    QTest::mouseMove(Form3, QPoint(5, 210));
    QTest::mouseRelease(Form3, Qt::LeftButton, {}, QPoint(5, 210));
    // The pointer at x = 5 would mean column -16. The cursor stops at 1 rather than 0, and the
    // arrow key below cannot push it further.
    QCOMPARE(shownCursors().columns[0], 1);
    QTest::keyClick(Form3, Qt::Key_Left);
    QCOMPARE(shownCursors().columns[0], 1);
    QVERIFY(cursorPixelsInColumn(Form3->surface(), 22) > 0);

    // Just beyond the grab distance, a press takes nothing.
    const zorvek::CursorPair before = shownCursors();
    QTest::mousePress(Form3, Qt::LeftButton, {}, QPoint(before.columns[1] + 21 + 5, 200));
    QTest::mouseMove(Form3, QPoint(400, 210));
    QTest::mouseRelease(Form3, Qt::LeftButton, {}, QPoint(400, 210));
    QCOMPARE(shownCursors().columns, before.columns);

    // The window's buttons still answer.
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QVERIFY(!Form3->isVisible());
}

// The rows test both edges of the area that gives a tip. x = 22 is column 1 and x = 516 is column
// 495, the last inside a window 517 wide, while x = 21, column 0, gives none.
void TestOscilloscope::tooltipReadsTheColumn_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("shown");

    QTest::newRow("on the first cursor's column") << QPoint(165 + 21, 100) << true << true;
    QTest::newRow("first column") << QPoint(22, 250) << true << true;
    QTest::newRow("last column on the screen") << QPoint(516, 300) << true << true;
    QTest::newRow("left of the trace") << QPoint(21, 100) << true << false;
    QTest::newRow("over the buttons") << QPoint(450, 40) << true << false;
    QTest::newRow("no trace") << QPoint(165 + 21, 100) << false << false;
}

void TestOscilloscope::tooltipReadsTheColumn()
{
    QFETCH(QPoint, at);
    QFETCH(bool, run);
    QFETCH(bool, shown);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    if (run)
        QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // A tip left by an earlier case fades out first.
    QTRY_VERIFY(!QToolTip::isVisible());
    // The help event is built by hand and sent directly, so the case does not depend on the hover
    // delay or on where the real pointer is.
    QHelpEvent hover(QEvent::ToolTip, at, Form3->mapToGlobal(at));
    QCoreApplication::sendEvent(Form3, &hover);
    if (!shown) {
        QVERIFY(!QToolTip::isVisible());
        return;
    }
    QTRY_VERIFY(QToolTip::isVisible());
    // Column c shows sample c × 999999 / 517, rounded down. For x = 186 that is column 165 and
    // sample 319148.
    const std::size_t index = sampleOfColumn(at.x() - 21);
    const double time = static_cast<double>(index) * state().IntegrationStep;
    const QString expected = QString::fromStdString("t = " + zorvek::formatWithPrefix(time, "с", ",") + "\nIL6 = " +
                                                    zorvek::formatWithPrefix(state().IL6[index], "А", ","));
    QCOMPARE(QToolTip::text(), expected);
    // The expected text above is built with formatWithPrefix, so a slip there could go unnoticed.
    // This literal is independent of it: 319148 × 10 ns = 3.19148 ms, shown as 3,191.
    if (at.x() == 186)
        QVERIFY2(QToolTip::text().startsWith(QStringLiteral("t = 3,191 мс\nIL6 = ")), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included here, after the class.
QTEST_MAIN(TestOscilloscope)
#include "tst_oscilloscope.moc"
