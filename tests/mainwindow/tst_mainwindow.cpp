// The main window, the about box and the start-up, driven as a student would.

#include "analysisview/AnalysisView.h"
#include "assets/Assets.h"
#include "mainwindow/Startup.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/Unit2.h"
#include "model/CircuitParams.h"
#include "oscilloscope/Unit3.h"
#include "studywindow/StudyWindow.h"
#include "tests/Fixtures.h"
#include "widgets/ErrorBox.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include <sys/resource.h>

using namespace zorvek::testing;
using zorvek::Box;

// Drives the main window, the oscilloscope and the about box with simulated clicks and keys or by
// setting widgets directly, then checks widgets, pixels, messages and the simulation state. The
// tests share the global Form1, Form3 and AboutBox, and state(), whose TraceReady flag links many
// of them: a successful press of BitBtn3 sets it, while a changed input or a failed run leaves it
// false. A slot with a _data twin runs once per row of that table. Actions expected to raise
// message boxes run inside errorBoxesOf, which hands the boxes back for checking. Where a window
// reacts later, through the event loop, the checks poll with QTRY macros.
class TestMainWindow : public WindowTestCase {
    Q_OBJECT

private slots:
    void startUpState();
    void radioButtonsAreExclusive();
    void everyInputClearsTraceReady_data();
    void everyInputClearsTraceReady();
    void slidersKeepTraceReady();
    void stepTimeRuleWhileTyping_data();
    void stepTimeRuleWhileTyping();
    void emptiedStepBoxShowsConversionError();
    void runFillsSimulationState();
    void pressRepaintsOnlyWhatChanged();
    void runFailuresShowErrorBox_data();
    void runFailuresShowErrorBox();
    void errorBoxText();
    void mnemonicsPressButtons();
    void closingEndsProgram_data();
    void closingEndsProgram();
    void aboutBoxPlacementAndEnter();
    void schematicUnderTheBoxes();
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
    void typedDirectionMarksStayQuoted();
    void pastedTextIsKeptWhole();
    void minimisedWindowsComeBack_data();
    void minimisedWindowsComeBack();
    void schematicMenuLeavesTheWindowAsItWas();
};

void TestMainWindow::startUpState()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Zorvek v.1.1"));
    QCOMPARE(Form1->size(), QSize(647, 406));
    QCOMPARE(Form1->frameGeometry().left(), desktop().left());
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
    // frame. On a desktop with top 0 and height 1080 this must be 1040, which leaves a strip of 40
    // pixels free under the window.
    QCOMPARE(Form1->frameGeometry().bottom() + 1, desktop().top() + desktop().height() - 40);

    // Box values run from 1 to 10 and kDefaultTexts from 0, so box 1 is compared with entry 0 and
    // box 10 with entry 9.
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
    // nextInFocusChain() walks a ring of widgets that also holds ones Tab skips, so the filter
    // keeps those that accept Tab, belong to Form1 itself and are not hidden in it. The limit of
    // 100 counts accepted widgets and ends the walk if the ring kept yielding them without coming
    // back to BitBtn2.
    for (QWidget *w = Form1->BitBtn2->nextInFocusChain(); w != Form1->BitBtn2 && chain.size() < 100;
         w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && w->window() == Form1 && w->isVisibleTo(Form1))
            chain.append(w);
    // The start is added again to close the ring, so the expected list names BitBtn2 first and
    // last: 18 entries for 17 different stops.
    chain.append(Form1->BitBtn2);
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

void TestMainWindow::radioButtonsAreExclusive()
{
    QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
    QVERIFY(Form1->RadioButton3->isChecked());
    QVERIFY(!Form1->RadioButton1->isChecked() && !Form1->RadioButton2->isChecked());
    // The Tab stop moves with the check mark. The policy is tested as a bit because Qt's focus
    // policies combine flags; StrongFocus, for one, contains TabFocus. The tab order in
    // startUpState depends on this rule.
    QVERIFY(Form1->RadioButton3->focusPolicy() & Qt::TabFocus);
    QVERIFY(!(Form1->RadioButton1->focusPolicy() & Qt::TabFocus));

    // A click on the checked button leaves it checked.
    QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
    QVERIFY(Form1->RadioButton3->isChecked());
    QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton);
    QVERIFY(Form1->RadioButton2->isChecked());
    QVERIFY(!Form1->RadioButton1->isChecked() && !Form1->RadioButton3->isChecked());
}

void TestMainWindow::everyInputClearsTraceReady_data()
{
    QTest::addColumn<int>("box"); // 0..2: the radio buttons instead

    for (int box = 1; box <= 10; ++box)
        QTest::newRow(qPrintable(QStringLiteral("Edit%1").arg(box))) << box;
    // A negative value carries the radio button's number: -2 clicks RadioButton2 and -3 clicks
    // RadioButton3, while positive values pick the edit box of that number. RadioButton1 has no
    // row, as it is the one checked at start-up and a click on it would change nothing.
    QTest::newRow("RadioButton2") << -2;
    QTest::newRow("RadioButton3") << -3;
}

void TestMainWindow::everyInputClearsTraceReady()
{
    QFETCH(int, box);

    if (box == -2 || box == -3) {
        // From another signal, so that the click is a change.
        Form1->RadioButton1->setChecked(box == -3 ? false : true);
    }
    // The run has to set the flag first, or the last check would pass without the input having
    // done anything.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(state().TraceReady);
    // One typed character must be enough: no Enter is sent and the focus is not moved away before
    // the flag is checked.
    if (box > 0)
        QTest::keyClicks(Form1->edit(static_cast<Box>(box)), QStringLiteral("0"));
    else
        QTest::mouseClick(box == -2 ? Form1->RadioButton2 : Form1->RadioButton3, Qt::LeftButton);
    QVERIFY(!state().TraceReady);
}

void TestMainWindow::slidersKeepTraceReady()
{
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // Both numbers differ from the start-up positions 1000 and 50, so the sliders really move
    // before the flag is checked.
    Form1->TrackBar1->setValue(500);
    Form1->TrackBar2->setValue(60);
    QVERIFY(state().TraceReady);
    // Showing and hiding the oscilloscope must not discard a finished run either.
    Form3->showOscilloscope();
    Form3->hide();
    QVERIFY(state().TraceReady);
}

void TestMainWindow::stepTimeRuleWhileTyping_data()
{
    // The columns step and time are the starting texts of Edit1 and Edit2. The text in typed then
    // replaces the one that typedBox names, and stepAfter is what Edit1 must show at the end.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("typedBox"); // "step" or "time"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stepAfter");

    // Step 1 and time 1, then the time becomes 5: the step may not stay below the time, so it is
    // raised to 5.
    QTest::newRow("longer analysis time") << "1"
                                          << "time"
                                          << "5"
                                          << "1"
                                          << "5";
    // A time of 0,5 is already below the step of 1, so the step is left alone: the rule raises it
    // and does not lower it.
    QTest::newRow("shorter analysis time") << "1"
                                           << "time"
                                           << "0,5"
                                           << "1"
                                           << "1";
    // The time of 3 lifts the step from 1 to 3 during the set-up. Typing 2 would put it below the
    // time again, so it goes back to 3.
    QTest::newRow("step below analysis time") << "1"
                                              << "step"
                                              << "2"
                                              << "3"
                                              << "3";
    // The boxes are compared as numbers. 1,0 equals 1, so Edit1 keeps its own spelling; a
    // comparison of texts could have rewritten it to 1,0.
    QTest::newRow("equal numbers written differently") << "1"
                                                       << "time"
                                                       << "1,0"
                                                       << "1"
                                                       << "1";
}

void TestMainWindow::stepTimeRuleWhileTyping()
{
    QFETCH(QString, step);
    QFETCH(QString, typedBox);
    QFETCH(QString, typed);
    QFETCH(QString, time);
    QFETCH(QString, stepAfter);

    // Set up without going through a state where the step is below the time.
    Form1->Edit2->setText(QStringLiteral("0"));
    Form1->Edit1->setText(step);
    Form1->Edit2->setText(time);
    // The rule already acts during the set-up. In the "step" row the time of 3 lifts the step from
    // 1 to 3, so the text to expect is the time; in the "time" rows both boxes start at 1 and the
    // step stays as given.
    QCOMPARE(Form1->Edit1->text(), typedBox == QLatin1String("step") ? time : step);

    const QList<ShownBox> boxes =
        errorBoxesOf([&] { replaceText(typedBox == QLatin1String("step") ? Form1->Edit1 : Form1->Edit2, typed); });
    // No box may appear on the way either. Edit1 therefore must not pass through an empty text
    // while it is being replaced, since emptiedStepBoxShowsConversionError shows that this raises
    // one.
    QVERIFY(boxes.isEmpty());
    QCOMPARE(Form1->Edit1->text(), stepAfter);
}

void TestMainWindow::emptiedStepBoxShowsConversionError()
{
    // The test relies on a single Backspace emptying Edit1. A longer start-up text with nothing
    // selected would leave characters behind, and the message would then quote those or not appear
    // at all.
    const QList<ShownBox> boxes = errorBoxesOf([] {
        Form1->Edit1->setFocus();
        QTest::keyClick(Form1->Edit1, Qt::Key_Backspace);
    });
    QCOMPARE(boxes.size(), 1);
    // The caption is the string that errorBoxText expects from applicationTitle(), here the name
    // of the test program.
    QCOMPARE(boxes[0].caption, QStringLiteral("tst_mainwindow"));
    QCOMPARE(boxes[0].text, QStringLiteral("'' is not a valid floating point value."));
    QVERIFY(boxes[0].modal && boxes[0].critical);
    // The error does not roll the text back: the box stays empty until something is typed.
    QCOMPARE(Form1->Edit1->text(), QString());
    // The program goes on: typing a number again is fine.
    QVERIFY(errorBoxesOf([] { QTest::keyClicks(Form1->Edit1, QStringLiteral("2")); }).isEmpty());
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("2"));
}

void TestMainWindow::pressRepaintsOnlyWhatChanged()
{
    // Paint events by the window they land in, in that window's pixels.
    class PaintWatch : public QObject {
    public:
        QList<QRect> mainWindow;
        int oscilloscope = 0;

    protected:
        // Installed on the application, the filter sees the events of all its objects, including
        // paint events sent to objects that are not widgets, which the cast turns into null. It
        // returns false throughout, so it watches without holding an event back. The class needs
        // no Q_OBJECT, as it only overrides a virtual method.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (event->type() != QEvent::Paint || !widget)
                return false;
            // The cast is valid only after the type test above. The rectangle is in the painted
            // widget's own coordinates, so for Form1 its corner is mapped to the window: a child
            // at (8, 8) painting from (10, 5) is recorded at (18, 13).
            const QRect area = static_cast<QPaintEvent *>(event)->rect();
            if (widget->window() == Form1)
                mainWindow.append(QRect(widget->mapTo(Form1, area.topLeft()), area.size()));
            else if (widget == Form3)
                ++oscilloscope;
            return false;
        }
    } watch;

    // The oscilloscope is opened and a first run made before the watch starts. Processing the
    // events then drains the paints of that first showing, so that only those caused by the second
    // press are recorded.
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QCoreApplication::processEvents();
    qApp->installEventFilter(&watch);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QCoreApplication::processEvents();
    // Taken off before the checks, so the two records hold what the press caused and nothing
    // later.
    qApp->removeEventFilter(&watch);

    // The key's own pressed and released looks, and the schematic under it
    // only; the trace on the oscilloscope.
    QVERIFY(!watch.mainWindow.isEmpty());
    // as_const keeps the range loop from detaching the shared list. The whole painted rectangle
    // must lie inside the key; an overlap alone does not pass.
    for (const QRect &painted : std::as_const(watch.mainWindow))
        QVERIFY2(Form1->BitBtn3->geometry().contains(painted), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                              .arg(painted.x())
                                                                              .arg(painted.y())
                                                                              .arg(painted.width())
                                                                              .arg(painted.height())));
    QVERIFY(watch.oscilloscope > 0);
}

void TestMainWindow::runFillsSimulationState()
{
    // The oscilloscope is opened before the run, because the test also reads the trace from its
    // surface.
    Form3->showOscilloscope();
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(state().TraceReady);
    // Indexes start at 0, so the last of 1'000'000 samples is 999'999.
    QCOMPARE(state().LastIndex, 999'999);
    QCOMPARE(state().IL6.size(), std::size_t{1'000'000});
    // Column 21 is where the trace begins: runFailuresShowErrorBox searches for green from the
    // same column onwards.
    QCOMPARE(Form3->surface().pixelColor(21, 161), QColor(0, 255, 0));
    // Whatever cursor the run puts up while it works must be gone again when the click returns.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestMainWindow::runFailuresShowErrorBox_data()
{
    // The first four columns go into Edit1, Edit2, Edit3 and Edit4 in that order. Each row spoils
    // the run in a different way and expects its own message.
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
    // Zero reads as a valid number, so this failure comes from the calculation and not from the
    // conversion as in the row above.
    QTest::newRow("zero inductance") << "1"
                                     << "1"
                                     << "30"
                                     << "0" << false << "Floating point division by zero.";
    // 1e400 is well formed but beyond the largest double, about 1.8e308, so it is reported as an
    // overflow and not as an invalid number.
    QTest::newRow("overflow") << "1"
                              << "1"
                              << "1e400"
                              << "0,2" << false << "Floating point overflow.";
    // Zero divided by zero is an invalid operation in floating point, unlike another number
    // divided by zero, and so has a message of its own.
    QTest::newRow("zero step and time") << "0"
                                        << "0"
                                        << "30"
                                        << "0,2" << false << "Invalid floating point operation.";
    // The sample count follows the time divided by the step: 1 over 1 gives a million samples, so
    // -1 over 1 gives a negative count. The step of 1 is above -1, so the step/time rule does not
    // interfere.
    QTest::newRow("negative count") << "1"
                                    << "-1"
                                    << "30"
                                    << "0,2" << false << "Range check error.";
    // Here 0 over 1 is a valid division with the result 0, so the run is refused for having
    // nothing to compute.
    QTest::newRow("no samples") << "1"
                                << "0"
                                << "30"
                                << "0,2" << false << "Analysis time is too short for the integration step: no samples.";
    // The quotient of -10 and -0,1 is 100, which asks for 100 million samples, or 800 MB for an
    // array of doubles. Both numbers are negative to get past the step/time rule: -0,1 is above
    // -10 and stays, while a step of 0,1 with a time of 10 would be raised to 10 and give only a
    // million samples.
    QTest::newRow("out of memory") << "-0,1"
                                   << "-10"
                                   << "30"
                                   << "0,2" << true << "Out of memory.";
}

void TestMainWindow::runFailuresShowErrorBox()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(QString, sourceVoltage);
    QFETCH(QString, inductance);
    QFETCH(bool, limitMemory);
    QFETCH(QString, message);

#if defined(__SANITIZE_ADDRESS__)
    // Only the row that sets limitMemory is skipped; the others still run under the sanitizer.
    if (limitMemory)
        QSKIP("an address-space limit cannot be set under AddressSanitizer");
#endif
    // A good run comes first, so that a trace and a set flag exist which the failing run must
    // remove.
    Form3->showOscilloscope();
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    // The analysis time first, so that the step/time rule leaves the step as set.
    Form1->Edit2->setText(analysisTime);
    Form1->Edit1->setText(step);
    // These texts are set outside errorBoxesOf, so the test counts on a bad one, such as x in
    // Edit4, raising no box until BitBtn3 is pressed.
    Form1->Edit3->setText(sourceVoltage);
    Form1->Edit4->setText(inductance);
    // Confirms that the step/time rule did not replace the step; otherwise the row would test
    // other numbers than it names.
    QCOMPARE(Form1->Edit1->text(), step);

    rlimit saved{};
    if (limitMemory) {
        // Room for one 800 MB array of the run's three.
        QVERIFY(getrlimit(RLIMIT_AS, &saved) == 0);
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        rlimit limited = saved;
        // 1200ul << 20 is 1,258,291,200 bytes on top of what is mapped now. One array of
        // 800,000,000 bytes fits, while two would need 1,600,000,000 and do not. The use is
        // measured after the first run, so the memory held by then is counted.
        limited.rlim_cur = addressSpaceInUse() + (1200ul << 20);
        QVERIFY(setrlimit(RLIMIT_AS, &limited) == 0);
    }
    const QList<ShownBox> boxes = errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); });
    // The limit holds for the whole process, and a failing QCOMPARE returns from the test at once.
    // It is therefore lifted before the first check, or a failure here would starve the tests that
    // follow.
    if (limitMemory)
        setrlimit(RLIMIT_AS, &saved);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("tst_mainwindow"));
    QCOMPARE(boxes[0].text, message);
    QVERIFY(boxes[0].modal && boxes[0].critical);
    QVERIFY(!state().TraceReady);
    // The whole surface of 517 by 323 pixels is searched, so the trace of the earlier good run
    // must be gone as well.
    QVERIFY(!hasGreen(Form3->surface(), QRect(0, 0, 517, 323)));
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The program goes on with the state the handler reached.
    Form1->Edit1->setText(QStringLiteral("1"));
    Form1->Edit2->setText(QStringLiteral("1"));
    Form1->Edit3->setText(QStringLiteral("30"));
    Form1->Edit4->setText(QStringLiteral("0,2"));
    QVERIFY(errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); }).isEmpty());
    QVERIFY(state().TraceReady);
    QCOMPARE(state().LastIndex, 999'999);
    // The rectangle covers columns 21 to 516, the last one of the surface, and rows 150 to 189.
    QVERIFY(hasGreen(Form3->surface(), QRect(21, 150, 496, 40)));
}

void TestMainWindow::errorBoxText()
{
    // The cases together pin the rule: a full stop is added after a letter or a digit, Cyrillic
    // letters included, but not after a full stop or a closing quote.
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Range check error")), QStringLiteral("Range check error."));
    // The full stop inside the text does not count; only the last character decides, and here that
    // is the digit 5.
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Cannot create file \"a\". 5")),
             QStringLiteral("Cannot create file \"a\". 5."));
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("file \"a\"")), QStringLiteral("file \"a\""));
    QCOMPARE(zorvek::errorBoxText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
    QCOMPARE(zorvek::applicationTitle(), QStringLiteral("tst_mainwindow"));
}

void TestMainWindow::mnemonicsPressButtons()
{
    // A mnemonic works only in the active window, and activation may arrive late, so the helper
    // waits for it. A timeout returns from the lambda alone: the failure is recorded, but the test
    // body goes on.
    const auto activate = [] {
        Form1->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), Form1);
    };
    QCOMPARE(Form1->BitBtn1->text(), QStringLiteral("&О программе"));
    activate();
    // The letter is the Cyrillic О that follows the ampersand in the button's text; the Latin O
    // looks the same but is another character.
    pressMnemonic(u'О');
    QTRY_VERIFY(AboutBox->isVisible());
    // The about box may have taken the activation, so it is hidden and Form1 is activated again
    // before the next key.
    AboutBox->hide();

    activate();
    // This key hides the main window, as a press of BitBtn2 does in closingEndsProgram, so it has
    // to come last.
    pressMnemonic(u'Ы');
    QTRY_VERIFY(!Form1->isVisible());
}

void TestMainWindow::closingEndsProgram_data()
{
    QTest::addColumn<bool>("exitButton");
    QTest::newRow("exit button") << true;
    QTest::newRow("close box") << false;
}

void TestMainWindow::closingEndsProgram()
{
    QFETCH(bool, exitButton);

    // The event loop ends although the other two windows are open.
    Form3->showOscilloscope();
    AboutBox->showAbout();
    // A zero timer fires only once an event loop is running, so the window closes inside exec()
    // below. Closing it beforehand would leave exec() with nothing to end it.
    QTimer::singleShot(0, [exitButton] {
        if (exitButton)
            QTest::mouseClick(Form1->BitBtn2, Qt::LeftButton);
        else
            Form1->close();
    });
    // If closing does not end the loop, this timer ends it after five seconds with code 1, so a
    // hang becomes a failed comparison with 0.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!Form1->isVisible());
}

void TestMainWindow::aboutBoxPlacementAndEnter()
{
    QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    QCOMPARE(AboutBox->windowTitle(), QStringLiteral("О программе !"));
    QCOMPARE(AboutBox->size(), QSize(373, 301));
    // Placement uses the outer size, with the title bar and borders; the 373 by 301 checked above
    // is the inside only.
    const QSize outer = AboutBox->frameGeometry().size();
    // The box is centred, and std::max keeps its corner on the screen if the desktop is smaller
    // than the box. With an outer size of 373 by 301 on a desktop of 1920 by 1080 the corner is
    // (773, 389), since the integer division drops the halves.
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
    // The 0 goes to the end of the start-up text, so 30 becomes 300.
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("300"));

    // Enter in the memo does nothing; Enter elsewhere hides the box.
    AboutBox->activateWindow();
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
    QVERIFY(zorvek::aboutHelpText().contains(QStringLiteral(";-)")));
}

void TestMainWindow::schematicUnderTheBoxes()
{
    QCOMPARE(Form1->Image1->geometry(), QRect(8, 8, 470, 388));
    const QPixmap schematic = Form1->Image1->pixmap();
    // The pixmap's size in pixels grows with the screen's scale, so the size is compared after
    // dividing by the device pixel ratio.
    QCOMPARE(schematic.deviceIndependentSize().toSize(), QSize(470, 388));
    // The image is in device pixels, while the symbol points in the table are unscaled, so the
    // points are multiplied by the ratio before a pixel is read: at a ratio of 2, (35, 190)
    // becomes (70, 380).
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
    QList<QWidget *> overlays;
    // Only direct children are taken, as their geometry is in Form1's coordinates like that of
    // Image1; a nested widget's would be relative to its own parent. Child windows such as dialogs
    // are left out because they have screen positions.
    for (QWidget *child : Form1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != Form1->Image1 && !child->isWindow() && Form1->Image1->geometry().intersects(child->geometry()))
            overlays.append(child);
    for (const Element &element : elements) {
        const QRect box = element.box->geometry();
        QVERIFY2(Form1->Image1->geometry().contains(box), qPrintable(element.box->objectName()));
        // Image1 starts at (8, 8), so the symbol of Edit3 at (35, 190) lies at (43, 198) in the
        // window.
        const QPoint inWindow = element.symbol + QPoint(8, 8);
        // Drawn, beside its box, and hidden by no control.
        QVERIFY2(picture.pixelColor(element.symbol * schematic.devicePixelRatio()).lightness() < 128,
                 qPrintable(element.box->objectName()));
        // manhattanLength() adds the horizontal and vertical distances from the centre of the box.
        // A symbol 50 across and 20 down gives 70 and passes; 60 and 30 give 90 and fail.
        const QPoint gap = inWindow - box.center();
        QVERIFY2(gap.manhattanLength() < 80, qPrintable(element.box->objectName()));
        for (QWidget *overlay : overlays)
            QVERIFY2(!overlay->geometry().contains(inWindow),
                     qPrintable(element.box->objectName() + " under " + overlay->objectName()));
    }
}

void TestMainWindow::radioButtonsAreWhite()
{
    for (QRadioButton *radio : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3}) {
        const QImage shown = radio->grab().toImage();
        // The four corners stand for the background, as they lie away from the round indicator and
        // the text. The last column is width - 1, counted in the pixels of the grabbed image.
        for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
                                    QPoint(shown.width() - 1, shown.height() - 1)})
            QVERIFY2(shown.pixelColor(corner) == QColor(Qt::white), qPrintable(radio->objectName()));
    }
}

void TestMainWindow::russianToolkitDialogs()
{
    // Russian whatever the locale the tests run under (C.UTF-8 for ctest's).
    QTranslator *russian = zorvek::installQtTranslation();
    QVERIFY2(russian, "Qt's Russian catalogue is not installed (Debian: qt6-translations-l10n)");
    QCOMPARE(russian->language(), QStringLiteral("ru_RU"));
    // One Cyrillic character is enough, so texts that mix in Latin letters, digits or mnemonic
    // marks still pass.
    const auto cyrillic = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    };

    // The overwrite question's buttons.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("m"), QMessageBox::Yes | QMessageBox::No);
    // The message box is built but not shown; its buttons already carry their texts.
    for (const QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::No})
        QVERIFY2(cyrillic(box.button(button)->text()), qPrintable(box.button(button)->text()));

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("shot.bmp")));
    // The dialog needs a real file to list. Its two bytes give the size column a text to show, and
    // closing the file writes them out before the folder is read.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("BM") == 2);
    file.close();
    QFileDialog *dialog = Form3->screenshotDialog();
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
    // The file model reads the folder in the background, so the single row may appear only after
    // some events have been processed.
    QTRY_VERIFY(details->model()->rowCount(details->rootIndex()) == 1);
    QHeaderView *header = details->header();
    // Column 1 holds the size in Qt's file model, and the text measured below is the one shown for
    // the file written above.
    const QModelIndex shot = details->model()->index(0, 1, details->rootIndex());
    const int needed = details->fontMetrics().horizontalAdvance(shot.data().toString());
    // The column may get its width only after the row has arrived, so this waits too. The width
    // must be greater than the bare text, as a cell also needs its margins.
    QTRY_VERIFY2(header->sectionSize(1) > needed, qPrintable(shot.data().toString()));
    QVERIFY(header->sectionSize(1) >= header->sectionSizeHint(1));
    dialog->hide();
    // Destroying a QTranslator also removes it from the application, so the tests that follow run
    // without the Russian texts.
    delete russian;
}

void TestMainWindow::helpLinesFitTheMemo()
{
    AboutBox->showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    QPlainTextEdit *memo = AboutBox->Memo1;
    const QFontMetrics metrics(memo->font());
    // A line can use the viewport less the document margin on both sides and the strip kept for
    // the cursor. With a viewport of 200, a margin of 4 and a cursor of 1, that leaves 191 pixels.
    const int room = memo->viewport()->width() - 2 * qCeil(memo->document()->documentMargin()) - memo->cursorWidth();
    for (const QString &line : zorvek::aboutHelpText().split(QLatin1Char('\n')))
        QVERIFY2(
            metrics.horizontalAdvance(line) <= room,
            qPrintable(QStringLiteral("%1 of %2 px: %3").arg(metrics.horizontalAdvance(line)).arg(room).arg(line)));
    // The second check asks the layout itself whether a line was wrapped. It accepts 0 as well as
    // 1, as a block that has not been laid out yet has no lines; the measurement above covers
    // those.
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        QVERIFY2(block.layout()->lineCount() <= 1, qPrintable(block.text()));
}

void TestMainWindow::helpGlyphIsCrisp_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    // 1.5 is the hard case: an edge on a whole pixel at 1x can fall halfway between two pixels
    // here and be smeared.
    QTest::newRow("1.5x") << 1.5;
    QTest::newRow("2x") << 2.0;
}

void TestMainWindow::helpGlyphIsCrisp()
{
    QFETCH(qreal, ratio);

    const QSize size = Form1->BitBtn1->iconSize();
    const QPixmap glyph = Form1->BitBtn1->icon().pixmap(size, ratio);
    // The icon is asked for in unscaled units and answers in device pixels, so an icon of 16 must
    // come back as 24 at a ratio of 1.5.
    QCOMPARE(glyph.size(), size * ratio);
    const QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    // Inside the disc every pixel is either the disc's colour or the mark's
    // white: no edge is smeared over two pixels.
    const QColor disc = image.pixelColor(image.width() / 8 * 3, image.height() - 1 - image.height() / 8);
    // The colour just read comes from below the middle, slightly to the left: pixel (9, 20) in an
    // image of 24 by 24. Its centre lies about 8.9 from the point (12, 12), within the radius of
    // 9.6 that the loop examines.
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Distances are taken from pixel centres, hence the 0.5. Stopping at 0.4 of the width
            // keeps the blended rim of the disc out of the comparison.
            if (QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() > image.width() * 0.4)
                continue;
            const QColor pixel = image.pixelColor(x, y);
            QVERIFY2(pixel == disc || pixel == QColor(Qt::white),
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(pixel.name(QColor::HexArgb))));
            white += pixel == QColor(Qt::white);
        }
    }
    // Without this a disc with no mark on it would pass, because the loop accepts a single colour.
    QVERIFY(white > 0);
}

// A _data slot is an ordinary method, so both glyph tests can share one table of ratios.
void TestMainWindow::closeGlyphScales_data() { helpGlyphIsCrisp_data(); }

void TestMainWindow::closeGlyphScales()
{
    QFETCH(qreal, ratio);

    // Drawn at each ratio from the vector, not scaled from a bitmap: a full
    // sized, symmetric dark cross on a clear ground.
    const QSize size = Form1->BitBtn2->iconSize();
    const QImage image = Form1->BitBtn2->icon().pixmap(size, ratio).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), size * ratio);
    // The first mirror swaps left and right, the second top and bottom. The comparison is exact,
    // pixel by pixel, so the cross must be centred at 1.5x as well.
    QCOMPARE(image.mirrored(true, false), image);
    QCOMPARE(image.mirrored(false, true), image);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    // With an even size this is the pixel just right of and below the true centre, where the two
    // bars cross.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    QVERIFY2(centre.alpha() == 255 && centre.lightness() < 80, qPrintable(centre.name(QColor::HexArgb)));
}

void TestMainWindow::controlsHaveAccessibleTexts()
{
    const auto cyrillic = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    };
    // A control without an accessible interface yields an empty text, so the checks below fail and
    // name the control instead of following a null pointer.
    const auto textOf = [](QWidget *control, QAccessible::Text which) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        return accessible ? accessible->text(which) : QString();
    };
    QList<QWidget *> controls;
    for (QWidget *window :
         {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form3), static_cast<QWidget *>(AboutBox)}) {
        // findChildren() searches the whole tree, including separate windows that have this one as
        // their parent; comparing window() keeps those out. Images and panels are found by their
        // names, since their classes do not mark them as controls.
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
    // Guards against a filter that matches too little, which would let the loop pass unnoticed.
    // Form1 alone should supply 22: ten edit boxes, seven buttons, two sliders, one image and two
    // panels.
    QVERIFY(controls.size() >= 25);
    for (QWidget *control : controls) {
        const QString name = textOf(control, QAccessible::Name);
        const QString description = textOf(control, QAccessible::Description);
        // Only the description has to contain Cyrillic; a name need only be present.
        QVERIFY2(!name.isEmpty() && !description.isEmpty() && cyrillic(description),
                 qPrintable(control->objectName() + ": " + name + " / " + description));
    }
    QCOMPARE(textOf(Form1->Edit4, QAccessible::Name), QStringLiteral("L6, Гн"));
    QCOMPARE(textOf(Form1->Edit10, QAccessible::Name), QStringLiteral("I8, мА"));
    // The description is the same text as the tool tip checked in startUpState.
    QCOMPARE(textOf(Form1->BitBtn3, QAccessible::Description), QStringLiteral("Дать скачок!"));
    // The button's own text is "&О программе"; the mnemonic mark must not reach the accessible
    // name.
    QCOMPARE(textOf(Form1->BitBtn1, QAccessible::Name), QStringLiteral("О программе"));
}

void TestMainWindow::enterPressesFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    // Qt has separate codes for the main Return key and the Enter key of the keypad, so each needs
    // a row.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestMainWindow::enterPressesFocusedButton()
{
    QFETCH(int, key);
    // The window is activated before the focus is set, because the widget may be in a window that
    // is not active. A real keypad key arrives with KeypadModifier, so the simulated one carries
    // it too.
    const auto press = [key](QWidget *focused) {
        focused->window()->activateWindow();
        focused->setFocus();
        QTest::keyClick(focused, static_cast<Qt::Key>(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    };

    press(Form1->BitBtn1);
    QTRY_VERIFY(AboutBox->isVisible());
    AboutBox->hide();

    press(Form1->Button1);
    QTRY_VERIFY(Form3->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(Form3));

    press(Form1->BitBtn3);
    QTRY_VERIFY(state().TraceReady);

    // The button on the oscilloscope hides its window, which the last check of this test relies
    // on.
    press(Form3->BitBtn1);
    QTRY_VERIFY(!Form3->isVisible());

    // In an edit box Enter does nothing new.
    const QString before = Form1->Edit3->text();
    press(Form1->Edit3);
    // That nothing happens cannot be polled for, so the test waits for any late reaction before it
    // checks.
    QTest::qWait(200);
    QCOMPARE(Form1->Edit3->text(), before);
    // The flag is still set from the run above, so Enter in the box counted neither as an edit nor
    // as a press that failed.
    QVERIFY(state().TraceReady);
    QVERIFY(!AboutBox->isVisible() && !Form3->isVisible());
}

void TestMainWindow::pastedTextIsKeptWhole()
{
    // Longer than a line edit keeps by default: the reader is defined for
    // any length, so the box takes all of it.
    const QString pasted = QString(39'999, u'0') + u'5';
    // The text has 40,000 characters, above the 32,767 that QLineEdit keeps by default. The 5
    // stands at the very end, so a shortened text would be all zeros and read as 0 and not 5.
    QGuiApplication::clipboard()->setText(pasted);
    // Selecting everything makes the paste replace the old text instead of adding to it.
    Form1->Edit3->selectAll();
    Form1->Edit3->paste();
    QCOMPARE(Form1->Edit3->text(), pasted);
    QCOMPARE(zorvek::readStoredValue(*Form1, Box::E1), 5.0);
}

void TestMainWindow::typedDirectionMarksStayQuoted()
{
    // A right-to-left override, Hebrew letters, a right-to-left mark inside
    // the quotes: the message around them keeps its order, read left to
    // right from its first quote. Plain text is quoted as it is.
    for (const QString &typed : {QStringLiteral("\u202Eabc"), QStringLiteral("1\u05D0"),
                                 QStringLiteral("\u05D0\u05D1 12"), QStringLiteral("1\u200F2")}) {
        // setText() alone raises the box, as Edit1 is converted on each change, so no key press is
        // needed.
        const QList<ShownBox> boxes = errorBoxesOf([&] { Form1->Edit1->setText(typed); });
        QCOMPARE(boxes.size(), 1);
        // The leading U+200E makes the paragraph run left to right, since its direction follows
        // the first strong character. U+2068 and U+2069 isolate the typed text, so that its
        // direction cannot reorder the words around it.
        QCOMPARE(boxes[0].text,
                 QStringLiteral("\u200E'\u2068%1\u2069' is not a valid floating point value.").arg(typed));
        // Laid out as the box's label lays it out: the paragraph's direction
        // from its text, in the box's font.
        QTextLayout layout(boxes[0].text, QApplication::font("QMessageBox"));
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const auto xOf = [&line](qsizetype index) { return line.cursorToX(static_cast<int>(index)); };
        // Three landmarks are enough to prove the order: the first quote, the words after the
        // typed text and the final full stop must follow one another from left to right. In a
        // paragraph running the other way the quote would be on the right.
        const qreal quote = xOf(boxes[0].text.indexOf(u'\''));
        const qreal firstWord = xOf(boxes[0].text.indexOf(QStringLiteral("is not")));
        const qreal period = xOf(boxes[0].text.size() - 1);
        QVERIFY2(quote < firstWord && firstWord < period, qPrintable(typed));
    }
    // Cyrillic is written left to right and holds no direction marks, so this message must come
    // without the added characters.
    const QList<ShownBox> plain = errorBoxesOf([] { Form1->Edit1->setText(QStringLiteral("абв")); });
    QCOMPARE(plain.size(), 1);
    QCOMPARE(plain[0].text, QStringLiteral("'абв' is not a valid floating point value."));
    Form1->Edit1->setText(QStringLiteral("1"));

    // The analysis window quotes a box's text in the same way.
    Form1->Edit3->setText(QStringLiteral("\u202Eabc"));
    // The first item opens the analysis window. Its text uses « and » as quotes but puts the same
    // pair of isolating characters inside them.
    Form1->schematicMenu()->actions().first()->trigger();
    QVERIFY2(Form1->studyWindow()->analysis()->text().contains(QStringLiteral("«\u2068\u202Eabc\u2069»")),
             qPrintable(Form1->studyWindow()->analysis()->text()));
    Form1->studyWindow()->hide();
    Form1->Edit3->setText(QStringLiteral("30"));
}

void TestMainWindow::minimisedWindowsComeBack_data()
{
    // The column holds a function and not a window, as the test has to open the same window twice
    // in the user's way.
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
        return static_cast<QWidget *>(Form1->studyWindow());
    });
}

void TestMainWindow::minimisedWindowsComeBack()
{
    QFETCH(std::function<QWidget *()>, open);

    // The button or item that opened the window brings it back from the
    // minimised state, where a tool window has no taskbar entry to click.
    QWidget *window = open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The flag is added to the present state, so others such as maximised are kept.
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    QVERIFY(window->isMinimized());
    // The second call must bring back the same window; a new one beside the minimised one would
    // fail here.
    QCOMPARE(open(), window);
    QVERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
    window->hide();
}

void TestMainWindow::schematicMenuLeavesTheWindowAsItWas()
{
    // What the menu offers shows nowhere else: the window holds the
    // controls it always held, and no more.
    QStringList shown;
    for (const QWidget *child : Form1->findChildren<QWidget *>()) {
        if (child->window() == Form1 && child->isVisible() && !child->objectName().isEmpty() &&
            !child->objectName().startsWith(QLatin1String("qt_")))
            shown.append(child->objectName());
    }
    // findChildren() returns the names in tree order, while the expected list is built by groups.
    // Sorting both makes the comparison show exactly what is missing or extra.
    shown.sort();
    QStringList expected{QStringLiteral("Image1"),    QStringLiteral("Panel1"),    QStringLiteral("Panel2"),
                         QStringLiteral("TrackBar1"), QStringLiteral("TrackBar2"), QStringLiteral("Button1")};
    for (int i = 1; i <= 14; ++i)
        expected.append(QStringLiteral("Label%1").arg(i));
    for (int i = 1; i <= 10; ++i)
        expected.append(QStringLiteral("Edit%1").arg(i));
    // Six single names, 14 labels, 10 edit boxes and these 6 buttons make 36 names in all.
    for (int i = 1; i <= 3; ++i)
        expected << QStringLiteral("BitBtn%1").arg(i) << QStringLiteral("RadioButton%1").arg(i);
    expected.sort();
    QCOMPARE(shown, expected);

    // A right click on the schematic opens the menu, the analysis first as
    // before, and the window looks as it did once the menu closes.
    const QImage before = Form1->grab().toImage();
    // The event needs the position both in Image1 and on the screen. It is sent straight to
    // Image1, as a simulated mouse click would not by itself create a context menu event.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 300), Form1->Image1->mapToGlobal(QPoint(100, 300)));
    QCoreApplication::sendEvent(Form1->Image1, &click);
    QMenu *menu = Form1->schematicMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList items;
    // Separators have no useful text, so a dash stands for them and their places are checked along
    // with the items.
    for (const QAction *action : menu->actions())
        items.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    QCOMPARE(items, (QStringList{"Анализ цепи…", "Исследование…", "—", "Открыть значения…", "Недавние",
                                 "Сохранить значения…", "Вариант…", "—", "Протокол (PDF)…"}));
    // The expected shortcuts are Qt's standard keys, so they follow the platform instead of a
    // fixed combination.
    QCOMPARE(actionNamed(menu, QStringLiteral("Открыть значения…"))->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(actionNamed(menu, QStringLiteral("Сохранить значения…"))->shortcut(), QKeySequence(QKeySequence::Save));
    QVERIFY(!actionNamed(menu, QStringLiteral("Недавние"))->isEnabled());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(Form1->grab().toImage(), before);
    // Opening and closing the menu must not have run any item: the texts are still the start-up
    // ones and no run has taken place.
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(Form1->edit(static_cast<Box>(i))->text(), QString::fromLatin1(kDefaultTexts[i - 1]));
    QVERIFY(!state().TraceReady);
}

// Supplies main() with an application object and runs the test slots in the order they are
// declared. The moc output is included below because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
