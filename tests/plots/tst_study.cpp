// The study window's plots as plain painters: their axes, the stability
// regions against each method's R, the exact curve between coarse samples,
// the boxes that never overlap, the error view's runs all in sight and no
// label over a marker, texts never cut and a frame that stays while the
// cursors move, the texts through the one formatter and the views' CSV.

#include "model/Analysis.h"
#include "model/Boxes.h"
#include "model/MethodRun.h"
#include "model/NumberText.h"
#include "model/StepStudy.h"
#include "plots/ErrorPlot.h"
#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"
#include "plots/ResponsePlot.h"
#include "plots/StabilityRegion.h"
#include "scope/Palette.h"

#include <QtTest>

#include <QRegularExpression>

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <complex>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace zorvek;

// Qt Test keeps column values in QVariants, so addColumn and QFETCH need these types registered.
// The macro specialises a Qt template and has to stand at global scope, before the first use of
// the types.
Q_DECLARE_METATYPE(zorvek::Method)
Q_DECLARE_METATYPE(std::vector<zorvek::Method>)

namespace {

constexpr QSize kSize(900, 600);

// Only the step box is replaced, the others keep their default texts. The text counts in tens of
// nanoseconds: "5000" is a step of 50 µs, which cuts the 10 ms run into 200 samples, and "50" is
// 0.5 µs, which gives 20000.
BoxTexts boxesWithStep(const char *step)
{
    BoxTexts boxes;
    boxes[Box::Step] = step;
    return boxes;
}

// Runs one paint function on a new image and returns the pixels; the layout of that same call goes
// out through the pointer, so a test can look up where a value lies and then read the pixel there.
// The fill comes first because a new QImage holds undefined pixels, and magenta shows up wherever
// nothing was painted.
QImage painted(QSize size, const std::function<PlotLayout(QPainter &)> &paint, PlotLayout *layout = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    const PlotLayout drawn = paint(painter);
    if (layout)
        *layout = drawn;
    return image;
}

// The least distance from a point to the loops' edges, in pixels.
double distanceToLoops(const std::vector<QPolygonF> &loops, QPointF point)
{
    // The start value survives when there is no edge to measure, so a missing boundary fails the
    // caller's limit. Edges run from one point to the next only; the one from last to first is not
    // added, so the loops have to be closed already.
    double least = 1e300;
    for (const QPolygonF &loop : loops)
        for (qsizetype i = 1; i < loop.size(); ++i) {
            const QPointF a = loop[i - 1], b = loop[i];
            const QPointF ab = b - a;
            const double length = QPointF::dotProduct(ab, ab);
            // The foot of the perpendicular is held within the edge. For an edge from (0, 0) to
            // (10, 0) and the point (13, 4), t is 130 / 100, cut to 1, so the distance is taken to
            // (10, 0) and comes to 5. Two equal points have length 0 and would divide by zero; t =
            // 0 then measures to the point itself.
            const double t = length > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / length, 0.0, 1.0) : 0.0;
            const QPointF nearest = a + t * ab;
            least = std::min(least, std::hypot(point.x() - nearest.x(), point.y() - nearest.y()));
        }
    return least;
}

// Gives the circuit's modes as complex numbers in the analysis's order, which the tests of the
// region's key count on for hλ1 to hλ3. The modes are read without a check, so the circuit has to
// be one for which the analysis finds them. Only the modes are used, not what the analysis says
// about the 10 ns step passed in.
std::vector<std::complex<double>> eigenvaluesOf(const CircuitParams &circuit)
{
    std::vector<std::complex<double>> values;
    const CircuitAnalysis analysis = analyseCircuit(circuit, 1e-8);
    for (const Mode &mode : *analysis.modes)
        values.emplace_back(mode.re, mode.im);
    return values;
}

// Each piece of text a picture writes, where it stands, as QPainter hands
// it to a paint engine, which is also what our SVG writes.
struct DrawnText {
    QRectF rect; // the advance across, ascent to descent
    QString text;
};

// A paint engine that draws nothing and keeps the texts with their places. QPainter calls
// updateState() with the changes of state and drawTextItem() for the pieces of text, so the
// rectangle of a piece depends on the last transform seen before it. Overriding drawTextItem()
// matters: the base class would turn the text into a path, and its characters would be lost.
class TextRecorder : public QPaintEngine {
public:
    // QPainter works around features an engine does not claim. With PrimitiveTransform claimed, it
    // passes coordinates untransformed and leaves the mapping to the engine, which is why the
    // transform is tracked below.
    TextRecorder() : QPaintEngine(PrimitiveTransform | PixmapTransform | AlphaBlend | Antialiasing | PainterPaths) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // The state carries flags for what has changed, and the transform is taken only when its flag
    // is set. Until then the member is the identity, which is right for a painter that has not
    // been moved.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    // Only the texts are kept.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        // The origin lies on the baseline, so the rectangle starts an ascent above it: a baseline
        // at 20 with ascent 10 and descent 3 covers 10 to 23. It is then mapped to the picture's
        // own pixels, where the layout's boxes are given too; for turned text this is the upright
        // rectangle around it.
        texts.push_back({m_transform.mapRect(QRectF(origin.x(), origin.y() - item.ascent(), item.width(),
                                                    item.ascent() + item.descent())),
                         item.text()});
    }
    Type type() const override { return User; }

    // In the order painted, not in reading order; textWithin() sorts them before joining.
    std::vector<DrawnText> texts;

private:
    QTransform m_transform;
};

// The paint device that goes with the recorder: QPainter asks it for its engine and, through
// metric(), for its size and resolution. It owns the engine, so the reference from texts() is good
// only while the picture lives.
class RecordedPicture : public QPaintDevice {
public:
    explicit RecordedPicture(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<DrawnText> &texts() const { return m_engine.texts; }

protected:
    // Describes a screen of 96 dots an inch at a pixel ratio of 1, so that fonts sized in points
    // come out in plain pixels. The millimetres have to agree with that: 900 pixels are 900 * 25.4
    // / 96 = 238 mm after rounding.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / 96);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / 96);
        // A depth of 32 bits has more colours than an int can count, so the largest int stands for
        // them.
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // Qt passes a fractional pixel ratio as an integer multiplied by this scale. The bare
        // scale therefore means a ratio of 1, in step with the plain metric above.
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return QPaintDevice::metric(metric);
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const in QPaintDevice and still has to give out an engine
    // that painting changes.
    mutable TextRecorder m_engine;
};

// The counterpart of painted() for words: the same paint function runs on a recording device. The
// painter is ended before the texts are read, and they are returned as a copy, since the engine
// that holds them goes away with the local picture.
std::vector<DrawnText> textsOf(QSize size, const std::function<PlotLayout(QPainter &)> &paint,
                               PlotLayout *layout = nullptr)
{
    RecordedPicture picture(size);
    QPainter painter(&picture);
    const PlotLayout drawn = paint(painter);
    painter.end();
    if (layout)
        *layout = drawn;
    return picture.texts();
}

// The texts within the area as lines read top down, pieces of one line
// joined as they touch and apart by a space otherwise.
QString textWithin(const std::vector<DrawnText> &texts, const QRectF &area)
{
    // A piece belongs to the area that holds its centre, not to one that holds it whole. A text
    // running over the edge of its box is thus still found, and the caller can complain about it.
    std::vector<DrawnText> inside;
    for (const DrawnText &text : texts)
        if (area.contains(text.rect.center()))
            inside.push_back(text);
    // Lines are told apart by the rounded bottom edge, as pieces of one line can differ by a
    // fraction of a pixel. Rounding gives the sort a consistent order; a comparison with a
    // tolerance would not, because nearness does not carry over from one pair to the next.
    std::sort(inside.begin(), inside.end(), [](const DrawnText &a, const DrawnText &b) {
        return std::tuple(qRound(a.rect.bottom()), a.rect.left()) < std::tuple(qRound(b.rect.bottom()), b.rect.left());
    });
    QString joined;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        // Pieces written one after another meet where the advance ends: a right edge of 52.3 and a
        // left edge of 52.4 on one line are joined without a space, while a left edge of 56 gets
        // one. The index is tested first, as the first piece has none before it.
        const bool touching = i > 0 && qRound(inside[i].rect.bottom()) == qRound(inside[i - 1].rect.bottom()) &&
                              std::fabs(inside[i].rect.left() - inside[i - 1].rect.right()) < 0.5;
        joined += (i == 0 || touching ? QString() : QStringLiteral(" ")) + inside[i].text;
    }
    // Runs of white space become one plain space, so a text searched for in the result has to be
    // simplified in the same way.
    return joined.simplified();
}

// The present run and four held ones of other methods, steps and E1, so
// that the key names them at length; rk4's differences to the exact
// response at its fine step take powers of ten in the readout.
struct HeldRuns {
    // Makes the runs once for any number of pictures. The steps go from 1 µs to 20 µs, and one run
    // differs in E1 as well, so that a label has more to say than the method and the step. The
    // first entry is the present run, the other four are the held ones.
    HeldRuns()
    {
        const std::array<std::tuple<const char *, const char *, Method>, 5> made = {
            {{"100", "30", Method::RungeKutta4},
             {"200", "30", Method::Heun},
             {"500", "30", Method::RungeKutta4},
             {"1000", "45", Method::Heun},
             {"2000", "30", Method::RungeKutta4}}};
        // Room for all the runs is taken first, so they stay at one address while their envelopes
        // are made and the rest are added.
        runs.reserve(made.size());
        envelopes.reserve(made.size());
        for (const auto &[step, e1, method] : made) {
            BoxTexts boxes = boxesWithStep(step);
            boxes[Box::E1] = e1;
            runs.push_back(makeRun(boxes, method));
            envelopes.push_back(envelopeOf(runs.back()));
        }
    }

    // The picture returned holds plain pointers into the two vectors, so this object has to
    // outlive it. Curve 0 takes the present run's style and name; curve i takes the held style i -
    // 1 and the name №i. The view is fitted after the curves and the circuit are in, because its
    // ranges come from them.
    ResponsePicture picture(std::array<double, 2> cursors) const
    {
        std::vector<const Run *> all;
        for (const Run &run : runs)
            all.push_back(&run);
        // The labels are made for all the runs together, as a label says what sets its run apart
        // from the others.
        const std::vector<QString> labels = runLabels(all, ",");
        ResponsePicture picture;
        picture.shown = {Signal::IL6};
        for (std::size_t i = 0; i < runs.size(); ++i)
            picture.curves.push_back({&runs[i], &envelopes[i], i == 0 ? presentRunStyle() : heldRunStyle(i - 1),
                                      i == 0 ? QStringLiteral("текущий") : QStringLiteral("№%1").arg(i), labels[i],
                                      "run"});
        picture.exact = runs[0].circuit;
        fitResponse(picture);
        picture.cursors = cursors;
        return picture;
    }

    std::vector<Run> runs;
    std::vector<RunEnvelope> envelopes;
};

// True when no digit is followed by e or E and another digit, with or without a sign: "5e-7" is
// refused, "5 × 10⁻⁷" passes.
bool noEnotation(const QString &text) { return !text.contains(QRegularExpression(QStringLiteral("\\d[eE][-+]?\\d"))); }

} // namespace

// Tests the study window's three views, response, error and stability region, without opening the
// window. A typical test makes runs from box texts, puts them in a picture structure, lets a fit
// function choose the ranges and paints through painted() or textsOf(); it then holds the returned
// layout against pixels, words or values computed another way. The keys, tables and CSV texts are
// asked for directly. Tests share no state, and the picture structures point to runs and studies
// which a test has to keep alive until it has finished painting.
class TestStudy : public QObject {
    Q_OBJECT

private slots:
    void axisTitlesAndTicks_data();
    void axisTitlesAndTicks();
    void rangesWithoutTicks();
    void regionBoundaryLiesOnEachR_data();
    void regionBoundaryLiesOnEachR();
    void regionInsideAndOutside_data();
    void regionInsideAndOutside();
    void regionAgreesWithTheStepLimits();
    void eachMethodHasAStyleOfItsOwn();
    void pointsTurnVermillionOutsideARegion();
    void regionKeySaysWhoseRegionHoldsThePoints_data();
    void regionKeySaysWhoseRegionHoldsThePoints();
    void exactCurveIsSmoothAtACoarseStep();
    void runsAreDrawnWhereTheirSamplesLie();
    void boxesAndLabelsNeverOverlap_data();
    void boxesAndLabelsNeverOverlap();
    void errorViewShowsEveryRun_data();
    void errorViewShowsEveryRun();
    void responseTextsAreWhole_data();
    void responseTextsAreWhole();
    void frameStaysWhileTheCursorsMove();
    void textsThroughTheOneFormatter_data();
    void textsThroughTheOneFormatter();
    void responseCsvHoldsTheCurves_data();
    void responseCsvHoldsTheCurves();
    void studyAndRegionCsv();
    void copiedTableIsForASpreadsheet_data();
    void copiedTableIsForASpreadsheet();
    void errorKeyTellsTheStepFromTheLimit_data();
    void errorKeyTellsTheStepFromTheLimit();
};

void TestStudy::axisTitlesAndTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels");

    // The last sample of a run lies at 9.95 ms, so the tick at 10 ms falls outside and the labels
    // end at 8.
    QTest::newRow("a run's 10 ms") << 0.0 << 0.00995 << "t"
                                   << "с"
                                   << ","
                                   << "t, мс" << QStringList{"0", "2", "4", "6", "8"};
    QTest::newRow("microseconds") << 0.0 << 4e-5 << "t"
                                  << "с"
                                  << ","
                                  << "t, мкс" << QStringList{"0", "5", "10", "15", "20", "25", "30", "35", "40"};
    QTest::newRow("seconds, a point separator")
        << 0.0 << 1.5 << "t"
        << "с"
        << "."
        << "t, с" << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4"};
    QTest::newRow("milliamperes with a true minus")
        << -0.01 << 0.025 << "IL6"
        << "А"
        << ","
        << "IL6, мА" << QStringList{"−10", "−5", "0", "5", "10", "15", "20", "25"};
    QTest::newRow("volts") << -20.0 << 30.0 << "UC2"
                           << "В"
                           << ","
                           << "UC2, В" << QStringList{"−20", "−10", "0", "10", "20", "30"};
    // Without a unit there is no prefix to take up the scale, so the title carries a power of ten
    // and the labels stay short.
    QTest::newRow("a plane without a unit, zoomed in")
        << -0.002 << 0.002 << "Re z"
        << ""
        << ","
        << "Re z, × 10⁻³" << QStringList{"−2,0", "−1,5", "−1,0", "−0,5", "0,0", "0,5", "1,0", "1,5", "2,0"};
}

void TestStudy::axisTitlesAndTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(QString, separator);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);

    // As the frame lays the axis out along a pane 600 pixels wide.
    PlotPlan plan;
    plan.x = {low, high, AxisScale::Linear, name, unit.toStdString()};
    plan.panes.push_back({0, 1, AxisScale::Linear, QStringLiteral("y"), {}});
    // Nothing is painted on this image; it gives the painter a device, the font its metrics and
    // the layout its size.
    QImage image(QSize(700, 400), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(plotFont());
    const PlotLayout layout = layoutPlot(QFontMetricsF(painter.font()), image.size(), plan, separator.toStdString());
    QCOMPARE(layout.panes.size(), std::size_t{1});
    const PlotAxis &x = layout.panes.front().x;
    QCOMPARE(axisTitle(plan.x, x), title);
    QStringList shown;
    // One major tick for 70 pixels, and at least two in a narrow pane. For 600 pixels that is 8:
    // the range of 9.95 ms then asks for steps of 1.24 ms or more and gets 2 ms.
    for (const AxisTick &tick :
         x.ticks(std::max(2, static_cast<int>(layout.panes.front().area.width() / 70)), separator.toStdString()))
        if (tick.major)
            shown << QString::fromStdString(tick.label);
    QCOMPARE(shown, labels);
}

void TestStudy::rangesWithoutTicks()
{
    // A range an axis cannot show, as a view may hold before its first fit,
    // gives no ticks rather than a wild count of them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The cases are a logarithmic axis that reaches zero or below, ends that coincide, ends in the
    // wrong order, and ends that are not finite. A step worked out from any of these would be
    // zero, negative or not a number, and counting ticks with it might never end.
    for (const auto &[low, high, scale] :
         std::initializer_list<std::tuple<double, double, AxisScale>>{{-1, 1, AxisScale::Logarithmic},
                                                                      {0, 1, AxisScale::Logarithmic},
                                                                      {1e-3, 1e-3, AxisScale::Logarithmic},
                                                                      {1, 1, AxisScale::Linear},
                                                                      {2, 1, AxisScale::Linear},
                                                                      {nan, 1, AxisScale::Linear},
                                                                      {0, inf, AxisScale::Logarithmic},
                                                                      {-inf, 0, AxisScale::Linear}})
        QVERIFY2(PlotAxis(low, high, scale, 0, 600).ticks(8, ",").empty(),
                 qPrintable(QStringLiteral("%1 to %2").arg(low).arg(high)));
    // The error view with the response's ranges paints its frame.
    ErrorPicture picture;
    picture.methods = {Method::Euler};
    picture.shown = {Signal::IL6};
    // These low ends, 0 for the steps and −1 for the error, are ones the logarithmic rows above
    // refuse, and the picture is given no study. Painting still has to come back with its one
    // pane.
    picture.steps = {0, 1};
    picture.errors[0] = {-1, 1};
    QImage image(QSize(600, 400), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(plotFont());
    QCOMPARE(paintErrors(painter, image.size(), picture).panes.size(), std::size_t{1});
}

void TestStudy::regionBoundaryLiesOnEachR_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<double>("re");
    QTest::addColumn<double>("im");

    // Where |R(z)| = 1: Euler's disc about −1, the implicit methods' circle
    // about 1 and imaginary axis, rk4's crossings of the axes, and Heun's
    // method's real crossing and its R = −1.
    QTest::newRow("Euler at −2") << Method::Euler << -2.0 << 0.0;
    QTest::newRow("Euler at −1 + j") << Method::Euler << -1.0 << 1.0;
    QTest::newRow("backward Euler at 2") << Method::BackwardEuler << 2.0 << 0.0;
    QTest::newRow("backward Euler at 1 − j") << Method::BackwardEuler << 1.0 << -1.0;
    QTest::newRow("trapezoid on the imaginary axis") << Method::Trapezoid << 0.0 << 2.0;
    QTest::newRow("rk4 on the real axis") << Method::RungeKutta4 << -2.785293563405282 << 0.0;
    // With z = j√8, z² is −8 and z⁴ is 64. The real part of R is 1 − 4 + 64/24 = −1/3 and the
    // imaginary part √8 (1 − 8/6) = −√8/3, so |R|² = 1/9 + 8/9 = 1.
    QTest::newRow("rk4 on the imaginary axis") << Method::RungeKutta4 << 0.0 << std::sqrt(8.0);
    QTest::newRow("rk4 below it") << Method::RungeKutta4 << 0.0 << -std::sqrt(8.0);
    QTest::newRow("Heun at −2") << Method::Heun << -2.0 << 0.0;
    // Here z²/2 is −1 − j√3, so R = 1 + z + z²/2 = 1 − 1 + j√3 − 1 − j√3 = −1. The boundary is
    // thus also tested where R is not +1.
    QTest::newRow("Heun at −1 + j√3") << Method::Heun << -1.0 << std::sqrt(3.0);
}

void TestStudy::regionBoundaryLiesOnEachR()
{
    QFETCH(Method, method);
    QFETCH(double, re);
    QFETCH(double, im);

    // The point is on |R| = 1 by the formula ...
    QVERIFY2(std::fabs(regionGrowth(method, {re, im})) < 1e-9,
             qPrintable(QString::number(regionGrowth(method, {re, im}))));
    // regionGrowth() is zero on the boundary where the modulus of R is one. Both are tested, since
    // the tracing and the CSV's columns speak of the same region and must not drift apart.
    QCOMPARE(std::abs(amplification(method, {re, im})), 1.0);
    // ... and the traced boundary passes through it, within a cell.
    constexpr double kCell = 3;
    // Both axes give 100 pixels to a unit, and the vertical one counts its pixels downward. The
    // crossing at −2.785 therefore lies at pixel 50 + 1.215 * 100 = 171.5 across.
    const PlotAxis x(-4, 3, AxisScale::Linear, 50, 750);
    const PlotAxis y(-3.5, 3.5, AxisScale::Linear, 750, 50);
    const std::vector<QPolygonF> loops = regionLoops(method, x, y, kCell);
    QVERIFY(!loops.empty());
    const QPointF at(x.pixelOf(re), y.pixelOf(im));
    // Three quarters of a cell are 2.25 pixels, or 0.0225 in z at this scale: near enough to catch
    // a wrong curve, loose enough for one traced with straight pieces.
    QVERIFY2(distanceToLoops(loops, at) < 0.75 * kCell, qPrintable(QString::number(distanceToLoops(loops, at))));
    // Every loop is closed, so that an odd-even fill shades the region.
    for (const QPolygonF &loop : loops)
        QCOMPARE(loop.front(), loop.back());
}

void TestStudy::regionInsideAndOutside_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<double>("re");
    QTest::addColumn<double>("im");
    QTest::addColumn<bool>("inside");

    QTest::newRow("Euler's centre") << Method::Euler << -1.0 << 0.0 << true;
    QTest::newRow("Euler past −2") << Method::Euler << -2.1 << 0.0 << false;
    QTest::newRow("Euler on the imaginary axis") << Method::Euler << 0.0 << 0.5 << false;
    QTest::newRow("backward Euler far left") << Method::BackwardEuler << -50.0 << 20.0 << true;
    QTest::newRow("backward Euler in its disc") << Method::BackwardEuler << 1.0 << 0.5 << false;
    QTest::newRow("backward Euler right of its disc") << Method::BackwardEuler << 2.5 << 0.0 << true;
    QTest::newRow("trapezoid left") << Method::Trapezoid << -0.001 << 100.0 << true;
    QTest::newRow("trapezoid right") << Method::Trapezoid << 0.001 << 0.0 << false;
    // This row and the next close in on the crossing at −2.785 from both sides, so a region a
    // little too wide or too narrow fails one of them.
    QTest::newRow("rk4 at −2.7") << Method::RungeKutta4 << -2.7 << 0.0 << true;
    QTest::newRow("rk4 at −2.8") << Method::RungeKutta4 << -2.8 << 0.0 << false;
    QTest::newRow("rk4 up the imaginary axis") << Method::RungeKutta4 << -1e-6 << 2.8 << true;
    // Near the origin R is close to e^z, so |R| is about e^0.01 here and exceeds 1, although the
    // point is a small step from the left half plane.
    QTest::newRow("rk4 a little right near the origin") << Method::RungeKutta4 << 0.01 << 0.1 << false;
    QTest::newRow("Heun at −1.9") << Method::Heun << -1.9 << 0.0 << true;
    QTest::newRow("Heun past −2") << Method::Heun << -2.1 << 0.0 << false;
    QTest::newRow("Heun at −1 + 1,5j") << Method::Heun << -1.0 << 1.5 << true;
    // On the imaginary axis Heun's |R|² is 1 + y⁴/4, which is 1.0156 at y = 0.5. Moving left by
    // 1e-6 takes off only about 2e-6, so the point stays outside: this method's region does not
    // reach along the axis.
    QTest::newRow("Heun just left of the imaginary axis") << Method::Heun << -1e-6 << 0.5 << false;
}

void TestStudy::regionInsideAndOutside()
{
    QFETCH(Method, method);
    QFETCH(double, re);
    QFETCH(double, im);
    QFETCH(bool, inside);
    QCOMPARE(inRegion(method, {re, im}), inside);
    // The same answer has to follow from the modulus of R, with the boundary itself counted as
    // inside. No row lies on the boundary, where rounding could make the two disagree.
    QCOMPARE(std::abs(amplification(method, {re, im})) <= 1, inside);
}

void TestStudy::regionAgreesWithTheStepLimits()
{
    // The analysis finds each limit on its own; at the limit the worst point
    // h λ stands on the region's boundary, a little below every point lies
    // inside, a little above one does not.
    const Run run = makeRun(BoxTexts(), Method::Euler);
    const CircuitAnalysis analysis = analyseCircuit(run.circuit, run.IntegrationStep);
    const std::vector<std::complex<double>> lambdas = eigenvaluesOf(run.circuit);
    for (const Method method : {Method::Euler, Method::RungeKutta4, Method::Heun}) {
        // The limits are stored by the method's enum value, so the order of the enum and that of
        // the array have to stay the same.
        const StepLimit &limit = (*analysis.stepLimits)[static_cast<std::size_t>(method)];
        QVERIFY(limit.step);
        double closest = 1e300;
        bool allInsideBelow = true, oneOutsideAbove = false;
        for (const auto &lambda : lambdas) {
            // h λ moves along a ray from the origin as the step grows. The limit is the step at
            // which the first of the points meets the boundary, so the smallest distance over all
            // eigenvalues has to vanish there, while the other points may still be well inside.
            closest = std::min(closest, std::fabs(regionGrowth(method, *limit.step * lambda)));
            allInsideBelow = allInsideBelow && inRegion(method, 0.999 * *limit.step * lambda);
            // One point outside is enough, as a step is unstable as soon as one mode grows; below
            // the limit all of them have to be inside.
            oneOutsideAbove = oneOutsideAbove || !inRegion(method, 1.001 * *limit.step * lambda);
        }
        QVERIFY2(closest < 1e-9, qPrintable(QString::number(closest)));
        QVERIFY(allInsideBelow);
        QVERIFY(oneOutsideAbove);
    }
    // The implicit methods have no limit for these modes, and the analysis says so by a flag. A
    // step of 1e6 s, far beyond any a user would enter, has to leave all the points in their
    // regions.
    for (const Method method : {Method::BackwardEuler, Method::Trapezoid}) {
        QVERIFY((*analysis.stepLimits)[static_cast<std::size_t>(method)].unbounded);
        for (const auto &lambda : lambdas)
            QVERIFY(inRegion(method, 1e6 * lambda));
    }
}

void TestStudy::eachMethodHasAStyleOfItsOwn()
{
    // No two methods' curves share a colour, a line or a marker, none takes
    // the ink or the vermillion of the region view's points, and each marker
    // is painted in its colour.
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        const CurveStyle style = methodStyle(kMethods[i].method);
        const char *name = kMethods[i].name.data();
        QVERIFY2(style.marker != Marker::None, name);
        QVERIFY2(style.colour != kPlotInk && style.colour != kOkabeVermillion, name);
        // Going only up to i compares each pair once and no method with itself.
        for (std::size_t j = 0; j < i; ++j) {
            const CurveStyle other = methodStyle(kMethods[j].method);
            QVERIFY2(style.colour != other.colour && style.dashes != other.dashes && style.marker != other.marker,
                     qPrintable(QStringLiteral("%1 and %2").arg(name, kMethods[j].name.data())));
        }
        // A pixel covers the square from its own number to the next, so (10.5, 10.5) is the middle
        // of pixel (10, 10). A marker centred there covers that pixel whole, and the colour can be
        // compared exactly, with no blending at an edge. The empty layout only satisfies
        // painted().
        const QImage marker = painted(QSize(21, 21), [&style](QPainter &p) {
            paintMarker(p, QPointF(10.5, 10.5), style);
            return PlotLayout();
        });
        QCOMPARE(marker.pixelColor(10, 10), style.colour);
    }
}

void TestStudy::pointsTurnVermillionOutsideARegion()
{
    const Run run = makeRun(BoxTexts(), Method::Euler);
    RegionPicture picture;
    picture.methods = {Method::Euler, Method::RungeKutta4};
    picture.eigenvalues = eigenvaluesOf(run.circuit);
    // 200 µs: above Euler's limit of 116 µs, below rk4's of 381 µs.
    for (const double step : {1e-5, 2e-4}) {
        picture.step = step;
        // The points are the step times the eigenvalues and move out twentyfold between the two
        // steps, so the view is fitted again each time.
        fitRegion(picture);
        PlotLayout layout;
        const QImage image = painted(
            kSize, [&](QPainter &p) { return paintRegion(p, kSize, picture); }, &layout);
        const PlacedPane &pane = layout.panes.front();
        bool anyOutside = false;
        for (const std::complex<double> &z : regionPoints(picture)) {
            // Asking about Euler alone is enough, because rk4's region holds the points at both
            // steps. The expected colour is thus decided by one region although two are drawn.
            const bool outside = !inRegion(Method::Euler, z);
            anyOutside = anyOutside || outside;
            const QPoint at(qRound(pane.x.pixelOf(z.real())), qRound(pane.y.pixelOf(z.imag())));
            QCOMPARE(image.pixelColor(at), outside ? kOkabeVermillion : kPlotInk);
        }
        // Makes sure that the loop has seen both cases: 10 µs leaves the points inside, 200 µs
        // takes some of them out.
        QCOMPARE(anyOutside, step > 1.16e-4);
        const KeyBox key = regionKey(picture);
        const bool saysOutside = std::any_of(key.rows.begin(), key.rows.end(), [](const KeyRow &row) {
            return row.cells.front().contains(QStringLiteral("вне области: явный Эйлер"));
        });
        QCOMPARE(saysOutside, anyOutside);
    }
}

void TestStudy::regionKeySaysWhoseRegionHoldsThePoints_data()
{
    QTest::addColumn<std::vector<Method>>("methods");
    QTest::addColumn<double>("step");
    QTest::addColumn<QStringList>("sentences"); // under hλ1, hλ2 and hλ3 of the default circuit

    // At 10 µs every point lies within every region; at 200 µs the complex
    // pair leaves Euler's, and all stay within rk4's.
    const QString one = QStringLiteral("    в области метода «явный Эйлер»");
    const QString outside = QStringLiteral("    вне области: явный Эйлер");
    QTest::newRow("one method") << std::vector{Method::Euler} << 1e-5 << QStringList(3, one);
    QTest::newRow("another method") << std::vector{Method::RungeKutta4} << 2e-4
                                    << QStringList(3, QStringLiteral("    в области метода «Рунге–Кутта 4»"));
    QTest::newRow("two methods") << std::vector{Method::Euler, Method::RungeKutta4} << 1e-5
                                 << QStringList(3, QStringLiteral("    в области обоих методов"));
    // With all the methods the sentence speaks of all of them, while two have a wording of their
    // own. 10 µs is used because one point outside one region would replace the sentence by the
    // name of that method.
    std::vector<Method> every;
    every.reserve(kMethods.size());
    for (const MethodInfo &info : kMethods)
        every.push_back(info.method);
    QTest::newRow("every method") << every << 1e-5 << QStringList(3, QStringLiteral("    в области всех методов"));
    // The first eigenvalue is the real one and stays in Euler's region at 200 µs; the other two
    // are the complex pair and leave it together, as the region is symmetric about the real axis.
    QTest::newRow("one method, a pair outside")
        << std::vector{Method::Euler} << 2e-4 << QStringList{one, outside, outside};
    QTest::newRow("two methods, a pair outside one")
        << std::vector{Method::Euler, Method::RungeKutta4} << 2e-4
        << QStringList{QStringLiteral("    в области обоих методов"), outside, outside};
}

void TestStudy::regionKeySaysWhoseRegionHoldsThePoints()
{
    QFETCH(std::vector<Method>, methods);
    QFETCH(double, step);
    QFETCH(QStringList, sentences);

    RegionPicture picture;
    picture.methods = methods;
    picture.eigenvalues = eigenvaluesOf(makeRun(BoxTexts(), Method::Euler).circuit);
    picture.step = step;
    // The key is built from the methods, the eigenvalues and the step, so no fit of the view is
    // needed before it.
    const KeyBox key = regionKey(picture);
    QStringList said;
    for (const KeyRow &row : key.rows)
        if (row.cells.front().startsWith(QStringLiteral("    ")))
            said << row.cells.front();
    QCOMPARE(said, sentences);
}

void TestStudy::exactCurveIsSmoothAtACoarseStep()
{
    // 200 samples over 10 ms: a run's line would bend only at every fourth
    // or fifth column.
    const Run run = makeRun(boxesWithStep("5000"), Method::Euler);
    QCOMPARE(run.sampleCount(), std::size_t{200});
    // The last sample lies at 199 * 50 µs = 9.95 ms, so 700 intervals of 14.2 µs put 701 points
    // from 0 to that time, both ends included. Samples are about three and a half columns apart.
    const double start = 0, interval = run.timeOf(199) / 700;
    const std::vector<CircuitState> exact = exactResponseAt(run.circuit, start, interval, 701);
    QCOMPARE(exact.size(), std::size_t{701});
    for (std::size_t c = 0; c < exact.size(); c += 7) {
        // The values computed in one pass are checked at every seventh column against a response
        // worked out from time 0 directly, which shows any error that builds up from column to
        // column. The fixed part of the tolerance serves the start, where the response is 0 and a
        // relative one would allow nothing.
        const Outcome<CircuitState> direct = exactResponse(run.circuit, static_cast<double>(c) * interval);
        QVERIFY(std::fabs(exact[c].UC2 - direct->UC2) <= 1e-9 * std::fabs(direct->UC2) + 1e-12);
    }
    // While it moves, every column's value differs from the one before.
    for (std::size_t c = 1; c < 40; ++c)
        QVERIFY(exact[c].UC2 != exact[c - 1].UC2);

    // On the picture, the dashes stand where the response is at the
    // column's own time, not where the samples' line passes.
    ResponsePicture picture;
    picture.shown = {Signal::UC2};
    picture.exact = run.circuit;
    // The ranges are set by hand, as there is no curve to fit them to. The values are indexed by
    // signal and not by pane: 2 is UC2's, although it is the only pane shown.
    picture.time = {0, run.timeOf(199)};
    picture.values[2] = {-5, 35};
    PlotLayout layout;
    const QImage image = painted(
        kSize, [&](QPainter &p) { return paintResponse(p, kSize, picture); }, &layout);
    const PlacedPane &pane = layout.panes.front();
    int checked = 0;
    for (int x = static_cast<int>(pane.area.left()) + 3; x < pane.area.left() + 60; ++x) {
        // The expected height comes from the time of this very column, through the pane's own
        // mapping. One row above and below is accepted as well, for the rounding of the line and
        // its soft edge.
        const double value = exactResponse(run.circuit, pane.x.valueAt(x))->UC2;
        const int y = qRound(pane.y.pixelOf(value));
        bool dark = false;
        for (int dy = -1; dy <= 1; ++dy)
            dark = dark || qGray(image.pixel(x, y + dy)) < 100;
        checked += dark;
    }
    // The dashes are as long as their gaps.
    QVERIFY2(checked >= 20, qPrintable(QString::number(checked)));
}

void TestStudy::runsAreDrawnWhereTheirSamplesLie()
{
    const Run run = makeRun(boxesWithStep("5000"), Method::Euler);
    const RunEnvelope envelope = envelopeOf(run);
    ResponsePicture picture;
    picture.shown = {Signal::IL6};
    picture.curves.push_back(
        {&run, &envelope, presentRunStyle(), QStringLiteral("текущий"), QStringLiteral("x"), "euler"});
    // Fitting sets the time range to the run's first and last samples, not to the rounded 10 ms.
    fitResponse(picture);
    QCOMPARE(picture.time[0], 0.0);
    QCOMPARE(picture.time[1], run.timeOf(199));
    PlotLayout layout;
    const QImage image = painted(
        kSize, [&](QPainter &p) { return paintResponse(p, kSize, picture); }, &layout);
    const PlacedPane &pane = layout.panes.front();
    for (const std::size_t k : {std::size_t{20}, std::size_t{100}, std::size_t{180}}) {
        // The places are taken from three samples well inside the run. The colour is given some
        // slack, because a line's soft edge blends with what lies behind it, and an exact match
        // would depend on where the line falls within the pixel.
        const QPoint at(qRound(pane.x.pixelOf(run.timeOf(k))), qRound(pane.y.pixelOf(run.IL6[k])));
        QColor colour = image.pixelColor(at);
        QVERIFY2(std::abs(colour.blue() - kOkabeBlue.blue()) < 60 && colour.red() < 100, qPrintable(colour.name()));
    }
    // The envelope's blocks hold each block's extremes.
    const Run longRun = makeRun(BoxTexts(), Method::Euler);
    const RunEnvelope longEnvelope = envelopeOf(longRun);
    QCOMPARE(longEnvelope.low[0].size(), longRun.sampleCount() / RunEnvelope::kBlock);
    // Block 3 starts after three whole blocks, and its extremes are found here from the samples
    // themselves. Index 0 of the envelope is IL6. A drawing that uses blocks instead of samples
    // keeps a short peak only if these are exact.
    const auto block = std::span<const double>(longRun.IL6).subspan(3 * RunEnvelope::kBlock, RunEnvelope::kBlock);
    QCOMPARE(longEnvelope.high[0][3], *std::max_element(block.begin(), block.end()));
    QCOMPARE(longEnvelope.low[0][3], *std::min_element(block.begin(), block.end()));
}

void TestStudy::boxesAndLabelsNeverOverlap_data()
{
    // The view is a plain number which the test turns into one of three pictures; the loops below
    // make nine rows, three sizes by three views.
    QTest::addColumn<int>("view"); // 0 response, 1 error, 2 region
    QTest::addColumn<QSize>("size");
    for (const QSize size : {QSize(480, 340), QSize(900, 600), QSize(1600, 1000)})
        for (int view = 0; view < 3; ++view)
            QTest::newRow(
                qPrintable(QStringLiteral("view %1 at %2 x %3").arg(view).arg(size.width()).arg(size.height())))
                << view << size;
}

void TestStudy::boxesAndLabelsNeverOverlap()
{
    QFETCH(int, view);
    QFETCH(QSize, size);

    // Everything switched on: three panes, eight runs held, the cursors,
    // every method.
    std::vector<Run> runs;
    // Nine runs: the first is shown as the present one, the other eight as held. All of them exist
    // before the envelopes are made and before the pictures take pointers to them, since a vector
    // that grows would move its elements.
    for (const char *step : {"1", "2", "5", "10", "20", "50", "100", "200", "500"})
        runs.push_back(makeRun(boxesWithStep(step), Method::Euler));
    std::vector<RunEnvelope> envelopes;
    envelopes.reserve(runs.size());
    for (const Run &run : runs)
        envelopes.push_back(envelopeOf(run));
    std::vector<Method> methods;
    methods.reserve(kMethods.size());
    for (const MethodInfo &info : kMethods)
        methods.push_back(info.method);
    const std::optional<StepStudy> study = studySteps(boxesWithStep("50"), methods);

    PlotLayout layout;
    if (view == 0) {
        ResponsePicture picture;
        picture.shown = {Signal::IL6, Signal::IL7, Signal::UC2};
        for (std::size_t i = 0; i < runs.size(); ++i)
            picture.curves.push_back({&runs[i], &envelopes[i], i == 0 ? presentRunStyle() : heldRunStyle(i - 1),
                                      QStringLiteral("№%1").arg(i), QStringLiteral("явный Эйлер"), "euler"});
        picture.exact = runs[0].circuit;
        fitResponse(picture);
        // Two cursors bring in the readout, the second side box, and the labels at the cursors,
        // which are what could collide in this view.
        picture.cursors = std::array<double, 2>{1e-3, 2e-3};
        painted(
            size, [&](QPainter &p) { return paintResponse(p, size, picture); }, &layout);
    } else if (view == 1) {
        ErrorPicture picture;
        // The picture keeps a pointer into the optional, which is declared outside the branches
        // and so lives through the painting.
        picture.study = &*study;
        picture.methods = methods;
        picture.shown = {Signal::IL6, Signal::IL7, Signal::UC2};
        picture.boxStep = 5e-7;
        fitErrors(picture);
        painted(
            size, [&](QPainter &p) { return paintErrors(p, size, picture); }, &layout);
    } else {
        RegionPicture picture;
        picture.methods = methods;
        picture.eigenvalues = eigenvaluesOf(runs[0].circuit);
        // 150 µs lies between Euler's limit of 116 µs and rk4's of 381 µs, so the key has points
        // both inside and outside to name and grows longer.
        picture.step = 1.5e-4;
        fitRegion(picture);
        painted(
            size, [&](QPainter &p) { return paintRegion(p, size, picture); }, &layout);
    }

    const QRectF picture(QPointF(0, 0), QSizeF(size));
    // A view may leave a side box empty; those take no part in the comparison, but at least one
    // has to be there, or the checks below would pass for nothing.
    std::vector<QRectF> boxes;
    for (const QRectF &box : layout.sideBoxes)
        if (!box.isEmpty())
            boxes.push_back(box);
    QVERIFY(!boxes.empty());
    // QRectF counts rectangles that only share an edge as not intersecting, so boxes may touch.
    // The inner loop starts after i, which compares a pair once and never a box with itself.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        QVERIFY(picture.contains(boxes[i]));
        QVERIFY(!boxes[i].intersects(layout.plotArea));
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            QVERIFY(!boxes[i].intersects(boxes[j]));
    }
    for (const PlacedPane &pane : layout.panes) {
        QVERIFY(layout.plotArea.contains(pane.area));
        for (const PlacedPane &other : layout.panes)
            QVERIFY(&pane == &other || !pane.area.intersects(other.area));
    }
    // A label has to lie whole within one pane: half in one and half in the next does not count.
    // Only then is it compared with the labels after it.
    for (std::size_t i = 0; i < layout.labels.size(); ++i) {
        const QRectF &label = layout.labels[i];
        QVERIFY(std::any_of(layout.panes.begin(), layout.panes.end(),
                            [&label](const PlacedPane &pane) { return pane.area.contains(label); }));
        for (std::size_t j = i + 1; j < layout.labels.size(); ++j)
            QVERIFY2(!label.intersects(layout.labels[j]), qPrintable(QStringLiteral("labels %1 and %2").arg(i).arg(j)));
    }
    // The error view places its orders, limits, step and triangle; the
    // region view its points' names; the response view its cursors' numbers.
    QVERIFY(layout.labels.size() >= (view == 1 ? 3u : 2u));
}

void TestStudy::errorViewShowsEveryRun_data()
{
    QTest::addColumn<QString>("step"); // the step box's text; empty: its default
    // A box is passed as its number, with 0 for no change, so the box numbered 0 cannot be chosen
    // by a row.
    QTest::addColumn<int>("element");  // a box other than its default; 0: none
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("panes");
    QTest::addColumn<QSize>("size");

    QTest::newRow("the default study") << QString() << 0 << QString() << 1 << QSize(900, 600);
    QTest::newRow("the default study at the window's size") << QString() << 0 << QString() << 1 << QSize(700, 610);
    QTest::newRow("the default study, every variable") << QString() << 0 << QString() << 3 << QSize(900, 600);
    // A changed resistor and a step of 0.5 µs move the limits and the errors to other places than
    // the default circuit has, which tries the placing of labels on a different pattern of
    // markers.
    QTest::newRow("R6 of 30 Ом at a coarser step") << "50" << static_cast<int>(Box::R6) << "30" << 3 << QSize(900, 600);
    QTest::newRow("C2 of 5 мкФ") << QString() << static_cast<int>(Box::C2) << "5" << 1 << QSize(700, 610);
}

void TestStudy::errorViewShowsEveryRun()
{
    QFETCH(QString, step);
    QFETCH(int, element);
    QFETCH(QString, value);
    QFETCH(int, panes);
    QFETCH(QSize, size);

    BoxTexts boxes;
    if (!step.isEmpty())
        boxes[Box::Step] = step.toStdString();
    if (element != 0)
        boxes[static_cast<Box>(element)] = value.toStdString();
    const std::optional<StepStudy> study = studySteps(boxes, everyMethod());
    QVERIFY(study);
    ErrorPicture picture;
    picture.study = &*study;
    picture.methods = everyMethod();
    // The panes are the first ones of kSignals, so 1 means its first variable alone and 3 adds the
    // next two.
    for (int i = 0; i < panes; ++i)
        picture.shown.push_back(kSignals[static_cast<std::size_t>(i)].signal);
    picture.boxStep = makeRun(boxes, Method::Euler).IntegrationStep;
    // As «Вписать» fits the view.
    fitErrors(picture);
    // Painted twice, once for the words and once for the pixels. The layout is kept from the first
    // pass and used to read the image of the second, which holds because both have the same size
    // and resolution.
    const auto paint = [&](QPainter &p) { return paintErrors(p, size, picture); };
    PlotLayout layout;
    const std::vector<DrawnText> texts = textsOf(size, paint, &layout);
    const QImage image = painted(size, paint);

    // Every run with an error, or that diverged, is marked once in each pane:
    // in the pane, or in the band above it where it diverged or its error lies
    // beyond the axis.
    std::size_t marked = 0, beyond = 0;
    std::vector<Method> diverging;
    for (const Signal signal : picture.shown)
        for (const MethodStudy &entry : study->methods)
            for (const StudyRun &run : entry.runs) {
                // A run that broke off may have no error to give; it then counts as 0 here and is
                // still marked, because the test below asks about divergence first.
                const double error = run.maxError ? signalOf(*run.maxError, signal) : 0;
                if (!run.diverged && !(error > 0 && std::isfinite(error)))
                    continue;
                ++marked;
                // A run goes to the band if it diverged, or if it was unstable and its error
                // exceeds the top of the axis. A stable run is never expected there: the fit has
                // to keep it in sight, and one put into the band makes the counts differ at the
                // end. The ranges are indexed by signal, not by pane.
                if (run.diverged || (!run.stable && !(error <= picture.errors[static_cast<std::size_t>(signal)][1]))) {
                    ++beyond;
                    if (std::find(diverging.begin(), diverging.end(), entry.method) == diverging.end())
                        diverging.push_back(entry.method);
                }
            }
    // Without a marker in a band the checks of the bands would have nothing to find, so a row has
    // to bring at least one.
    QVERIFY(beyond > 0);
    QCOMPARE(layout.markers.size(), marked);
    std::size_t inBands = 0;
    // A marker has to lie whole in a pane or in a band, and no label may touch it. Counting those
    // in bands and comparing the sum afterwards also catches a marker that landed in the pane when
    // it should have gone above it.
    for (const QRectF &marker : layout.markers) {
        const bool inPane = std::any_of(layout.panes.begin(), layout.panes.end(),
                                        [&marker](const PlacedPane &pane) { return pane.area.contains(marker); });
        const bool inBand = std::any_of(layout.panes.begin(), layout.panes.end(),
                                        [&marker](const PlacedPane &pane) { return pane.band.contains(marker); });
        QVERIFY2(inPane || inBand, qPrintable(QStringLiteral("a marker at %1, %2").arg(marker.x()).arg(marker.y())));
        inBands += inBand;
        for (const QRectF &label : layout.labels)
            QVERIFY2(!label.intersects(marker),
                     qPrintable(QStringLiteral("a label at %1, %2 over a marker").arg(label.x()).arg(label.y())));
    }
    QCOMPARE(inBands, beyond);
    // The band's markers are painted, each in its method's colour.
    const QRectF &band = layout.panes.front().band;
    // One row of pixels through the middle of the band is searched. A single pixel of the exact
    // colour is enough, because other markers may cover part of this one and its edges are
    // blended.
    for (const Method method : diverging) {
        int pixels = 0;
        for (int x = qCeil(band.left()); x < band.right(); ++x)
            pixels += image.pixelColor(x, qRound(band.center().y())) == methodStyle(method).colour;
        QVERIFY2(pixels > 0, methodInfo(method).name.data());
    }
    // Every limit's value is written, and the band is named.
    const QString first = textWithin(texts, layout.panes.front().area);
    for (const MethodStudy &entry : study->methods)
        if (entry.limit.step)
            QVERIFY2(first.contains(QString::fromStdString(formatWithPrefix(*entry.limit.step, "с", ","))),
                     qPrintable(first));
    QVERIFY(std::any_of(texts.begin(), texts.end(),
                        [](const DrawnText &text) { return text.text == QStringLiteral("расходится"); }));
}

void TestStudy::responseTextsAreWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("allLines"); // every line of the boxes fits in the picture's height

    QTest::newRow("the window's plot") << QSize(700, 610) << true;
    QTest::newRow("the command line's picture") << QSize(900, 600) << true;
    // Here lines may be left out or end in an ellipsis for want of height, so only the rules about
    // edges and the runs' names are tested.
    QTest::newRow("the smallest window's") << QSize(480, 340) << false;
}

void TestStudy::responseTextsAreWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, allLines);

    const HeldRuns held;
    // Both cursors stand inside the run at times when the response has moved, so the differences
    // in the readout are small numbers but not zeros.
    const ResponsePicture picture = held.picture({3.3e-3, 7.7e-3});
    PlotLayout layout;
    const std::vector<DrawnText> texts = textsOf(
        size, [&](QPainter &p) { return paintResponse(p, size, picture); }, &layout);
    QCOMPARE(layout.sideBoxes.size(), std::size_t{2});
    // rk4's differences down at 10⁻¹⁶ A, written with the smallest prefixes.
    if (allLines) {
        // Box 0 is the key, box 1 the cursors' readout. A difference of 10⁻¹⁶ A reads 100 аА, so
        // the pattern looks for a digit, a space and one of the two prefixes. The plain space
        // matches because textWithin() has simplified the text.
        const QString readout = textWithin(texts, layout.sideBoxes[1]);
        QVERIFY2(readout.contains(QRegularExpression(QStringLiteral("\\d (а|ф)А"))), qPrintable(readout));
    }
    // No text runs out of the picture or of its box, none ends in an ellipsis.
    const QRectF whole = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (const DrawnText &text : texts) {
        QVERIFY2(whole.contains(text.rect), qPrintable(text.text));
        QVERIFY2(!allLines || !text.text.contains(QChar(0x2026)), qPrintable(text.text));
        // The box is chosen by the text's centre and must then hold all of it; a text that runs
        // over the frame is thereby caught, not passed over.
        for (const QRectF &box : layout.sideBoxes)
            if (box.contains(text.rect.center()))
                QVERIFY2(box.contains(text.rect), qPrintable(text.text));
    }
    // Each run's name is in the key whole.
    const QString key = textWithin(texts, layout.sideBoxes[0]);
    // The name and the label are simplified together, as the key's text was, so that special
    // spaces in them do not spoil the search.
    for (const ResponseCurve &curve : picture.curves)
        QVERIFY2(key.contains((curve.name + QStringLiteral(": ") + curve.label).simplified()), qPrintable(key));
}

void TestStudy::frameStaysWhileTheCursorsMove()
{
    // At 0 every run's value is 0; later the readout writes differences to
    // the exact response with powers of ten.
    const HeldRuns held;
    for (const QSize size : {QSize(700, 610), QSize(480, 340)}) {
        // Only the first cursor moves, from 0 to 3.3 ms. All else is equal, so a difference in the
        // frame can come only from the readout's text.
        const ResponsePicture atStart = held.picture({0, 7.7e-3}), later = held.picture({3.3e-3, 7.7e-3});
        const auto length = [](const ResponsePicture &picture) {
            qsizetype characters = 0;
            for (const KeyRow &row : cursorReadout(picture).rows)
                for (const QString &cell : row.cells)
                    characters += cell.size();
            return characters;
        };
        // Shows that the case is worth testing: the later readout is more than 20 characters
        // longer. Were they alike, equal frames would prove nothing about a box sized by its
        // present text.
        QVERIFY(length(later) > length(atStart) + 20);
        PlotLayout first, second;
        painted(
            size, [&](QPainter &p) { return paintResponse(p, size, atStart); }, &first);
        painted(
            size, [&](QPainter &p) { return paintResponse(p, size, later); }, &second);
        // The two layouts have to agree in the plot, the side boxes and the panes. If the
        // readout's width followed its text, the curves would shift under the pointer while a
        // cursor is dragged.
        QCOMPARE(first.plotArea, second.plotArea);
        QCOMPARE(first.sideBoxes, second.sideBoxes);
        QCOMPARE(first.panes.size(), second.panes.size());
        for (std::size_t i = 0; i < first.panes.size(); ++i)
            QCOMPARE(first.panes[i].area, second.panes[i].area);
    }
}

void TestStudy::textsThroughTheOneFormatter_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    // The strings are made here, while the rows are being written, and the test itself only
    // compares them. The separator is added to the row names, so that the two passes of the loop
    // do not repeat a name.
    const Run run = makeRun(BoxTexts(), Method::Euler);
    const Run coarse = makeRun(boxesWithStep("5000"), Method::RungeKutta4);
    for (const char *separator : {",", "."}) {
        const std::string sep = separator;
        const QString point = QString::fromStdString(sep);
        const std::vector<QString> one = runLabels({&run}, sep);
        QTest::newRow(qPrintable("a run alone " + point))
            << point << one[0] << QStringLiteral("явный Эйлер, h = 10 нс");
        const std::vector<QString> two = runLabels({&run, &coarse}, sep);
        QTest::newRow(qPrintable("what differs " + point))
            << point << two[1] << QStringLiteral("Рунге–Кутта 4, h = 50 мкс");
        // Two decimals are kept and zeros at the end dropped: 1.9937 gives 1,99, while 0.9987
        // rounds to 1,00 and is written 1.
        QTest::newRow(qPrintable("an order " + point)) << point << orderText(1.9937, sep) << "порядок 1" + point + "99";
        QTest::newRow(qPrintable("an order of one " + point)) << point << orderText(0.9987, sep) << "порядок 1";
        QTest::newRow(qPrintable("no order " + point))
            << point << orderText(std::nullopt, sep) << QStringLiteral("порядок не определён");

        ResponsePicture picture;
        picture.decimalSeparator = sep;
        // The second cursor stands before the first, so Δt is 1 − 3.191 = −2.191 ms and 1/Δt is
        // −456.4 Hz. Both signs are negative, which brings the true minus into the rows. No curve
        // is needed for the times.
        picture.cursors = std::array<double, 2>{3.191e-3, 1e-3};
        const KeyBox readout = cursorReadout(picture);
        QTest::newRow(qPrintable("a cursor's time " + point))
            << point << readout.rows[1].cells[1] << "3" + point + "191 мс";
        QTest::newRow(qPrintable("Δt with a true minus " + point))
            << point << readout.rows[2].cells[1] << "−2" + point + "191 мс";
        QTest::newRow(qPrintable("1/Δt " + point)) << point << readout.rows[3].cells[1] << "−456" + point + "4 Гц";

        RegionPicture region;
        region.decimalSeparator = sep;
        region.methods = {Method::Euler};
        // The eigenvalue times 10 ns is −5.217777 × 10⁻⁵, rounded to four digits as −5,218 × 10⁻⁵.
        // Index, minus and exponent are all typeset characters, not plain ASCII.
        region.eigenvalues = {{-5217.776983835345, 0}};
        region.step = 1e-8;
        QTest::newRow(qPrintable("a point typeset " + point))
            << point << regionKey(region).rows[3].cells[0] << "hλ₁ = −5" + point + "218 × 10⁻⁵";
    }
}

void TestStudy::textsThroughTheOneFormatter()
{
    QFETCH(QString, separator);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
    QVERIFY(noEnotation(shown));
    // A plain hyphen would mean that a number bypassed the formatter, which writes the true minus.
    // The dash in a method's name is a different character and passes.
    QVERIFY(!shown.contains(QLatin1Char('-')));
    // Only this way round: with a point as separator, the labels still have a comma between the
    // method and the step.
    if (separator == QLatin1String(","))
        QVERIFY(!shown.contains(QLatin1Char('.')));
}

void TestStudy::responseCsvHoldsTheCurves_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QChar>("field");
    // The field separator gives way to the decimal one: with decimal commas the cells are parted
    // by semicolons, or a number would fall into two cells.
    QTest::newRow("comma") << "," << QChar(';');
    QTest::newRow("point") << "." << QChar(',');
}

void TestStudy::responseCsvHoldsTheCurves()
{
    QFETCH(QString, separator);
    QFETCH(QChar, field);

    const Run run = makeRun(boxesWithStep("5000"), Method::Euler);
    // Twice the step of the present run, so 100 samples that end at 9.9 ms, while the present run
    // goes on to 9.95 ms. The last row thus lies beyond this run.
    const Run held = makeRun(boxesWithStep("10000"), Method::BackwardEuler);
    const RunEnvelope envelope = envelopeOf(run), heldEnvelope = envelopeOf(held);
    ResponsePicture picture;
    picture.decimalSeparator = separator.toStdString();
    picture.shown = {Signal::IL6, Signal::UC2};
    picture.curves.push_back({&run, &envelope, presentRunStyle(), QStringLiteral("текущий"), {}, "euler"});
    picture.curves.push_back(
        {&held, &heldEnvelope, heldRunStyle(0), QStringLiteral("№1"), {}, "held 1 backward-euler"});
    picture.exact = run.circuit;
    fitResponse(picture);
    // One column a sample of the present run: its values come back exactly.
    const QStringList lines = QString::fromStdString(responseCsv(picture, 200)).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 202); // the header, 200 rows and the last line's end
    QCOMPARE(lines[0], QStringLiteral("t (s)%1IL6 exact (A)%1IL6 euler (A)%1IL6 held 1 backward-euler (A)%1"
                                      "UC2 exact (V)%1UC2 euler (V)%1UC2 held 1 backward-euler (V)")
                           .arg(field));
    const auto number = [&separator](const QString &text) {
        return QString(text).replace(separator, QStringLiteral(".")).toDouble();
    };
    for (const int k : {0, 37, 120, 199}) {
        // Seven cells: the time, then for each of the two signals the exact value, the present run
        // and the held one. IL6 of the present run is therefore cell 2 and UC2 of it cell 5.
        const QStringList cells = lines[k + 1].split(field);
        QCOMPARE(cells.size(), 7);
        QCOMPARE(number(cells[0]), run.timeOf(static_cast<std::size_t>(k)));
        QCOMPARE(number(cells[2]), run.IL6[static_cast<std::size_t>(k)]);
        QCOMPARE(number(cells[5]), run.UC2[static_cast<std::size_t>(k)]);
        const double exact = exactResponse(run.circuit, run.timeOf(static_cast<std::size_t>(k)))->IL6;
        QVERIFY(std::fabs(number(cells[1]) - exact) <= 1e-12);
        // The held run, at half as many samples, ends a sample before.
        QCOMPARE(cells[3].isEmpty(), k == 199);
    }
    QVERIFY(!lines[1].contains(QLatin1Char(' ')) && !lines[1].contains(QStringLiteral("−")));
}

void TestStudy::studyAndRegionCsv()
{
    const std::vector<Method> methods = {Method::Euler, Method::RungeKutta4};
    const std::optional<StepStudy> study = studySteps(boxesWithStep("50"), methods);
    QVERIFY(study);
    ErrorPicture picture;
    picture.study = &*study;
    picture.methods = methods;
    picture.shown = {Signal::IL6};
    picture.decimalSeparator = ",";
    const QStringList lines = QString::fromStdString(errorCsv(picture)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines[0], QStringLiteral("method;h (s);samples;stable;diverged;IL6 error (A);IL6 order"));
    // One row for a run and one header. The observed order is a column here, not a row of its own
    // as in the table, so it adds nothing to the count.
    QCOMPARE(lines.size(), 1 + static_cast<int>(study->methods[0].runs.size() + study->methods[1].runs.size()));
    const QStringList first = lines[1].split(QLatin1Char(';'));
    QCOMPARE(first[0], QStringLiteral("euler"));
    // The first run of a method is at the step of the box: 10 ms over 0.5 µs makes 20000 samples.
    // The CSV writes the count plainly, the table below groups its digits with a narrow space.
    QCOMPARE(first[2], QStringLiteral("20000"));
    QCOMPARE(QString(first[5]).replace(',', '.').toDouble(), study->methods[0].runs[0].maxError->IL6);
    // The table says the same, in the one formatter.
    const std::vector<std::vector<QString>> table = errorTable(picture);
    QCOMPARE(table[1][2], QStringLiteral("20\u202F000"));
    QCOMPARE(table[1][4], QString::fromStdString(formatWithPrefix(study->methods[0].runs[0].maxError->IL6, "А", ",")));
    QVERIFY(std::any_of(table.begin(), table.end(), [](const std::vector<QString> &row) {
        return row[1] == QStringLiteral("наблюдаемый порядок") && row[4].startsWith(QStringLiteral("порядок 4"));
    }));

    RegionPicture region;
    region.methods = {Method::Euler, Method::Trapezoid};
    region.eigenvalues = {{-1000, 2000}};
    region.step = 1e-3;
    region.decimalSeparator = ".";
    // z is −1 + 2j. For Euler R = 1 + z = 2j, so |R| is 2; for the trapezoid R = (0.5 + j) / (1.5
    // − j), and |R| = √(1.25 / 3.25) = 0.62017. One method is thus outside its region and the
    // other inside at the same point.
    QCOMPARE(QString::fromStdString(regionCsv(region)),
             QStringLiteral("lambda re (1/s),lambda im (1/s),h (s),z re,z im,|R| euler,|R| trapezoid\n"
                            "-1000,2000,0.001,-1,2,2,0.6201736729460423\n"));
}

void TestStudy::copiedTableIsForASpreadsheet_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("comma") << ",";
    QTest::newRow("point") << ".";
}

void TestStudy::copiedTableIsForASpreadsheet()
{
    QFETCH(QString, separator);

    const std::vector<Method> methods = {Method::Euler, Method::RungeKutta4};
    const std::optional<StepStudy> study = studySteps(boxesWithStep("50"), methods);
    QVERIFY(study);
    ErrorPicture picture;
    picture.study = &*study;
    picture.methods = methods;
    picture.shown = {Signal::IL6, Signal::UC2};
    picture.decimalSeparator = separator.toStdString();
    const std::vector<std::vector<QString>> table = errorTable(picture);
    // The sheet has the table's rows and columns, but its numbers are for calculation: unit and
    // prefix leave the cells, and the full digits take the place of the rounded ones.
    const std::vector<std::vector<QString>> sheet = errorSheet(picture);

    // Cell for cell as the table shown, the units in the header.
    QCOMPARE(sheet.size(), table.size());
    for (std::size_t r = 0; r < sheet.size(); ++r)
        QCOMPARE(sheet[r].size(), table[r].size());
    QCOMPARE(sheet[0],
             (std::vector<QString>{QStringLiteral("Метод"), QStringLiteral("Шаг h, с"), QStringLiteral("Отсчётов"),
                                   QStringLiteral("Устойчивость"), QStringLiteral("Погрешность IL6, А"),
                                   QStringLiteral("Погрешность UC2, В")}));

    // Every number plain, in the separator, and read back exactly.
    const QString other = separator == QStringLiteral(",") ? QStringLiteral(".") : QStringLiteral(",");
    // Gives nothing for a cell that is not a number, so that a word in its place fails the
    // comparison and is not taken for 0.
    const auto read = [&](const QString &cell) {
        bool ok = false;
        const double value = QString(cell).replace(separator, QStringLiteral(".")).toDouble(&ok);
        return ok ? std::optional(value) : std::nullopt;
    };
    // Walks down the sheet beside the study, starting below the header. A method takes one row for
    // each run and then one for its observed order, so the two loops depend on that arrangement,
    // and the last check finds rows left over.
    std::size_t r = 1;
    for (const MethodStudy &entry : study->methods) {
        for (const StudyRun &run : entry.runs) {
            const std::vector<QString> &row = sheet[r++];
            for (const QString &cell : row)
                QVERIFY2(!cell.contains(other) && !cell.contains(QChar(0x202F)) && !cell.contains(QChar(0x2212)),
                         qPrintable(cell));
            // Compared without a tolerance of the test's own: the text has to carry enough digits
            // for the same number to come back.
            QCOMPARE(read(row[1]), std::optional(run.step));
            QCOMPARE(row[2], QString::number(run.samples));
            // A run that broke off has a word in place of its error, so this is asked before the
            // numbers are read.
            if (run.diverged) {
                QCOMPARE(row[4], QStringLiteral("разошёлся"));
            } else if (run.maxError) {
                QCOMPARE(read(row[4]), std::optional(run.maxError->IL6));
                QCOMPARE(read(row[5]), std::optional(run.maxError->UC2));
            }
        }
        // The observed order whole, not to the two decimals shown.
        const std::vector<QString> &orders = sheet[r++];
        QCOMPARE(orders[1], QStringLiteral("наблюдаемый порядок"));
        // The order can be missing when the runs do not allow one to be found; the cell then says
        // so in words, as the table does.
        if (entry.order.IL6)
            QCOMPARE(read(orders[4]), entry.order.IL6);
        else
            QVERIFY(orders[4].startsWith(QStringLiteral("порядок не определён")));
    }
    QCOMPARE(r, sheet.size());
}

void TestStudy::errorKeyTellsTheStepFromTheLimit_data()
{
    QTest::addColumn<double>("boxStep"); // s
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("step");

    // Euler's limit for the default circuit is 116,0398 µs.
    QTest::newRow("far from it: four digits") << 1e-8 << "  предел шага: 116 мкс"
                                              << "шаг в поле: 10 нс";
    // At four digits both would read 116. A fifth makes them 116,04 and 116,03, and both are
    // written with it.
    QTest::newRow("just below") << 1.1603e-4 << "  предел шага: 116,04 мкс"
                                << "шаг в поле: 116,03 мкс";
    // Five digits give 116,04 for both, and six give 116,040 for both; the seventh parts 116,0398
    // from 116,0400. Without it the key would show a step equal to the limit when it lies above
    // it.
    QTest::newRow("just above") << 1.1604e-4 << "  предел шага: 116,0398 мкс"
                                << "шаг в поле: 116,04 мкс";
}

void TestStudy::errorKeyTellsTheStepFromTheLimit()
{
    QFETCH(double, boxStep);
    QFETCH(QString, limit);
    QFETCH(QString, step);

    StepStudy study;
    const CircuitAnalysis analysis = analyseCircuit(makeRun(BoxTexts(), Method::Euler).circuit, boxStep);
    // A study made by hand with the method and its limit and no runs, which is enough for the key
    // and spares the work of a real one. Index 0 of the limits is Euler's.
    study.methods.push_back({Method::Euler, (*analysis.stepLimits)[0], {}, {}, {}});
    ErrorPicture picture;
    picture.study = &study;
    picture.methods = {Method::Euler};
    picture.boxStep = boxStep;
    picture.decimalSeparator = ",";
    QStringList rows;
    for (const KeyRow &row : errorKey(picture).rows)
        rows << row.cells.front();
    // The rows are searched as whole strings, so the indent of the limit's row counts. On failure
    // all the rows are printed, joined by bars.
    QVERIFY2(rows.contains(limit) && rows.contains(step), qPrintable(rows.join(u'|')));
}

// A GUI application is needed here, unlike for tests of numbers alone, because fonts and their
// metrics do not work without one.
QTEST_MAIN(TestStudy)
#include "tst_study.moc"
