// What the oscilloscope's menu draws over the picture, through the windows: the
// exact solution and its note, the warning, the legend and the cursors with
// their readout; without them the picture is the plain one.

#include "analysisview/AnalysisView.h"
#include "mainwindow/Unit1.h"
#include "model/Analysis.h"
#include "model/NumberText.h"
#include "oscilloscope/Unit3.h"
#include "scope/Renderers.h"
#include "scope/ScopePicture.h"
#include "studywindow/StudyWindow.h"
#include "tests/Fixtures.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSvgGenerator>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace zorvek::testing;

namespace {

// The exact curve's colour.
const QColor kExactColour(255, 96, 255);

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
            count += c.red() > 120 && c.green() < c.red() / 2 && c.blue() < c.red() / 2;
        }
    }
    return count;
}

// The picture the oscilloscope showed before it had any options: the
// graticule and the trace painted straight from the run.
QImage plainPicture()
{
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

// The brightest cursor pixel of a column, as the sum of its components.
int cursorPixelsIn(const QImage &image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isCursorColour(image.pixelColor(x, y));
    return count;
}

int cursorBrightness(const QImage &image, int x)
{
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

// The texts of the picture as Form3 paints it for its SVG, each drawn text
// apart; a line written in runs of several fonts comes out whole.
QStringList pictureTexts()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(Form3->size());
    {
        QPainter painter(&svg);
        Form3->paintPicture(painter);
    }
    QStringList texts;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            texts << xml.readElementText();
    return texts;
}

QString pictureText() { return pictureTexts().join(QString()); }

} // namespace

class TestOverlays : public WindowTestCase {
    Q_OBJECT

private slots:
    void plainPictureUnchangedWithoutOverlay();
    void exactSolutionOverTheTrace_data();
    void exactSolutionOverTheTrace();
    void exactSolutionNeedsNoCopyOfTheRun();
    void warningFollowsTheVerdict_data();
    void warningFollowsTheVerdict();
    void legendDocumentsThePicture();
    void boxesLeaveTheTraceAndTheAxis_data();
    void boxesLeaveTheTraceAndTheAxis();
    void cursorsOverThePicture();
    void cursorReadoutFromTheSamples_data();
    void cursorReadoutFromTheSamples();
    void cursorReadoutWithoutTrace();
};

void TestOverlays::plainPictureUnchangedWithoutOverlay()
{
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QCOMPARE(Form3->surface(), plainPicture());

    // On and off again: the plain picture comes back, pixel for pixel.
    Form3->exactSolutionAction()->setChecked(true);
    QVERIFY(Form3->surface() != plainPicture());
    Form3->exactSolutionAction()->setChecked(false);
    QCOMPARE(Form3->surface(), plainPicture());
}

void TestOverlays::exactSolutionOverTheTrace_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("stable");

    // The default step, where Euler's trace lies on the exact curve; 200
    // samples, a staircase of 2 or 3 columns a sample; 50, above the limit.
    QTest::newRow("the default step") << "1" << true;
    QTest::newRow("a long step") << "5000" << true;
    QTest::newRow("above the limit") << "20000" << false;
}

void TestOverlays::exactSolutionOverTheTrace()
{
    QFETCH(QString, step);
    QFETCH(bool, stable);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    Form1->Edit1->setText(step);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const QImage plain = Form3->surface();
    Form3->exactSolutionAction()->setChecked(true);
    const QImage overlaid = Form3->surface();

    // The exact curve shows in its own colour, the trace between its dashes
    // even where the two lie on each other; a warning only when unstable.
    QVERIFY(pixelsOf(overlaid, kExactColour) > 100);
    QCOMPARE(pixelsOf(plain, kExactColour), 0);
    const int green = pixelsOf(plain, QColor(0, 255, 0));
    QVERIFY2(pixelsOf(overlaid, QColor(0, 255, 0)) > green / 3, qPrintable(QString::number(green)));
    QCOMPARE(reddish(overlaid) == 0, stable);

    // It is the analytic response at each column's own time, not at the
    // sample the column shows: no two neighbouring columns alike while it
    // rises, however few the samples.
    const auto trace = zorvek::traceLayer(runs(), Form1->scopeInputs(), Form3->options(), Form3->width());
    QVERIFY(trace);
    const int columns = Form3->width() - 21;
    QCOMPARE(trace->exact.size(), std::size_t(columns + 1));
    const double interval = state().LastIndex * state().IntegrationStep / Form3->width();
    for (const int c : {0, 1, 99, 250, columns}) {
        const double expected = zorvek::exactResponse(state().circuit, c * interval)->IL6;
        QVERIFY2(std::fabs(trace->exact[std::size_t(c)] - expected) <= 1e-12 * std::fabs(expected) + 1e-18,
                 qPrintable(QString::number(c)));
    }
    for (int c = 1; c <= 40; ++c)
        QVERIFY2(trace->exact[std::size_t(c)] != trace->exact[std::size_t(c - 1)], qPrintable(QString::number(c)));

    // The screenshot takes the overlay with it.
    QVERIFY(pixelsOf(Form3->screenshot(), kExactColour) > 100);

    // The trace goes with any change of a box, and the overlay with it.
    QTest::keyClicks(Form1->Edit3, QStringLiteral("0"));
    QCOMPARE(pixelsOf(Form3->surface(), kExactColour), 0);
}

void TestOverlays::exactSolutionNeedsNoCopyOfTheRun()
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
    limited.rlim_cur = addressSpaceInUse() + (100ul << 20);
    QVERIFY(setrlimit(RLIMIT_AS, &limited) == 0);
    std::optional<zorvek::TraceLayer> trace;
    const QList<ShownBox> boxes = errorBoxesOf([&trace] {
        Form3->exactSolutionAction()->setChecked(true);
        Form1->schematicMenu()->actions().first()->trigger();
        trace = zorvek::traceLayer(runs(), Form1->scopeInputs(), Form3->options(), Form3->width());
    });
    setrlimit(RLIMIT_AS, &saved);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
    // The exact response at each column's sample, under a trace that covers
    // it at this step, and Euler's error in the corner.
    QVERIFY(trace);
    QCOMPARE(trace->exact.size(), std::size_t(Form3->width() - 21 + 1));
    QVERIFY(!trace->note.empty());
    QVERIFY2(QString::fromStdString(trace->note.front().text).startsWith(QStringLiteral("Погрешность Эйлера: ")),
             trace->note.front().text.c_str());
    const QString analysis = Form1->studyWindow()->analysis()->text();
    QVERIFY2(analysis.contains(QRegularExpression(QStringLiteral("IL6: \\d.* при t = −\\d"))), qPrintable(analysis));
    Form1->studyWindow()->hide();
    Form3->exactSolutionAction()->setChecked(false);
    for (QLineEdit *box : {Form1->Edit4, Form1->Edit6, Form1->Edit8})
        box->setText(box->text().mid(1));
    Form1->Edit2->setText(QStringLiteral("1"));
    Form1->Edit1->setText(QStringLiteral("1"));
}

void TestOverlays::warningFollowsTheVerdict_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("analysisTime");
    QTest::addColumn<bool>("growing"); // L6, L7 and C2 negated
    QTest::addColumn<QString>("warning");

    // Euler's limit for the default circuit is about 11604 × 10⁻⁸ s.
    QTest::newRow("above the limit") << "20000"
                                     << "1" << false << "Шаг больше предела устойчивости явного метода Эйлера:";
    QTest::newRow("below the limit") << "10000"
                                     << "1" << false << "";
    QTest::newRow("backward through a decaying circuit") << "-1000"
                                                         << "-1" << false << "Шаг отрицателен, и |1 + hλ| ≥ 1:";
    QTest::newRow("backward through a growing circuit") << "-1000"
                                                        << "-1" << true << "";
}

void TestOverlays::warningFollowsTheVerdict()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(bool, growing);
    QFETCH(QString, warning);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    Form3->exactSolutionAction()->setChecked(true);
    if (growing)
        for (QLineEdit *box : {Form1->Edit4, Form1->Edit6, Form1->Edit8})
            box->setText(QLatin1Char('-') + box->text());
    Form1->Edit2->setText(analysisTime);
    Form1->Edit1->setText(step);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(state().TraceReady);

    // The analysis's verdict, in red and in words, or nothing red at all.
    const QString text = pictureText();
    if (warning.isEmpty()) {
        QCOMPARE(reddish(Form3->surface()), 0);
        QVERIFY2(!text.contains(QStringLiteral("неустойчив")), qPrintable(text));
        return;
    }
    QVERIFY(reddish(Form3->surface()) > 20);
    QVERIFY2(text.contains(warning), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("расчёт неустойчив.")), qPrintable(text));
}

void TestOverlays::legendDocumentsThePicture()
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
    for (int y = 0; y < plain.height(); y += 3)
        for (int x = 0; x < plain.width(); x += 3)
            if (!corner.contains(x, y))
                QVERIFY2(withLegend.pixel(x, y) == plain.pixel(x, y),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

    // What it says: the boxes as typed with units, the signal and the scale.
    zorvek::ScopeInputs inputs = Form1->scopeInputs();
    inputs.signal = zorvek::Signal::UC2;
    const std::vector<std::string> lines = zorvek::legendLines(inputs);
    for (const char *line :
         {"E1 = 30 В", "L6 = 0,2 Гн", "R3 = 1 кОм", "C2 = 0,5 мкФ", "R4 = 0,5 кОм", "L7 = 0,05 Гн", "R6 = 300 Ом",
          "I8 = 10 мА", "h = 1 × 10⁻⁸ с", "T = 1 мс", "Сигнал: напряжение на C2", "Масштаб: 4 В/дел"})
        QVERIFY2(std::find(lines.begin(), lines.end(), std::string(line)) != lines.end(), line);

    // The curves drawn, by name beside a stretch of each in its colour.
    QStringList texts = pictureTexts();
    QVERIFY(texts.contains(QStringLiteral("Эйлер")) && !texts.contains(QStringLiteral("точное решение")));
    Form3->exactSolutionAction()->setChecked(true);
    texts = pictureTexts();
    QVERIFY(texts.contains(QStringLiteral("Эйлер")) && texts.contains(QStringLiteral("точное решение")));
    QVERIFY(pixelsOf(Form3->surface().copy(QRect(40, 0, 260, 120)), kExactColour) > 8);
    Form3->exactSolutionAction()->setChecked(false);
    Form3->legendAction()->setChecked(false);
    QCOMPARE(Form3->surface(), plain);
}

void TestOverlays::boxesLeaveTheTraceAndTheAxis_data()
{
    QTest::addColumn<int>("signal"); // the radio button: 1 IL6, 2 IL7, 3 UC2
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("legend");
    QTest::addColumn<bool>("cursors");
    QTest::addColumn<bool>("exact");

    // Where the first draft's boxes lay over the trace or the time axis.
    QTest::newRow("the legend with the shift lowered") << 1 << 20 << true << false << false;
    QTest::newRow("the readout over the voltage's transient") << 3 << 50 << false << true << false;
    QTest::newRow("the note over the exact curve") << 3 << 50 << false << false << true;
    QTest::newRow("all three, the shift lowered") << 1 << 30 << true << true << true;
    QTest::newRow("all three, the shift as it starts") << 2 << 50 << true << true << true;
}

void TestOverlays::boxesLeaveTheTraceAndTheAxis()
{
    QFETCH(int, signal);
    QFETCH(int, shift);
    QFETCH(bool, legend);
    QFETCH(bool, cursors);
    QFETCH(bool, exact);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(signal == 1   ? Form1->RadioButton1
                      : signal == 2 ? Form1->RadioButton2
                                    : Form1->RadioButton3,
                      Qt::LeftButton);
    Form1->TrackBar2->setValue(shift);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const QImage plain = Form3->surface();
    Form3->legendAction()->setChecked(legend);
    Form3->cursorsAction()->setChecked(cursors);
    Form3->exactSolutionAction()->setChecked(exact);
    const QImage overlaid = Form3->surface();
    QVERIFY(overlaid != plain);

    // Every pixel of the trace and of the time axis as bright as without the
    // boxes, but where a cursor's line or the exact curve's dash lies on it.
    const zorvek::CursorPair shown = shownCursors();
    const int axisY = 161 + (shift - 50) * 4;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 21; x < plain.width(); ++x) {
            const QColor was = plain.pixelColor(x, y);
            const bool axis = y == axisY && x < plain.width() - 3;
            if (!(was == QColor(0, 255, 0) || (axis && was == QColor(Qt::white))))
                continue;
            if (cursors && (x == shown.columns[0] + 21 || x == shown.columns[1] + 21))
                continue;
            const QColor now = overlaid.pixelColor(x, y);
            QVERIFY2(now == was || now == kExactColour, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void TestOverlays::cursorsOverThePicture()
{
    QMenu *menu = Form3->contextMenu();
    QAction *cursors = actionNamed(menu, QStringLiteral("Курсоры"));
    QVERIFY(cursors && cursors->isCheckable() && !cursors->isChecked());
    QCOMPARE(cursors, Form3->cursorsAction());
    QCOMPARE(menu->actions().indexOf(cursors), menu->actions().indexOf(Form3->legendAction()) + 1);
    QVERIFY(!Form3->options().cursors);
    QCOMPARE(Form3->focusPolicy(), Qt::NoFocus);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const QImage plain = Form3->surface();
    QSignalSpy redraws(Form3, &TForm3::optionsChanged);
    cursors->setChecked(true);
    QCOMPARE(redraws.count(), 1);
    const QImage withCursors = Form3->surface();

    // Two dashed lines at a third and two thirds of the trace's columns, the
    // active first one brighter; nothing else changes but the readout's corner.
    const zorvek::CursorPair shown = shownCursors();
    const int columns = Form3->width() - 21;
    QCOMPARE(shown.columns[0], columns / 3);
    QCOMPARE(shown.columns[1], 2 * columns / 3);
    QCOMPARE(shown.active, 0);
    const int first = shown.columns[0] + 21;
    const int second = shown.columns[1] + 21;
    for (const int x : {first, second}) {
        const int pixels = cursorPixelsInColumn(withCursors, x);
        QVERIFY2(pixels > Form3->height() / 4 && pixels < Form3->height() - 20, qPrintable(QString::number(pixels)));
        QCOMPARE(cursorPixelsInColumn(plain, x), 0);
    }
    QVERIFY(cursorBrightness(withCursors, first) > cursorBrightness(withCursors, second));
    // Each carries its number at its top, right of it.
    const QRect firstNumber(first + 1, 0, 12, 22), secondNumber(second + 1, 0, 12, 22);
    QVERIFY(cursorPixelsIn(withCursors, firstNumber) > 4);
    QVERIFY(cursorPixelsIn(withCursors, secondNumber) > 4);
    QCOMPARE(pictureTexts().count(QStringLiteral("2")), 1);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (x != first && x != second && !firstNumber.contains(x, y) && !secondNumber.contains(x, y) &&
                !readoutCorner().contains(x, y))
                QVERIFY2(withCursors.pixel(x, y) == plain.pixel(x, y),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

    // The SVG takes them with it, the readout as text.
    QVERIFY(pictureText().contains(QStringLiteral("Δt = ")));

    // Off again: the plain picture, pixel for pixel.
    cursors->setChecked(false);
    QCOMPARE(Form3->surface(), plainPicture());
    QCOMPARE(redraws.count(), 2);
    QCOMPARE(Form3->focusPolicy(), Qt::NoFocus);
    QVERIFY(!Form3->hasFocus());
}

void TestOverlays::cursorReadoutFromTheSamples_data()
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

void TestOverlays::cursorReadoutFromTheSamples()
{
    QFETCH(QString, name);
    QFETCH(QString, unit);

    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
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
    QCOMPARE(sampleOfColumn(cursors.columns[0]), std::size_t{319148});
    const std::vector<double> &samples = name == QLatin1String("IL6")   ? state().IL6
                                         : name == QLatin1String("IL7") ? state().IL7
                                                                        : state().UC2;
    const std::size_t first = sampleOfColumn(cursors.columns[0]);
    const std::size_t second = sampleOfColumn(cursors.columns[1]);
    const double t1 = static_cast<double>(first) * state().IntegrationStep;
    const double t2 = static_cast<double>(second) * state().IntegrationStep;
    const std::string u = unit.toStdString();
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
    const auto trace = zorvek::traceLayer(runs(), inputs, {}, Form3->width());
    QVERIFY(trace);
    QCOMPARE(asList(zorvek::cursorReadoutLines(cursors, &*trace, Form3->width(), inputs)), asList(expected));

    // The picture shows those lines, in the user's separator, each once
    // although the window paints them in both layers; the legend too.
    Form3->legendAction()->setChecked(true);
    const QString text = pictureText();
    Form3->legendAction()->setChecked(false);
    for (const std::string &line : expected)
        QCOMPARE(text.count(QString::fromStdString(line)), 1);
    QCOMPARE(text.count(QStringLiteral("E1 = 30 В")), 1);
}

void TestOverlays::cursorReadoutWithoutTrace()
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
    QCOMPARE(asList(zorvek::cursorReadoutLines(cursors, nullptr, Form3->width(), Form1->scopeInputs())),
             QStringList{QStringLiteral("Нет осциллограммы")});
    QVERIFY(!hasGreen(Form3->surface(), Form3->rect()));
    for (const int column : cursors.columns)
        QVERIFY(cursorPixelsInColumn(Form3->surface(), column + 21) > Form3->height() / 4);
    const QString text = pictureText();
    QVERIFY(text.contains(QStringLiteral("Нет осциллограммы")));
    QVERIFY(!text.contains(QStringLiteral("Δt")));

    // A new run brings the values back over it.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(!pictureText().contains(QStringLiteral("Нет осциллограммы")));
}

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
