/*
 * Checks the oscilloscope picture from the numbers up: first the scale, graticule and trace
 * functions alone, then the pixels their painters leave, then the readout, legend, notes and box
 * places that stand on them. Each data slot fills the table whose rows the slot of the same name
 * runs through. Several tests share one default run of a million samples, which initTestCase
 * computes before them and they merely read. The expected pixels belong to a client of 517 by 323
 * and a font without antialiasing, so a change of size, pen or font settings moves many of them
 * together. Exact colours let a test tell painted black from a place no painter reached.
 */
#include "files/BmpFile.h"
#include "files/SaveFile.h"
#include "model/Analysis.h"
#include "model/CircuitParams.h"
#include "model/NumberText.h"
#include "model/Runs.h"
#include "model/Transient.h"
#include "scope/CornerLayout.h"
#include "scope/DisplayScale.h"
#include "scope/Palette.h"
#include "scope/Renderers.h"
#include "scope/ScopePicture.h"
#include "tests/Fixtures.h"
#include "texts/AnalysisText.h"
#include "texts/Verdict.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace zorvek;
using namespace zorvek::testing;

// Lets these types be columns of a test table. The macro specialises a Qt template and so must
// stand outside any namespace, which is also why the struct below is declared before the unnamed
// one.
Q_DECLARE_METATYPE(zorvek::Signal)
Q_DECLARE_METATYPE(zorvek::DisplayScale)
Q_DECLARE_METATYPE(zorvek::Corner)

// A row of a curve from one column to another: PictureContent in a table.
struct CurveStretch {
    // Both ends belong to the stretch: 0 to 60 covers 61 columns.
    int from = 0;
    int to = 0;
    int row = 0;
};
Q_DECLARE_METATYPE(QList<CurveStretch>)
Q_DECLARE_METATYPE(QList<zorvek::Corner>)

namespace {

// The odd height matters to several expected rows: (323 - 6) / 2 + 3 = 161.5, and the half shows
// whether something is cut off before or after it is added.
constexpr QSize kDesignSize(517, 323);
// The alpha byte is part of the value because QImage::pixel gives ff there for an image without
// transparency.
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kGreen = 0xff00ff00;
// What the image held before painting, to see where the painters reach.
constexpr QRgb kUnpainted = 0xff3050a0;

// A fixed font, without antialiasing so that glyphs are pure white.
QFont labelFont()
{
    // Named rather than left to the system, since the tests measure labels with this font's
    // metrics.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

std::optional<long double> analysisTimeOf(const QString &text)
{
    // An empty text stands for a box without a number. Other texts are read with a comma whatever
    // separator a row writes its labels with.
    if (text.isEmpty())
        return std::nullopt;
    return readNumber(text.toStdString(), ",");
}

QImage filledImage(QSize size, QRgb colour)
{
    // A new QImage holds undefined pixels, so it has to be filled before anything is counted in
    // it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The client and the image may differ in size: with a larger image, whatever is painted or left
// alone beyond the client can be seen.
QImage graticuleImage(const DisplayScale &scale, std::optional<long double> analysisTime, QSize client = kDesignSize,
                      QSize imageSize = kDesignSize)
{
    QImage image = filledImage(imageSize, kUnpainted);
    QPainter painter(&image);
    painter.setFont(labelFont());
    paintGraticule(painter, client, scale, analysisTime, ",");
    return image;
}

// Starts from black because the trace is painted without a background of its own; its green is
// then the one colour added.
QImage traceImage(const DisplayScale &scale, std::span<const double> samples, std::int32_t lastIndex,
                  QSize client = kDesignSize, QSize imageSize = kDesignSize)
{
    QImage image = filledImage(imageSize, kBlack);
    QPainter painter(&image);
    paintTrace(painter, client, scale, samples, lastIndex);
    return image;
}

int countPixels(const QImage &image, const QRect &area, QRgb colour)
{
    int count = 0;
    // Cut to the image, so an area may reach over the edge without reading pixels that do not
    // exist. An area wholly outside counts 0.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

// Exact green: a blended pixel does not count, so a trace painted with antialiasing would fail.
bool greenAt(const QImage &image, int x, int y) { return image.pixel(x, y) == kGreen; }

// Writes all labels into one string, so a single comparison shows the whole row of them, with
// "none" keeping the place of a missing one.
QString labelTexts(const std::vector<std::optional<long double>> &labels, const char *separator)
{
    QStringList texts;
    for (const auto &label : labels)
        texts << (label ? QString::fromStdString(formatGeneral(*label, separator)) : QStringLiteral("none"));
    return texts.join(' ');
}

// WCAG's contrast ratio of two opaque colours.
double contrast(QColor a, QColor b)
{
    // Each channel is made linear before the three are weighted. White gives 1 and black 0, so
    // their contrast is 1.05 / 0.05 = 21.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Where a box of this size stands in a corner of the design-size picture.
QRect cornerOf(QSize box, Corner corner)
{
    // The margins are 4 on the right and 6 at the bottom. A box of 260 by 110 gets x = 517 - 4 -
    // 260 = 253 on the right and y = 323 - 6 - 110 = 207 at the bottom.
    const int right = kDesignSize.width() - 4 - box.width();
    const int bottom = kDesignSize.height() - 6 - box.height();
    switch (corner) {
    case Corner::TopLeft:
        return {QPoint(44, 4), box};
    case Corner::TopRight:
        return {QPoint(right, 77), box}; // below the window's buttons
    case Corner::BottomLeft:
        return {QPoint(44, bottom), box};
    case Corner::BottomRight:
        break;
    }
    return {QPoint(right, bottom), box};
}

// Eight digits, padded with zeros, so the alpha byte shows too: green is #ff00ff00.
QString pixelName(QRgb pixel) { return QStringLiteral("#%1").arg(pixel, 8, 16, QLatin1Char('0')); }

// A number as our texts write it, read back: "116,05 мкс" in seconds,
// "11 605 × 10⁻⁸ с" in the step box's unit.
double writtenValue(QString text)
{
    text.remove(QChar(0x202F));
    text.replace(QChar(0x2212), QLatin1Char('-'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // The unit is everything after the first space that follows the number, so "× 10⁻⁸ с" stays
    // whole.
    const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("^(-?[0-9.]+) (.*)$")).match(text);
    // A NaN compares false with everything, so a text that cannot be read fails the caller's check
    // instead of passing it.
    if (!number.hasMatch())
        return std::nan("");
    const double value = number.captured(1).toDouble();
    const QString unit = number.captured(2);
    if (unit == QStringLiteral("× 10⁻⁸ с"))
        return value;
    const std::pair<const char *, double> prefixes[] = {{"с", 1}, {"мс", 1e-3}, {"мкс", 1e-6}, {"нс", 1e-9}};
    // Brings seconds to the step box's unit: 116,05 мкс gives 116.05 × 1e-6 / 1e-8 = 11605. The
    // units are compared whole, so the order of the prefixes does not matter.
    for (const auto &[written, factor] : prefixes)
        if (unit == QString::fromUtf8(written))
            return value * factor / 1e-8;
    return std::nan("");
}

} // namespace

// Holds the default run for all its tests, because computing a million samples for each would be
// waste. Tests that need another step or circuit make a Runs of their own and leave this one
// alone.
class TestScope : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void displayScale_data();
    void displayScale();
    void graticuleGeometry_data();
    void graticuleGeometry();
    void timeLabels_data();
    void timeLabels();
    void amplitudeLabels_data();
    void amplitudeLabels();
    void traceRows_data();
    void traceRows();
    void traceColumns_data();
    void traceColumns();

    void graticulePixels_data();
    void graticulePixels();
    void labelCells();
    void missingTimeLeavesTicksBare();
    void timeTicksNeedFortyPixels();

    void traceOfDefaultRun_data();
    void traceOfDefaultRun();
    void singleSampleIsFlatOnAxis();
    void traceEnds();
    void traceSurvivesBadRuns();
    void cursorReadoutSeparatorAndEmptyInterval_data();
    void cursorReadoutSeparatorAndEmptyInterval();
    void cursorReadoutWithTheExactResponse();
    void cursorColoursStandOut();
    void boxesTakeTheFreeCorners_data();
    void boxesTakeTheFreeCorners();
    void legendMarksWhatIsNoNumber_data();
    void legendMarksWhatIsNoNumber();
    void stepAndLimitAgreeWithTheVerdict_data();
    void stepAndLimitAgreeWithTheVerdict();

    void saveRoundTrip();

private:
    Runs m_runs;                                   // the default run's owner
    // Must stay below m_runs: members are built in the order they are declared, and this one is
    // taken from it. It refers to the owner's state, so the run made later in initTestCase is seen
    // through it.
    const SimulationState &m_run = m_runs.state(); // the default run, 1,000,000 samples
};

void TestScope::initTestCase()
{
    // The system's failure texts are compared in English.
    std::setlocale(LC_MESSAGES, "C");
    m_runs.integrate(BoxTexts());
    // Index 999,999 is the base of later expectations, such as the column that shows sample 1934.
    QCOMPARE(m_run.LastIndex, 999'999);
}

void TestScope::displayScale_data()
{
    QTest::addColumn<int>("gainPosition");
    QTest::addColumn<int>("shiftPosition");
    QTest::addColumn<Signal>("signal");
    QTest::addColumn<float>("gain");
    QTest::addColumn<int>("shift");

    // The shift is four pixels for each step of the slider away from 50: 60 gives 40, 0 gives -200
    // and 100 gives 200.
    QTest::newRow("defaults") << 1000 << 50 << Signal::IL6 << 1000.0f << 0;
    QTest::newRow("IL7 keeps the gain") << 1000 << 50 << Signal::IL7 << 1000.0f << 0;
    QTest::newRow("UC2 divides by 100") << 1000 << 50 << Signal::UC2 << 10.0f << 0;
    // 7 / 100 must be rounded as a float; a quotient kept in double would not equal 0.07f.
    QTest::newRow("UC2 quotient as float") << 7 << 50 << Signal::UC2 << 0.07f << 0;
    QTest::newRow("UC2 least gain") << 1 << 50 << Signal::UC2 << 0.01f << 0;
    QTest::newRow("most gain") << 2000 << 50 << Signal::IL6 << 2000.0f << 0;
    QTest::newRow("shift down") << 1000 << 60 << Signal::IL6 << 1000.0f << 40;
    QTest::newRow("shift up") << 1000 << 40 << Signal::IL6 << 1000.0f << -40;
    QTest::newRow("shift slider at 0") << 1000 << 0 << Signal::IL6 << 1000.0f << -200;
    QTest::newRow("shift slider at 100") << 1000 << 100 << Signal::UC2 << 10.0f << 200;
}

void TestScope::displayScale()
{
    QFETCH(int, gainPosition);
    QFETCH(int, shiftPosition);
    QFETCH(Signal, signal);
    QFETCH(float, gain);
    QFETCH(int, shift);

    const DisplayScale scale = makeDisplayScale(gainPosition, shiftPosition, signal);
    // Compared with == because QCOMPARE allows floats a small difference. Nine digits in the
    // message are enough to tell any two floats apart.
    QVERIFY2(scale.gain == gain, qPrintable(QString::number(scale.gain, 'g', 9)));
    QCOMPARE(scale.shift, shift);
    QCOMPARE(scale.signal, signal);
}

void TestScope::graticuleGeometry_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("shiftPosition");
    QTest::addColumn<int>("mid");
    QTest::addColumn<int>("axisY");
    QTest::addColumn<int>("timeTicks");
    QTest::addColumn<int>("firstAmplitudeTick");
    QTest::addColumn<int>("lastAmplitudeTick");

    // The amplitude ticks reach well beyond the client so that a shifted axis still has some:
    // moved 200 down, ticks 5 to 13 lie in the picture, moved 200 up, -5 to 3, all within -7 to
    // 15.
    QTest::newRow("design size") << kDesignSize << 50 << 161 << 161 << 12 << -7 << 15;
    QTest::newRow("shift down") << kDesignSize << 60 << 161 << 201 << 12 << -7 << 15;
    QTest::newRow("shift up") << kDesignSize << 40 << 161 << 121 << 12 << -7 << 15;
    QTest::newRow("even height") << QSize(517, 324) << 50 << 162 << 162 << 12 << -7 << 15;
    // (5 - 6) / 2 + 3 = 2.5: the halving is real, not an integer division.
    QTest::newRow("halving before truncation") << QSize(100, 5) << 50 << 2 << 2 << 2 << 0 << 0;
    // A tick takes 40 whole pixels of width: 39 gives none, 40 gives one and 517 gives 12.
    QTest::newRow("narrower than a tick") << QSize(39, 323) << 50 << 161 << 161 << 0 << -7 << 15;
    QTest::newRow("one tick") << QSize(40, 323) << 50 << 161 << 161 << 1 << -7 << 15;
    QTest::newRow("amplitude range truncated toward zero") << QSize(517, 45) << 50 << 22 << 22 << 12 << 0 << 1;
    QTest::newRow("empty client") << QSize(0, 0) << 50 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("invalid size taken as empty") << QSize(-1, -1) << 50 << 0 << 0 << 0 << 0 << 0;
    // The numbers are those of a client cut to 1 << 24 on each side: (16,777,216 - 6) / 2 + 3 = 1
    // << 23, and 16,777,216 / 40 gives 419,430 time ticks.
    QTest::newRow("beyond any window") << QSize(1 << 30, 1 << 30) << 50 << (1 << 23) << (1 << 23) << 419'430 << -419'430
                                       << 838'860;
}

void TestScope::graticuleGeometry()
{
    QFETCH(QSize, client);
    QFETCH(int, shiftPosition);
    QFETCH(int, mid);
    QFETCH(int, axisY);
    QFETCH(int, timeTicks);
    QFETCH(int, firstAmplitudeTick);
    QFETCH(int, lastAmplitudeTick);

    // Gain and signal stay fixed, as the rows vary just the size and the shift.
    const Graticule g =
        makeGraticule(client.width(), client.height(), makeDisplayScale(1000, shiftPosition, Signal::IL6));
    QCOMPARE(g.mid, mid);
    QCOMPARE(g.axisY, axisY);
    QCOMPARE(g.timeTicks, timeTicks);
    QCOMPARE(g.firstAmplitudeTick, firstAmplitudeTick);
    QCOMPARE(g.lastAmplitudeTick, lastAmplitudeTick);
}

void TestScope::timeLabels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("analysisTime"); // the box's text; empty: no number
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("labels"); // left to right; "none": not written

    // Label i is the time × 40 (i + 1) / width, cut to one decimal. At width 517 the third is 160
    // / 517 = 0.309 and the fourth 200 / 517 = 0.387, so both read 0,3.
    QTest::newRow("design size") << 517 << "1"
                                 << ","
                                 << "0,1 0,2 0,3 0,3 0,4 0,5 0,6 0,6 0,7 0,8 0,9 1";
    QTest::newRow("point separator") << 517 << "1"
                                     << "."
                                     << "0.1 0.2 0.3 0.3 0.4 0.5 0.6 0.6 0.7 0.8 0.9 1";
    QTest::newRow("fractional time") << 517 << "2,5"
                                     << ","
                                     << "0,3 0,5 0,7 0,9 1,1 1,3 1,5 1,7 1,9 2,1 2,3 2,5";
    // The fourth is -0.387 and becomes -0,3; rounding down would give -0,4.
    QTest::newRow("negative time truncates toward zero") << 517 << "-1"
                                                         << ","
                                                         << "-0,1 -0,2 -0,3 -0,3 -0,4 -0,5 -0,6 -0,6 -0,7 -0,8 -0,9 -1";
    // The formula's first label at width 40: 80 / 40 = 2, twice the analysis time.
    QTest::newRow("one tick") << 40 << "1"
                              << ","
                              << "2";
    QTest::newRow("no analysis time") << 517 << ""
                                      << ","
                                      << "none none none none none none none none none none none none";
    // To keep one decimal the value is taken times ten as a 64-bit integer. The fourth is 7.74E18
    // and fits; the fifth, 240 / 517 × 2E19 = 9.28E18, is above the limit of about 9.22E18 and is
    // left out.
    QTest::newRow("beyond 64 bits from the fifth tick")
        << 517 << "2E18"
        << ","
        << "3,09477756286267E17 4,642166344294E17 6,18955512572534E17 7,73694390715667E17 "
           "none none none none none none none none";
    QTest::newRow("beyond 64 bits") << 80 << "1E4000"
                                    << ","
                                    << "none none";
}

void TestScope::timeLabels()
{
    QFETCH(int, width);
    QFETCH(QString, analysisTime);
    QFETCH(QString, separator);
    QFETCH(QString, labels);

    const Graticule g = makeGraticule(width, 323, makeDisplayScale(1000, 50, Signal::IL6));
    std::vector<std::optional<long double>> values;
    // Counts from 1: the vertical axis is no tick and gets no label here.
    for (int i = 1; i <= g.timeTicks; ++i)
        values.push_back(g.timeLabel(i, analysisTimeOf(analysisTime)));
    QCOMPARE(labelTexts(values, separator.toUtf8().constData()), labels);
}

void TestScope::amplitudeLabels_data()
{
    QTest::addColumn<DisplayScale>("scale");
    QTest::addColumn<int>("lowestTickY"); // tick j = 0
    QTest::addColumn<QString>("labels");  // j = 0..8, upward

    // Tick j stands for (j - 4) × 40 pixels divided by the gain: at 1000 a step is 0,04. Tick 4
    // lies on the axis, so tick 0 is 160 below it, at 161 + 160 = 321.
    QTest::newRow("IL6") << makeDisplayScale(1000, 50, Signal::IL6) << 321
                         << "-0,16 -0,12 -0,08 -0,04 0 0,04 0,08 0,12 0,16";
    QTest::newRow("UC2 per volt") << makeDisplayScale(1000, 50, Signal::UC2) << 321 << "-16 -12 -8 -4 0 4 8 12 16";
    QTest::newRow("shift moves the ticks, not the values")
        << makeDisplayScale(1000, 60, Signal::IL6) << 361 << "-0,16 -0,12 -0,08 -0,04 0 0,04 0,08 0,12 0,16";
    QTest::newRow("shift up") << makeDisplayScale(1000, 40, Signal::IL7) << 281
                              << "-0,16 -0,12 -0,08 -0,04 0 0,04 0,08 0,12 0,16";
    // 40 / 3 = 13.333 and 80 / 3 = 26.666 are cut to two decimals, not rounded, so the latter
    // reads 26,66, and the negative ones mirror them.
    QTest::newRow("truncated toward zero")
        << makeDisplayScale(3, 50, Signal::IL6) << 321 << "-53,33 -40 -26,66 -13,33 0 13,33 26,66 40 53,33";
    QTest::newRow("least gain") << makeDisplayScale(1, 50, Signal::UC2) << 321
                                << "-16000 -12000 -8000 -4000 0 4000 8000 12000 16000";
    // Built by hand, since the slider rows above give no gain of zero. The division has no result,
    // so the labels are missing while the ticks keep their places.
    QTest::newRow("zero gain leaves them out")
        << DisplayScale{0, 0, Signal::IL6} << 321 << "none none none none none none none none none";
}

void TestScope::amplitudeLabels()
{
    QFETCH(DisplayScale, scale);
    QFETCH(int, lowestTickY);
    QFETCH(QString, labels);

    const Graticule g = makeGraticule(kDesignSize.width(), kDesignSize.height(), scale);
    std::vector<std::optional<long double>> values;
    for (int j = 0; j <= 8; ++j) {
        // Rows count downward, so each higher tick lies 40 less.
        QCOMPARE(g.amplitudeTickY(j), lowestTickY - 40 * j);
        values.push_back(g.amplitudeLabel(j));
    }
    QCOMPARE(labelTexts(values, ","), labels);
}

void TestScope::traceRows_data()
{
    QTest::addColumn<double>("sample");
    QTest::addColumn<DisplayScale>("scale");
    QTest::addColumn<int>("y");

    const DisplayScale il6 = makeDisplayScale(1000, 50, Signal::IL6);
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero on the axis") << 0.0 << il6 << 161;
    // The axis is kept as 161.5 until the end: 161.5 + 0.6 = 162.1 gives 162, while a halving cut
    // off first would give 161.6 and so 161.
    QTest::newRow("half height kept exact") << 0.0006 << il6 << 162;
    QTest::newRow("settled IL6") << 0.0207692 << il6 << 182;
    QTest::newRow("small negative") << -0.002 << il6 << 159;
    // 161.5 - 200 = -38.5 becomes -38; rounding down would give -39.
    QTest::newRow("above the top truncates toward zero") << -0.2 << il6 << -38;
    // 161.5 - 151 = 10.5 becomes 10, and the shift of -40 then gives -30. Added before the cut, it
    // would give -29.5 and so -29.
    QTest::newRow("shift added after truncation") << -0.151 << makeDisplayScale(1000, 40, Signal::IL6) << -30;
    QTest::newRow("UC2 per volt") << 20.76923 << makeDisplayScale(1000, 50, Signal::UC2) << 369;
    QTest::newRow("far but kept") << 900.0 << il6 << 900'161;
    // From here on the product is too large, infinite or no number, and converting it to an
    // integer would be undefined. Such samples get a fixed far row on their own side instead.
    QTest::newRow("huge") << 1e300 << il6 << kTraceFarOff;
    QTest::newRow("huge negative") << -1e300 << il6 << -kTraceFarOff;
    QTest::newRow("infinite") << inf << il6 << kTraceFarOff;
    QTest::newRow("negative infinite") << -inf << il6 << -kTraceFarOff;
    // A NaN has no side; it is sent the way of the large positive samples.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << il6 << kTraceFarOff;
}

void TestScope::traceRows()
{
    QFETCH(double, sample);
    QFETCH(DisplayScale, scale);
    QFETCH(int, y);

    QCOMPARE(traceY(sample, kDesignSize.height(), scale), y);
}

void TestScope::traceColumns_data()
{
    QTest::addColumn<int>("sampleCount");
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("alone"); // no other column shows that sample

    // Column c shows sample c × last index / 517, cut to an integer: 999,999 / 517 = 1934.2 gives
    // 1934.
    QTest::newRow("first column") << 1'000'000 << 999'999 << 1 << 1934 << true;
    QTest::newRow("last visible column") << 1'000'000 << 999'999 << 495 << 957'445 << true;
    // 495 * 4,999,999 does not fit 32 bits.
    QTest::newRow("product beyond 32 bits") << 5'000'000 << 4'999'999 << 495 << 4'787'233 << true;
    // The formula would give 4,153,740 for ten samples, so the index is held to the last one there
    // is, 9. A negative one is held to 0.
    QTest::newRow("last index beyond the arrays") << 10 << std::numeric_limits<std::int32_t>::max() << 1 << 9 << false;
    QTest::newRow("negative last index") << 10 << -5 << 1 << 0 << false;
    QTest::newRow("single sample") << 1 << 0 << 300 << 0 << false;
}

void TestScope::traceColumns()
{
    QFETCH(int, sampleCount);
    QFETCH(int, lastIndex);
    QFETCH(int, column);
    QFETCH(int, index);
    QFETCH(bool, alone);

    QCOMPARE(traceSampleIndex(column, lastIndex, kDesignSize.width(), std::size_t(sampleCount)), std::size_t(index));

    // A spike at that sample shows in that column.
    std::vector<double> samples(static_cast<std::size_t>(sampleCount), 0.0);
    samples[static_cast<std::size_t>(index)] = 0.05; // row 211
    const QImage image = traceImage(makeDisplayScale(1000, 50, Signal::IL6), samples, lastIndex);
    // Column c is drawn at x = c + 21, so column 495 is the picture's last, 516.
    QVERIFY(greenAt(image, column + 21, 211));
    // With many samples for each column the spike belongs to one column and its tip is one pixel
    // in this row. In a short span neighbouring columns share the sample, so there may be more.
    if (alone)
        QCOMPARE(countPixels(image, QRect(0, 211, image.width(), 1), kGreen), 1);
}

void TestScope::graticulePixels_data()
{
    QTest::addColumn<int>("shiftPosition");
    QTest::addColumn<int>("axisY");

    QTest::newRow("centred") << 50 << 161;
    QTest::newRow("shifted down") << 60 << 201;
    QTest::newRow("shifted up") << 40 << 121;
}

void TestScope::graticulePixels()
{
    QFETCH(int, shiftPosition);
    QFETCH(int, axisY);

    const QImage image = graticuleImage(makeDisplayScale(1000, shiftPosition, Signal::IL6), 1.0L);
    // QVERIFY2 returns from this lambda, not from the test, so after a wrong pixel the others are
    // still checked and reported.
    const auto expect = [&image](int x, int y, QRgb colour) {
        QVERIFY2(image.pixel(x, y) == colour,
                 qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(pixelName(image.pixel(x, y)))));
    };

    // Background over the whole client.
    expect(0, 0, kBlack);
    expect(516, 322, kBlack);
    // Right of the axis' end and above every label, so black here comes from the background.
    expect(516, 0, kBlack);

    // Horizontal axis: rows axisY - 1 and axisY, from x = 20 up to but not
    // including its end point x = 514.
    expect(80, axisY, kWhite);
    expect(80, axisY - 1, kWhite);
    expect(80, axisY + 1, kBlack);
    expect(80, axisY - 2, kBlack);
    expect(513, axisY, kWhite);
    expect(514, axisY, kBlack);

    // Vertical axis: columns 19 and 20 from y = 3, whatever the shift.
    expect(19, 30, kWhite);
    expect(20, 30, kWhite);
    expect(18, 30, kBlack);
    expect(21, 30, kBlack);
    expect(20, 3, kWhite);
    expect(20, 2, kBlack);

    // Time ticks: columns x - 1 and x, rows axisY - 10 to axisY + 9.
    for (int x = 60; x <= 500; x += 40) {
        expect(x, axisY + 5, kWhite);
        expect(x - 1, axisY - 5, kWhite);
        expect(x + 1, axisY + 5, kBlack);
        expect(x - 2, axisY + 5, kBlack);
    }
    // The tick's ends: 20 rows from axisY - 10 to axisY + 9, with a black pixel beyond each.
    expect(60, axisY - 10, kWhite);
    expect(60, axisY + 9, kWhite);
    expect(60, axisY - 11, kBlack);
    expect(60, axisY + 10, kBlack);

    // Amplitude ticks move with the axis: j = 3 lies 40 px below it.
    const int y = axisY + 40;
    // An amplitude tick covers columns 10 to 29 and rows y - 1 and y, so the checks go round all
    // four of its sides.
    expect(10, y, kWhite);
    expect(29, y - 1, kWhite);
    expect(30, y, kBlack);
    expect(9, y, kBlack);
    expect(15, y + 1, kBlack);
    expect(15, y - 2, kBlack);
}

void TestScope::labelCells()
{
    const QImage image = graticuleImage(makeDisplayScale(1000, 50, Signal::IL6), 1.0L);
    const QFontMetrics metrics(labelFont());
    // The size a text takes up in the same font the painter uses. Width and height are measured,
    // so the checks follow the font, while the corner is given by hand.
    const auto cellOf = [&metrics](QPoint topLeft, const QString &text) {
        return QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height()));
    };

    // Amplitude labels at (2, y + 5), on an opaque cell that cuts the
    // vertical axis; the axis stays white just above it.
    const QRect cell = cellOf(QPoint(2, 286), QStringLiteral("-0,12"));
    // A precondition of what follows: a cell too narrow to reach column 20 would leave the axis
    // whole, and the black pixels below would be wrongly expected.
    QVERIFY(cell.right() >= 20);
    QVERIFY(countPixels(image, cell, kWhite) > 0);
    QCOMPARE(image.pixel(19, cell.top()), kBlack);
    QCOMPARE(image.pixel(20, cell.top()), kBlack);
    // The rows just above and below the cell are still axis, so the gap is the cell's doing and no
    // longer than the cell.
    QCOMPARE(image.pixel(20, cell.top() - 1), kWhite);
    QCOMPARE(image.pixel(20, cell.bottom() + 1), kWhite);
    // Nothing sticks out of the cell: neither in the two columns left of it nor in the eight right
    // of it.
    QCOMPARE(countPixels(image, QRect(0, cell.top(), 2, cell.height()), kWhite), 0);
    QCOMPARE(countPixels(image, QRect(cell.right() + 1, cell.top(), 8, cell.height()), kWhite), 0);

    // The label at the axis is "0", too narrow to reach it.
    const QRect zero = cellOf(QPoint(2, 166), QStringLiteral("0"));
    QVERIFY(countPixels(image, zero, kWhite) > 0);
    QCOMPARE(image.pixel(20, zero.top()), kWhite);

    // Time labels at (x, axisY + 20).
    for (int x = 60; x <= 500; x += 40) {
        // Starts at 161 + 20 = 181; 14 pixels are enough to meet some of each label's digits.
        const QRect below(x, 181, 14, metrics.height());
        QVERIFY2(countPixels(image, below, kWhite) > 0, qPrintable(QString::number(x)));
    }
    // The ticks end at row 170 and the labels start at 181, so the ten rows between must be free
    // of both. The area starts at 21 to leave out the vertical axis.
    QCOMPARE(countPixels(image, QRect(21, 171, 496, 10), kWhite), 0);

    // The lowest tick is drawn; its label falls below the client.
    QCOMPARE(image.pixel(15, 321), kWhite);
}

void TestScope::missingTimeLeavesTicksBare()
{
    // No time, one that does not fit 64 bits, and the two values that are no finite number: all
    // must leave the labels out in the same way.
    for (const std::optional<long double> time :
         {std::optional<long double>(), std::optional<long double>(1e30L),
          std::optional<long double>(std::numeric_limits<long double>::quiet_NaN()),
          std::optional<long double>(std::numeric_limits<long double>::infinity())}) {
        const QImage image = graticuleImage(makeDisplayScale(1000, 50, Signal::IL6), time);
        // Right of the amplitude ticks, which end at 29, and below the time ticks, which end at
        // row 170, white could only come from time labels.
        QCOMPARE(countPixels(image, QRect(31, 171, 486, 152), kWhite), 0);
        QCOMPARE(image.pixel(60, 165), kWhite); // the ticks stay
        QCOMPARE(image.pixel(500, 165), kWhite);
    }
}

void TestScope::timeTicksNeedFortyPixels()
{
    // The client is smaller than the image, so a tick beyond it would show.
    const DisplayScale scale = makeDisplayScale(1000, 50, Signal::IL6);
    const QImage narrow = graticuleImage(scale, 1.0L, QSize(39, 323), kDesignSize);
    // Unpainted rather than black: neither a tick nor the background has reached here.
    QCOMPARE(narrow.pixel(60, 165), kUnpainted);
    QCOMPARE(narrow.pixel(38, 322), kBlack);
    QCOMPARE(narrow.pixel(39, 0), kUnpainted);

    const QImage one = graticuleImage(scale, 1.0L, QSize(40, 323), kDesignSize);
    // The first tick stands at x = 60, outside a client 40 wide, and is drawn all the same; the
    // larger image makes it visible.
    QCOMPARE(one.pixel(60, 165), kWhite);
    QCOMPARE(one.pixel(100, 165), kUnpainted);
}

void TestScope::traceOfDefaultRun_data()
{
    QTest::addColumn<Signal>("signal");
    QTest::addColumn<int>("shiftPosition");
    QTest::addColumn<int>("startY");
    QTest::addColumn<int>("settledY");

    // The settled rows follow from the sample times the gain: IL6 settles 21 rows from the axis,
    // and a shift of -40 moves both rows alike, 161 to 121 and 182 to 142.
    QTest::newRow("IL6") << Signal::IL6 << 50 << 161 << 182;
    QTest::newRow("IL7") << Signal::IL7 << 50 << 161 << 192;
    // UC2 settles at row 369, below a client of 323 rows.
    QTest::newRow("UC2 below the bottom") << Signal::UC2 << 50 << 161 << 369;
    QTest::newRow("IL6 shifted up") << Signal::IL6 << 40 << 121 << 142;
}

void TestScope::traceOfDefaultRun()
{
    QFETCH(Signal, signal);
    QFETCH(int, shiftPosition);
    QFETCH(int, startY);
    QFETCH(int, settledY);

    const std::vector<double> &samples =
        signal == Signal::IL6 ? m_run.IL6 : (signal == Signal::IL7 ? m_run.IL7 : m_run.UC2);
    const DisplayScale scale = makeDisplayScale(1000, shiftPosition, signal);

    // Taller than the client, to see where a trace below it goes.
    QImage image = filledImage(QSize(517, 400), kUnpainted);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setFont(labelFont());
        paintGraticule(painter, kDesignSize, scale, 1.0L, ",");
        paintTrace(painter, kDesignSize, scale, samples, m_run.LastIndex);
    }
    QVERIFY(greenAt(image, 21, startY));
    QCOMPARE(countPixels(image, QRect(0, 0, 21, 400), kGreen), 0);
    // For UC2 this row lies beyond the client, so the painter is shown to follow the trace there
    // rather than hold it to the edge.
    QVERIFY(greenAt(image, 516, settledY));
    // From x = 300 on, the trace keeps to its settled row.
    QCOMPARE(countPixels(image, QRect(300, 0, 217, 400), kGreen),
             countPixels(image, QRect(300, settledY, 217, 1), kGreen));
    if (signal == Signal::UC2) {
        // A dip of a pixel or two above the axis, then down out of sight.
        int highest = 400;
        // The inner loop stops at the highest row found so far, so the value can only fall and
        // ends as the smallest row with green in any column.
        for (int x = 21; x < 517; ++x)
            for (int y = 0; y < highest; ++y)
                if (greenAt(image, x, y))
                    highest = y;
        QVERIFY2(highest == 159 || highest == 160, qPrintable(QString::number(highest)));
        // Inside the client nothing is left of UC2 from here on; the equal counts above have put
        // the rest of it into row 369.
        QCOMPARE(countPixels(image, QRect(300, 0, 217, 323), kGreen), 0);
    }
}

void TestScope::singleSampleIsFlatOnAxis()
{
    const std::vector<double> samples{0.0};
    const QImage image = traceImage(makeDisplayScale(1000, 50, Signal::IL6), samples, 0);
    // The trace covers columns 21 to 516, which makes 496 pixels. The second count, over the whole
    // image, shows that there is no other green.
    QCOMPARE(countPixels(image, QRect(21, 161, 496, 1), kGreen), 496);
    QCOMPARE(countPixels(image, image.rect(), kGreen), 496);
}

void TestScope::traceEnds()
{
    const DisplayScale scale = makeDisplayScale(1000, 50, Signal::IL6);

    // The first column rises: its start point is still drawn.
    std::vector<double> rising(1000, -0.05);
    // Column 1 shows sample 999 / 517 = 1, which is -0.05 and lies at 161.5 - 50 = 111, so the
    // first segment climbs 50 rows within one column.
    rising[0] = 0;
    const QImage image = traceImage(scale, rising, 999);
    QVERIFY(greenAt(image, 21, 161));
    QVERIFY(greenAt(image, 22, 111));

    // One column: a single segment whose end point is not drawn. None: nothing.
    const std::vector<double> flat(10, 0.0);
    // A width of 22 leaves one column: the segment runs from x = 21 to 22, and without its end
    // point one pixel remains. A width of 21 leaves no column at all.
    const QImage one = traceImage(scale, flat, 9, QSize(22, 323), kDesignSize);
    QVERIFY(greenAt(one, 21, 161));
    QCOMPARE(countPixels(one, one.rect(), kGreen), 1);
    const QImage none = traceImage(scale, flat, 9, QSize(21, 323), kDesignSize);
    QCOMPARE(countPixels(none, none.rect(), kGreen), 0);

    // The last point lies at x = width, outside the client.
    const QImage wide = traceImage(scale, flat, 9, kDesignSize, QSize(600, 323));
    QVERIFY(greenAt(wide, 516, 161));
    QVERIFY(!greenAt(wide, 517, 161));
}

void TestScope::traceSurvivesBadRuns()
{
    const DisplayScale scale = makeDisplayScale(1000, 50, Signal::IL6);

    // One sample per column; runaway values leave the picture their way.
    std::vector<double> wild(517, 0.0);
    // With 517 as the last index, column c shows sample c, so sample 10 is drawn at x = 31. The
    // checks take the two columns around the jump.
    wild[10] = 1e300;
    wild[20] = -1e300;
    wild[30] = std::numeric_limits<double>::quiet_NaN();
    wild[40] = -std::numeric_limits<double>::infinity();
    const QImage image = traceImage(scale, wild, 517);
    // A line that leaves through the bottom must cross the last row and not the first, so a row
    // number that overflowed and changed its sign would be caught.
    QVERIFY(countPixels(image, QRect(30, 322, 2, 1), kGreen) > 0);
    QCOMPARE(countPixels(image, QRect(30, 0, 2, 1), kGreen), 0);
    QVERIFY(countPixels(image, QRect(40, 0, 2, 1), kGreen) > 0);
    QCOMPARE(countPixels(image, QRect(40, 322, 2, 1), kGreen), 0);
    QVERIFY(countPixels(image, QRect(50, 322, 2, 1), kGreen) > 0);
    QVERIFY(countPixels(image, QRect(60, 0, 2, 1), kGreen) > 0);
    // The trace is back on the axis after the last wild sample, so one bad value does not spoil
    // the rest.
    QVERIFY(greenAt(image, 100, 161));

    // A failed run's last index far beyond a short span.
    const std::vector<double> shortSpan{0.0, 0.0, 0.01};
    // The index is held to the last sample, 0.01, at 161.5 + 10 = 171. The smallest index is held
    // to the first sample, on the axis.
    const QImage beyond = traceImage(scale, shortSpan, std::numeric_limits<std::int32_t>::max());
    QVERIFY(greenAt(beyond, 300, 171));
    const QImage negative = traceImage(scale, shortSpan, std::numeric_limits<std::int32_t>::min());
    QVERIFY(greenAt(negative, 300, 161));

    // An empty span draws nothing; nor does a client of no size.
    const QImage empty = traceImage(scale, {}, 999'999);
    QCOMPARE(countPixels(empty, empty.rect(), kGreen), 0);
    const QImage invalid = traceImage(scale, shortSpan, 2, QSize(-1, -1));
    QCOMPARE(countPixels(invalid, invalid.rect(), kGreen), 0);
    const QImage narrow = graticuleImage(scale, 1e4000L, QSize(-5, 400));
    // A client of negative width gets no background, while the axis lines are still painted.
    QCOMPARE(narrow.pixel(0, 0), kUnpainted);
    QCOMPARE(narrow.pixel(20, 100), kWhite);
}

void TestScope::cursorReadoutSeparatorAndEmptyInterval_data()
{
    QTest::addColumn<Signal>("signal");

    QTest::newRow("IL6") << Signal::IL6;
    QTest::newRow("IL7") << Signal::IL7;
    QTest::newRow("UC2") << Signal::UC2;
}

void TestScope::cursorReadoutSeparatorAndEmptyInterval()
{
    QFETCH(Signal, signal);

    // The default run under the cursors as they start, the first on the
    // column that shows 3,191 ms.
    const int width = kScopeClientSize.width();
    const ScopeInputs inputs = scopeInputsOf(BoxTexts(), 1000, 50, signal);
    const auto trace = traceLayer(m_runs, inputs, {}, width);
    // The layer is optional, and the lines below dereference it.
    QVERIFY(trace);
    const CursorPair cursors = startingCursors(width);

    ScopeInputs dotted = inputs;
    // A whole string moved in: g++ 12 warns falsely (-Wrestrict) when a
    // literal is copied over a short string.
    dotted.decimalSeparator = std::string(".");
    // value(0) gives an empty text for an empty list, so a missing line fails the comparison
    // instead of reading past the end.
    QCOMPARE(asList(cursorReadoutLines(cursors, &*trace, width, dotted)).value(0), QStringLiteral("t₁ = 3.191 мс"));

    // Both cursors on one column: no interval to invert.
    CursorPair together = cursors;
    together.columns[1] = together.columns[0];
    const QStringList lines = asList(cursorReadoutLines(together, &*trace, width, inputs));
    // The interval of zero is written as a plain 0 с, and its inverse becomes a dash instead of an
    // infinite number.
    QCOMPARE(lines.value(2), QStringLiteral("Δt = 0 с"));
    QCOMPARE(lines.value(3), QStringLiteral("1/Δt = —"));
}

void TestScope::cursorReadoutWithTheExactResponse()
{
    // With the exact response shown, a second column: its value at each
    // cursor's sample and Euler's error there, which at the default step is
    // small beside the value.
    const int width = kScopeClientSize.width();
    const ScopeInputs inputs = scopeInputsOf(BoxTexts(), 1000, 50, Signal::IL6);
    ScopeOptions options;
    options.exactSolution = true;
    const auto trace = traceLayer(m_runs, inputs, options, width);
    QVERIFY(trace && !trace->exact.empty());
    const CursorPair cursors = startingCursors(width);
    // The same mapping from column to sample as the trace uses; the readout must speak of the
    // sample drawn under the cursor.
    const std::size_t sample = traceSampleIndex(cursors.columns[0], m_run.LastIndex, width, m_run.IL6.size());
    const double exact = exactResponse(m_run.circuit, m_run.timeOf(sample))->IL6;
    const QStringList lines = asList(cursorExactLines(cursors, *trace, width, inputs));
    // Two lines for each cursor: 0 and 2 are the exact value and the error at the first one.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.value(0), QString::fromStdString("точное(t₁) = " + formatWithPrefix(exact, "А", ",")));
    QCOMPARE(lines.value(2),
             QString::fromStdString("погрешность(t₁) = " + formatWithPrefix(m_run.IL6[sample] - exact, "А", ",")));
    // A bound relative to the value, a millionth of it, since the current itself is small.
    QVERIFY2(std::fabs(m_run.IL6[sample] - exact) < 1e-6 * std::fabs(exact), qPrintable(lines.value(2)));

    // Without it, none.
    const auto plain = traceLayer(m_runs, inputs, {}, width);
    QVERIFY(cursorExactLines(cursors, *plain, width, inputs).empty());
}

void TestScope::cursorColoursStandOut()
{
    // Both cursors and the readout's frame readable on black, the active one
    // brighter; the analysis window's verdict readable on white.
    QVERIFY2(contrast(kCursorIdle, kBackground) >= 4.5,
             qPrintable(QString::number(contrast(kCursorIdle, kBackground))));
    // No fixed ratio is asked of the active colour, just more than the idle one has, which passed
    // 4.5 above.
    QVERIFY(contrast(kCursorActive, kBackground) > contrast(kCursorIdle, kBackground));
    for (const QColor verdict : {kVerdictStable, kVerdictUnstable})
        QVERIFY2(contrast(verdict, Qt::white) >= 4.5, qPrintable(verdict.name()));

    // On a dark background the verdict takes its light colours, as readable,
    // and the contrast the windows reckon with is WCAG's.
    for (const QColor background :
         {QColor(Qt::white), QColor(240, 240, 240), QColor(64, 64, 64), QColor(42, 42, 42), QColor(Qt::black)}) {
        for (const bool stable : {true, false}) {
            const QColor verdict = verdictColour(stable, background);
            QVERIFY2(contrast(verdict, background) >= 4.5, qPrintable(verdict.name() + " on " + background.name()));
            // Two truths compared: the darker pair of colours must be taken exactly on the light
            // backgrounds. Here these are white and 240; 64, 42 and black must get the other pair.
            QCOMPARE(verdict == (stable ? kVerdictStable : kVerdictUnstable), background.lightness() > 128);
            // The program's own ratio is held against the one worked out in this file, within a
            // thousandth.
            QVERIFY(std::fabs(contrastRatio(verdict, background) - contrast(verdict, background)) < 1e-3);
        }
    }
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
}

void TestScope::boxesTakeTheFreeCorners_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QList<Corner>>("preferred");
    QTest::addColumn<QList<CurveStretch>>("curve");
    QTest::addColumn<int>("axisY");
    QTest::addColumn<QList<Corner>>("expected");

    // The trace lies on the axis but where a stretch says otherwise; an
    // empty expectation asks only that no box covers another.
    const QSize legend(260, 110), readout(140, 97), note(200, 30);
    using C = Corner;
    const QList<Corner> usual = {C::TopLeft, C::BottomLeft, C::BottomRight};
    // With the trace at row 161 the legend takes rows 4 to 113, the readout 220 to 316 and the
    // note 287 to 316, so each is free where it would like to be.
    QTest::newRow("nothing beneath: each its own corner")
        << QList<QSize>{legend, readout, note} << usual << QList<CurveStretch>{} << 161 << usual;
    // Row 60 runs through the top left place, rows 4 to 113, and the axis at 161 through the top
    // right one, rows 77 to 186. The bottom left place, rows 207 to 316, has neither.
    QTest::newRow("a trace along the top: the legend goes below it")
        << QList<QSize>{legend} << QList<Corner>{C::TopLeft} << QList<CurveStretch>{{0, 496, 60}} << 161
        << QList<Corner>{C::BottomLeft};
    // The curve at row 280 crosses the readout's rows 220 to 316 near its left edge. On the right
    // the curve lies at 182, above the box.
    QTest::newRow("the transient in the bottom left: the readout leaves it")
        << QList<QSize>{readout} << QList<Corner>{C::BottomLeft} << QList<CurveStretch>{{0, 60, 280}, {61, 496, 182}}
        << 161 << QList<Corner>{C::BottomRight};
    // The axis at 20 lies in the top left place. The top right one starts at 77, below the axis
    // and below labels that begin at row 40.
    QTest::newRow("the axis raised: the legend leaves it and the time labels")
        << QList<QSize>{legend} << QList<Corner>{C::TopLeft} << QList<CurveStretch>{} << 20
        << QList<Corner>{C::TopRight};
    // The axis at 281 crosses both bottom places, so the readout has to go up, and the legend
    // already holds the top left.
    QTest::newRow("the axis lowered: the readout leaves it")
        << QList<QSize>{legend, readout} << QList<Corner>{C::TopLeft, C::BottomLeft} << QList<CurveStretch>{} << 281
        << QList<Corner>{C::TopLeft, C::TopRight};
    // Side by side they would overlap, the first reaching to x = 343 and the second starting at
    // 213. In height the top right place, from row 77, meets the first, which ends at 123; the
    // bottom one starts at 197.
    QTest::newRow("two wide boxes: the second below the first's edge")
        << QList<QSize>{QSize(300, 120), QSize(300, 120)} << QList<Corner>{C::TopLeft, C::TopRight}
        << QList<CurveStretch>{} << 161 << QList<Corner>{C::TopLeft, C::BottomRight};
    // In its own corner the note would start at 517 - 4 - 330 = 183, which is also the readout's
    // last column, 44 + 140 - 1. One shared column is already an overlap.
    QTest::newRow("a wide note beside the readout")
        << QList<QSize>{legend, readout, QSize(330, 70)} << usual << QList<CurveStretch>{} << 161 << QList<Corner>{};
}

void TestScope::boxesTakeTheFreeCorners()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QList<Corner>, preferred);
    QFETCH(QList<CurveStretch>, curve);
    QFETCH(int, axisY);
    QFETCH(QList<Corner>, expected);

    PictureContent content;
    content.axisY = axisY;
    // One curve with a row for each column and one more for the end point, all on the axis at
    // first; the stretches then overwrite parts of it.
    content.curves.emplace_back(static_cast<std::size_t>(zorvek::traceColumns(kDesignSize.width())) + 1, axisY);
    for (const CurveStretch &stretch : curve)
        for (int c = stretch.from; c <= stretch.to; ++c)
            content.curves[0][static_cast<std::size_t>(c)] = stretch.row;
    std::vector<CornerBox> boxes;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        boxes.push_back({sizes[i], preferred[i]});
    const std::vector<QRect> places = placeCornerBoxes(kDesignSize, boxes, content);
    QCOMPARE(places.size(), std::size_t(sizes.size()));
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (!expected.isEmpty())
            QCOMPARE(places[std::size_t(i)], cornerOf(sizes[i], expected[i]));
        // Clear of the window's buttons and of one another.
        QVERIFY(!places[std::size_t(i)].intersects(kScopePanelArea));
        // Looks at earlier boxes only, so each pair is compared once and no box with itself.
        for (qsizetype j = 0; j < i; ++j)
            QVERIFY(!places[std::size_t(i)].intersects(places[std::size_t(j)]));
    }
}

void TestScope::legendMarksWhatIsNoNumber_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("line");

    QTest::newRow("a number") << "5000"
                              << ","
                              << "h = 5000 × 10⁻⁸ с";
    // An emptied box has nothing to quote, so the line goes without the quotation marks, and a
    // text of spaces counts as empty. Other texts are quoted as typed.
    QTest::newRow("emptied") << ""
                             << ","
                             << "h: не число";
    QTest::newRow("spaces only") << "  "
                                 << ","
                                 << "h: не число";
    QTest::newRow("letters") << "5k"
                             << ","
                             << "h: «5k» — не число";
    // The comma is no decimal sign while the point is chosen, so the same text that reads as a
    // number elsewhere is refused here.
    QTest::newRow("the other separator") << "1,5"
                                         << "."
                                         << "h: «1,5» — не число";
}

void TestScope::legendMarksWhatIsNoNumber()
{
    QFETCH(QString, step);
    QFETCH(QString, separator);
    QFETCH(QString, line);

    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    boxes.separator = separator.toStdString();
    const QStringList lines = asList(legendLines(scopeInputsOf(boxes, 1000, 50, Signal::IL6)));
    // The pattern takes both forms, "h = " and "h: ", and the comparison with a list of one
    // demands that exactly one such line exists.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^h[ :]"))), QStringList{line});
}

void TestScope::stepAndLimitAgreeWithTheVerdict_data()
{
    QTest::addColumn<QString>("step"); // the step box's text
    QTest::addColumn<QString>("stepLine");
    QTest::addColumn<QString>("limitLine");

    // The default circuit's limit is 11 603,98 × 10⁻⁸ с: four digits write
    // a step near it as they write the limit, whichever side it lies on.
    const QString g = QStringLiteral("\u202F");
    // Four significant digits turn 11 603,98 into 11 600 and 116 мкс. The step of four digits has
    // no group space, the limit of five has one.
    QTest::newRow("far below: four digits") << "5000"
                                            << "шаг: 50 мкс (5000 × 10⁻⁸ с)"
                                            << "предел шага: 116 мкс (11" + g + "600 × 10⁻⁸ с)";
    QTest::newRow("just below") << "11603"
                                << "шаг: 116,03 мкс (11" + g + "603 × 10⁻⁸ с)"
                                << "предел шага: 116,04 мкс (11" + g + "604 × 10⁻⁸ с)";
    // Five digits would write the limit as 11 604, the same as the step, though the step lies
    // above it. More digits are used until the two texts differ: 11 603,98.
    QTest::newRow("just above, where five digits round alike")
        << "11604"
        << "шаг: 116,04 мкс (11" + g + "604 × 10⁻⁸ с)"
        << "предел шага: 116,0398 мкс (11" + g + "603,98 × 10⁻⁸ с)";
    QTest::newRow("above") << "11605"
                           << "шаг: 116,05 мкс (11" + g + "605 × 10⁻⁸ с)"
                           << "предел шага: 116,04 мкс (11" + g + "604 × 10⁻⁸ с)";
    QTest::newRow("far above: four digits") << "20000"
                                            << "шаг: 200 мкс (20" + g + "000 × 10⁻⁸ с)"
                                            << "предел шага: 116 мкс (11" + g + "600 × 10⁻⁸ с)";
}

void TestScope::stepAndLimitAgreeWithTheVerdict()
{
    QFETCH(QString, step);
    QFETCH(QString, stepLine);
    QFETCH(QString, limitLine);

    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    const AnalysisReport report = gatherAnalysis(boxes);
    const auto verdict = stabilityVerdict(report.analysis);
    // The verdict may be missing, and it is dereferenced below.
    QVERIFY(verdict);
    const QStringList lines = analysisText(report, ",").split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("  ") + stepLine), qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains(QStringLiteral("  ") + limitLine), qPrintable(lines.join(u'\n')));

    // Read back, in seconds and in the box's unit alike, the step lies on
    // the verdict's side of the limit.
    const QRegularExpression pair(QStringLiteral("^[^:]*: (.*) \\((.*)\\)$"));
    // The first group is the value in seconds with a prefix, the second the one in brackets, in
    // the box's unit.
    const QRegularExpressionMatch writtenStep = pair.match(stepLine);
    const QRegularExpressionMatch writtenLimit = pair.match(limitLine);
    QVERIFY(writtenStep.hasMatch() && writtenLimit.hasMatch());
    for (const int part : {1, 2}) {
        const double h = writtenValue(writtenStep.captured(part));
        const double limit = writtenValue(writtenLimit.captured(part));
        // Strict on both sides: a limit written equal to the step would fail, and so would a text
        // read back as NaN.
        QVERIFY2(verdict->stable ? h < limit : h > limit,
                 qPrintable(QStringLiteral("%1 against %2: %3")
                                .arg(h, 0, 'g', 17)
                                .arg(limit, 0, 'g', 17)
                                .arg(QString::fromStdString(verdict->sentence))));
    }

    // The oscilloscope's note, on an unstable run, writes the limit as the
    // analysis does, apart from the step.
    Runs runs;
    runs.integrate(boxes);
    ScopeOptions options;
    options.exactSolution = true;
    const auto trace = traceLayer(runs, scopeInputsOf(boxes, 1000, 50, Signal::IL6), options, kScopeClientSize.width());
    QVERIFY(trace);
    const QString noteStart = QStringLiteral("Предел шага: ");
    QStringList noted;
    for (const NoteLine &line : trace->note)
        if (QString::fromStdString(line.text).startsWith(noteStart))
            noted << QString::fromStdString(line.text).mid(noteStart.size());
    if (verdict->stable) {
        QVERIFY(noted.isEmpty());
    } else {
        // Exactly one line, with the very text the analysis puts in its brackets.
        QCOMPARE(noted, QStringList{writtenLimit.captured(2)});
        // In the note the limit stands without the step beside it, so its rounding must not lift
        // it to the step: for 11604 it has to read 11 603,98.
        QVERIFY(writtenValue(noted.front()) < step.toDouble());
    }
}

void TestScope::saveRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Graticule and trace together, so the saved picture holds white, green and black pixels to
    // compare.
    QImage image = graticuleImage(makeDisplayScale(1000, 50, Signal::IL6), 1.0L);
    {
        QPainter painter(&image);
        paintTrace(painter, kDesignSize, makeDisplayScale(1000, 50, Signal::IL6), m_run.IL6, m_run.LastIndex);
    }
    const QString path = dir.filePath(QStringLiteral("scope.bmp"));
    saveBmp(image, path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must be the encoder's bytes and nothing more. Reading it back with Qt's own BMP
    // reader then shows that another program understands them.
    QCOMPARE(file.readAll(), encodeBmp(image));
    const QImage read(path, "BMP");
    QCOMPARE(read.size(), kDesignSize);
    // The reader may choose another pixel format, and images of different formats do not compare
    // equal.
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), image);
    // The saved picture must be the one entry, with no helper file left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"scope.bmp"});
}

// Creates the application object that fonts need before the tests run. The generated code is
// included after the class it describes, as it must see the full declaration.
QTEST_MAIN(TestScope)
#include "tst_scope.moc"
