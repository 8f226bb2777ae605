// The study window as a student meets it: opened from either menu, following
// the boxes, its runs and the step study made while the window stays
// responsive, held runs, the cursors and the mouse's zoom and pan, the step
// slider, the keyboard, its files and its place on the screen.

#include "mainwindow/Unit1.h"
#include "model/NumberText.h"
#include "oscilloscope/Unit3.h"
#include "plots/StudyPicture.h"
#include "studywindow/PlotView.h"
#include "studywindow/StudyWindow.h"
#include "texts/MeasurementText.h"
#include "widgets/Colours.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QSet>
#include <QTabBar>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>

using namespace zorvek::testing;
using zorvek::Method;
using zorvek::PlotView;
using zorvek::Signal;
using zorvek::StudyWindow;

// The data-driven tests below keep these values in table columns, which addColumn and QFETCH carry
// through Qt's meta-type system. The macro has to stand at global scope and ahead of the first use
// of the type in a column.
Q_DECLARE_METATYPE(zorvek::Method)
Q_DECLARE_METATYPE(zorvek::StudyView)

namespace {

// Opens the study by the main window's menu and hands back the window once it is on the screen, or
// null when it was not exposed in time, so callers check the pointer before they use it. The
// window may still be computing its first run at that moment, which is why the tests follow this
// call with settled.
StudyWindow *openStudy()
{
    // The entry is taken by its position. menusOpenTheStudy checks that position 1 is the study's,
    // so a new entry put above it has to change both places.
    Form1->schematicMenu()->actions().at(1)->trigger();
    StudyWindow *window = Form1->studyWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

// Until the window's workers have nothing more to do.
bool settled(StudyWindow *window)
{
    // qWaitFor runs the event loop between its looks, so results posted by workers can arrive
    // while it waits; after 20 seconds it gives false. With nothing being computed it returns at
    // once, so a test whose edit may not have started its work yet waits for the expected value or
    // sign of progress first.
    return QTest::qWaitFor([window] { return !window->computing(); }, 20000);
}

// Gives 0 while there is no run, so a polling check can call it between one run and the next
// without following a null pointer.
double presentStep(StudyWindow *window) { return window->presentRun() ? window->presentRun()->run.IntegrationStep : 0; }

// Turns fractions of a pane into a point of the widget: fx from the left edge, fy from the top
// edge downwards, so 0.2 lies above 0.7. The result is rounded to a whole pixel, and the tests
// therefore map that pixel back through the axes instead of comparing with the fraction. An absent
// pane makes at() throw.
QPoint inPane(PlotView *plot, double fx, double fy, std::size_t pane = 0)
{
    const QRectF area = plot->lastLayout().panes.at(pane).area;
    return QPointF(area.left() + fx * area.width(), area.top() + fy * area.height()).toPoint();
}

// A copy of the first pane as the last painting placed it. It needs at least one pane, so the plot
// must have been painted before.
zorvek::PlacedPane pane0(PlotView *plot) { return plot->lastLayout().panes.front(); }

// Tests call this before they read lastLayout, since the layout belongs to the last painting and
// not to the latest change of the picture. QWidget::repaint paints at once where update would only
// queue it; the events still waiting are handled afterwards.
void repaint(PlotView *plot)
{
    plot->repaint();
    QCoreApplication::processEvents();
}

} // namespace

// QtTest calls the private slots in the order they are declared. A slot whose name ends in _data
// is no test of its own: it fills the rows for the slot of the same name, which then runs once for
// each row.
class TestStudyWindow : public WindowTestCase {
    Q_OBJECT

private slots:
    void menusOpenTheStudy();
    void oscilloscopeKeepsItsOwnRun();
    void followsTheBoxes();
    void holdsAndRemovesRuns();
    void responsiveDuringALongRun_data();
    void responsiveDuringALongRun();
    void errorViewOnWorkersWithCancel();
    void sliderMovesThePointsNotTheBox();
    void cursorsSnapToSamplesAndMoveByKeys();
    void wheelBoxAndPanMapTheAxes();
    void picturesAndDataLeaveAsFiles();
    void keyboardAndAccessibleNames();
    void everyControlIsReachedByTab();
    void measurementsFollowTheVariablesShown();
    void plotShowsItsFocus();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void stepsAreTheUsers();
    void commandLinePaintsTheWindowsPicture_data();
    void commandLinePaintsTheWindowsPicture();
};

// Opens the study first from the oscilloscope's menu, with the oscilloscope itself hidden, then
// from the main window's, and compares the pointers: both entries must lead to one and the same
// window.
void TestStudyWindow::menusOpenTheStudy()
{
    // Nothing of it at start: the windows are the exercise's own.
    QVERIFY(!Form1->findChild<StudyWindow *>());
    QCOMPARE(Form1->schematicMenu()->actions().at(0)->text(), QStringLiteral("Анализ цепи…"));
    QCOMPARE(Form1->schematicMenu()->actions().at(1)->text(), QStringLiteral("Исследование…"));
    QMenu *scopeMenu = Form3->contextMenu();
    // The study's entry must come directly after the analysis's. indexOf gives -1 for an absent
    // action while the right side is at least 0, so the comparison also fails when the study's
    // entry is not in the menu at all.
    QCOMPARE(scopeMenu->actions().indexOf(Form3->studyAction()),
             scopeMenu->actions().indexOf(Form3->analysisAction()) + 1);
    QCOMPARE(Form3->studyAction()->text(), QStringLiteral("Исследование…"));

    // Taken before the study opens, to be compared once it is on the screen.
    const QRect mainFrame = Form1->frameGeometry();
    Form3->studyAction()->trigger();
    StudyWindow *window = Form1->studyWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("Исследование"));
    QCOMPARE(window->views()->count(), 4);
    QCOMPARE(window->views()->tabText(0), QStringLiteral("Отклик"));
    QCOMPARE(window->views()->tabText(1), QStringLiteral("Ошибка от шага"));
    QCOMPARE(window->views()->tabText(2), QStringLiteral("Область устойчивости"));
    QCOMPARE(window->views()->tabText(StudyWindow::kAnalysisTab), QStringLiteral("Анализ цепи"));
    // Resizable, and the main window stays where it was.
    QVERIFY(window->minimumSize() != window->maximumSize());
    QCOMPARE(Form1->frameGeometry(), mainFrame);
    QVERIFY(!Form3->isVisible());

    // Its present run is made on a worker: the default boxes by Euler.
    QVERIFY(settled(window));
    QVERIFY(window->presentRun());
    // A million samples at the default step of 1e-8 s cover 0.01 s. The counts and steps expected
    // in the other tests follow from this span.
    QCOMPARE(window->presentRun()->run.sampleCount(), std::size_t{1000000});

    // Closed and opened again: the same window, its size kept.
    const QSize resized = window->minimumSize() + QSize(40, 30);
    // A little above the minimum, so the window can take this size, and a window that fell back to
    // its minimum on reopening would not pass for one that kept its size.
    window->resize(resized);
    window->close();
    Form1->schematicMenu()->actions().at(1)->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(Form1->studyWindow(), window);
    QCOMPARE(window->size(), resized);
}

// Takes the oscilloscope's drawing before and after the study makes a run by another method. The
// two must agree pixel for pixel, and the completed run held for the exercise must still be the
// Euler one.
void TestStudyWindow::oscilloscopeKeepsItsOwnRun()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const QImage before = Form3->surface();

    // The window's runs by another method are its own.
    StudyWindow *window = openStudy();
    QVERIFY(window);
    // The method's number serves as the index in the list, so the list's entries must stand in the
    // order of the enumeration. The check of the finished run's method below would catch a shift.
    window->methodBox()->setCurrentIndex(static_cast<int>(Method::RungeKutta4));
    QVERIFY(settled(window));
    QCOMPARE(window->presentRun()->run.method, Method::RungeKutta4);
    QCOMPARE(runs().completed()->method, Method::Euler);
    // Pressed again so that the picture compared is one asked for after the study's run, not
    // merely the one left over from before it.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QCOMPARE(Form3->surface(), before);
    QCOMPARE(runs().completed()->method, Method::Euler);
}

void TestStudyWindow::followsTheBoxes()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    QCOMPARE(presentStep(window), 1e-8);

    replaceText(Form1->Edit1, QStringLiteral("5000"));
    // The box counts in units of 1e-8 s, so 5000 gives 5e-5 s. The value is polled because the new
    // run need not have begun when the text is replaced, and settled alone could return too early.
    QTRY_COMPARE_WITH_TIMEOUT(presentStep(window), 5e-5, 10000);
    QVERIFY(settled(window));
    // 200 samples of 5e-5 s cover the same 0.01 s as the million samples of 1e-8 s.
    QCOMPARE(window->presentRun()->run.sampleCount(), std::size_t{200});
    // The region view follows too, and its slider starts from the box's step.
    QCOMPARE(window->sliderStep(), 5e-5);

    // A box that holds no number: said in the view, no error box, no run.
    const QList<ShownBox> boxes = errorBoxesOf([&] {
        // The pause gives the window time to take up the edit before settled asks whether anything
        // is being computed. The whole lambda runs under errorBoxesOf, so a box raised late,
        // during the wait, is counted as well.
        replaceText(Form1->Edit4, QStringLiteral("abc"));
        QTest::qWait(400);
        settled(window);
    });
    QVERIFY(boxes.isEmpty());
    // The run made from the earlier boxes must go too: left in place it would be shown as if it
    // belonged to boxes that cannot be read.
    QVERIFY(!window->presentRun());
    QVERIFY2(window->responsePicture().message.contains(QStringLiteral("В поле «L6, Гн» не число: «abc».")),
             qPrintable(window->responsePicture().message));
    QVERIFY(window->regionPicture().message.contains(QStringLiteral("«L6, Гн»")));
}

void TestStudyWindow::holdsAndRemovesRuns()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    QVERIFY(window->holdButton()->isEnabled());
    QTest::mouseClick(window->holdButton(), Qt::LeftButton);
    QCOMPARE(window->heldRuns().size(), std::size_t{1});

    // Another method: the key names what differs.
    window->methodBox()->setCurrentIndex(static_cast<int>(Method::BackwardEuler));
    QVERIFY(settled(window));
    // The present run's curve comes first and the held ones follow. The two runs differ in nothing
    // but the method, so the method alone is their label.
    const zorvek::ResponsePicture picture = window->responsePicture();
    QCOMPARE(picture.curves.size(), std::size_t{2});
    QCOMPARE(picture.curves[0].label, QStringLiteral("неявный Эйлер"));
    QCOMPARE(picture.curves[1].label, QStringLiteral("явный Эйлер"));
    QCOMPARE(window->heldList()->count(), 1);
    QCOMPARE(window->heldList()->item(0)->text(), QStringLiteral("№1: явный Эйлер"));
    // The held run is its own, apart from the run shown.
    QVERIFY(window->heldRuns()[0]->run.IL6.data() != window->presentRun()->run.IL6.data());

    // Up to eight, each drawn in a style of its own.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    // One run was held already and the key is pressed ten times more: seven presses fill the eight
    // places and the last three must change nothing.
    QCOMPARE(window->heldRuns().size(), StudyWindow::kMaxHeld);
    QVERIFY(!window->holdButton()->isEnabled());
    // Every pair of curves is compared, the present run's among them. Two curves may share a
    // colour or a dash pattern, but not both at once.
    const zorvek::ResponsePicture full = window->responsePicture();
    for (std::size_t i = 0; i < full.curves.size(); ++i)
        for (std::size_t j = i + 1; j < full.curves.size(); ++j)
            QVERIFY(full.curves[i].style.colour != full.curves[j].style.colour ||
                    full.curves[i].style.dashes != full.curves[j].style.dashes);

    // Row 0 is the explicit Euler run held first, and the rows after it are implicit Euler. With
    // rows 0 and 3 removed together six remain, the first of them implicit Euler, and there is
    // room to hold again.
    window->heldList()->item(0)->setSelected(true);
    window->heldList()->item(3)->setSelected(true);
    QTest::mouseClick(window->removeButton(), Qt::LeftButton);
    QCOMPARE(window->heldRuns().size(), StudyWindow::kMaxHeld - 2);
    QCOMPARE(window->heldRuns()[0]->run.method, Method::BackwardEuler);
    QVERIFY(window->holdButton()->isEnabled());
}

void TestStudyWindow::responsiveDuringALongRun_data()
{
    QTest::addColumn<Method>("method");
    // One row for each method, so a method added to kMethods is covered without a change here.
    // newRow reads a plain C string, hence each name has to end with a null character.
    for (const zorvek::MethodInfo &info : zorvek::kMethods)
        QTest::newRow(info.name.data()) << info.method;
}

// A timer beating on the window's thread measures responsiveness: it can tick only while the event
// loop runs, so a run computed on that thread would hold it still.
void TestStudyWindow::responsiveDuringALongRun()
{
    QFETCH(Method, method);
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    // The method's ordinary run is finished first, so that the beats counted later fall into the
    // long run alone.
    window->methodBox()->setCurrentIndex(static_cast<int>(method));
    QVERIFY(settled(window));

    // Backward in time through a circuit whose modes grow, which decays
    // then, and which the step/time rule lets through: 20 000 000 samples.
    for (QLineEdit *box : {Form1->Edit4, Form1->Edit6, Form1->Edit8})
        box->setText(QLatin1Char('-') + box->text());
    int ticks = 0;
    QTimer beat;
    connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
    beat.start(5);
    // Both the time and the step are negative, so their quotient is positive: -0.2 s over -1e-8 s
    // gives 20 000 000 samples, twenty times the default run.
    Form1->Edit2->setText(QStringLiteral("-20"));
    Form1->Edit1->setText(QStringLiteral("-1"));
    // Waits until the work is under way and its progress bar is seen. Without this settled could
    // return before the long run had begun, and the run examined would be the earlier one.
    QTRY_VERIFY_WITH_TIMEOUT(window->runProgress()->isVisible() && window->computing(), 5000);
    const int ticksAtStart = ticks;
    QVERIFY(settled(window));
    // Only the beats since the long run was seen to start are counted. Three of them at 5 ms is a
    // low bar on purpose of the check: it asks whether the loop turned at all, not how evenly.
    QVERIFY2(ticks - ticksAtStart >= 3, qPrintable(QString::number(ticks - ticksAtStart)));
    QVERIFY(!window->runProgress()->isVisible());
    QVERIFY(window->presentRun());
    QCOMPARE(window->presentRun()->run.sampleCount(), std::size_t{20000000});
    QCOMPARE(window->presentRun()->run.method, method);
    // Redrawn from the envelope, a block's least and largest values, not
    // from the twenty million samples.
    const zorvek::RunEnvelope &envelope = window->presentRun()->envelope;
    for (const Signal signal : {Signal::IL6, Signal::IL7, Signal::UC2}) {
        const auto s = static_cast<std::size_t>(signal);
        // The division is rounded up so that a last, partly filled block has its entry too. With
        // 10 samples in blocks of 4, (10 + 3) / 4 gives 3 blocks, the third holding two samples.
        QCOMPARE(envelope.low[s].size(),
                 (std::size_t{20000000} + zorvek::RunEnvelope::kBlock - 1) / zorvek::RunEnvelope::kBlock);
        QCOMPARE(envelope.high[s].size(), envelope.low[s].size());
    }
    repaint(window->plot(StudyWindow::View::Response));
}

// The step study begins only when its tab is shown. The test cancels it under way, starts it again
// by its button, copies the table and finally changes the step box to see the study made anew.
void TestStudyWindow::errorViewOnWorkersWithCancel()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    QVERIFY(!window->study());
    window->views()->setCurrentIndex(1);
    // The progress bar is awaited so that the cancel button is pressed while there is something to
    // cancel.
    QTRY_VERIFY(window->studyProgress()->isVisible());
    QVERIFY(window->cancelStudyButton()->isEnabled());
    QTest::mouseClick(window->cancelStudyButton(), Qt::LeftButton);
    QVERIFY(settled(window));
    // Cancelling leaves no partial study behind, and the view says so with a message in place of
    // the curves.
    QVERIFY(!window->study());
    QCOMPARE(window->errorPicture().message, QStringLiteral("Расчёт погрешностей отменён."));

    // The button is found by its caption, the ampersand of its shortcut included, so a change of
    // the shortcut letter has to be made here as well.
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("&Пересчитать"))
            QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(settled(window));
    QVERIFY(window->study());
    QCOMPARE(window->study()->methods.size(), zorvek::kMethods.size());
    QCOMPARE(window->study()->methods[0].runs[0].step, 1e-8);
    QVERIFY(window->studyTable()->rowCount() > 10);
    QCOMPARE(window->studyTable()->horizontalHeaderItem(4)->text(), QStringLiteral("Погрешность IL6"));

    // Copied as text a spreadsheet reads, the header first with the units.
    window->studyTable()->clearSelection();
    // The table needs the focus to receive Ctrl+C. With no cell selected the whole table is
    // expected on the clipboard: the checks below look for the header, the first row and a row
    // much further down.
    window->studyTable()->setFocus();
    QTest::keyClick(window->studyTable(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(QStringLiteral("Метод\tШаг h, с\tОтсчётов\tУстойчивость\tПогрешность IL6, А\n"
                                              "явный Эйлер\t1e-08\t1000000\tустойчив\t")),
             qPrintable(copied.left(200)));
    // The observed order whole, in the window's separator.
    const QRegularExpressionMatch order =
        QRegularExpression(QStringLiteral("Рунге–Кутта 4\tнаблюдаемый порядок\t\t\t(\\d,\\d+)\n")).match(copied);
    // Checked apart from the value: with no match the captured text would be empty and read as 0,
    // and the failure would look like a wrong order instead of a missing row.
    QVERIFY2(order.hasMatch(), qPrintable(copied));
    QVERIFY2(std::fabs(order.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() - 4) < 0.05,
             qPrintable(order.captured(1)));

    // It follows the boxes while it is shown.
    replaceText(Form1->Edit1, QStringLiteral("10"));
    // 10 units of 1e-8 s make 1e-7 s. The pointer is tested in the same condition because the
    // study may be absent while its successor is being computed.
    QTRY_VERIFY_WITH_TIMEOUT(window->study() && window->study()->methods[0].runs[0].step == 1e-7, 20000);
}

void TestStudyWindow::sliderMovesThePointsNotTheBox()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    window->views()->setCurrentIndex(2);
    // The slider is logarithmic, a hundred positions to a decade, with the box's own step in the
    // middle at 200: the step is the box's times 10^((value - 200) / 100). Position 400 gives a
    // hundred times the box's step and position 0 a hundredth of it.
    QSlider *slider = window->stepSlider();
    // At first the slider stands at the box's step, so there is nothing to apply.
    QVERIFY(!window->applyStepButton()->isEnabled());

    // A hundred times the box's step, and a hundredth of it, the box untouched.
    slider->setValue(slider->maximum());
    QCOMPARE(window->sliderStep(), 1e-6);
    QCOMPARE(window->stepLabel()->text(), QStringLiteral("h = 1 мкс\n(100 × 10⁻⁸ с)"));
    QCOMPARE(window->regionPicture().step, 1e-6);
    // A point of the region view is the step multiplied by an eigenvalue, so moving the slider
    // moves the points along rays from the origin while the eigenvalues stay as they are.
    QCOMPARE(zorvek::regionPoints(window->regionPicture()).front(), 1e-6 * window->regionPicture().eigenvalues.front());
    slider->setValue(slider->minimum());
    QCOMPARE(window->sliderStep(), 1e-10);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("1"));

    // Three significant digits between the decades.
    slider->setValue(250);
    // Half a decade above the middle: 10^0.5 times 1e-8 is 3.1623e-8, rounded to 3.16e-8.
    QCOMPARE(window->sliderStep(), 3.16e-8);

    // "Применить шаг" writes it into the step box, as typed there.
    slider->setValue(slider->maximum() - 30); // 10^1.7 times the box's step: 50,1
    QVERIFY(window->applyStepButton()->isEnabled());
    QTest::mouseClick(window->applyStepButton(), Qt::LeftButton);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("50,1"));
    // The box's new step becomes the middle of the scale, so the slider returns to 200 and the
    // range around it is now a hundredth to a hundred times 5.01e-7 s.
    QCOMPARE(slider->value(), 200);
    QTRY_COMPARE(window->sliderStep(), 5.01e-7);
    QVERIFY(settled(window));
    QCOMPARE(presentStep(window), 5.01e-7);
    // Below the analysis time's number the box's own rule takes over.
    slider->setValue(0);
    // A hundredth of 50,1 would be 0,501 in the box, but the text that ends up there is 1.
    QTest::mouseClick(window->applyStepButton(), Qt::LeftButton);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("1"));

    // Three significant digits are kept and no exponent is written: a longer whole part is filled
    // with zeros, so -12345.6 becomes -12300, where the separator has nothing to separate.
    QCOMPARE(zorvek::boxNumberText(0.0316227766, "."), QStringLiteral("0.0316"));
    QCOMPARE(zorvek::boxNumberText(-12345.6, ","), QStringLiteral("-12300"));
}

void TestStudyWindow::cursorsSnapToSamplesAndMoveByKeys()
{
    // 500 units of 1e-8 s make a step of 5e-6 s, or 2000 samples in the run, few enough to tell a
    // cursor on a sample from one beside it.
    replaceText(Form1->Edit1, QStringLiteral("500"));
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    const double h = presentStep(window);
    QCOMPARE(h, 5e-6);
    window->cursorsBox()->setChecked(true);
    PlotView *plot = window->plot(StudyWindow::View::Response);
    // Turning the cursors on gives the plot the focus, so the arrow keys work without a click
    // first.
    QVERIFY(plot->hasFocus());
    repaint(plot);
    // A time lies on a sample when it is a whole number of steps. The quotient is not exact in
    // floating point, hence the margin of a millionth of a step.
    const auto onSample = [h](double t) { return std::fabs(t / h - std::round(t / h)) < 1e-6; };
    // Copied out of the picture, so these times stay as they were while the keys move the cursors.
    auto times = *window->responsePicture().cursors;
    QVERIFY(onSample(times[0]) && onSample(times[1]) && times[0] < times[1]);

    // Right moves the active cursor a column, never less than a sample.
    QTest::keyClick(plot, Qt::Key_Right);
    auto moved = *window->responsePicture().cursors;
    QVERIFY(moved[0] > times[0] && onSample(moved[0]));
    QCOMPARE(moved[1], times[1]);
    QTest::keyClick(plot, Qt::Key_Right, Qt::ShiftModifier);
    // Shift makes the move much longer: at least nine plain moves are asked for, less one sample,
    // since each landing place is shifted to a sample.
    QVERIFY((*window->responsePicture().cursors)[0] - moved[0] >= 9 * (moved[0] - times[0]) - h);
    // Space makes the other one active.
    QTest::keyClick(plot, Qt::Key_Space);
    QTest::keyClick(plot, Qt::Key_Left);
    const double second = (*window->responsePicture().cursors)[1];
    // The time covered by one pixel column at the present zoom.
    const double column = (pane0(plot).x.high() - pane0(plot).x.low()) / pane0(plot).area.width();
    // One press moves the cursor back by no more than a column, with one sample more allowed for
    // the snapping.
    QVERIFY(second < times[1] && onSample(second) && times[1] - second <= column + h);

    // A drag takes a cursor within a few pixels of its line.
    repaint(plot);
    const zorvek::PlacedPane pane = plot->lastLayout().panes.front();
    // Two pixels beside the line on purpose, to show that the cursor is caught near its line and
    // not only on it.
    const QPoint grab(qRound(pane.x.pixelOf((*window->responsePicture().cursors)[0])) + 2,
                      qRound(pane.area.center().y()));
    const QPoint to(qRound(pane.area.left() + 0.8 * pane.area.width()), grab.y());
    QTest::mousePress(plot, Qt::LeftButton, {}, grab);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
    const double dragged = (*window->responsePicture().cursors)[0];
    QVERIFY(onSample(dragged));
    // The cursor goes to the sample nearest the pointer, so it can be at most half a step from the
    // time under the pixel; 1e-15 covers rounding.
    QVERIFY(std::fabs(dragged - pane.x.valueAt(to.x())) <= h / 2 + 1e-15);

    // The readout: both times, Δt, each curve's value and its difference to
    // the exact response, through the one formatter.
    const zorvek::ResponsePicture picture = window->responsePicture();
    const zorvek::KeyBox readout = zorvek::cursorReadout(picture);
    const auto [t1, t2] = *picture.cursors;
    QCOMPARE(readout.rows[1].cells[1], QString::fromStdString(zorvek::formatWithPrefix(t1, "с", ",")));
    QCOMPARE(readout.rows[2].cells[1], QString::fromStdString(zorvek::formatWithPrefix(t2 - t1, "с", ",")));
    // The curve's value and the exact response are both taken at sample k. Taken at different
    // moments, their difference would include the change of the signal between them and not the
    // method's error alone.
    const std::size_t k = zorvek::nearestSample(window->presentRun()->run, t2);
    const double value = window->presentRun()->run.IL6[k];
    QCOMPARE(readout.rows[6].cells[2], QString::fromStdString(zorvek::formatWithPrefix(value, "А", ",")));
    const double exact =
        zorvek::exactResponse(window->presentRun()->run.circuit, window->presentRun()->run.timeOf(k))->IL6;
    QCOMPARE(readout.rows[7].cells[2], QString::fromStdString(zorvek::formatWithPrefix(value - exact, "А", ",")));
}

// Each step compares the axes with those of the step before, so the pane is copied after every
// repaint: fitted, zoomed by the wheel, set by a rectangle, panned, and fitted again by the key.
void TestStudyWindow::wheelBoxAndPanMapTheAxes()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    PlotView *plot = window->plot(StudyWindow::View::Response);
    repaint(plot);
    const zorvek::PlacedPane fitted = plot->lastLayout().panes.front();
    const QPoint at = inPane(plot, 0.3, 0.4);

    // The wheel zooms about the pointer: what lay under it stays there.
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // An angle of 120 is one notch of a common wheel. sendEvent delivers the event before it
    // returns, so the zoom has been made when the plot is repainted.
    QCoreApplication::sendEvent(plot, &wheel);
    repaint(plot);
    const zorvek::PlacedPane zoomed = plot->lastLayout().panes.front();
    QVERIFY(std::fabs(zoomed.x.valueAt(at.x()) - fitted.x.valueAt(at.x())) < 1e-9 * fitted.x.high());
    QVERIFY(std::fabs(zoomed.y.valueAt(at.y()) - fitted.y.valueAt(at.y())) < 1e-9 * fitted.y.high());
    // One notch leaves 0.8 of the range in view.
    QVERIFY(std::fabs((zoomed.x.high() - zoomed.x.low()) / (fitted.x.high() - fitted.x.low()) - 0.8) < 1e-9);

    // A rectangle dragged with the left button becomes the axes' ranges.
    const QPoint from = inPane(plot, 0.2, 0.2), to = inPane(plot, 0.6, 0.7);
    // The rectangle is drawn on the zoomed axes, so its corners are read through them. Pixels grow
    // downwards and values upwards, so the upper corner gives the highest value and the lower
    // corner the lowest.
    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
    repaint(plot);
    const zorvek::PlacedPane boxed = plot->lastLayout().panes.front();
    QVERIFY(std::fabs(boxed.x.low() - zoomed.x.valueAt(from.x())) < 1e-12);
    QVERIFY(std::fabs(boxed.x.high() - zoomed.x.valueAt(to.x())) < 1e-12);
    QVERIFY(std::fabs(boxed.y.high() - zoomed.y.valueAt(from.y())) < 1e-12);
    QVERIFY(std::fabs(boxed.y.low() - zoomed.y.valueAt(to.y())) < 1e-12);

    // Dragged with the right button: what lay under the pointer follows it.
    const QPoint start = inPane(plot, 0.5, 0.5), end = start + QPoint(60, -30);
    QTest::mousePress(plot, Qt::RightButton, {}, start);
    // The drag goes in two moves. The pan has to match the whole way of 60 and 30 pixels; shifts
    // of 30 and then 60 added together would carry the curve past the pointer.
    QTest::mouseMove(plot, start + QPoint(30, -15));
    QTest::mouseMove(plot, end);
    QTest::mouseRelease(plot, Qt::RightButton, {}, end);
    repaint(plot);
    const zorvek::PlacedPane panned = plot->lastLayout().panes.front();
    QVERIFY(std::fabs(panned.x.valueAt(end.x()) - boxed.x.valueAt(start.x())) < 1e-9 * boxed.x.high());
    QVERIFY(std::fabs(panned.y.valueAt(end.y()) - boxed.y.valueAt(start.y())) < 1e-9 * boxed.y.high());
    // The right button also serves the plot's menu, and a drag with it must not open that menu on
    // release.
    QVERIFY(!window->plotMenu()->isVisible());

    // Ctrl+0 fits again, to the whole run.
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    repaint(plot);
    QCOMPARE(plot->lastLayout().panes.front().x.low(), fitted.x.low());
    QCOMPARE(plot->lastLayout().panes.front().x.high(), fitted.x.high());
    // Samples count from 0, so the last of a million has the index 999999, and the fitted axis
    // ends there rather than one step later.
    QCOMPARE(fitted.x.high(), window->presentRun()->run.timeOf(999999));

    // Another signal: a pane of its own under the first, on the same time axis.
    window->signalBox(Signal::UC2)->setChecked(true);
    repaint(plot);
    const zorvek::PlotLayout &two = plot->lastLayout();
    QCOMPARE(two.panes.size(), std::size_t{2});
    QVERIFY(two.panes[1].area.top() > two.panes[0].area.bottom());
    QCOMPARE(two.panes[1].x.low(), two.panes[0].x.low());
    QVERIFY(two.panes[1].y.high() > 20); // volts, not amperes
}

void TestStudyWindow::picturesAndDataLeaveAsFiles()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    const QTemporaryDir folder;
    // Clicks the buttons of exactly this caption, ampersands included. With no such button nothing
    // happens, and the test fails further on when it cannot open the file.
    const auto pressed = [window](const QString &caption) {
        for (QPushButton *button : window->findChildren<QPushButton *>())
            if (button->text() == caption)
                QTest::mouseClick(button, Qt::LeftButton);
    };

    for (const int view : {0, 2}) {
        window->views()->setCurrentIndex(view);
        const QString csv = folder.filePath(QStringLiteral("view%1.csv").arg(view));
        // The answer is set before the click, because it is the click that opens the dialog.
        answerFileDialog(csv);
        const QList<ShownBox> boxes = errorBoxesOf([&] { pressed(QStringLiteral("Сохранить &данные (CSV)…")); });
        QVERIFY(boxes.isEmpty());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.toStdString(), window->currentCsv());
        // The response's first row is the moment 0, where both the exact current and Euler's are
        // 0. The region's file starts with the eigenvalues instead.
        QVERIFY(bytes.startsWith(view == 0 ? "t (s);IL6 exact (A);IL6 euler (A)\n0;0;0\n" : "lambda re (1/s);"));
    }

    window->views()->setCurrentIndex(0);
    PlotView *plot = window->plot(StudyWindow::View::Response);
    const QString svg = folder.filePath(QStringLiteral("response.svg"));
    // The same button writes both kinds of picture; the ending of the file's name is what differs
    // between the two calls.
    answerFileDialog(svg);
    pressed(QStringLiteral("&Сохранить картинку…"));
    QFile svgFile(svg);
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svgBytes = svgFile.readAll();
    // The curve's label must be found in the file as text, so the labels are written as characters
    // and not as outlines.
    QVERIFY(svgBytes.contains("<svg") && svgBytes.contains("точное решение"));
    QVERIFY(svgBytes.contains("<title>Отклик</title>"));
    const QString png = folder.filePath(QStringLiteral("response.png"));
    answerFileDialog(png);
    pressed(QStringLiteral("&Сохранить картинку…"));
    const QImage saved(png);
    // The PNG has the screen's own pixels: at a device ratio of 2 it is twice the plot's logical
    // size each way.
    QCOMPARE(saved.size(), plot->size() * window->devicePixelRatioF());
    QCOMPARE(saved.pixelColor(2, 2), QColor(Qt::white));

    // The clipboard takes both.
    pressed(QStringLiteral("&Копировать картинку"));
    // The clipboard owns this object, and it may be null, which is checked before its formats are
    // read.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasImage() && data->hasFormat(QStringLiteral("image/svg+xml")));
    QVERIFY(data->data(QStringLiteral("image/svg+xml")).contains("<svg"));
    QVERIFY(data->data(QStringLiteral("image/svg+xml")).contains("<title>Отклик</title>"));
}

void TestStudyWindow::keyboardAndAccessibleNames()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    for (int view = 0; view < 3; ++view) {
        window->views()->setCurrentIndex(view);
        QWidget *page = window->views()->currentWidget();
        int stops = 0;
        bool plotReached = false;
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            // The scroll areas around the controls take no focus of their own.
            const bool scroller = widget->inherits("QScrollArea") || widget->inherits("QSplitterHandle");
            // Only what Tab can stop at and the view shows is asked for a name.
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(window) || scroller)
                continue;
            ++stops;
            plotReached = plotReached || qobject_cast<PlotView *>(widget);
            QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->metaObject()->className()));
        }
        QVERIFY(stops >= 5);
        QVERIFY(plotReached);
    }
    // Tab goes from control to control of the view, to the plot at last.
    window->views()->setCurrentIndex(0);
    window->methodBox()->setFocus();
    QWidget *reached = nullptr;
    for (int i = 0; i < 30 && !qobject_cast<PlotView *>(reached); ++i) {
        // The key goes to whatever holds the focus now, so Qt's own order is followed from control
        // to control. The limit of 30 turns a chain that never comes to the plot into a failure
        // instead of an endless loop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget();
        QVERIFY(reached && reached->window() == window);
    }
    QVERIFY(qobject_cast<PlotView *>(reached));
    // The plot zooms with the keys too.
    const double span = window->responsePicture().time[1] - window->responsePicture().time[0];
    repaint(window->plot(StudyWindow::View::Response));
    QTest::keyClick(reached, Qt::Key_Plus);
    QVERIFY(window->responsePicture().time[1] - window->responsePicture().time[0] < span);
}

// Beside the response, the present run's measurements and the exact
// response's for each variable shown, as the model gives them.
void TestStudyWindow::measurementsFollowTheVariablesShown()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    QTableWidget *table = window->measurementsTable();
    const auto shownRows = [table] {
        QStringList names;
        for (int r = 0; r < table->rowCount(); ++r)
            names << table->item(r, 0)->text();
        return names;
    };
    // IL6 alone at first: its six rows and the damped period.
    QStringList names = shownRows();
    // Six measurements of the one variable and one row for the period, which belongs to the
    // circuit and is not repeated: with two variables there are 2 × 6 + 1 = 13.
    QCOMPARE(names.size(), 7);
    for (int r = 0; r < 6; ++r)
        QVERIFY2(names[r].startsWith(QStringLiteral("IL6: ")), qPrintable(names[r]));
    QVERIFY2(names.last().contains(QStringLiteral("период"), Qt::CaseInsensitive), qPrintable(names.last()));
    // The cells as the model's texts write them.
    QVERIFY(heldStudy()->measurements());
    // The model's first row is the header, so row 0 of the table corresponds to row 1 here.
    const std::vector<QStringList> rows = zorvek::measurementRows(*heldStudy()->measurements(), ",");
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(table->horizontalHeaderItem(c)->text(), rows.front()[c]);
        QCOMPARE(table->item(0, c)->text(), rows[1][c]);
    }
    // UC2 too: twelve rows, IL6's then UC2's.
    window->signalBox(Signal::UC2)->setChecked(true);
    names = shownRows();
    QCOMPARE(names.size(), 13);
    QVERIFY(names[6].startsWith(QStringLiteral("UC2: ")));
    window->signalBox(Signal::UC2)->setChecked(false);
}

// Tab goes round every control of each tab, the analysis's too, and the
// buttons below them, and comes back where it began.
void TestStudyWindow::everyControlIsReachedByTab()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    // Keyboard focus belongs to the active window; without it focusWidget could be null and the
    // walk could not begin.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    for (int tab = 0; tab < window->views()->count(); ++tab) {
        window->views()->setCurrentIndex(tab);
        QList<QWidget *> stops;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            const bool scroller = widget->inherits("QScrollArea") || widget->inherits("QSplitterHandle");
            // Tab passes over disabled and hidden widgets, and a widget with a focus proxy hands
            // the focus on to another, so none of these can be expected among the stops.
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() && !scroller &&
                !widget->focusProxy())
                stops << widget;
        }
        QWidget *start = window->views()->tabBar();
        start->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        QWidget *at = start;
        // The walk ends when it is back at the tab bar. The bound stops a chain caught in a loop
        // that leaves the tab bar out, and the comparison after the loop then fails.
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            QVERIFY(at && at->window() == window);
            if (at == start)
                break;
            reached << at;
        }
        QCOMPARE(at, start);
        for (QWidget *stop : stops)
            QVERIFY2(stop == start || reached.contains(stop),
                     qPrintable(QStringLiteral("tab %1: %2 %3")
                                    .arg(tab)
                                    .arg(QLatin1String(stop->metaObject()->className()), stop->accessibleName())));
    }
}

void TestStudyWindow::plotShowsItsFocus()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    PlotView *plot = window->plot(StudyWindow::View::Response);
    // Paints the plot into an image of the given device ratio, whatever the screen's is. The image
    // has ratio times the pixels, and the ratio set on it keeps the plot painting in logical
    // units.
    const auto pictureAt = [plot](qreal ratio) {
        QImage image(plot->size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        plot->render(&image);
        return image;
    };
    // Two logical pixels on every side, at either ratio, on the white paper.
    plot->setFocus(Qt::TabFocusReason);
    QVERIFY(plot->hasFocus());
    for (const int ratio : {1, 2}) {
        const QImage framed = pictureAt(ratio);
        const int width = framed.width(), height = framed.height();
        // Two logical pixels are two image pixels at ratio 1 and four at ratio 2. Each is sampled
        // at the middle of all four sides, counted inwards from the edge.
        for (int i = 0; i < 2 * ratio; ++i) {
            for (const QPoint at : {QPoint(i, height / 2), QPoint(width - 1 - i, height / 2), QPoint(width / 2, i),
                                    QPoint(width / 2, height - 1 - i)})
                QCOMPARE(framed.pixelColor(at), zorvek::kFocusOnLight);
        }
        QCOMPARE(framed.pixelColor(2 * ratio, height / 2), QColor(Qt::white));
        // The frame must stand out from the paper by at least 3 to 1, the contrast WCAG asks of
        // parts of an interface that are not text.
        QVERIFY(zorvek::contrastRatio(framed.pixelColor(0, height / 2), framed.pixelColor(2 * ratio, height / 2)) >= 3);
    }
    // Without the focus, the plain plot.
    window->methodBox()->setFocus();
    QCOMPARE(pictureAt(1).pixelColor(0, plot->height() / 2), QColor(Qt::white));
}

void TestStudyWindow::fitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("scope");
    QTest::addColumn<bool>("clear"); // of both windows

    // The frames of the main window at the bottom left and the oscilloscope
    // at the top right; the study window's frame is 990 x 710 at most and
    // 490 x 370 at least.
    QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << QRect(0, 538, 649, 446) << QRect(761, 0, 519, 349)
                                 << true;
    // Right of the main window and below the oscilloscope 1366 - 649 = 717 by 768 - 349 = 419
    // pixels are free: enough for the least frame but not for the preferred one, so the window has
    // to shrink to stay clear.
    QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768) << QRect(0, 282, 649, 446) << QRect(847, 0, 519, 349) << true;
    // At a scale of 2 the screen has half the logical size each way. The main window covers its
    // whole width from 26 downwards, so no frame of the least size can stay clear of it.
    QTest::newRow("2x on 1280 x 1024") << QRect(0, 0, 640, 512) << QRect(0, 26, 649, 446) << QRect(121, 0, 519, 349)
                                       << false;
    QTest::newRow("2x on 1366 x 768") << QRect(0, 0, 683, 384) << QRect(0, 0, 649, 384) << QRect(164, 0, 519, 349)
                                      << false;
}

void TestStudyWindow::fitsTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, owner);
    QFETCH(QRect, scope);
    QFETCH(bool, clear);
    const QSize preferred(990, 710), minimum(490, 370);
    // The rule works on plain rectangles, so screens of any size are tried here without having
    // one.
    const QRect frame = zorvek::studyWindowFrame(available, owner, scope, preferred, minimum);
    QVERIFY(available.contains(frame));
    // The least size holds only as far as the screen allows: on a smaller screen the frame is held
    // to the screen's size instead.
    QVERIFY(frame.width() >= std::min(minimum.width(), available.width()));
    QVERIFY(frame.height() >= std::min(minimum.height(), available.height()));
    // Checked both ways: where there is room the frame must touch neither window, and where the
    // row says there is none it must overlap at least one.
    QCOMPARE(!frame.intersects(owner) && !frame.intersects(scope), clear);
}

// The two fields give the study's steps; empty, the study takes its own.
void TestStudyWindow::stepsAreTheUsers()
{
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    window->views()->setCurrentIndex(static_cast<int>(StudyWindow::View::Error));
    QVERIFY(settled(window));
    QVERIFY(window->study());
    // The number of runs with both fields empty, to be found again once they are cleared.
    const std::size_t ownRuns = window->study()->methods.front().runs.size();

    replaceText(window->stepsFromBox(), QStringLiteral("2"));
    replaceText(window->stepsToBox(), QStringLiteral("8"));
    // Return hands over the texts typed. The fields count in the step box's units, so 2 and 8 mean
    // 2e-8 and 8e-8 s, and both ends are among each method's three runs.
    QTest::keyClick(window->stepsToBox(), Qt::Key_Return);
    QVERIFY(settled(window));
    QVERIFY(window->study());
    for (const zorvek::MethodStudy &method : window->study()->methods) {
        QCOMPARE(method.runs.size(), std::size_t{3});
        QCOMPARE(method.runs.front().step, 2e-8);
        QCOMPARE(method.runs.back().step, 8e-8);
    }

    // Steps the study cannot run say so in the view.
    replaceText(window->stepsFromBox(), QStringLiteral("9"));
    // From 9 to 8 breaks the rule that the first step is not above the last. No study is run, and
    // the view carries the reason.
    QTest::keyClick(window->stepsFromBox(), Qt::Key_Return);
    QVERIFY(settled(window));
    QCOMPARE(window->errorPicture().message, QStringLiteral("The study's steps must be two numbers, 0 < from <= to."));

    // The fields are cleared one after the other, so for a moment only one is empty. The check
    // waits for the work to end and looks at the state with both empty.
    for (QLineEdit *box : {window->stepsFromBox(), window->stepsToBox()}) {
        box->clear();
        QTest::keyClick(box, Qt::Key_Return);
    }
    QVERIFY(settled(window));
    QVERIFY(window->study());
    QCOMPARE(window->study()->methods.front().runs.size(), ownRuns);
}

void TestStudyWindow::commandLinePaintsTheWindowsPicture_data()
{
    QTest::addColumn<StudyWindow::View>("view");
    QTest::addColumn<QString>("name");
    QTest::newRow("response") << StudyWindow::View::Response << QStringLiteral("response");
    QTest::newRow("error") << StudyWindow::View::Error << QStringLiteral("error");
    QTest::newRow("region") << StudyWindow::View::Region << QStringLiteral("region");
}

// The window and --study-picture assemble a view through the same function:
// for the same boxes, the window's picture painted at the command line's size
// is the command line's, pixel for pixel.
void TestStudyWindow::commandLinePaintsTheWindowsPicture()
{
    QFETCH(StudyWindow::View, view);
    QFETCH(QString, name);
    // The same step that the command line gets below as --step 5000; the other boxes keep their
    // defaults on both sides.
    replaceText(Form1->Edit1, QStringLiteral("5000"));
    StudyWindow *window = openStudy();
    QVERIFY(window && settled(window));
    window->views()->setCurrentIndex(static_cast<int>(view));
    QVERIFY(settled(window));
    QVERIFY(QTest::qWaitFor([window] { return !window->computing(); }, 30000));

    constexpr QSize kSize(900, 600);
    QImage shown(kSize, QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read for the comparison.
        QPainter painter(&shown);
        zorvek::paintStudyPicture(painter, kSize, zorvek::studyPicture(*heldStudy(), view, window->choices()));
    }

    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("view.png"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables gone the program has no display named to it and cannot inherit the
    // test's platform plugin: it must paint the picture without a screen of its own.
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    // LC_ALL outranks the other locale variables, so the language and number format asked of the
    // program do not depend on the machine's settings.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZORVEK_EXECUTABLE),
                  {QStringLiteral("--study-picture"), path, QStringLiteral("--view"), name, QStringLiteral("--exact"),
                   QStringLiteral("--step"), QStringLiteral("5000")});
    // False both when the program does not finish within two minutes and when it could not be
    // started.
    QVERIFY(program.waitForFinished(120000));
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    // Brought to the format of the window's image, so that equal colours give equal pixel values.
    // A file that cannot be read gives an empty image, which the size check stops before any pixel
    // is compared.
    const QImage written = QImage(path).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), kSize);
    int differing = 0;
    // Each comparison adds 1 for a differing pixel, so a failure reports how many differ and not
    // merely that some do.
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            differing += written.pixel(x, y) != shown.pixel(x, y);
    QCOMPARE(differing, 0);
}

// Widgets need a QApplication, which this macro creates before it runs the tests. The moc file is
// included after it because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestStudyWindow)
#include "tst_studywindow.moc"
