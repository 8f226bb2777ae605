// Starts the real program on an X server and walks through it as a student
// does: edit the schematic, show the oscilloscope, run, move the sliders,
// pick another signal, run again, save a screenshot, hide and show the
// oscilloscope, open the about box and leave. Everything is done and checked
// from outside the process: xdotool clicks and types, ImageMagick's import
// grabs the screen, and the pixels are read here.
//
// It runs on a bare X server, where a window's outer frame is its client
// area, and once more under a reparenting window manager (the program named
// by ZORVEK_E2E_WINDOW_MANAGER, started here), where the frame adds a caption
// and borders: the placement rules hold for the outer frame.
//
// Run by hand, it needs an X server that does not reset when its last client
// leaves (Xvfb's -noreset, as its test command starts one): the window manager
// and the program each connect just after one of the tools has left.

#include <QtTest>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Long enough for a sanitized build on a loaded machine.
constexpr int kWaitMs = 30000;
constexpr int kPollMs = 50;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kTraceGreen = 0xff00ff00;

// Window titles, as regular expressions for xdotool.
const QString kMainTitle = QStringLiteral("^Zorvek v\\.1\\.1$");
const QString kScopeTitle = QStringLiteral("^Осциллограф$");
const QString kAboutTitle = QStringLiteral("^О программе !$");
const QString kStudyTitle = QStringLiteral("^Исследование$");
// Qt's own dialog speaks Russian under C.UTF-8, as the rest of the program.
const QString kSaveTitle = QStringLiteral("^Сохранить как$");

// The main window's controls, in its client coordinates.
constexpr QSize kMainSize(647, 406);
constexpr QRect kSourceVoltageBox(16, 144, 25, 21); // E1
constexpr QRect kL7Radio(408, 16, 17, 17);
constexpr QRect kRunKey(56, 344, 105, 33);
constexpr QRect kShowScopeButton(304, 336, 73, 25);
constexpr QRect kAboutButton(512, 368, 105, 33);
constexpr QRect kExitButton(535, 320, 81, 41);
constexpr QRect kSchematic(8, 8, 470, 388);
// The sliders sit in Panel2 (16, 120), which sits in Panel1 (488, 8).
constexpr QRect kGainSlider(488 + 16 + 16, 8 + 120 + 24, 89, 25);
constexpr QRect kShiftSlider(488 + 16 + 16, 8 + 120 + 80, 89, 25);
constexpr int kMainBottomMargin = 40;

// The oscilloscope window's, in its client coordinates.
constexpr QSize kScopeSize(517, 323);
constexpr QRect kScopePanel(408, 8, 105, 65);
constexpr QRect kCameraButton(408 + 8, 8 + 8, 41, 49);
constexpr QRect kHideButton(408 + 56, 8 + 8, 41, 49);

// The about box's.
constexpr QSize kAboutSize(373, 301);
constexpr QRect kOkButton(144, 264, 218, 29);

// The graticule on a 517 x 323 client. The pen is two pixels wide, so the
// horizontal axis covers rows 160 and 161 and the vertical one columns 19
// and 20.
constexpr int kAxisRow = 161;
constexpr int kAxisColumn = 20;
constexpr int kAxisTop = 3;
constexpr int kAxisBottom = 320;
constexpr int kAxisRight = 514;
constexpr int kAmplitudeTickPitch = 40; // first tick at row 1
constexpr int kClearOfLabels = 25;      // a tick's label takes the rows 5 to about 17 below it
constexpr int kShiftPixelsPerStep = 4;
constexpr int kDefaultGain = 1000; // pixels per ampere
constexpr int kMaxGain = 2000;

// The trace's first point, and its last columns, where it has settled.
constexpr QPoint kTraceStart(21, kAxisRow);
constexpr int kRestFirstColumn = 500;
constexpr int kRestLastColumn = 516;
constexpr int kRowTolerance = 4;

// Source voltage in V, resistances in ohms, source current in A.
struct Circuit {
    double e1 = 30;
    double r3 = 1000;
    double r6 = 300;
    double i8 = 0.010;

    // At rest the coils are shorts and C2 is open, so the current of I8 joins
    // the one through L6 in R6: IL6 = (E1 - I8 R6) / (R3 + R6), IL7 = IL6 + I8.
    double restIL6() const { return (e1 - i8 * r6) / (r3 + r6); }
    double restIL7() const { return restIL6() + i8; }
};

// The row a settled current is drawn on; a positive current goes down.
int restRow(double amperes, int gain = kDefaultGain, int shiftSteps = 0)
{
    return kAxisRow + qRound(amperes * gain) + shiftSteps * kShiftPixelsPerStep;
}

QPoint centre(QRect r) { return r.center(); }

// A slider's handle at its middle position: centred along the track; the
// ticks below push the groove into the upper part of the control.
QPoint middleHandle(QRect slider) { return {slider.center().x(), slider.top() + 8}; }

QList<int> greenRows(const QImage &scope, int x)
{
    QList<int> rows;
    for (int y = 0; y < scope.height(); ++y)
        if (scope.pixel(x, y) == kTraceGreen)
            rows.append(y);
    return rows;
}

bool hasTrace(const QImage &scope)
{
    for (int y = 0; y < scope.height(); ++y)
        for (int x = 0; x < scope.width(); ++x)
            if (scope.pixel(x, y) == kTraceGreen)
                return true;
    return false;
}

QString at(QPoint p) { return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()); }

QString rowsText(const QList<int> &rows)
{
    QStringList text;
    for (int y : rows)
        text << QString::number(y);
    return u'{' + text.join(u',') + u'}';
}

QString colour(QRgb rgb) { return QColor(rgb).name(); }

// Empty when the picture shows the graticule with its horizontal axis on
// axisRow; otherwise what is wrong.
QString graticuleFault(const QImage &scope, int axisRow = kAxisRow)
{
    if (scope.size() != kScopeSize)
        return QStringLiteral("picture is %1x%2").arg(scope.width()).arg(scope.height());
    QStringList faults;
    const auto expect = [&](QPoint p, QRgb wanted, const char *what) {
        if (scope.pixel(p) != wanted)
            faults << QStringLiteral("%1 at %2 is %3").arg(QLatin1String(what), at(p), colour(scope.pixel(p)));
    };
    // The horizontal axis, between the time ticks and past the trace's start.
    for (int x = 40; x < kAxisRight; x += 40) {
        expect({x - 10, axisRow - 1}, kWhite, "horizontal axis");
        expect({x - 10, axisRow}, kWhite, "horizontal axis");
    }
    expect({kAxisRight - 1, axisRow}, kWhite, "horizontal axis's right end");
    expect({kAxisRight + 1, axisRow}, kBlack, "right of the horizontal axis");
    if (axisRow == kAxisRow) {
        // The vertical axis, at rows clear of the amplitude labels.
        expect({kAxisColumn, kAxisTop - 1}, kBlack, "above the vertical axis");
        expect({kAxisColumn, kAxisTop}, kWhite, "vertical axis's top");
        for (int y = 1 + kClearOfLabels; y < kAxisBottom; y += kAmplitudeTickPitch) {
            expect({kAxisColumn - 1, y}, kWhite, "vertical axis");
            expect({kAxisColumn, y}, kWhite, "vertical axis");
            expect({kAxisColumn + 1, y}, kBlack, "right of the vertical axis");
        }
        expect({kAxisColumn, kAxisBottom - 1}, kWhite, "vertical axis's bottom");
    }
    // The background, away from the labels, the ticks and the trace.
    for (const QPoint p :
         {QPoint(120, 40), QPoint(200, 100), QPoint(300, 60), QPoint(450, 250), QPoint(480, 300), QPoint(250, 290)})
        expect(p, kBlack, "background");
    return faults.join(QStringLiteral("; "));
}

// Empty when the trace starts on the axis and its last columns lie on
// expectedRow, within the tolerance; otherwise what is wrong.
QString traceFault(const QImage &scope, int expectedRow, int startRow = kAxisRow)
{
    if (scope.size() != kScopeSize)
        return QStringLiteral("picture is %1x%2").arg(scope.width()).arg(scope.height());
    QStringList faults;
    const QList<int> first = greenRows(scope, kTraceStart.x());
    if (first.isEmpty() || std::abs(first.first() - startRow) > 2)
        faults << QStringLiteral("column %1 has the trace on rows %2, not near %3")
                      .arg(kTraceStart.x())
                      .arg(rowsText(first))
                      .arg(startRow);
    for (int x = kRestFirstColumn; x <= kRestLastColumn; ++x) {
        const QList<int> rows = greenRows(scope, x);
        const bool settled = !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [&](int y) {
            return std::abs(y - expectedRow) <= kRowTolerance;
        });
        if (!settled)
            faults << QStringLiteral("column %1 has the trace on rows %2, not %3 +- %4")
                          .arg(x)
                          .arg(rowsText(rows))
                          .arg(expectedRow)
                          .arg(kRowTolerance);
    }
    return faults.join(QStringLiteral("; "));
}

QString noTraceFault(const QImage &scope)
{
    return hasTrace(scope) ? QStringLiteral("green trace pixels are still shown") : QString();
}

} // namespace

class TestWalkthrough : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void mainWindowAtBottomLeft();
    void oscilloscopeAtTopRightWithGraticule();
    void runDrawsCurrentThroughL6();
    void slidersScaleAndShiftTrace();
    void otherSignalClearsTrace();
    void runDrawsCurrentThroughL7();
    void screenshotThroughDialog();
    void hiddenOscilloscopeShowsAgainWithoutTrace();
    void studyWindowOnTheScreen();
    void aboutBoxCentred();
    void exitButtonEndsProgram();

private:
    // X tools; a tool that fails fails the current test with what it said.
    QByteArray tool(const QString &program, const QStringList &arguments);
    QByteArray xdotool(const QStringList &arguments) { return tool(QStringLiteral(XDOTOOL_EXECUTABLE), arguments); }
    QStringList visibleWindows(const QString &title);
    QString waitForWindow(const QString &title);
    bool waitUntilHidden(const QString &title);
    void startWindowManager();
    QRect geometry(const QString &window);
    QMargins frameExtents(const QString &window);
    QRect frame(const QString &window) { return geometry(window).marginsAdded(frameExtents(window)); }
    QRect waitForFrame(const QString &window, QRect expected);
    QImage screen();
    QImage scope() { return screen().copy(m_scope); }
    QImage scopeOnceItShows(const std::function<QString(const QImage &)> &fault);
    void checkScopeAtTopRight(const QString &window);
    void click(QRect window, QRect control);
    void focus(const QString &window);
    void keys(const QStringList &keySymbols);
    void typeText(const QString &text);
    void replaceText(QRect box, const QString &text);
    void pressRunKey();

    QTemporaryDir m_folder{QDir::temp().filePath(QStringLiteral("zorvek-e2e-XXXXXX"))};
    QProcess m_windowManager;
    QProcess m_program;
    QSize m_desktop;
    // The program's scale, which the run sets in ZORVEK_E2E_SCALE.
    int m_scale = qEnvironmentVariableIntValue("ZORVEK_E2E_SCALE") > 1
                      ? qEnvironmentVariableIntValue("ZORVEK_E2E_SCALE")
                      : 1;
    QString m_mainWindow;
    QRect m_main;
    QRect m_scope;
    QRect m_scopeFrame;
    QImage m_lastScreen;
};

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

QByteArray TestWalkthrough::tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    const QString command = QFileInfo(program).fileName() + u' ' + arguments.join(u' ');
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        QTest::qFail(qPrintable(command + QStringLiteral(": did not finish")), __FILE__, __LINE__);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        QTest::qFail(qPrintable(QStringLiteral("%1: exit code %2 %3").arg(command).arg(process.exitCode()).arg(said)),
                     __FILE__, __LINE__);
        return {};
    }
    return process.readAllStandardOutput();
}

QStringList TestWalkthrough::visibleWindows(const QString &title)
{
    // xdotool search exits with 1 when nothing matches, which is an answer here.
    QProcess process;
    process.start(QStringLiteral(XDOTOOL_EXECUTABLE),
                  {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(m_program.processId()), QStringLiteral("--name"), title});
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLatin1(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString TestWalkthrough::waitForWindow(const QString &title)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        const QStringList found = visibleWindows(title);
        if (found.size() == 1)
            return found.first();
        QTest::qSleep(kPollMs);
    }
    return {};
}

bool TestWalkthrough::waitUntilHidden(const QString &title)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (visibleWindows(title).isEmpty())
            return true;
        QTest::qSleep(kPollMs);
    }
    return false;
}

// The client area on the screen. xwininfo, unlike xdotool, reads it right
// inside a window manager's frame.
QRect TestWalkthrough::geometry(const QString &window)
{
    const QByteArray info = tool(QStringLiteral(XWININFO_EXECUTABLE), {QStringLiteral("-id"), window});
    QHash<QString, int> values;
    for (const QByteArray &line : info.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            values.insert(QString::fromLatin1(line.left(colon).trimmed()), line.mid(colon + 1).trimmed().toInt());
    }
    return {values.value(QStringLiteral("Absolute upper-left X")),
            values.value(QStringLiteral("Absolute upper-left Y")), values.value(QStringLiteral("Width")),
            values.value(QStringLiteral("Height"))};
}

// What the window manager's frame adds on each side; nothing without one.
QMargins TestWalkthrough::frameExtents(const QString &window)
{
    const QByteArray property =
        tool(QStringLiteral(XPROP_EXECUTABLE), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const qsizetype equals = property.indexOf('=');
    if (equals < 0)
        return {};
    const QList<QByteArray> sides = property.mid(equals + 1).split(',');
    if (sides.size() != 4)
        return {};
    // Left, right, top, bottom.
    return {sides[0].trimmed().toInt(), sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
            sides[3].trimmed().toInt()};
}

QRect TestWalkthrough::waitForFrame(const QString &window, QRect expected)
{
    QDeadlineTimer deadline(kWaitMs);
    QRect found = frame(window);
    while (found != expected && !deadline.hasExpired() && !QTest::currentTestFailed()) {
        QTest::qSleep(kPollMs);
        found = frame(window);
    }
    return found;
}

void TestWalkthrough::startWindowManager()
{
    const QString program = qEnvironmentVariable("ZORVEK_E2E_WINDOW_MANAGER");
    if (program.isEmpty())
        return;
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(program, QStringList());
    QVERIFY2(m_windowManager.waitForStarted(kWaitMs), qPrintable(m_windowManager.errorString()));
    // It is ready once it has claimed the screen. Waiting on it rather than
    // sleeping sees at once that it ended, and what it said (on its output).
    QDeadlineTimer deadline(kWaitMs);
    QByteArray claim;
    while (!deadline.hasExpired()) {
        claim = tool(QStringLiteral(XPROP_EXECUTABLE),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (claim.contains("window id"))
            return;
        if (m_windowManager.waitForFinished(kPollMs))
            QFAIL(qPrintable(QStringLiteral("%1 ended with exit code %2 before it claimed the screen: %3")
                                 .arg(program)
                                 .arg(m_windowManager.exitCode())
                                 .arg(QString::fromLocal8Bit(m_windowManager.readAllStandardOutput()).trimmed())));
    }
    QFAIL(qPrintable(QStringLiteral("%1 did not start: %2").arg(program, QString::fromLatin1(claim))));
}

QImage TestWalkthrough::screen()
{
    const QByteArray png =
        tool(QStringLiteral(IMPORT_EXECUTABLE),
             {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    QImage picture = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    if (!picture.isNull())
        m_lastScreen = picture;
    return picture;
}

// The oscilloscope's client area once fault() finds nothing wrong with it, or
// as it is when the time is up.
QImage TestWalkthrough::scopeOnceItShows(const std::function<QString(const QImage &)> &fault)
{
    QDeadlineTimer deadline(kWaitMs);
    QImage picture = scope();
    while (!fault(picture).isEmpty() && !deadline.hasExpired() && !QTest::currentTestFailed()) {
        QTest::qSleep(kPollMs);
        picture = scope();
    }
    return picture;
}

// The oscilloscope's frame in the top-right corner, with its caption and
// close box on the screen.
void TestWalkthrough::checkScopeAtTopRight(const QString &window)
{
    const QMargins extents = frameExtents(window);
    const QSize outer = kScopeSize.grownBy(extents);
    const QRect frame = waitForFrame(window, QRect(QPoint(m_desktop.width() - outer.width(), 0), outer));
    m_scope = geometry(window);
    m_scopeFrame = frame;
    QCOMPARE(m_scope.size(), kScopeSize);
    QCOMPARE(frame.left() + frame.width(), m_desktop.width());
    QCOMPARE(frame.top(), 0);
    QVERIFY(QRect(QPoint(0, 0), m_desktop).contains(QRect(frame.topLeft(), QSize(frame.width(), extents.top() + 1))));
}

void TestWalkthrough::click(QRect window, QRect control)
{
    const QPoint p = window.topLeft() + centre(control);
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

void TestWalkthrough::focus(const QString &window)
{
    // A window manager is asked to activate the window; without one the
    // keyboard goes where the X input focus is.
    const bool managed = m_windowManager.state() == QProcess::Running;
    xdotool(
        {managed ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

void TestWalkthrough::keys(const QStringList &keySymbols)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10")} + keySymbols);
}

void TestWalkthrough::typeText(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void TestWalkthrough::replaceText(QRect box, const QString &text)
{
    focus(m_mainWindow);
    click(m_main, box);
    keys({QStringLiteral("ctrl+a")});
    typeText(text);
}

void TestWalkthrough::pressRunKey()
{
    focus(m_mainWindow);
    click(m_main, kRunKey);
}

void TestWalkthrough::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server: run under xvfb-run");
    QVERIFY2(m_folder.isValid(), qPrintable(m_folder.errorString()));

    const QList<QByteArray> size = xdotool({QStringLiteral("getdisplaygeometry")}).trimmed().split(' ');
    QCOMPARE(size.size(), 2);
    m_desktop = QSize(size[0].toInt(), size[1].toInt());
    QVERIFY2(m_desktop.width() >= kMainSize.width() + kScopeSize.width(),
             "the screen is too narrow: the oscilloscope would cover the main window");
    startWindowManager();
    RETURN_IF_FAILED();

    // A settings folder of its own: a file dialog's remembered folder from
    // elsewhere must not change what the program does.
    QDir folder(m_folder.path());
    QVERIFY(folder.mkdir(QStringLiteral("config")) && folder.mkdir(QStringLiteral("runtime")) &&
            folder.mkdir(QStringLiteral("shots")));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys())
        if (name.startsWith(QLatin1String("QT_")))
            environment.remove(name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (m_scale > 1)
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_scale));
    // "." is then the decimal separator.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(m_folder.path());
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(QStringLiteral(ZORVEK_EXECUTABLE), QStringList());
    QVERIFY2(m_program.waitForStarted(kWaitMs), qPrintable(m_program.errorString()));

    m_mainWindow = waitForWindow(kMainTitle);
    QVERIFY2(!m_mainWindow.isEmpty(), "the main window did not show");
}

void TestWalkthrough::init() { QVERIFY2(m_program.state() == QProcess::Running, "the program is not running"); }

void TestWalkthrough::cleanup()
{
    // What the screen showed when a check failed, for whoever reads the log.
    if (QTest::currentTestFailed() && !m_lastScreen.isNull()) {
        const QString path = QDir::current().filePath(
            QStringLiteral("tst_walkthrough-%1.png").arg(QLatin1String(QTest::currentTestFunction())));
        if (m_lastScreen.save(path))
            qInfo("last screen saved as %s", qPrintable(path));
    }
}

void TestWalkthrough::cleanupTestCase()
{
    for (QProcess *process : {&m_program, &m_windowManager}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }
}

void TestWalkthrough::mainWindowAtBottomLeft()
{
    const QSize outer = kMainSize.grownBy(frameExtents(m_mainWindow));
    const QRect frame =
        waitForFrame(m_mainWindow, QRect(QPoint(0, m_desktop.height() - kMainBottomMargin - outer.height()), outer));
    m_main = geometry(m_mainWindow);
    QCOMPARE(m_main.size(), kMainSize);
    QCOMPARE(frame.left(), 0);
    QCOMPARE(frame.top() + frame.height(), m_desktop.height() - kMainBottomMargin);
}

void TestWalkthrough::oscilloscopeAtTopRightWithGraticule()
{
    // A new source voltage first: the run below must use it.
    replaceText(kSourceVoltageBox, QStringLiteral("60"));
    RETURN_IF_FAILED();

    click(m_main, kShowScopeButton);
    const QString window = waitForWindow(kScopeTitle);
    QVERIFY2(!window.isEmpty(), "the oscilloscope did not show");
    checkScopeAtTopRight(window);
    RETURN_IF_FAILED();

    // Nothing has run yet: the graticule alone.
    const QImage shown = scopeOnceItShows([](const QImage &p) { return graticuleFault(p); });
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));
    QVERIFY2(noTraceFault(shown).isEmpty(), qPrintable(noTraceFault(shown)));
}

void TestWalkthrough::runDrawsCurrentThroughL6()
{
    // 60 V settles on row 205.
    Circuit circuit;
    circuit.e1 = 60;
    pressRunKey();
    const int changedRow = restRow(circuit.restIL6());
    QImage shown = scopeOnceItShows([&](const QImage &p) { return traceFault(p, changedRow); });
    QVERIFY2(traceFault(shown, changedRow).isEmpty(), qPrintable(traceFault(shown, changedRow)));
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));

    // Back to the default voltage: the old trace goes at once, and the next
    // run draws the default one, settling on row 182.
    replaceText(kSourceVoltageBox, QStringLiteral("30"));
    shown = scopeOnceItShows(noTraceFault);
    QVERIFY2(noTraceFault(shown).isEmpty(), qPrintable(noTraceFault(shown)));
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));

    pressRunKey();
    const int defaultRow = restRow(Circuit().restIL6());
    shown = scopeOnceItShows([&](const QImage &p) { return traceFault(p, defaultRow); });
    QVERIFY2(traceFault(shown, defaultRow).isEmpty(), qPrintable(traceFault(shown, defaultRow)));
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));
}

void TestWalkthrough::slidersScaleAndShiftTrace()
{
    const double current = Circuit().restIL6();

    // Gain: the handle to the right end doubles the deflection; the axis stays.
    focus(m_mainWindow);
    click(m_main, QRect(middleHandle(kGainSlider), QSize(1, 1)));
    keys({QStringLiteral("End")});
    RETURN_IF_FAILED();
    const int doubledRow = restRow(current, kMaxGain);
    QImage shown = scopeOnceItShows([&](const QImage &p) { return traceFault(p, doubledRow); });
    QVERIFY2(traceFault(shown, doubledRow).isEmpty(), qPrintable(traceFault(shown, doubledRow)));
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));

    // A hundred page steps of ten bring it back to the middle.
    keys(QStringList(100, QStringLiteral("Next")));
    RETURN_IF_FAILED();
    const int defaultRow = restRow(current);
    shown = scopeOnceItShows([&](const QImage &p) { return traceFault(p, defaultRow); });
    QVERIFY2(traceFault(shown, defaultRow).isEmpty(), qPrintable(traceFault(shown, defaultRow)));

    // Shift: five steps to the right move the axis and the trace down by 20.
    click(m_main, QRect(middleHandle(kShiftSlider), QSize(1, 1)));
    keys(QStringList(5, QStringLiteral("Right")));
    RETURN_IF_FAILED();
    const int shiftedAxis = kAxisRow + 5 * kShiftPixelsPerStep;
    const int shiftedRow = restRow(current, kDefaultGain, 5);
    const auto shiftedFault = [&](const QImage &p) {
        return (graticuleFault(p, shiftedAxis) + u' ' + traceFault(p, shiftedRow, shiftedAxis)).trimmed();
    };
    shown = scopeOnceItShows(shiftedFault);
    QVERIFY2(shiftedFault(shown).isEmpty(), qPrintable(shiftedFault(shown)));
    QCOMPARE(shown.pixel(200, kAxisRow), kBlack); // no longer the axis

    keys(QStringList(5, QStringLiteral("Left")));
    RETURN_IF_FAILED();
    const auto backFault = [&](const QImage &p) {
        return (graticuleFault(p) + u' ' + traceFault(p, defaultRow)).trimmed();
    };
    shown = scopeOnceItShows(backFault);
    QVERIFY2(backFault(shown).isEmpty(), qPrintable(backFault(shown)));
}

void TestWalkthrough::otherSignalClearsTrace()
{
    focus(m_mainWindow);
    click(m_main, kL7Radio);
    const QImage shown = scopeOnceItShows(noTraceFault);
    QVERIFY2(noTraceFault(shown).isEmpty(), qPrintable(noTraceFault(shown)));
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));
}

void TestWalkthrough::runDrawsCurrentThroughL7()
{
    // Row 192.
    pressRunKey();
    const int row = restRow(Circuit().restIL7());
    const QImage shown = scopeOnceItShows([&](const QImage &p) { return traceFault(p, row); });
    QVERIFY2(traceFault(shown, row).isEmpty(), qPrintable(traceFault(shown, row)));
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));
}

void TestWalkthrough::screenshotThroughDialog()
{
    const QImage before = scope();
    const QString path = QDir(m_folder.filePath(QStringLiteral("shots"))).filePath(QStringLiteral("scope.bmp"));

    click(m_scope, kCameraButton);
    const QString dialog = waitForWindow(kSaveTitle);
    QVERIFY2(!dialog.isEmpty(), "no save dialog showed");
    // The name box has the focus; what it holds is replaced.
    focus(dialog);
    keys({QStringLiteral("ctrl+a")});
    typeText(path);
    keys({QStringLiteral("Return")});
    RETURN_IF_FAILED();
    QVERIFY2(waitUntilHidden(kSaveTitle), "the save dialog stayed open");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), kWaitMs);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.size() >= 54, qPrintable(QString::number(bytes.size())));
    const auto u16 = [&](int offset) { return qFromLittleEndian<quint16>(bytes.constData() + offset); };
    const auto u32 = [&](int offset) { return qFromLittleEndian<quint32>(bytes.constData() + offset); };
    const auto s32 = [&](int offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); };
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(u32(2), quint32(bytes.size()));
    QCOMPARE(u32(10), 54u); // the pixels follow the two headers
    QCOMPARE(u32(14), 40u);
    // The window's outer size, the bottom row first.
    QCOMPARE(s32(18), m_scopeFrame.width());
    QCOMPARE(s32(22), m_scopeFrame.height());
    QCOMPARE(u16(26), quint16(1));
    QCOMPARE(u16(28), quint16(24));
    QCOMPARE(u32(30), 0u);
    QCOMPARE(bytes.size(), 54 + (m_scopeFrame.width() * 3 + 3) / 4 * 4 * m_scopeFrame.height());

    // It holds what the oscilloscope showed: the graticule and the trace.
    const QImage bitmap = QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
    // Beyond the client area, as wide as the frame adds, it is white.
    if (m_scopeFrame.size() != kScopeSize)
        QCOMPARE(bitmap.pixel(bitmap.width() - 1, bitmap.height() - 1), kWhite);
    const QImage saved = bitmap.copy(QRect(QPoint(0, 0), kScopeSize));
    QVERIFY2(graticuleFault(saved).isEmpty(), qPrintable(graticuleFault(saved)));
    for (int x = kTraceStart.x(); x < kScopePanel.left(); ++x)
        QCOMPARE(greenRows(saved, x), greenRows(before, x));
    for (int x = kRestFirstColumn; x <= kRestLastColumn; ++x)
        QCOMPARE(greenRows(saved, x), greenRows(before, x));

    // The dialog has gone from the screen and taken nothing with it.
    const int row = restRow(Circuit().restIL7());
    const QImage after = scopeOnceItShows([&](const QImage &p) { return traceFault(p, row); });
    QVERIFY2(graticuleFault(after).isEmpty(), qPrintable(graticuleFault(after)));
    QVERIFY2(traceFault(after, row).isEmpty(), qPrintable(traceFault(after, row)));
}

void TestWalkthrough::hiddenOscilloscopeShowsAgainWithoutTrace()
{
    click(m_scope, kHideButton);
    QVERIFY2(waitUntilHidden(kScopeTitle), "the oscilloscope stayed on the screen");

    focus(m_mainWindow);
    click(m_main, kShowScopeButton);
    const QString window = waitForWindow(kScopeTitle);
    QVERIFY2(!window.isEmpty(), "the oscilloscope did not show again");
    checkScopeAtTopRight(window);
    RETURN_IF_FAILED();

    // What was drawn went with the window; the graticule is back.
    const QImage shown = scopeOnceItShows([](const QImage &p) { return graticuleFault(p); });
    QVERIFY2(graticuleFault(shown).isEmpty(), qPrintable(graticuleFault(shown)));
    QVERIFY2(noTraceFault(shown).isEmpty(), qPrintable(noTraceFault(shown)));

    // The pointer passing over the main window's buttons repaints them, and
    // brings back no trace.
    for (const QRect control : {kShowScopeButton, kRunKey, kAboutButton, kExitButton, kShowScopeButton}) {
        const QPoint p = m_main.topLeft() + centre(control);
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        QTest::qSleep(100);
    }
    const QPoint away = m_scope.topLeft() + QPoint(200, 250);
    xdotool({QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y())});
    QTest::qSleep(300);
    const QImage later = scope();
    QVERIFY2(noTraceFault(later).isEmpty(), qPrintable(noTraceFault(later)));
}

void TestWalkthrough::studyWindowOnTheScreen()
{
    // With the oscilloscope shown, as after a run.
    focus(m_mainWindow);
    const QRect main = geometry(m_mainWindow);
    if (visibleWindows(kScopeTitle).isEmpty()) {
        const QPoint button = main.topLeft() + centre(kShowScopeButton) * m_scale;
        xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY2(!waitForWindow(kScopeTitle).isEmpty(), "the oscilloscope did not show");
    }

    // The schematic's menu, its first item: the analysis, in the workspace.
    const QPoint p = main.topLeft() + QPoint(100, 300) * m_scale;
    QVERIFY(kSchematic.contains(QPoint(100, 300)));
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("3")});
    QTest::qSleep(300);
    keys({QStringLiteral("Down"), QStringLiteral("Return")});
    const QString window = waitForWindow(kStudyTitle);
    QVERIFY2(!window.isEmpty(), "the workspace did not show");

    // Whole on the screen, frame and all, with room for a plot of 600 x 360
    // beside its controls; the other two where they were.
    QTest::qSleep(500);
    const QRect frame = this->frame(window);
    const QString where =
        QStringLiteral("%1,%2 %3×%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    QVERIFY2(QRect(QPoint(0, 0), m_desktop).contains(frame), qPrintable(where));
    QVERIFY2(geometry(window).width() >= 800 * m_scale && geometry(window).height() >= 480 * m_scale,
             qPrintable(where));
    QCOMPARE(geometry(m_mainWindow), main);
    const QStringList scopeWindow = visibleWindows(kScopeTitle);
    QCOMPARE(scopeWindow.size(), 1);
    const QRect scopeFrame = this->frame(scopeWindow.first());
    // The oscilloscope stays on top: the workspace keeps clear of it where
    // the screen leaves room beside or below it.
    const bool room = m_desktop.width() - scopeFrame.width() >= frame.width() ||
                      m_desktop.height() - scopeFrame.height() >= frame.height();
    if (room)
        QVERIFY2(!frame.intersects(scopeFrame), qPrintable(where));
    else
        qInfo("no room beside the oscilloscope on this screen: the workspace stands at %s", qPrintable(where));
    // A window of its own, not kept above the schematic: the boxes it
    // follows can always be brought to the front.
    const QByteArray transient =
        tool(QStringLiteral(XPROP_EXECUTABLE), {QStringLiteral("-id"), window, QStringLiteral("WM_TRANSIENT_FOR")});
    QVERIFY2(transient.contains("not found"), transient.constData());

    // Closed from the keyboard, and opened again from the menu's second
    // item, on its views, still a window of its own.
    focus(window);
    keys({QStringLiteral("ctrl+w")});
    QVERIFY2(waitUntilHidden(kStudyTitle), "the workspace stayed on the screen");
    focus(m_mainWindow);
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("3")});
    QTest::qSleep(300);
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString again = waitForWindow(kStudyTitle);
    QVERIFY2(!again.isEmpty(), "the workspace did not show again");
    const QByteArray transientAgain =
        tool(QStringLiteral(XPROP_EXECUTABLE), {QStringLiteral("-id"), again, QStringLiteral("WM_TRANSIENT_FOR")});
    QVERIFY2(transientAgain.contains("not found"), transientAgain.constData());
    focus(again);
    keys({QStringLiteral("ctrl+w")});
    QVERIFY2(waitUntilHidden(kStudyTitle), "the workspace stayed on the screen");
}

void TestWalkthrough::aboutBoxCentred()
{
    focus(m_mainWindow);
    click(m_main, kAboutButton);
    const QString window = waitForWindow(kAboutTitle);
    QVERIFY2(!window.isEmpty(), "the about box did not show");
    const QSize outer = kAboutSize.grownBy(frameExtents(window));
    const QRect centred(QPoint((m_desktop.width() - outer.width()) / 2, (m_desktop.height() - outer.height()) / 2),
                        outer);
    const QRect frame = waitForFrame(window, centred);
    const QRect about = geometry(window);
    QCOMPARE(about.size(), kAboutSize);
    QCOMPARE(frame.topLeft(),
             QPoint((m_desktop.width() - frame.width()) / 2, (m_desktop.height() - frame.height()) / 2));

    click(about, kOkButton);
    QVERIFY2(waitUntilHidden(kAboutTitle), "the about box stayed on the screen");
    // The other two windows stay shown where they were.
    QCOMPARE(visibleWindows(kMainTitle), QStringList{m_mainWindow});
    QCOMPARE(geometry(m_mainWindow), m_main);
    const QStringList scopeWindow = visibleWindows(kScopeTitle);
    QCOMPARE(scopeWindow.size(), 1);
    QCOMPARE(geometry(scopeWindow.first()), m_scope);
}

void TestWalkthrough::exitButtonEndsProgram()
{
    focus(m_mainWindow);
    click(m_main, kExitButton);
    RETURN_IF_FAILED();
    QVERIFY2(m_program.waitForFinished(kWaitMs), "the program did not end");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
