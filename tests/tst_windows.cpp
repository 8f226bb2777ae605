/*
 * Drives the program's real windows with simulated clicks, keys and menu actions, and checks
 * widget texts, pictures pixel by pixel, files and the shared simulation state. Fresh windows are
 * made before each test and destroyed after it. Boxes and file dialogs block the call that opens
 * them, so their answers come from timers that fire inside the dialog's own event loop:
 * errorBoxesOf() wraps the action, while answerFileDialog() must be called before it. A typical
 * test shows Form3, runs the simulation through BitBtn3 of Form1, and compares Form3's surface
 * with a picture taken earlier or painted afresh.
 */
#include "analysiswindow/AnalysisWindow.h"
#include "mainwindow/Startup.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/Unit2.h"
#include "model/NumberText.h"
#include "model/RunRecord.h"
#include "model/Transient.h"
#include "oscilloscope/Unit3.h"
#include "scope/Renderers.h"
#include "scope/ScopePicture.h"
#include "tests/Fixtures.h"
#include "widgets/Assets.h"
#include "widgets/ErrorBox.h"

#include <QtTest>

#include <QAccessible>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextLayout>
#include <QTranslator>
#include <QTreeView>
#include <QXmlStreamReader>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

using zorvek::Box;
using zorvek::testing::kDefaultTexts;

namespace {

// Copies of what a message box showed, taken while it was open, since the checks run after it has
// closed.
struct ShownBox {
    QString caption;
    QString text;
    bool modal = false;
    bool critical = false;
};

// Runs the action and closes, through its OK button, every error box it
// opens, recording what each showed. A question is answered yes.
QList<ShownBox> errorBoxesOf(const std::function<void()> &action)
{
    QList<ShownBox> shown;
    QTimer watcher;
    // The action is stuck inside the box's nested event loop until somebody closes it; that loop
    // still serves timers, so a tick every 5 ms gets the chance to do so.
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&shown] {
        // The cast gives null when no modal widget is open and also when it is some other dialog,
        // such as a file dialog; the tick then does nothing and the next one looks again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The save dialog's question before it overwrites a file: yes.
        if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        // Recorded before the click on OK, as the click ends the box. The modal flag is true only
        // for application-wide modality, not for a box that blocks one window.
        shown.append({box->windowTitle(), box->text(), box->windowModality() == Qt::ApplicationModal,
                      box->icon() == QMessageBox::Critical});
        box->button(QMessageBox::Ok)->click();
    });
    // Started right before the action and stopped right after it, so only boxes opened while the
    // action runs are recorded. An empty list means that the action raised no error box.
    watcher.start();
    action();
    watcher.stop();
    return shown;
}

// Answers the next file dialog: a path to accept, or an empty one to cancel.
void answerFileDialog(const QString &path)
{
    // A zero timer waits until an event loop runs, which is the one of the dialog opened next. A
    // call made after the dialog has opened would come too late, as the opening call does not
    // return.
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // selectFile() leaves the name box alone while it has the focus, as
        // it has when a dialog opens a second time.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Types as a user would, so the handlers run after each key: "0,5" passes through "0" and "0,".
// The first key replaces the selection in one edit, so the box never goes through an empty text,
// which in the step box would raise an error.
void replaceText(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// Bytes of address space the process holds now.
rlim_t addressSpaceInUse()
{
    // The first field of statm is the total program size in pages: 100,000 pages of 4,096 bytes
    // make 409,600,000 bytes. If the file cannot be read the result is 0, and a limit built on it
    // would be far too low.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<rlim_t>(statm.readLine().split(' ').value(0).toULongLong()) *
           static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Covers all screens together, so its origin need not be (0, 0); this is why the placement checks
// add left() and top().
QRect desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }

// Looks for the trace's pure green. QRect's right() and bottom() are the last pixels inside, hence
// the <= in both loops.
bool hasGreen(const QImage &image, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 255, 0))
                return true;
    return false;
}

zorvek::SimulationState &state() { return zorvek::simulationState(); }

// Alt with a Cyrillic letter, as a Russian keyboard sends it.
void pressMnemonic(char16_t letter)
{
    // The letter must be passed in upper case: its code serves as the key code as it is, while the
    // text of the event is the lower case form. For U+041E the key is 0x041E and the text U+043E.
    const QChar upper(letter);
    QTest::sendKeyEvent(QTest::Click, Form1, static_cast<Qt::Key>(upper.unicode()), QString(upper.toLower()),
                        Qt::AltModifier);
}

} // namespace

// QtTest calls init() and cleanup() around each test and each data row, so a row starts with
// windows of its own. A slot whose name ends in _data supplies the rows for the slot of the same
// name without the ending.
class TestWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpState();
    void radioButtonsAreExclusive();
    void everyInputClearsTraceReady_data();
    void everyInputClearsTraceReady();
    void slidersKeepTraceReady();
    void stepTimeRuleWhileTyping_data();
    void stepTimeRuleWhileTyping();
    void emptiedStepBoxShowsConversionError();
    void runFillsSimulationState();
    void runFailuresShowErrorBox_data();
    void runFailuresShowErrorBox();
    void errorBoxText();
    void mnemonicsPressButtons();
    void closingEndsProgram_data();
    void closingEndsProgram();
    void aboutBoxPlacementAndEnter();
    void schematicUnderTheBoxes();

    void oscilloscopePlacement();
    void hiddenOscilloscopeLosesTrace();
    void buttonRepaintsBringNoTrace();
    void screenshotThroughDialog();
    void screenshotCancelled();
    void screenshotToUncreatablePath();
    void screenshotFolderMustExist();

    void radioButtonsAreWhite();
    void russianToolkitDialogs();
    void helpLinesFitTheMemo();
    void helpGlyphIsCrisp_data();
    void helpGlyphIsCrisp();
    void closeGlyphScales_data();
    void closeGlyphScales();
    void controlsHaveAccessibleTexts();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void fileSizeLimitFailsTheSave();
    void typedDirectionMarksStayQuoted();

    void contextMenusOfferTheAnalysis();
    void plainPictureUnchangedWithoutOverlay();
    void exactSolutionUnderTheTrace();
    void exactSolutionNeedsNoCopyOfTheRun();
    void stepAboveTheLimitWarnsInRed();
    void analysisWindowFollowsTheBoxes();
    void analysisWindowStandsBesideTheBoxes_data();
    void analysisWindowStandsBesideTheBoxes();
    void minimisedWindowsComeBack_data();
    void minimisedWindowsComeBack();
    void legendDocumentsThePicture();
    void pictureToClipboardAndFiles();
    void samplesToCsv();
    void cursorsOverThePicture();
    void cursorsFollowKeysAndMouse();
    void cursorReadoutFromTheSamples_data();
    void cursorReadoutFromTheSamples();
    void cursorReadoutWithoutTrace();
    void tooltipReadsTheColumn_data();
    void tooltipReadsTheColumn();
};

void TestWindows::initTestCase()
{
    // The file dialog keeps its state in the settings: keep it out of the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void TestWindows::init()
{
    // The comma becomes the decimal separator, which is why numbers are typed and expected as
    // "0,2" throughout.
    zorvek::createWindows(QStringLiteral(","));
    Form1->show();
    // Focus, geometry and painting are dependable only once the window is on the screen, so each
    // test waits for that here.
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestWindows::cleanup() { zorvek::destroyWindows(); }

void TestWindows::startUpState()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Zorvek v.1.1"));
    QCOMPARE(Form1->size(), QSize(647, 406));
    QCOMPARE(Form1->frameGeometry().left(), desktop().left());
    // QRect::bottom() is one less than top plus height, hence the + 1. The frame ends 40 pixels
    // above the desktop's bottom: at y = 984 on a desktop 1,024 high.
    QCOMPARE(Form1->frameGeometry().bottom() + 1, desktop().top() + desktop().height() - 40);

    // Box numbers run from 1 to 10 while the table of default texts starts at 0.
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(Form1->edit(static_cast<Box>(i))->text(), QString::fromLatin1(kDefaultTexts[i - 1]));
    QVERIFY(Form1->RadioButton1->isChecked());
    QVERIFY(!Form1->RadioButton2->isChecked() && !Form1->RadioButton3->isChecked());
    QCOMPARE(Form1->TrackBar1->value(), 1000);
    QCOMPARE(Form1->TrackBar2->value(), 50);
    QVERIFY(!state().TraceReady);
    QCOMPARE(QApplication::focusWidget(), Form1->BitBtn2);

    // Tab order, with only the checked radio button as a stop.
    QList<QWidget *> chain{Form1->BitBtn2};
    // The focus chain is a ring through all widgets, so the walk ends when it is back at BitBtn2.
    // The bound of 100 stops it if the ring does not lead back while stops keep being found.
    for (QWidget *w = Form1->BitBtn2->nextInFocusChain(); w != Form1->BitBtn2 && chain.size() < 100;
         w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && w->window() == Form1 && w->isVisibleTo(Form1))
            chain.append(w);
    // The first button is added again at the end to show that the ring closes on it.
    chain.append(Form1->BitBtn2);
    // RadioButton2 and RadioButton3 are missing on purpose: unchecked radio buttons do not take
    // the Tab key's focus.
    const QList<QWidget *> expected = {
        Form1->BitBtn2,   Form1->BitBtn3,   Form1->BitBtn1, Form1->Button1, Form1->Edit1,        Form1->Edit2,
        Form1->TrackBar1, Form1->TrackBar2, Form1->Edit3,   Form1->Edit4,   Form1->Edit5,        Form1->Edit6,
        Form1->Edit7,     Form1->Edit8,     Form1->Edit9,   Form1->Edit10,  Form1->RadioButton1, Form1->BitBtn2};
    QCOMPARE(chain, expected);
    QCOMPARE(Form1->BitBtn3->toolTip(), QStringLiteral("Дать скачок!"));
    QCOMPARE(Form1->Button1->toolTip(), QStringLiteral("Показать окно осциллографа"));
    QVERIFY(!AboutBox->isVisible());
    QVERIFY(!Form3->isVisible());
}

void TestWindows::radioButtonsAreExclusive()
{
    QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
    QVERIFY(Form1->RadioButton3->isChecked());
    QVERIFY(!Form1->RadioButton1->isChecked() && !Form1->RadioButton2->isChecked());
    // The Tab stop moves along with the check mark, so the keyboard reaches the group at the
    // button that is on.
    QVERIFY(Form1->RadioButton3->focusPolicy() & Qt::TabFocus);
    QVERIFY(!(Form1->RadioButton1->focusPolicy() & Qt::TabFocus));

    // A click on the checked button leaves it checked.
    QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
    QVERIFY(Form1->RadioButton3->isChecked());
    QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton);
    QVERIFY(Form1->RadioButton2->isChecked());
    QVERIFY(!Form1->RadioButton1->isChecked() && !Form1->RadioButton3->isChecked());
}

void TestWindows::everyInputClearsTraceReady_data()
{
    QTest::addColumn<int>("box"); // 0..2: the radio buttons instead

    for (int box = 1; box <= 10; ++box)
        QTest::newRow(qPrintable(QStringLiteral("Edit%1").arg(box))) << box;
    // A negative number picks the radio button of that number. RadioButton1 has no row, because it
    // is checked at the start and a click on it would change nothing.
    QTest::newRow("RadioButton2") << -2;
    QTest::newRow("RadioButton3") << -3;
}

void TestWindows::everyInputClearsTraceReady()
{
    QFETCH(int, box);

    if (box == -2 || box == -3) {
        // From another signal, so that the click is a change.
        Form1->RadioButton1->setChecked(box == -3 ? false : true);
    }
    // A completed run comes first, for otherwise TraceReady would be false from the start and the
    // last check would prove nothing.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(state().TraceReady);
    if (box > 0)
        QTest::keyClicks(Form1->edit(static_cast<Box>(box)), QStringLiteral("0"));
    else
        QTest::mouseClick(box == -2 ? Form1->RadioButton2 : Form1->RadioButton3, Qt::LeftButton);
    QVERIFY(!state().TraceReady);
}

// The sliders only change how the trace is displayed, not what was computed, so the run stays
// valid; showing and hiding the oscilloscope does not spoil it either.
void TestWindows::slidersKeepTraceReady()
{
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    Form1->TrackBar1->setValue(500);
    Form1->TrackBar2->setValue(60);
    QVERIFY(state().TraceReady);
    Form3->showOscilloscope();
    Form3->hide();
    QVERIFY(state().TraceReady);
}

// The rule tested: a step below the analysis time is raised to it, and a larger one is left alone.
// Typing 5 as the time lifts a step of 1 to 5, while 0,5 leaves it. Typing 2 as the step under a
// time of 3 gives 3. The values are compared as numbers, so "1,0" does not rewrite "1".
void TestWindows::stepTimeRuleWhileTyping_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("typedBox"); // "step" or "time"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stepAfter");

    QTest::newRow("longer analysis time") << "1"
                                          << "time"
                                          << "5"
                                          << "1"
                                          << "5";
    QTest::newRow("shorter analysis time") << "1"
                                           << "time"
                                           << "0,5"
                                           << "1"
                                           << "1";
    QTest::newRow("step below analysis time") << "1"
                                              << "step"
                                              << "2"
                                              << "3"
                                              << "3";
    QTest::newRow("equal numbers written differently") << "1"
                                                       << "time"
                                                       << "1,0"
                                                       << "1"
                                                       << "1";
}

void TestWindows::stepTimeRuleWhileTyping()
{
    QFETCH(QString, step);
    QFETCH(QString, typedBox);
    QFETCH(QString, typed);
    QFETCH(QString, time);
    QFETCH(QString, stepAfter);

    // Set up without going through a state where the step is below the time.
    Form1->Edit2->setText(QStringLiteral("0"));
    // The time is still 0 here, so the step is taken as given. Setting the real time next may lift
    // it: in the row with a step of 1 and a time of 3 the box shows 3 before anything is typed.
    Form1->Edit1->setText(step);
    Form1->Edit2->setText(time);
    QCOMPARE(Form1->Edit1->text(), typedBox == QLatin1String("step") ? time : step);

    // The typing runs under errorBoxesOf() because half-typed texts such as "0," pass through the
    // same handlers and must not raise an error.
    const QList<ShownBox> boxes =
        errorBoxesOf([&] { replaceText(typedBox == QLatin1String("step") ? Form1->Edit1 : Form1->Edit2, typed); });
    QVERIFY(boxes.isEmpty());
    QCOMPARE(Form1->Edit1->text(), stepAfter);
}

void TestWindows::emptiedStepBoxShowsConversionError()
{
    const QList<ShownBox> boxes = errorBoxesOf([] {
        Form1->Edit1->setFocus();
        // The box holds the single character 1, so one Backspace empties it.
        QTest::keyClick(Form1->Edit1, Qt::Key_Backspace);
    });
    QCOMPARE(boxes.size(), 1);
    // The caption is the application's title, which in this test program is tst_windows.
    QCOMPARE(boxes[0].caption, QStringLiteral("tst_windows"));
    QCOMPARE(boxes[0].text, QStringLiteral("'' is not a valid floating point value."));
    QVERIFY(boxes[0].modal && boxes[0].critical);
    // Closing the error box does not bring the old text back; the box stays empty until a number
    // is typed.
    QCOMPARE(Form1->Edit1->text(), QString());
    // The program goes on: typing a number again is fine.
    QVERIFY(errorBoxesOf([] { QTest::keyClicks(Form1->Edit1, QStringLiteral("2")); }).isEmpty());
    // 2 is above the analysis time of 1, so the step rule leaves it as typed.
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("2"));
}

void TestWindows::runFillsSimulationState()
{
    // The oscilloscope has to be visible before the run, since showing it afterwards gives a
    // picture without the trace.
    Form3->showOscilloscope();
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(state().TraceReady);
    // LastIndex is an index, so the million samples end at 999,999.
    QCOMPARE(state().LastIndex, 999'999);
    QCOMPARE(state().IL6.size(), std::size_t{1'000'000});
    QCOMPARE(Form3->surface().pixelColor(21, 161), QColor(0, 255, 0));
    // No override cursor may remain once the run has ended, or the whole application would go on
    // showing it.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Each row reaches a failure of its own. Step and time both 0 make 0/0, an invalid operation; a
// time of -1 over a step of 1 gives a negative count; 0 over 1 gives no samples at all. In the
// last row -10 over -0,1 is 100 times the default ratio, so 100,000,000 samples of 8 bytes, 800 MB
// for each array. Both are negative there so that the step is not below the time.
void TestWindows::runFailuresShowErrorBox_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("analysisTime");
    QTest::addColumn<QString>("sourceVoltage");
    QTest::addColumn<QString>("inductance");
    QTest::addColumn<bool>("limitMemory");
    QTest::addColumn<QString>("message");

    QTest::newRow("not a number") << "1"
                                  << "1"
                                  << "30"
                                  << "x" << false << "'x' is not a valid floating point value.";
    QTest::newRow("zero inductance") << "1"
                                     << "1"
                                     << "30"
                                     << "0" << false << "Floating point division by zero.";
    QTest::newRow("overflow") << "1"
                              << "1"
                              << "1e400"
                              << "0,2" << false << "Floating point overflow.";
    QTest::newRow("zero step and time") << "0"
                                        << "0"
                                        << "30"
                                        << "0,2" << false << "Invalid floating point operation.";
    QTest::newRow("negative count") << "1"
                                    << "-1"
                                    << "30"
                                    << "0,2" << false << "Range check error.";
    QTest::newRow("no samples") << "1"
                                << "0"
                                << "30"
                                << "0,2" << false << "Analysis time is too short for the integration step: no samples.";
    QTest::newRow("out of memory") << "-0,1"
                                   << "-10"
                                   << "30"
                                   << "0,2" << true << "Out of memory.";
}

void TestWindows::runFailuresShowErrorBox()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(QString, sourceVoltage);
    QFETCH(QString, inductance);
    QFETCH(bool, limitMemory);
    QFETCH(QString, message);

#if defined(__SANITIZE_ADDRESS__)
    if (limitMemory)
        QSKIP("an address-space limit cannot be set under AddressSanitizer");
#endif
    Form3->showOscilloscope();
    // A good run puts a trace on the screen, so the later check for no green tests that the trace
    // has gone rather than that it never was.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // The analysis time first, so that the step/time rule leaves the step as set.
    Form1->Edit2->setText(analysisTime);
    Form1->Edit1->setText(step);
    Form1->Edit3->setText(sourceVoltage);
    Form1->Edit4->setText(inductance);
    // Makes sure that the step rule did not rewrite the row's step, as the run would then fail in
    // another way or not at all.
    QCOMPARE(Form1->Edit1->text(), step);

    rlimit saved{};
    if (limitMemory) {
        // Room for one 800 MB array of the run's three.
        QVERIFY(getrlimit(RLIMIT_AS, &saved) == 0);
        rlimit limited = saved;
        // 1,200 MiB on top of what is in use is 1,258,291,200 bytes: the first array of
        // 800,000,000 fits and the second does not, so the failure comes with the run half
        // prepared.
        limited.rlim_cur = addressSpaceInUse() + (1200ul << 20);
        QVERIFY(setrlimit(RLIMIT_AS, &limited) == 0);
    }
    const QList<ShownBox> boxes = errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); });
    // The limit is lifted before the first check, because a failing check returns at once and
    // would leave the process short of memory for the remaining tests.
    if (limitMemory)
        setrlimit(RLIMIT_AS, &saved);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("tst_windows"));
    QCOMPARE(boxes[0].text, message);
    QVERIFY(boxes[0].modal && boxes[0].critical);
    QVERIFY(!state().TraceReady);
    // The area is the whole picture of 517 x 323 pixels, so no part of the old trace may be left.
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The program goes on with the state the handler reached.
    Form1->Edit1->setText(QStringLiteral("1"));
    Form1->Edit2->setText(QStringLiteral("1"));
    Form1->Edit3->setText(QStringLiteral("30"));
    Form1->Edit4->setText(QStringLiteral("0,2"));
    // The same button works again at once with the default numbers, which shows that a failed run
    // leaves nothing behind that blocks the next.
    QVERIFY(errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); }).isEmpty());
    QVERIFY(state().TraceReady);
    QCOMPARE(state().LastIndex, 999'999);
    // The area takes x from 21 to 516 and y from 150 to 189, the columns of the trace around the
    // axis at y = 161.
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));
}

// A full stop is added after a letter, Cyrillic ones included, and after a digit. A text that
// already ends in a full stop or in a closing quote stays as it is.
void TestWindows::errorBoxText()
{
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Range check error")), QStringLiteral("Range check error."));
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Cannot create file \"a\". 5")),
             QStringLiteral("Cannot create file \"a\". 5."));
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("file \"a\"")), QStringLiteral("file \"a\""));
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
    QCOMPARE(zorvek::applicationTitle(), QStringLiteral("tst_windows"));
}

void TestWindows::mnemonicsPressButtons()
{
    // Key events with Alt reach a button's shortcut only in the active window. Activation goes
    // through the window system and may take a moment, so it is polled for; it is repeated below
    // because the about box came to the front in between.
    const auto activate = [] {
        Form1->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), Form1);
    };
    QCOMPARE(Form1->BitBtn1->text(), QStringLiteral("&О программе"));
    activate();
    pressMnemonic(u'О');
    QTRY_VERIFY(AboutBox->isVisible());
    AboutBox->hide();

    activate();
    pressMnemonic(u'Ы');
    QTRY_VERIFY(!Form1->isVisible());
}

void TestWindows::closingEndsProgram_data()
{
    QTest::addColumn<bool>("exitButton");
    QTest::newRow("exit button") << true;
    QTest::newRow("close box") << false;
}

void TestWindows::closingEndsProgram()
{
    QFETCH(bool, exitButton);

    // The event loop ends although the other two windows are open.
    Form3->showOscilloscope();
    AboutBox->showAbout();
    // Queued now, but run only once exec() below has started its loop, so the program is closed
    // from inside a running event loop as a user would do it.
    QTimer::singleShot(0, [exitButton] {
        if (exitButton)
            QTest::mouseClick(Form1->BitBtn2, Qt::LeftButton);
        else
            Form1->close();
    });
    // A watchdog: if closing Form1 does not end the loop, this ends it after 5 seconds with code
    // 1, and the comparison with 0 fails instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!Form1->isVisible());
}

void TestWindows::aboutBoxPlacementAndEnter()
{
    QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    QCOMPARE(AboutBox->windowTitle(), QStringLiteral("О программе !"));
    QCOMPARE(AboutBox->size(), QSize(373, 301));
    const QSize outer = AboutBox->frameGeometry().size();
    // Centred by the outer size, frame included, and never left of or above 0: a frame 373 wide on
    // a desktop of 1,280 starts at x = 453, and one wider than the desktop starts at 0.
    QCOMPARE(AboutBox->frameGeometry().topLeft(), QPoint(std::max(0, (desktop().width() - outer.width()) / 2),
                                                         std::max(0, (desktop().height() - outer.height()) / 2)));
    QCOMPARE(QApplication::focusWidget(), AboutBox->OKButton);
    QVERIFY(AboutBox->windowFlags() & Qt::WindowStaysOnTopHint);
    // Its picture, drawn at the first showing.
    QCOMPARE(AboutBox->Image1->pixmap().toImage(), zorvek::renderAssetImage(QStringLiteral("about"), QSize(130, 286),
                                                                            AboutBox->devicePixelRatioF(), Qt::black)
                                                       .convertToFormat(AboutBox->Image1->pixmap().toImage().format()));

    // The main window still responds while the box is open.
    QTest::keyClicks(Form1->Edit3, QStringLiteral("0"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("300"));

    // Enter in the memo does nothing; Enter elsewhere hides the box.
    AboutBox->activateWindow();
    // A memo takes Enter as a key of its own, so the box must tell where the focus is before it
    // hides.
    AboutBox->Memo1->setFocus();
    QTest::keyClick(AboutBox->Memo1, Qt::Key_Return);
    QVERIFY(AboutBox->isVisible());
    AboutBox->OKButton->setFocus();
    QTest::keyClick(AboutBox->OKButton, Qt::Key_Return);
    QVERIFY(!AboutBox->isVisible());

    // It reopens where it was left.
    AboutBox->move(10, 20);
    AboutBox->showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    QCOMPARE(AboutBox->frameGeometry().topLeft(), QPoint(10, 20));
    QVERIFY(aboutHelpText().contains(QStringLiteral(";-)")));
}

void TestWindows::schematicUnderTheBoxes()
{
    QCOMPARE(Form1->Image1->geometry(), QRect(8, 8, 470, 388));
    const QPixmap schematic = Form1->Image1->pixmap();
    QCOMPARE(schematic.deviceIndependentSize().toSize(), QSize(470, 388));
    const QImage picture = schematic.toImage();

    // Each box, with a point of its element's symbol in picture pixels.
    struct Element {
        QLineEdit *box;
        QPoint symbol;
    };
    const Element elements[] = {
        {Form1->Edit3, {35, 190}},   // E1, the circle's left edge
        {Form1->Edit4, {114, 28}},   // L6, between two turns of the coil
        {Form1->Edit5, {216, 22}},   // R3, the box's top
        {Form1->Edit6, {133, 120}},  // C2, a plate
        {Form1->Edit7, {216, 238}},  // R4, the box's bottom
        {Form1->Edit8, {340, 28}},   // L7, between two turns of the coil
        {Form1->Edit9, {407, 96}},   // R6, the box's left side
        {Form1->Edit10, {328, 160}}, // I8, the circle's right edge
    };
    // Gathers the controls lying over the schematic. Direct children are enough, and separate
    // windows are left out because their geometry is in screen coordinates.
    QList<QWidget *> overlays;
    for (QWidget *child : Form1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != Form1->Image1 && !child->isWindow() && Form1->Image1->geometry().intersects(child->geometry()))
            overlays.append(child);
    for (const Element &element : elements) {
        const QRect box = element.box->geometry();
        QVERIFY2(Form1->Image1->geometry().contains(box), qPrintable(element.box->objectName()));
        const QPoint inWindow = element.symbol + QPoint(8, 8);
        // Drawn, beside its box, and hidden by no control.
        QVERIFY2(picture.pixelColor(element.symbol * schematic.devicePixelRatio()).lightness() < 128,
                 qPrintable(element.box->objectName()));
        const QPoint gap = inWindow - box.center();
        // The sum of the horizontal and vertical distance from the box's centre must stay under 80
        // pixels, so a box moved to another element's place is noticed.
        QVERIFY2(gap.manhattanLength() < 80, qPrintable(element.box->objectName()));
        for (QWidget *overlay : overlays)
            QVERIFY2(!overlay->geometry().contains(inWindow),
                     qPrintable(element.box->objectName() + " under " + overlay->objectName()));
    }
}

// The corner at the top right is used whenever the window goes from hidden to visible; while it is
// visible, the button must respect the place it was dragged to.
void TestWindows::oscilloscopePlacement()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Осциллограф"));
    QCOMPARE(Form3->size(), QSize(517, 323));
    QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
    // The left edge is the desktop's right end minus the frame's width, so the frame, not just its
    // contents, stays on the desktop.
    const QRect corner(desktop().left() + desktop().width() - Form3->frameGeometry().width(), desktop().top(),
                       Form3->frameGeometry().width(), Form3->frameGeometry().height());
    QCOMPARE(Form3->frameGeometry(), corner);
    // The axis runs along the middle row: 323 / 2 = 161 in whole pixels.
    QCOMPARE(Form3->surface().pixelColor(100, 161), QColor(Qt::white)); // the axis

    // Dragged away, the oscilloscope button only brings it to the front.
    Form3->move(100, 100);
    // A window manager may carry out a move later, so the position is polled for instead of being
    // read once.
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

void TestWindows::hiddenOscilloscopeLosesTrace()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));

    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    // The run itself is still valid; what hiding loses is the picture alone. State and surface can
    // therefore disagree, and only a redraw of the trace makes them agree again.
    QVERIFY(state().TraceReady);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));
    QCOMPARE(Form3->surface().pixelColor(100, 161), QColor(Qt::white));

    // The next trace redraw brings it back.
    Form1->TrackBar1->setValue(999);
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));
}

void TestWindows::buttonRepaintsBringNoTrace()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // Hiding and showing again gives the state this test needs: a valid run with no trace on the
    // surface. Any green seen later must come from a redraw that the buttons caused.
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));

    // Buttons are not opaque: a hover or a press repaints the window under
    // them, which is not the main window's own surface being shown.
    for (QPushButton *button : {Form1->BitBtn3, Form1->BitBtn2, Form1->BitBtn1, Form1->Button1}) {
        // Hovering and an explicit repaint both make the window paint the area beneath the button.
        QTest::mouseMove(button);
        button->repaint();
    }
    // Pressed, and let go outside, so that no click follows.
    QTest::mousePress(Form1->BitBtn3, Qt::LeftButton);
    Form1->BitBtn3->repaint();
    QTest::mouseRelease(Form1->BitBtn3, Qt::LeftButton, {}, QPoint(-5, -5));
    // Paint events still waiting are delivered here, so that the check below sees their effect.
    QCoreApplication::processEvents();
    QVERIFY(state().TraceReady);
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));

    // Counter-check: a real change of scale does draw the trace, so its absence above was not due
    // to a broken redraw.
    Form1->TrackBar2->setValue(51);
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));
}

void TestWindows::screenshotThroughDialog()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shot.bmp"));
    QCOMPARE(QFileInfo(Form3->savePictureDialog()->selectedFiles().value(0)).fileName(), QStringLiteral("ScrShot.bmp"));
    // The answer is queued before the click, because the click does not return until the dialog is
    // closed.
    answerFileDialog(path);
    QVERIFY(errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); }).isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A BMP file starts with the letters BM; this is checked on the raw bytes as well as by
    // loading the image.
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    const QImage image(path, "BMP");
    QCOMPARE(image.size(), Form3->frameGeometry().size());
    // The pixels are read at the same coordinates as on the surface: background, axis, and the
    // trace's first point at (21, 161).
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
    QCOMPARE(image.pixelColor(100, 161), QColor(Qt::white));
    QCOMPARE(image.pixelColor(21, 161), QColor(0, 255, 0));
    // The dialog opens next time with the path just confirmed.
    QCOMPARE(Form3->savePictureDialog()->selectedFiles().value(0), path);
}

void TestWindows::screenshotCancelled()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTemporaryDir folder;
    // The dialog is pointed at an empty folder, so a file written in spite of the cancel would
    // turn up there.
    Form3->savePictureDialog()->setDirectory(folder.path());
    answerFileDialog(QString());
    QVERIFY(errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); }).isEmpty());
    QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestWindows::screenshotToUncreatablePath()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    // A folder that exists but takes no new files, even from root.
    const QString path = QStringLiteral("/sys/shot.bmp");
    answerFileDialog(path);
    const QList<ShownBox> boxes = errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("tst_windows"));
    // Only the start and the full stop are compared, since the reason in between is the system's
    // own and is not fixed here.
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)),
             qPrintable(boxes[0].text));
    QVERIFY(boxes[0].text.endsWith(QLatin1Char('.')));
    QVERIFY(!QFileInfo::exists(path));
}

void TestWindows::screenshotFolderMustExist()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing/shot.bmp"));
    QList<ShownBox> warnings;
    // Everything is captured by reference, which works because the click below blocks until this
    // function has rejected the dialog, so the locals are still alive.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->selectFile(missing);
        // The dialog warns and stays open.
        warnings = errorBoxesOf([dialog] { QMetaObject::invokeMethod(dialog, "accept"); });
        QVERIFY(dialog->isVisible());
        // Ends the file dialog, for otherwise the click that opened it would never return.
        dialog->reject();
    });
    QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings[0].text.contains(QStringLiteral("does not exist")));
    QVERIFY(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

void TestWindows::radioButtonsAreWhite()
{
    for (QRadioButton *radio : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3}) {
        // grab() renders the button off the screen. Its corners lie outside the round mark and the
        // text, so they show the background colour.
        const QImage shown = radio->grab().toImage();
        for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
                                    QPoint(shown.width() - 1, shown.height() - 1)})
            QVERIFY2(shown.pixelColor(corner) == QColor(Qt::white), qPrintable(radio->objectName()));
    }
}

void TestWindows::russianToolkitDialogs()
{
    QTranslator *russian = zorvek::installQtTranslation(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY2(russian, "Qt's Russian catalogue is not installed (Debian: qt6-translations-l10n)");
    // One Cyrillic letter is enough to tell a translated text from Qt's built-in English; the
    // exact wording belongs to the installed catalogue.
    const auto cyrillic = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    };

    // The overwrite question's buttons.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("m"), QMessageBox::Yes | QMessageBox::No);
    for (const QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::No})
        QVERIFY2(cyrillic(box.button(button)->text()), qPrintable(box.button(button)->text()));

    QTemporaryDir folder;
    // The folder holds this single file, so the list below must come to exactly one row.
    QFile file(folder.filePath(QStringLiteral("shot.bmp")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("BM") == 2);
    file.close();
    QFileDialog *dialog = Form3->savePictureDialog();
    dialog->setDirectory(folder.path());
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY2(cyrillic(dialog->windowTitle()), qPrintable(dialog->windowTitle()));
    QVERIFY(cyrillic(dialog->labelText(QFileDialog::LookIn)));
    QVERIFY(cyrillic(dialog->labelText(QFileDialog::Accept)));

    // The size column shows its whole text.
    auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(details);
    // The file list is filled in the background, so the row is waited for before its size text is
    // read.
    QTRY_VERIFY(details->model()->rowCount(details->rootIndex()) == 1);
    QHeaderView *header = details->header();
    // Column 1 of the file model is the size. Its text width in the view's font is what the column
    // has to exceed.
    const QModelIndex shot = details->model()->index(0, 1, details->rootIndex());
    const int needed = details->fontMetrics().horizontalAdvance(shot.data().toString());
    QTRY_VERIFY2(header->sectionSize(1) > needed, qPrintable(shot.data().toString()));
    QVERIFY(header->sectionSize(1) >= header->sectionSizeHint(1));
    dialog->hide();
    // Deleting a translator also takes it out of the application. Other tests compare Qt's English
    // texts, such as "does not exist", and would fail if it stayed.
    delete russian;
}

void TestWindows::helpLinesFitTheMemo()
{
    AboutBox->showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    QPlainTextEdit *memo = AboutBox->Memo1;
    const QFontMetrics metrics(memo->font());
    // The width left for text is the viewport less the document's margin on both sides and the
    // cursor, which needs its own room at the end of a line.
    const int room = memo->viewport()->width() - 2 * qCeil(memo->document()->documentMargin()) - memo->cursorWidth();
    for (const QString &line : aboutHelpText().split(QLatin1Char('\n')))
        QVERIFY2(
            metrics.horizontalAdvance(line) <= room,
            qPrintable(QStringLiteral("%1 of %2 px: %3").arg(metrics.horizontalAdvance(line)).arg(room).arg(line)));
    // A second check on the laid out text itself: more than one line in a block means that it was
    // wrapped. The bound is <= 1 because a block without a layout reports 0 lines.
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        QVERIFY2(block.layout()->lineCount() <= 1, qPrintable(block.text()));
}

void TestWindows::helpGlyphIsCrisp_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("1.5x") << 1.5;
    QTest::newRow("2x") << 2.0;
}

void TestWindows::helpGlyphIsCrisp()
{
    QFETCH(qreal, ratio);

    const QSize size = Form1->BitBtn1->iconSize();
    const QPixmap glyph = Form1->BitBtn1->icon().pixmap(size, ratio);
    QCOMPARE(glyph.size(), size * ratio);
    const QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    // Inside the disc every pixel is either the disc's colour or the mark's
    // white: no edge is smeared over two pixels.
    const QColor disc = image.pixelColor(image.width() / 8 * 3, image.height() - 1 - image.height() / 8);
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels further from the centre than 0.4 of the width are skipped, which leaves out
            // the disc's smoothed rim. The 0.5 moves from a pixel's corner to its middle.
            if (QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() > image.width() * 0.4)
                continue;
            const QColor pixel = image.pixelColor(x, y);
            QVERIFY2(pixel == disc || pixel == QColor(Qt::white),
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(pixel.name(QColor::HexArgb))));
            white += pixel == QColor(Qt::white);
        }
    }
    // Without a white pixel the loop would also accept a plain disc with no mark on it.
    QVERIFY(white > 0);
}

void TestWindows::closeGlyphScales_data() { helpGlyphIsCrisp_data(); }

void TestWindows::closeGlyphScales()
{
    QFETCH(qreal, ratio);

    // Drawn at each ratio from the vector, not scaled from a bitmap: a full
    // sized, symmetric dark cross on a clear ground.
    const QSize size = Form1->BitBtn2->iconSize();
    const QImage image = Form1->BitBtn2->icon().pixmap(size, ratio).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), size * ratio);
    // Mirroring left to right and top to bottom must give back the very same pixels, which a cross
    // shifted by part of a pixel at ratio 1.5 would not.
    QCOMPARE(image.mirrored(true, false), image);
    QCOMPARE(image.mirrored(false, true), image);
    // The corner is fully transparent, and the crossing in the middle fully opaque and dark, so
    // the glyph has content and no filled background.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    QVERIFY2(centre.alpha() == 255 && centre.lightness() < 80, qPrintable(centre.name(QColor::HexArgb)));
}

void TestWindows::controlsHaveAccessibleTexts()
{
    const auto cyrillic = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    };
    // Asks through the interface that screen readers use. A control without one gives an empty
    // text, which fails the checks below.
    const auto textOf = [](QWidget *control, QAccessible::Text which) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        return accessible ? accessible->text(which) : QString();
    };
    QList<QWidget *> controls;
    for (QWidget *window :
         {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form3), static_cast<QWidget *>(AboutBox)}) {
        // findChildren() also goes down into child windows such as dialogs, hence the test that
        // the control belongs to this very window.
        for (QWidget *child : window->findChildren<QWidget *>()) {
            // The controls the windows name, not the parts Qt builds them of.
            if (child->window() == window && !child->objectName().isEmpty() &&
                !child->objectName().startsWith(QLatin1String("qt_")) &&
                (qobject_cast<QAbstractButton *>(child) || qobject_cast<QLineEdit *>(child) ||
                 qobject_cast<QAbstractSlider *>(child) || qobject_cast<QPlainTextEdit *>(child) ||
                 child->objectName().startsWith(QLatin1String("Image")) ||
                 child->objectName().startsWith(QLatin1String("Panel"))))
                controls.append(child);
        }
    }
    // Guards the filter itself: if names or types changed so that few controls matched, the loop
    // below would pass without testing much.
    QVERIFY(controls.size() >= 25);
    for (QWidget *control : controls) {
        const QString name = textOf(control, QAccessible::Name);
        const QString description = textOf(control, QAccessible::Description);
        QVERIFY2(!name.isEmpty() && !description.isEmpty() && cyrillic(description),
                 qPrintable(control->objectName() + ": " + name + " / " + description));
    }
    // An edit box is announced by its element and unit, which on the screen stand apart from the
    // box.
    QCOMPARE(textOf(Form1->Edit4, QAccessible::Name), QStringLiteral("L6, Гн"));
    QCOMPARE(textOf(Form1->Edit10, QAccessible::Name), QStringLiteral("I8, мА"));
    QCOMPARE(textOf(Form1->BitBtn3, QAccessible::Description), QStringLiteral("Дать скачок!"));
    QCOMPARE(textOf(Form1->BitBtn1, QAccessible::Name), QStringLiteral("О программе"));
}

void TestWindows::enterPressesFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestWindows::enterPressesFocusedButton()
{
    QFETCH(int, key);
    // Window and widget both need the focus before the key is sent. The Enter key of the number
    // block also carries the keypad modifier, as a real keyboard sends it.
    const auto press = [key](QWidget *focused) {
        focused->window()->activateWindow();
        focused->setFocus();
        QTest::keyClick(focused, static_cast<Qt::Key>(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    };

    press(Form1->BitBtn1);
    // The click that Enter causes may take effect a little after the key, so the results here are
    // waited for.
    QTRY_VERIFY(AboutBox->isVisible());
    AboutBox->hide();

    press(Form1->Button1);
    QTRY_VERIFY(Form3->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(Form3));

    press(Form1->BitBtn3);
    QTRY_VERIFY(state().TraceReady);

    press(Form3->BitBtn1);
    QTRY_VERIFY(!Form3->isVisible());

    // In an edit box Enter does nothing new.
    const QString before = Form1->Edit3->text();
    press(Form1->Edit3);
    // There is no event to wait for when nothing should happen, so a fixed pause gives a delayed
    // click the time to show itself.
    QTest::qWait(200);
    QCOMPARE(Form1->Edit3->text(), before);
    // Any edit would have cleared TraceReady, so its value confirms that Enter did not touch the
    // text.
    QVERIFY(state().TraceReady);
    QVERIFY(!AboutBox->isVisible() && !Form3->isVisible());
}

void TestWindows::fileSizeLimitFailsTheSave()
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
    // The bitmap cannot fit: even at one byte a pixel, 517 x 323 pixels take 166,991 bytes against
    // the 65,536 allowed.
    limited.rlim_cur = 65536;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    answerFileDialog(path);
    // Two questions can come up here: errorBoxesOf() says yes to overwriting the old file without
    // recording it, so only the failure counts as a box.
    const QList<ShownBox> boxes = errorBoxesOf([] { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); });
    // Limit and signal are restored before the checks, as a failing check would return and leave
    // both in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Cannot create file \"")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(qt_error_string(EFBIG)), qPrintable(boxes[0].text));
    // The old file must have survived with its three bytes, and no temporary file may lie beside
    // it.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("shot.bmp")});
}

void TestWindows::typedDirectionMarksStayQuoted()
{
    // A right-to-left override, and a Hebrew letter, inside the quotes: the
    // message around them keeps its order. Plain text is quoted as it is.
    for (const QString &typed : {QStringLiteral("\u202Eabc"), QStringLiteral("1\u05D0")}) {
        // setText() goes through the same change handler as typing but with the whole text at
        // once, so each text gives exactly one box.
        const QList<ShownBox> boxes = errorBoxesOf([&] { Form1->Edit1->setText(typed); });
        QCOMPARE(boxes.size(), 1);
        // U+2068 and U+2069 isolate the quoted text, so its direction cannot reorder the words
        // around it. The plain Cyrillic text further down is quoted without them.
        QCOMPARE(boxes[0].text, QStringLiteral("'\u2068%1\u2069' is not a valid floating point value.").arg(typed));
    }
    const QList<ShownBox> plain = errorBoxesOf([] { Form1->Edit1->setText(QStringLiteral("абв")); });
    QCOMPARE(plain.size(), 1);
    QCOMPARE(plain[0].text, QStringLiteral("'абв' is not a valid floating point value."));
    Form1->Edit1->setText(QStringLiteral("1"));

    // The analysis window quotes a box's text in the same way.
    Form1->Edit3->setText(QStringLiteral("\u202Eabc"));
    // The schematic menu's first action opens the analysis window, which reports a wrong number in
    // its own text.
    Form1->schematicMenu()->actions().first()->trigger();
    QVERIFY2(Form1->analysisWindow()->text().contains(QStringLiteral("«\u2068\u202Eabc\u2069»")),
             qPrintable(Form1->analysisWindow()->text()));
    Form1->analysisWindow()->hide();
    Form1->Edit3->setText(QStringLiteral("30"));
}

namespace {

// Counts exact matches only, so the blended pixels at the edges of lines and letters are left out.
int pixelsOf(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

// Pixels of the note's red, antialiased text included.
int reddish(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red must exceed 120 and be more than about twice each of the others: (200, 90, 90)
            // counts, and the exact curve's amber (255, 191, 0) does not.
            count += c.red() > 120 && c.green() < c.red() / 2 && c.blue() < c.red() / 2;
        }
    }
    return count;
}

// The picture the oscilloscope showed before it had any options: the
// graticule and the trace painted straight from the run.
QImage plainPicture()
{
    // Size and pixel ratio are taken from the real surface so that the two images can be compared
    // as a whole. The signal is fixed to IL6, so the result matches only while RadioButton1 is
    // checked.
    QImage picture(Form3->surface().size(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(Form3->surface().devicePixelRatio());
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setFont(Form3->font());
    const zorvek::DisplayScale scale =
        zorvek::makeDisplayScale(Form1->TrackBar1->value(), Form1->TrackBar2->value(), zorvek::Signal::IL6);
    zorvek::paintGraticule(painter, Form3->size(), scale, 1.0L, ",");
    zorvek::paintTrace(painter, Form3->size(), scale, state().IL6, state().LastIndex);
    return picture;
}

// Compares whole texts, special characters included, and looks at the menu's top level only;
// without a match the result is null.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

void TestWindows::contextMenusOfferTheAnalysis()
{
    QMenu *scopeMenu = Form3->contextMenu();
    QAction *exact = actionNamed(scopeMenu, QStringLiteral("Точное решение"));
    QVERIFY(exact && exact->isCheckable() && !exact->isChecked());
    QCOMPARE(scopeMenu->actions().indexOf(exact), 0);
    QVERIFY(actionNamed(scopeMenu, QStringLiteral("Анализ цепи…")));
    QVERIFY(actionNamed(Form1->schematicMenu(), QStringLiteral("Анализ цепи…")));

    // A right click anywhere on the schematic, on the picture or on a unit
    // label or radio button drawn over it, opens its menu; the panels beside
    // the schematic have none.
    struct Click {
        QWidget *on;
        QPoint at;
        bool schematicMenu;
    };
    const Click clicks[] = {
        {Form1->Image1, {100, 300}, true},
        {Form1->Label8, {5, 5}, true},
        {Form1->RadioButton3, {3, 3}, true},
        {Form1->Panel2, {3, 3}, false},
    };
    for (const Click &click : clicks) {
        // The event is sent straight to the widget, and whether the menu opens depends on how that
        // widget passes it on. A label or radio button over the schematic has to hand it to the
        // same menu as the picture.
        QContextMenuEvent event(QContextMenuEvent::Mouse, click.at, click.on->mapToGlobal(click.at));
        QCoreApplication::sendEvent(click.on, &event);
        QCOMPARE(Form1->schematicMenu()->isVisible(), click.schematicMenu);
        // Hidden after each click, so that the next one is judged by its own effect.
        Form1->schematicMenu()->hide();
    }

    // A right click on the picture opens the menu.
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(200, 100), Form3->mapToGlobal(QPoint(200, 100)));
    QCoreApplication::sendEvent(Form3, &click);
    QTRY_VERIFY(scopeMenu->isVisible());
    scopeMenu->hide();

    // Its analysis item opens the analysis window.
    actionNamed(scopeMenu, QStringLiteral("Анализ цепи…"))->trigger();
    QTRY_VERIFY(Form1->analysisWindow()->isVisible());
    QVERIFY(Form1->analysisWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
}

void TestWindows::plainPictureUnchangedWithoutOverlay()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // The surface is compared with an independent painting of graticule and trace, not with an
    // earlier surface, so an unwanted extra in both would be caught.
    QCOMPARE(Form3->surface(), plainPicture());

    // On and off again: the plain picture comes back, pixel for pixel.
    Form3->exactSolutionAction()->setChecked(true);
    // Shows that the option does change the picture, without which the last comparison would hold
    // trivially.
    QVERIFY(Form3->surface() != plainPicture());
    Form3->exactSolutionAction()->setChecked(false);
    QCOMPARE(Form3->surface(), plainPicture());
}

void TestWindows::exactSolutionUnderTheTrace()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // A long step, still below Euler's limit: 200 samples, far enough from
    // the exact response to see.
    Form1->Edit1->setText(QStringLiteral("5000"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const QImage plain = Form3->surface();
    Form3->exactSolutionAction()->setChecked(true);
    const QImage overlaid = Form3->surface();

    // The exact curve shows in its own colour where Euler's does not cover
    // it, the note in the corner gives the error, and no warning is due.
    const QColor amber(255, 191, 0);
    QVERIFY(pixelsOf(overlaid, amber) > 20);
    QCOMPARE(pixelsOf(plain, amber), 0);
    QCOMPARE(reddish(overlaid), 0);
    // The trace is drawn over it: every green pixel of the plain picture
    // outside the note is still green.
    const QRect note(Form3->width() - 260, Form3->height() - 40, 260, 40);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixelColor(x, y) == QColor(0, 255, 0) && !note.contains(x, y))
                QVERIFY2(overlaid.pixelColor(x, y) == QColor(0, 255, 0),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

    // The screenshot takes the overlay with it.
    const QImage shot = Form3->screenshot();
    QVERIFY(pixelsOf(shot, amber) > 20);

    // The trace goes with any change of a box, and the overlay with it.
    QTest::keyClicks(Form1->Edit3, QStringLiteral("0"));
    // The edit clears the run's validity, and the exact curve must not outlive the trace it is
    // compared with.
    QCOMPARE(pixelsOf(Form3->surface(), amber), 0);
}

void TestWindows::exactSolutionNeedsNoCopyOfTheRun()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("an address-space limit cannot be set under AddressSanitizer");
#endif
    // A run of 10,000,000 samples, 240 MB, with too little address space left for
    // a second copy of it: the overlay and the analysis window still show
    // the exact response and Euler's errors, without an error box.
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // Negative step and time, with L6, L7 and C2 negated: a stable run past
    // the step/time rule's usual bound.
    Form1->Edit2->setText(QStringLiteral("-10"));
    Form1->Edit1->setText(QStringLiteral("-1"));
    for (QLineEdit *box : {Form1->Edit4, Form1->Edit6, Form1->Edit8})
        box->setText(QLatin1Char('-') + box->text());
    QVERIFY(errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); }).isEmpty());
    QCOMPARE(state().LastIndex, 9'999'999);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_AS, &saved) == 0);
    rlimit limited = saved;
    // 100 MiB of headroom is 104,857,600 bytes, less than half of the 240,000,000 that a copy of
    // the three arrays would take.
    limited.rlim_cur = addressSpaceInUse() + (100ul << 20);
    QVERIFY(setrlimit(RLIMIT_AS, &limited) == 0);
    // Filled while the limit is in force but checked only after it is lifted, so that neither the
    // checks nor their messages need memory under the limit.
    std::optional<zorvek::TraceLayer> trace;
    const QList<ShownBox> boxes = errorBoxesOf([&trace] {
        Form3->exactSolutionAction()->setChecked(true);
        Form1->schematicMenu()->actions().first()->trigger();
        trace = zorvek::traceLayer(state(), zorvek::lastRun(), Form1->scopeInputs(), Form3->options(), Form3->width());
    });
    setrlimit(RLIMIT_AS, &saved);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
    // The exact response at each column's sample, under a trace that covers
    // it at this step, and Euler's error in the corner.
    QVERIFY(trace);
    // One value for each column from x = 21 to the width inclusive: 517 - 21 + 1 = 497, however
    // many samples the run has.
    QCOMPARE(trace->exact.size(), std::size_t(Form3->width() - 21 + 1));
    QVERIFY(!trace->note.empty());
    QVERIFY2(QString::fromStdString(trace->note.front().text).startsWith(QStringLiteral("Погрешность Эйлера: ")),
             trace->note.front().text.c_str());
    const QString analysis = Form1->analysisWindow()->text();
    // With a negative step the sample times are negative too, so the analysis must show a minus
    // sign before the time of the largest error.
    QVERIFY2(analysis.contains(QRegularExpression(QStringLiteral("IL6: \\d.* при t = -\\d"))), qPrintable(analysis));
    Form1->analysisWindow()->hide();
    Form3->exactSolutionAction()->setChecked(false);
    // Takes off the minus sign that was put in front above.
    for (QLineEdit *box : {Form1->Edit4, Form1->Edit6, Form1->Edit8})
        box->setText(box->text().mid(1));
    Form1->Edit2->setText(QStringLiteral("1"));
    Form1->Edit1->setText(QStringLiteral("1"));
}

void TestWindows::stepAboveTheLimitWarnsInRed()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    Form3->exactSolutionAction()->setChecked(true);
    // Euler's limit for the default circuit is about 11604 x 10^(-8) s.
    Form1->Edit1->setText(QStringLiteral("20000"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // A step beyond the limit is not an error: the run completes and is shown, and the only sign
    // is the red note.
    QVERIFY(state().TraceReady);
    QVERIFY(reddish(Form3->surface()) > 20);

    Form1->Edit1->setText(QStringLiteral("10000"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // 10000 lies below the limit of about 11604, so the warning must go with the next run.
    QCOMPARE(reddish(Form3->surface()), 0);
}

void TestWindows::analysisWindowFollowsTheBoxes()
{
    QList<ShownBox> boxes = errorBoxesOf([] { Form1->schematicMenu()->actions().first()->trigger(); });
    QVERIFY(boxes.isEmpty());
    AnalysisWindow *window = Form1->analysisWindow();
    QVERIFY(window->isVisible());
    QCOMPARE(window->frameGeometry().topLeft(),
             analysisWindowPlace(desktop(), Form1->frameGeometry(), window->frameGeometry().size()));
    QString text = window->text();
    // Some of these can be checked by hand with the default boxes: R3/L6 = 1000/0.2 = 5000 and
    // 1/L6 = 5 give the equation, and setting its right side to zero gives IL6 = UC2/1000, so
    // 20,7692 V goes with 0,0207692 A.
    for (const char *part : {"dIL6/dt = −5000·IL6 + 5·UC2", "Собственные значения", "Постоянные времени",
                             "Частота затухающих колебаний", "IL6 = 0,0207692 А", "UC2 = 20,7692 В",
                             "предел шага: 11604", "устойчиво", "Число отсчётов: 1000000", "расчёта ещё не было"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + text));
    // The time constants one a line, under their heading: -1/Re λ.
    QVERIFY2(text.contains(QStringLiteral("Постоянные времени:\n  τ1 = 0,000191652 с\n  τ2 = 0,000345888 с\n"
                                          "  τ3 = 0,000345888 с\n")),
             qPrintable(text));

    // It follows the boxes without an error box, and names one that holds no number.
    boxes = errorBoxesOf([] { Form1->Edit4->setText(QStringLiteral("abc")); });
    QVERIFY(boxes.isEmpty());
    // The field is named in the window's text instead of in an error box, so half-typed numbers do
    // not interrupt the user.
    QVERIFY2(window->text().contains(QStringLiteral("В поле «L6, Гн» не число: «abc».")), qPrintable(window->text()));
    Form1->Edit4->setText(QStringLiteral("0,2"));
    // 20000 is above the step limit of 11604 found above, so the verdict changes as soon as the
    // box does, without a run.
    Form1->Edit1->setText(QStringLiteral("20000"));
    QVERIFY2(window->text().contains(QStringLiteral("НЕУСТОЙЧИВО")), qPrintable(window->text()));
    Form1->Edit1->setText(QStringLiteral("1"));

    // After a run, Euler's largest error of each variable and where it is.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    text = window->text();
    for (const char *variable : {"IL6: ", "IL7: ", "UC2: "})
        QVERIFY2(text.contains(QRegularExpression(QString::fromUtf8(variable) + QStringLiteral("\\d.* при t = \\d"))),
                 qPrintable(text));
}

// The window stands to the right of its owner with the bottom edges level, then is pushed back
// onto the desktop. First row: x = 0 + 649, y = 538 + 446 - 490 = 494. In the narrow one x is
// limited to 1024 - 490 = 534. In the low one y would be -90 and becomes 0. If the desktop is too
// small, the top left corner wins.
void TestWindows::analysisWindowStandsBesideTheBoxes_data()
{
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QPoint>("expected");

    // The main window's frame as it stands at the bottom-left; the analysis
    // window's frame is 490 x 490.
    QTest::newRow("room on the right") << QRect(0, 0, 1280, 1024) << QRect(0, 538, 649, 446) << QPoint(649, 494);
    QTest::newRow("too narrow: moved left") << QRect(0, 0, 1024, 768) << QRect(0, 282, 649, 446) << QPoint(534, 238);
    QTest::newRow("too low: moved up") << QRect(0, 0, 1280, 400) << QRect(0, -46, 649, 446) << QPoint(649, 0);
    QTest::newRow("desktop away from the origin")
        << QRect(-1280, 100, 1280, 1024) << QRect(-1280, 638, 649, 446) << QPoint(-631, 594);
    QTest::newRow("smaller than the window") << QRect(0, 0, 400, 300) << QRect(0, 0, 300, 200) << QPoint(0, 0);
}

void TestWindows::analysisWindowStandsBesideTheBoxes()
{
    QFETCH(QRect, desktop);
    QFETCH(QRect, owner);
    QFETCH(QPoint, expected);

    QCOMPARE(analysisWindowPlace(desktop, owner, QSize(490, 490)), expected);
}

void TestWindows::minimisedWindowsComeBack_data()
{
    // Each row carries the action itself and returns the window it opens, so the test can run the
    // same action twice.
    QTest::addColumn<std::function<QWidget *()>>("open");

    QTest::newRow("oscilloscope") << std::function<QWidget *()>([] {
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        return static_cast<QWidget *>(Form3);
    });
    QTest::newRow("about box") << std::function<QWidget *()>([] {
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
        return static_cast<QWidget *>(AboutBox);
    });
    QTest::newRow("analysis") << std::function<QWidget *()>([] {
        Form1->schematicMenu()->actions().first()->trigger();
        return static_cast<QWidget *>(Form1->analysisWindow());
    });
}

void TestWindows::minimisedWindowsComeBack()
{
    QFETCH(std::function<QWidget *()>, open);

    // The button or item that opened the window brings it back from the
    // minimised state, where a tool window has no taskbar entry to click.
    QWidget *window = open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The minimised flag is added to the present state, so other flags stay set.
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    QVERIFY(window->isMinimized());
    // The second call must return the same window, restored, and not make another.
    QCOMPARE(open(), window);
    QVERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
    window->hide();
}

void TestWindows::legendDocumentsThePicture()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const QImage plain = Form3->surface();
    Form3->legendAction()->setChecked(true);
    const QImage withLegend = Form3->surface();
    QVERIFY(withLegend != plain);
    // A block in the top-left corner; the rest of the picture is as it was.
    const QRect corner(40, 0, 260, 120);
    // Every third row and column is compared, which keeps the loop short while still covering the
    // picture outside the corner.
    for (int y = 0; y < plain.height(); y += 3)
        for (int x = 0; x < plain.width(); x += 3)
            if (!corner.contains(x, y))
                QVERIFY2(withLegend.pixel(x, y) == plain.pixel(x, y),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

    // What it says: the boxes as typed with units, the signal and the scale.
    zorvek::ScopeInputs inputs = Form1->scopeInputs();
    // The signal is changed in a copy of the inputs, so the lines for UC2 are tested without
    // touching the radio buttons.
    inputs.signal = zorvek::Signal::UC2;
    const std::vector<std::string> lines = zorvek::legendLines(inputs);
    for (const char *line :
         {"E1 = 30 В", "L6 = 0,2 Гн", "R3 = 1 кОм", "C2 = 0,5 мкФ", "R4 = 0,5 кОм", "L7 = 0,05 Гн", "R6 = 300 Ом",
          "I8 = 10 мА", "h = 1 x 10^(-8) с", "T = 1 мс", "Сигнал: напряжение на C2", "Масштаб: 4 В/дел"})
        QVERIFY2(std::find(lines.begin(), lines.end(), std::string(line)) != lines.end(), line);
    Form3->legendAction()->setChecked(false);
    QCOMPARE(Form3->surface(), plain);
}

void TestWindows::pictureToClipboardAndFiles()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    Form1->Edit1->setText(QStringLiteral("5000"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    Form3->exactSolutionAction()->setChecked(true);
    const QImage screen = Form3->surface();

    // Ctrl+C copies the picture as the screen shows it.
    QGuiApplication::clipboard()->clear();
    Form3->activateWindow();
    QTest::keyClick(Form3, Qt::Key_C, Qt::ControlModifier);
    // Formats are made equal on both sides, as the clipboard or a file may hold the same pixels in
    // another layout.
    QTRY_COMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 screen.convertToFormat(QImage::Format_RGB32));

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("scope.png"));
    answerFileDialog(png);
    // The same action writes a PNG here and an SVG further down; the two calls differ in the file
    // name's ending.
    QVERIFY(errorBoxesOf([] { Form3->savePictureAction()->trigger(); }).isEmpty());
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB32), screen.convertToFormat(QImage::Format_RGB32));

    // The SVG is drawn by the same painting: rendered back, it shows the
    // screen's picture; its labels are text.
    const QString svg = folder.filePath(QStringLiteral("scope.svg"));
    answerFileDialog(svg);
    QVERIFY(errorBoxesOf([] { Form3->savePictureAction()->trigger(); }).isEmpty());
    QFile file(svg);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(QDir(folder.path()).entryList(QDir::Files).join(u' ')));
    const QByteArray xml = file.readAll();
    QVERIFY(xml.contains("<text") && xml.contains("0,5") && xml.contains("<polyline"));
    QSvgRenderer renderer(xml);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), Form3->size()));
    QImage rendered(Form3->size(), QImage::Format_RGB32);
    rendered.fill(Qt::black);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&rendered);
        renderer.render(&painter, QRectF(QPointF(0, 0), Form3->size()));
    }
    const QImage shown = screen.convertToFormat(QImage::Format_RGB32).scaled(Form3->size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y), b = rendered.pixelColor(x, y);
            // The three colour differences add up to 765 at most, and a pixel counts as different
            // above 192, so slight differences in smoothing are ignored. Up to a fiftieth of the
            // picture may differ: for 517 x 323 pixels that is 3,339.
            differing +=
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 192;
        }
    }
    QVERIFY2(differing < shown.width() * shown.height() / 50, qPrintable(QString::number(differing)));
}

void TestWindows::samplesToCsv()
{
    // No completed run: nothing to save.
    emit Form3->contextMenu()->aboutToShow();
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
    // Header, sample 0 and sample 1 have been read by now. With the rest the count must be
    // 1,000,001, the header and a million samples.
    std::size_t rows = 3;
    // readLine() gives an empty array only at the end of the file, since even a blank line would
    // still contain its newline.
    while (!file.readLine().isEmpty())
        ++rows;
    QCOMPARE(rows, std::size_t{1'000'001});
    file.close();

    // Cancelled from its progress dialog: the old file stays as it was.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    file.close();
    QTimer canceller;
    canceller.setInterval(1);
    // The progress dialog is created inside the save, so it cannot be reached beforehand; the
    // timer looks for it among the top-level windows each time it fires and cancels it.
    QObject::connect(&canceller, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(widget))
                progress->cancel();
    });
    canceller.start();
    answerFileDialog(path);
    // A cancel is the user's own wish, so no error box may follow.
    QVERIFY(errorBoxesOf([] { Form3->saveSamplesAction()->trigger(); }).isEmpty());
    canceller.stop();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("run.csv")});

    // A run that fails leaves no completed run to save.
    Form1->Edit4->setText(QStringLiteral("0"));
    errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); });
    emit Form3->contextMenu()->aboutToShow();
    QVERIFY(!Form3->saveSamplesAction()->isEnabled());
}

namespace {

// The cursors' colours, bright or dim; none of the trace's, the exact
// curve's, the warnings' or the labels'.
bool isCursorColour(QColor colour) { return colour.blue() >= 140 && colour.red() < 128; }

int cursorPixelsInColumn(const QImage &image, int x)
{
    // Counts instead of asking for one pixel because the cursor lines are dashed, and a single row
    // may fall in a gap.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += isCursorColour(image.pixelColor(x, y));
    return count;
}

// The brightest cursor pixel of a column, as the sum of its components.
int cursorBrightness(const QImage &image, int x)
{
    // Stays 0 when the column holds no cursor pixel. The dim and the bright cursor both pass the
    // colour test, so the sum of components tells them apart.
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (isCursorColour(c))
            brightest = std::max(brightest, c.red() + c.green() + c.blue());
    }
    return brightest;
}

// Where the cursor's readout may lie: the bottom-left corner.
QRect readoutCorner() { return {40, Form3->height() - 130, 240, 130}; }

// The options hold no cursors while they are switched off; the result is then a default pair, so a
// test that cares has to look at the option itself.
zorvek::CursorPair shownCursors() { return Form3->options().cursors.value_or(zorvek::CursorPair{}); }

// The text of the picture as Form3 paints it for its SVG; a line written in
// runs of several fonts comes out whole.
QString pictureText()
{
    // Painting into an SVG in memory keeps labels as text, which can be searched, where a bitmap
    // would have only pixels.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(Form3->size());
    {
        // The document is complete only when painting ends, so the painter has to go before the
        // bytes are parsed.
        QPainter painter(&svg);
        Form3->paintPicture(painter);
    }
    QString text;
    // Texts are joined with nothing between them, which is what makes a line split by font whole
    // again.
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            text += xml.readElementText();
    return text;
}

QStringList asList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list.append(QString::fromStdString(line));
    return list;
}

// The sample that trace column c shows, as the readout is to read it.
std::size_t sampleOfColumn(int column)
{
    // Column 0 is at x = 21 in the window, so callers subtract 21 from a pixel position before
    // they ask.
    return zorvek::traceSampleIndex(column, state().LastIndex, Form3->width(), state().IL6.size());
}

} // namespace

void TestWindows::cursorsOverThePicture()
{
    QMenu *menu = Form3->contextMenu();
    QAction *cursors = actionNamed(menu, QStringLiteral("Курсоры"));
    QVERIFY(cursors && cursors->isCheckable() && !cursors->isChecked());
    QCOMPARE(cursors, Form3->cursorsAction());
    QCOMPARE(menu->actions().indexOf(cursors), menu->actions().indexOf(Form3->legendAction()) + 1);
    QVERIFY(!Form3->options().cursors);
    // With the cursors off the window takes no keyboard focus.
    QCOMPARE(Form3->focusPolicy(), Qt::NoFocus);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const QImage plain = Form3->surface();
    QSignalSpy redraws(Form3, &TForm3::optionsChanged);
    cursors->setChecked(true);
    // Switching the cursors on announces one change of options, not one for each cursor.
    QCOMPARE(redraws.count(), 1);
    const QImage withCursors = Form3->surface();

    // Two dashed lines at a third and two thirds of the trace's columns, the
    // active first one brighter; nothing else changes but the readout's corner.
    const zorvek::CursorPair shown = shownCursors();
    // 517 - 21 = 496 columns put the cursors on 496 / 3 = 165 and 992 / 3 = 330, that is at x =
    // 186 and x = 351.
    const int columns = Form3->width() - 21;
    QCOMPARE(shown.columns[0], columns / 3);
    QCOMPARE(shown.columns[1], 2 * columns / 3);
    QCOMPARE(shown.active, 0);
    const int first = shown.columns[0] + 21;
    const int second = shown.columns[1] + 21;
    for (const int x : {first, second}) {
        const int pixels = cursorPixelsInColumn(withCursors, x);
        // More than a quarter of the height and less than all but 20 rows: between 80 and 303
        // pixels here, as fits a dashed line and neither a solid one nor a few stray dots.
        QVERIFY2(pixels > Form3->height() / 4 && pixels < Form3->height() - 20, qPrintable(QString::number(pixels)));
        QCOMPARE(cursorPixelsInColumn(plain, x), 0);
    }
    QVERIFY(cursorBrightness(withCursors, first) > cursorBrightness(withCursors, second));
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (x != first && x != second && !readoutCorner().contains(x, y))
                QVERIFY2(withCursors.pixel(x, y) == plain.pixel(x, y),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

    // The SVG takes them with it, the readout as text.
    QVERIFY(pictureText().contains(QStringLiteral("Δt = ")));

    // Off again: the plain picture, pixel for pixel.
    cursors->setChecked(false);
    QCOMPARE(Form3->surface(), plainPicture());
    // One signal for switching on and one for switching off.
    QCOMPARE(redraws.count(), 2);
    QCOMPARE(Form3->focusPolicy(), Qt::NoFocus);
    QVERIFY(!Form3->hasFocus());
}

void TestWindows::cursorsFollowKeysAndMouse()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    Form3->cursorsAction()->setChecked(true);
    const zorvek::CursorPair start = shownCursors();

    // A click on the picture far from both cursors takes the focus and
    // brings the nearer one, the second, to the pointer.
    Form3->activateWindow();
    // The focus check below holds only in an active window, so activation is waited for.
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    QSignalSpy redraws(Form3, &TForm3::optionsChanged);
    // With the second cursor at x = 351 the click falls on x = 391: 40 pixels from it and 205 from
    // the first, so the second is the nearer one and moves to column 370.
    const int clicked = start.columns[1] + 21 + 40;
    QTest::mouseClick(Form3, Qt::LeftButton, {}, QPoint(clicked, 150));
    QCOMPARE(QApplication::focusWidget(), Form3);
    QCOMPARE(shownCursors().columns[1], clicked - 21);
    QCOMPARE(shownCursors().columns[0], start.columns[0]);
    QCOMPARE(shownCursors().active, 1);
    QVERIFY(cursorPixelsInColumn(Form3->surface(), clicked) > 0);
    QCOMPARE(cursorPixelsInColumn(Form3->surface(), start.columns[1] + 21), 0);

    // The arrows move the active one a column at a time; Tab switches.
    QTest::keyClick(Form3, Qt::Key_Left);
    QCOMPARE(shownCursors().columns[1], clicked - 22);
    // Tab would normally move the focus to another widget; here the window keeps it and uses the
    // key to change the active cursor.
    QTest::keyClick(Form3, Qt::Key_Tab);
    QCOMPARE(shownCursors().active, 0);
    QCOMPARE(QApplication::focusWidget(), Form3);
    QTest::keyClick(Form3, Qt::Key_Right);
    QTest::keyClick(Form3, Qt::Key_Right);
    QCOMPARE(shownCursors().columns[0], start.columns[0] + 2);
    QCOMPARE(shownCursors().columns[1], clicked - 22);
    QVERIFY(cursorPixelsInColumn(Form3->surface(), start.columns[0] + 23) > 0);
    // One signal each for the click, the left arrow, Tab and the two right arrows.
    QCOMPARE(redraws.count(), 5);

    // A press near a cursor takes it without a jump; a drag carries it, and
    // it stops at the trace's first column.
    const int grabbed = shownCursors().columns[1] + 21 + 3;
    QTest::mousePress(Form3, Qt::LeftButton, {}, QPoint(grabbed, 200));
    QCOMPARE(shownCursors().columns[1], clicked - 22);
    QCOMPARE(shownCursors().active, 1);
    QTest::mouseMove(Form3, QPoint(300, 210));
    QCOMPARE(shownCursors().columns[1], 300 - 21);
    // x = 5 lies left of the trace, so the cursor stops at column 1, drawn at x = 22, and the
    // arrow key afterwards cannot push it further.
    QTest::mouseMove(Form3, QPoint(5, 210));
    QTest::mouseRelease(Form3, Qt::LeftButton, {}, QPoint(5, 210));
    QCOMPARE(shownCursors().columns[1], 1);
    QTest::keyClick(Form3, Qt::Key_Left);
    QCOMPARE(shownCursors().columns[1], 1);
    QVERIFY(cursorPixelsInColumn(Form3->surface(), 22) > 0);

    // The window's buttons still answer.
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QVERIFY(!Form3->isVisible());
}

void TestWindows::cursorReadoutFromTheSamples_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");

    QTest::newRow("IL6") << "IL6"
                         << "А";
    QTest::newRow("IL7") << "IL7"
                         << "А";
    QTest::newRow("UC2") << "UC2"
                         << "В";
}

void TestWindows::cursorReadoutFromTheSamples()
{
    QFETCH(QString, name);
    QFETCH(QString, unit);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // Chosen before the run, because changing the signal clears TraceReady and the readout would
    // have no trace to read.
    QRadioButton *signal = name == QLatin1String("IL6")   ? Form1->RadioButton1
                           : name == QLatin1String("IL7") ? Form1->RadioButton2
                                                          : Form1->RadioButton3;
    QTest::mouseClick(signal, Qt::LeftButton);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    Form3->cursorsAction()->setChecked(true);
    const zorvek::CursorPair cursors = shownCursors();

    // The default run: h = 10 ns, a million samples over 10 ms, the first
    // cursor on column 165 of 496, which shows sample 165 * 999999 / 517.
    QCOMPARE(state().LastIndex, 999999);
    // 165 * 999999 / 517 is 319148.6, cut to a whole number. The divisor is the window's width,
    // not the 496 columns of the trace.
    QCOMPARE(sampleOfColumn(cursors.columns[0]), std::size_t{319148});
    const std::vector<double> &samples = name == QLatin1String("IL6")   ? state().IL6
                                         : name == QLatin1String("IL7") ? state().IL7
                                                                        : state().UC2;
    const std::size_t first = sampleOfColumn(cursors.columns[0]);
    const std::size_t second = sampleOfColumn(cursors.columns[1]);
    const double t1 = static_cast<double>(first) * state().IntegrationStep;
    const double t2 = static_cast<double>(second) * state().IntegrationStep;
    const std::string u = unit.toStdString();
    // The first line is written out by hand: 319148 * 10 ns = 3.19148 ms, shown with four digits.
    // The other lines use the program's own formatter, so for them the test is about which sample
    // and which difference is shown.
    const std::vector<std::string> expected = {
        "t₁ = 3,191 мс",
        "t₂ = " + zorvek::formatWithPrefix(t2, "с", ","),
        "Δt = " + zorvek::formatWithPrefix(t2 - t1, "с", ","),
        "1/Δt = " + zorvek::formatWithPrefix(1 / (t2 - t1), "Гц", ","),
        name.toStdString() + "(t₁) = " + zorvek::formatWithPrefix(samples[first], u, ","),
        name.toStdString() + "(t₂) = " + zorvek::formatWithPrefix(samples[second], u, ","),
        "Δ" + name.toStdString() + " = " + zorvek::formatWithPrefix(samples[second] - samples[first], u, ","),
    };
    const zorvek::ScopeInputs inputs = Form1->scopeInputs();
    const auto trace = zorvek::traceLayer(state(), zorvek::lastRun(), inputs, {}, Form3->width());
    QVERIFY(trace);
    // The readout is built from the trace layer but must agree with the run's raw arrays at the
    // two sample numbers.
    QCOMPARE(asList(zorvek::cursorReadoutLines(cursors, &*trace, Form3->width(), inputs)), asList(expected));

    // The picture shows those lines, in the user's separator, each once
    // although the window paints them in both layers; the legend too.
    Form3->legendAction()->setChecked(true);
    const QString text = pictureText();
    Form3->legendAction()->setChecked(false);
    for (const std::string &line : expected)
        QCOMPARE(text.count(QString::fromStdString(line)), 1);
    QCOMPARE(text.count(QStringLiteral("E1 = 30 В")), 1);
    zorvek::ScopeInputs dotted = inputs;
    dotted.decimalSeparator = ".";
    QCOMPARE(asList(zorvek::cursorReadoutLines(cursors, &*trace, Form3->width(), dotted)).value(0),
             QStringLiteral("t₁ = 3.191 мс"));

    // Both cursors on one column: no interval to invert.
    zorvek::CursorPair together = cursors;
    // The interval is then 0 s and its inverse has no value, so a dash is shown in its place.
    together.columns[1] = together.columns[0];
    const QStringList lines = asList(zorvek::cursorReadoutLines(together, &*trace, Form3->width(), inputs));
    QCOMPARE(lines.value(2), QStringLiteral("Δt = 0 с"));
    QCOMPARE(lines.value(3), QStringLiteral("1/Δt = —"));
}

void TestWindows::cursorReadoutWithoutTrace()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    Form3->cursorsAction()->setChecked(true);
    QVERIFY(!pictureText().contains(QStringLiteral("Нет осциллограммы")));

    // An edit takes the trace away: the cursors stay, the readout says so
    // rather than showing the old run's values.
    QTest::keyClicks(Form1->Edit3, QStringLiteral("0"));
    QVERIFY(!state().TraceReady);
    const zorvek::CursorPair cursors = shownCursors();
    // A null trace stands for no valid run, and the readout shrinks to one line saying so.
    QCOMPARE(asList(zorvek::cursorReadoutLines(cursors, nullptr, Form3->width(), Form1->scopeInputs())),
             QStringList{QStringLiteral("Нет осциллограммы")});
    QVERIFY(!hasGreen(Form3->surface(), Form3->rect()));
    // Without a trace the cursors are still drawn, at the same columns as before.
    for (const int column : cursors.columns)
        QVERIFY(cursorPixelsInColumn(Form3->surface(), column + 21) > Form3->height() / 4);
    const QString text = pictureText();
    QVERIFY(text.contains(QStringLiteral("Нет осциллограммы")));
    QVERIFY(!text.contains(QStringLiteral("Δt")));

    // A new run brings the values back over it.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // The cursors stayed on through the edit, so the run alone is enough to bring their values
    // back.
    QVERIFY(!pictureText().contains(QStringLiteral("Нет осциллограммы")));
}

void TestWindows::tooltipReadsTheColumn_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("shown");

    // Column 1 at x = 22 is the first to get a tip and x = 21 gets none. The last one on a window
    // 517 wide is x = 516. Points over the buttons, and the whole picture without a run, stay
    // silent.
    QTest::newRow("on the first cursor's column") << QPoint(165 + 21, 100) << true << true;
    QTest::newRow("first column") << QPoint(22, 250) << true << true;
    QTest::newRow("last column on the screen") << QPoint(516, 300) << true << true;
    QTest::newRow("left of the trace") << QPoint(21, 100) << true << false;
    QTest::newRow("over the buttons") << QPoint(450, 40) << true << false;
    QTest::newRow("no trace") << QPoint(165 + 21, 100) << false << false;
}

void TestWindows::tooltipReadsTheColumn()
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
    // The event that Qt sends after the mouse has rested is made by hand, so the test does not
    // depend on the hover delay.
    QHelpEvent hover(QEvent::ToolTip, at, Form3->mapToGlobal(at));
    QCoreApplication::sendEvent(Form3, &hover);
    if (!shown) {
        QVERIFY(!QToolTip::isVisible());
        return;
    }
    QTRY_VERIFY(QToolTip::isVisible());
    const std::size_t index = sampleOfColumn(at.x() - 21);
    // Tip and cursor readout use the same mapping from column to sample, so both show one value
    // for one column.
    const double time = static_cast<double>(index) * state().IntegrationStep;
    const QString expected = QString::fromStdString("t = " + zorvek::formatWithPrefix(time, "с", ",") + "\nIL6 = " +
                                                    zorvek::formatWithPrefix(state().IL6[index], "А", ","));
    QCOMPARE(QToolTip::text(), expected);
    // x = 186 is column 165, whose sample 319148 lies at 3,191 ms; this literal checks the text
    // without relying on the formatter used above.
    if (at.x() == 186)
        QVERIFY2(QToolTip::text().startsWith(QStringLiteral("t = 3,191 мс\nIL6 = ")), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
