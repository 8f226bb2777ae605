// A plot's axis: its 1-2-5 and decade ticks, and the pixel mapping that
// zooms and pans keep.

#include "plots/PlotAxis.h"

#include <QtTest>

#include <cmath>
#include <vector>

using namespace zorvek;

// Checks PlotAxis with numbers and strings alone, no painter needed. Qt Test runs the private
// slots in their declared order; a slot ending in _data fills a table, and the slot of the same
// name then runs once for each row. No state passes between slots, so a case can be added or moved
// alone.
class TestPlotAxis : public QObject {
    Q_OBJECT

private slots:
    void niceSteps_data();
    void niceSteps();
    void linearAxisTicks_data();
    void linearAxisTicks();
    void logarithmicAxisTicks_data();
    void logarithmicAxisTicks();
    void axisMapsZoomsAndPans();
};

void TestPlotAxis::niceSteps_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("step");
    // A step is the span over the count, taken up to the next 1, 2 or 5 times a power of ten: 10 /
    // 5 = 2 stands, 7 / 3 = 2.33 becomes 5, 7 / 1 becomes 10. A span of 0 gives 1, a step that
    // still advances.
    QTest::newRow("ten in five") << 10.0 << 5 << 2.0;
    QTest::newRow("one in ten") << 1.0 << 10 << 0.1;
    QTest::newRow("rounded up to five") << 7.0 << 3 << 5.0;
    QTest::newRow("up to the next decade") << 7.0 << 1 << 10.0;
    QTest::newRow("small") << 0.045 << 9 << 0.005;
    QTest::newRow("nothing to cut") << 0.0 << 5 << 1.0;
}

void TestPlotAxis::niceSteps()
{
    QFETCH(double, span);
    QFETCH(int, count);
    QFETCH(double, step);
    // The slack is a share of the step, as the steps run from 0.005 to 10; it needs an expected
    // step above 0.
    QVERIFY(std::fabs(niceStep(span, count) - step) <= 1e-12 * step);
}

void TestPlotAxis::linearAxisTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxMajor");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("a run's 10 ms in ms") << 0.0 << 0.01 << 6 << ","
                                         << "м" << QStringList{"0", "2", "4", "6", "8", "10"};
    QTest::newRow("volts with a true minus") << -20.0 << 25.0 << 5 << ","
                                             << "" << QStringList{"−20", "−10", "0", "10", "20"};
    QTest::newRow("milliamperes") << 0.0 << 0.021 << 5 << ","
                                  << "м" << QStringList{"0", "5", "10", "15", "20"};
    // 2.5 µs over 5 gives steps of 0.5 µs, so the whole numbers carry the decimal too.
    QTest::newRow("microseconds with a decimal") << 1e-6 << 3.5e-6 << 5 << ","
                                                 << "мк" << QStringList{"1,0", "1,5", "2,0", "2,5", "3,0", "3,5"};
    // The count bounds the step, not the labels: 0.6 / 6 = 0.1 is kept, and with a tick on both
    // ends that makes seven.
    QTest::newRow("a point separator") << -0.3 << 0.3 << 6 << "."
                                       << "м" << QStringList{"−300", "−200", "−100", "0", "100", "200", "300"};
    QTest::newRow("kilovolts") << 0.0 << 4.2e3 << 5 << ","
                               << "к" << QStringList{"0", "1", "2", "3", "4"};
}

void TestPlotAxis::linearAxisTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxMajor);
    QFETCH(QString, separator);
    QFETCH(QString, prefix);
    QFETCH(QStringList, labels);
    const PlotAxis axis(low, high, AxisScale::Linear, 0, 500);
    QCOMPARE(QString::fromUtf8(axis.prefix()), prefix);
    QStringList shown;
    for (const AxisTick &tick : axis.ticks(maxMajor, separator.toStdString())) {
        QVERIFY(tick.major);
        QVERIFY(tick.value >= low - 1e-12 && tick.value <= high + 1e-12);
        shown << QString::fromStdString(tick.label);
    }
    QCOMPARE(shown, labels);
}

void TestPlotAxis::logarithmicAxisTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxMajor");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("minor");
    QTest::newRow("every decade") << 1e-9 << 1e-3 << 8
                                  << QStringList{"10⁻⁹", "10⁻⁸", "10⁻⁷", "10⁻⁶", "10⁻⁵", "10⁻⁴", "10⁻³"} << true;
    // Thirteen decades do not fit in five ticks, so only exponents divisible by five are shown and
    // the minor ticks go.
    QTest::newRow("every fifth of thirteen") << 1e-12 << 1.0 << 5 << QStringList{"10⁻¹⁰", "10⁻⁵", "10⁰"} << false;
    QTest::newRow("positive exponents") << 0.5 << 2e3 << 6 << QStringList{"10⁰", "10¹", "10²", "10³"} << true;
}

void TestPlotAxis::logarithmicAxisTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxMajor);
    QFETCH(QStringList, labels);
    QFETCH(bool, minor);
    const PlotAxis axis(low, high, AxisScale::Logarithmic, 0, 500);
    QStringList shown;
    bool minorShown = false;
    for (const AxisTick &tick : axis.ticks(maxMajor, ",")) {
        // The slack is relative here: a fixed 1e-12 would be as large as the lowest end tested.
        QVERIFY(tick.value >= low * (1 - 1e-12) && tick.value <= high * (1 + 1e-12));
        if (tick.major)
            shown << QString::fromStdString(tick.label);
        minorShown = minorShown || !tick.major;
    }
    QCOMPARE(shown, labels);
    QCOMPARE(minorShown, minor);
}

void TestPlotAxis::axisMapsZoomsAndPans()
{
    // A vertical axis growing upward: -1 at the bottom row, 1 at the top.
    const PlotAxis y(-1, 1, AxisScale::Linear, 300, 100);
    QCOMPARE(y.pixelOf(-1), 300.0);
    // Two units over 200 pixels, with the rows counted downward: 300 - 1.5 * 100 = 150.
    QCOMPARE(y.pixelOf(0.5), 150.0);
    QCOMPARE(y.valueAt(250), -0.5);

    // The value under the pointer stays under it while the rest closes in.
    const PlotAxis zoomed = y.zoomedAbout(150, 0.5);
    // The factor 0.5 halves the span from 2 to 1: the ends move to -0.25 and 0.75, which leaves
    // 0.5 where it was.
    QVERIFY(std::fabs(zoomed.valueAt(150) - 0.5) < 1e-12);
    QVERIFY(std::fabs((zoomed.high() - zoomed.low()) - 1.0) < 1e-12);
    // Dragged 50 pixels down: what was at 150 lies at 200.
    const PlotAxis panned = y.pannedBy(50);
    QVERIFY(std::fabs(panned.pixelOf(0.5) - 200) < 1e-9);
    // A rectangle dragged from 250 to 150 shows -0.5 .. 0.5.
    const PlotAxis boxed = y.between(250, 150);
    QVERIFY(std::fabs(boxed.low() + 0.5) < 1e-12 && std::fabs(boxed.high() - 0.5) < 1e-12);

    // Decades lie evenly: 1e-4 halfway between 1e-6 and 1e-2.
    const PlotAxis h(1e-6, 1e-2, AxisScale::Logarithmic, 0, 400);
    QVERIFY(std::fabs(h.pixelOf(1e-4) - 200) < 1e-9);
    // Four decades over 400 pixels make 100 pixels a decade, so 300 is 1e-3. The ratio is
    // compared, as the values are small.
    QVERIFY(std::fabs(h.valueAt(300) / 1e-3 - 1) < 1e-12);
    const PlotAxis closer = h.zoomedAbout(100, 0.5);
    QVERIFY(std::fabs(closer.valueAt(100) / 1e-5 - 1) < 1e-12);
    // Halving acts on the decades: four become two, a ratio of 1e2 between the ends.
    QVERIFY(std::fabs(closer.high() / closer.low() / 1e2 - 1) < 1e-9);

    // Fitting leaves a margin and spreads a single value.
    const PlotAxis fitted = PlotAxis::fitting(0, 10, AxisScale::Linear, 0, 100);
    QVERIFY(fitted.low() < 0 && fitted.high() > 10);
    const PlotAxis single = PlotAxis::fitting(5, 5, AxisScale::Linear, 0, 100);
    QVERIFY(single.low() < 5 && single.high() > 5);
    QCOMPARE(QString::fromStdString(powerOfTen(-8)), QStringLiteral("10⁻⁸"));
}

// No GUI application is made, as only numbers and text are handled here. The moc include is needed
// because Q_OBJECT stands in a source file.
QTEST_GUILESS_MAIN(TestPlotAxis)
#include "tst_plotaxis.moc"
