// The step response's measurements: against hand-worked samples, against the
// exact response in 384 bits with its crossings found by bisection, and for
// the responses that have no step, no steady state or no finite samples.

#include "model/Analysis.h"
#include "model/Boxes.h"
#include "model/ExactComparison.h"
#include "model/Measurements.h"
#include "model/MethodRun.h"
#include "model/Signals.h"
#include "tests/HighPrecision.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace zorvek;

namespace {

using Changes = std::map<Box, std::string>;

// Starts from default-constructed texts and overwrites just the boxes named in changes, so a test
// states what differs from the default circuit and nothing else.
BoxTexts boxesWith(const Changes &changes)
{
    BoxTexts boxes;
    for (const auto &[box, text] : changes)
        boxes[box] = text;
    return boxes;
}

// A quantity as the test expects it: a value within tolerance, or a gap.
struct Expected {
    // When this is empty the gap below must say why. When it holds a number, matches() ignores the
    // gap stored here and demands None of the measurement itself.
    std::optional<double> value;
    MeasureGap gap = MeasureGap::None;
};

Expected is(double value) { return {value, MeasureGap::None}; }
Expected none(MeasureGap gap) { return {std::nullopt, gap}; }

// A missing value matches only with the very same gap, so the right absence for the wrong reason
// fails. The tolerance is absolute and callers scale it. A NaN on either side fails, since its
// comparison with the tolerance is false.
bool matches(const Measure &measured, const Expected &expected, double tolerance)
{
    if (!expected.value)
        return !measured.value && measured.gap == expected.gap;
    return measured.value && measured.gap == MeasureGap::None &&
           std::fabs(*measured.value - *expected.value) <= tolerance;
}

QByteArray shown(const Measure &measured)
{
    // Seventeen significant digits tell any two doubles apart, so a failure by the last bit still
    // shows in the message.
    return measured.value ? QByteArray::number(*measured.value, 'g', 17)
                          : QByteArray("no value: ") + measureGapName(measured.gap).data();
}

// The quantities in a fixed order, each the name of its column in tables.
struct Quantity {
    const char *name;
    // A pointer to member lets one loop read the same quantity from several StepMeasurements, such
    // as a run's, the exact response's and their difference.
    Measure StepMeasurements::*member;
};

// workedSamples_data() adds its columns in this order and its rows stream their expectations in
// the same order. All six have the type Expected, so the compiler does not notice when the order
// here and the rows part ways.
constexpr Quantity kQuantities[] = {
    {"peak", &StepMeasurements::peak},           {"peakTime", &StepMeasurements::peakTime},
    {"overshoot", &StepMeasurements::overshoot}, {"riseTime", &StepMeasurements::riseTime},
    {"settling2", &StepMeasurements::settling2}, {"settling5", &StepMeasurements::settling5},
};

// QVERIFY2 returns from this helper alone. A failure is recorded against the running test, but the
// caller goes on with its next line.
void verifyAllMissing(const StepMeasurements &measured, MeasureGap gap, const QByteArray &where)
{
    for (const Quantity &quantity : kQuantities) {
        const Measure &m = measured.*quantity.member;
        QVERIFY2(!m.value && m.gap == gap, (where + ", " + quantity.name + ": " + shown(m)).constData());
    }
}

// The exact response in 384 bits: at any time, and at every sample of a run.
class Reference {
public:
    // Builds the samples by the recurrence x(k+1) = exponential x(k) + response, where both
    // factors belong to one step h and are worked out once. That costs one propagation for the
    // whole run instead of one for each sample.
    Reference(const CircuitParams &circuit, double h, std::size_t count)
        : m_system(reference::systemOf(circuit)), m_h(h)
    {
        const reference::Propagation one = reference::propagate(m_system, h);
        reference::Vector x;
        for (std::size_t k = 0; k < count; ++k) {
            // Stored before the step is taken, so that index 0 is the start and index k belongs to
            // the time k h.
            m_samples.push_back(x);
            reference::Vector next;
            // The new state goes into next because all three rows need the old x. Writing into x
            // directly would feed the new first component into the second row.
            for (std::size_t i = 0; i < 3; ++i)
                next[i] =
                    ((one.exponential[i][0] * x[0] + one.exponential[i][1] * x[1]) + one.exponential[i][2] * x[2]) +
                    one.response[i];
            x = next;
        }
    }

    std::size_t count() const { return m_samples.size(); }
    double time(std::size_t k) const { return static_cast<double>(k) * m_h; }
    double sample(std::size_t k, Signal signal) const
    {
        // The enumerator serves as the index, so Signal must number its values in the order of the
        // reference's state components. Rounding to double happens here, after the recurrence has
        // run in full precision.
        return m_samples[k][static_cast<std::size_t>(signal)].toDouble();
    }
    // Goes from 0 to t in a single propagation, with no term for a starting state, so it is the
    // response from rest. Each call costs a whole propagation, which is why the tests bracket a
    // crossing with stored samples before they search with this.
    double at(double t, Signal signal) const
    {
        return reference::propagate(m_system, t).response[static_cast<std::size_t>(signal)].toDouble();
    }

    // Where f changes from false to true within [from, to], f(from) false
    // and f(to) true.
    static double bisect(double from, double to, const std::function<bool(double)> &f)
    {
        // Each round keeps f false at from and true at to. After 44 halvings the bracket has
        // shrunk by 2^44, about 1.8e13, so a bracket one step wide adds no error that counts
        // beside tolerances such as h / 20. The ends are not checked: with a wrong bracket the
        // result drifts to one of them.
        for (int i = 0; i < 44; ++i) {
            const double middle = (from + to) / 2;
            (f(middle) ? to : from) = middle;
        }
        return (from + to) / 2;
    }

    // The largest of g over [from, to], g unimodal there, by golden sections.
    static double argmax(double from, double to, const std::function<double(double)> &g)
    {
        // About 0.618. Over [0, 1] the two inner points are 0.382 and 0.618.
        const double ratio = (std::sqrt(5.0) - 1) / 2;
        // If g(a) < g(b) the top cannot lie left of a, so from moves up to a; otherwise to moves
        // down to b. Each round keeps 61.8 % of the interval, and 60 rounds leave about 3e-13 of
        // it.
        for (int i = 0; i < 60; ++i) {
            const double a = to - ratio * (to - from), b = from + ratio * (to - from);
            (g(a) < g(b) ? from : to) = g(a) < g(b) ? a : b;
        }
        return (from + to) / 2;
    }

private:
    reference::System m_system;
    double m_h;
    std::vector<reference::Vector> m_samples;
};

} // namespace

// The macro has to stand at global scope, outside the unnamed namespace. The alias is needed too:
// written out, the map type has a comma that the preprocessor would take for a second argument.
Q_DECLARE_METATYPE(Changes)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(Expected)

class TestMeasurements : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that one adds. Renaming one without the other breaks the pair.
    void workedSamples_data();
    void workedSamples();
    void exactAgreesWithTheContinuousResponse_data();
    void exactAgreesWithTheContinuousResponse();
    void fallingResponseMirrorsRising();
    void zeroStepWithinRounding();
    void noSteadyStateToSettleTo_data();
    void noSteadyStateToSettleTo();
    void runBesideExact();
    void divergedRun();
    void exactFollowedInPiecesIsTheComparisonsCurve();
};

void TestMeasurements::workedSamples_data()
{
    QTest::addColumn<std::vector<double>>("samples"); // at t = k seconds
    QTest::addColumn<double>("steadyState");
    for (const Quantity &quantity : kQuantities)
        QTest::addColumn<Expected>(quantity.name);

    // Rise: 10 % (1) a quarter into [0, 1], 90 % (9) five sixths into [1, 2].
    // Bands: 0,5 is left at 3 and met at 4 exactly; 0,2 is left at 4 (10,5)
    // and met half way to 5 (9,9).
    QTest::newRow("rising, overshoots 20 %") << std::vector<double>{0, 4, 10, 12, 10.5, 9.9, 10.1, 10} << 10.0 << is(12)
                                             << is(3) << is(20) << is(1.5833333333333333) << is(4.5) << is(4);
    // Only the peak changes its sign. The overshoot is a share of the step and the rest are times,
    // so these stay positive and equal to the row above.
    QTest::newRow("falling, the same mirrored")
        << std::vector<double>{0, -4, -10, -12, -10.5, -9.9, -10.1, -10} << -10.0 << is(-12) << is(3) << is(20)
        << is(1.5833333333333333) << is(4.5) << is(4);
    // From 2 down to -2: a step of -4, the lowest sample its peak.
    QTest::newRow("falling from a start of its own, no overshoot")
        << std::vector<double>{2, 1, -1, -1.9, -1.99, -2} << -2.0 << is(-2) << is(5) << none(MeasureGap::NoOvershoot)
        << is(2 + 0.6 / 0.9 - 0.4) << is(3 + 0.02 / 0.09) << is(2 + 0.8 / 0.9);
    // 10 % is reached at 1 but 90 % never is, and one missing crossing is enough to leave no rise
    // time. The peak is simply the last sample.
    QTest::newRow("still rising at the end")
        << std::vector<double>{0, 1, 2, 3, 4} << 10.0 << is(4) << is(4) << none(MeasureGap::NoOvershoot)
        << none(MeasureGap::NotReached) << none(MeasureGap::NotSettled) << none(MeasureGap::NotSettled);
    // In both bands at 2, out of the 2 % one again at the last sample.
    QTest::newRow("leaves the band at its last sample")
        << std::vector<double>{0, 9, 9.9, 9.7} << 10.0 << is(9.9) << is(2) << none(MeasureGap::NoOvershoot)
        << is(1 - 1.0 / 9) << none(MeasureGap::NotSettled) << is(1 + 0.5 / 0.9);
    // The third sample passes 10 by 1e-11, a share of 1e-12 of the step, which counts as rounding.
    // The peak still reports that sample as it is, at 2. On the first segment 10 % falls at 0.1
    // and 90 % at 0.9, hence the rise of 0.8.
    QTest::newRow("a pass by a rounding is no overshoot")
        << std::vector<double>{0, 10, 10 * (1 + 1e-12), 10} << 10.0 << is(10 * (1 + 1e-12)) << is(2)
        << none(MeasureGap::NoOvershoot) << is(0.8) << is(0.98) << is(0.95);
    QTest::newRow("no step") << std::vector<double>{0, 1, -1, 0} << 0.0 << none(MeasureGap::ZeroStep)
                             << none(MeasureGap::ZeroStep) << none(MeasureGap::ZeroStep) << none(MeasureGap::ZeroStep)
                             << none(MeasureGap::ZeroStep) << none(MeasureGap::ZeroStep);
    // The step is 1e-13 while the samples swing by 1, so it is lost in the response's own
    // rounding. The next row has the same step with samples no larger than it, and there it
    // counts: the threshold is relative to the response, not a fixed size.
    QTest::newRow("a step of a rounding beside the response")
        << std::vector<double>{0, 1, -1, 0} << 1e-13 << none(MeasureGap::ZeroStep) << none(MeasureGap::ZeroStep)
        << none(MeasureGap::ZeroStep) << none(MeasureGap::ZeroStep) << none(MeasureGap::ZeroStep)
        << none(MeasureGap::ZeroStep);
    QTest::newRow("a small step that is one") << std::vector<double>{0, 1e-13, 1e-13} << 1e-13 << is(1e-13) << is(1)
                                              << none(MeasureGap::NoOvershoot) << is(0.8) << is(0.98) << is(0.95);
    const double inf = std::numeric_limits<double>::infinity();
    // A single infinite sample takes all six quantities away, even those that the finite samples
    // before it could have given.
    QTest::newRow("a sample beyond the range")
        << std::vector<double>{0, 5, inf, 10} << 10.0 << none(MeasureGap::Diverged) << none(MeasureGap::Diverged)
        << none(MeasureGap::Diverged) << none(MeasureGap::Diverged) << none(MeasureGap::Diverged)
        << none(MeasureGap::Diverged);
    // An empty vector has no first sample to measure a step from, so it must get a gap of its own
    // rather than ZeroStep.
    QTest::newRow("no samples") << std::vector<double>{} << 10.0 << none(MeasureGap::NoSamples)
                                << none(MeasureGap::NoSamples) << none(MeasureGap::NoSamples)
                                << none(MeasureGap::NoSamples) << none(MeasureGap::NoSamples)
                                << none(MeasureGap::NoSamples);
}

void TestMeasurements::workedSamples()
{
    QFETCH(std::vector<double>, samples);
    QFETCH(double, steadyState);
    // With a spacing of 1 s a time in the results reads directly as a sample index, fractions
    // included.
    const StepMeasurements measured = measureSamples(samples, 1.0, steadyState);
    for (const Quantity &quantity : kQuantities) {
        // QFETCH needs the column's name as an identifier in the source, and here the loop
        // supplies it, so the cell is looked up by name. The type id has to be the one the column
        // was added with for the cast to hold.
        const Expected expected = *static_cast<const Expected *>(QTest::qData(quantity.name, qMetaTypeId<Expected>()));
        const Measure &m = measured.*quantity.member;
        // Relative above 1 and absolute below: an expected 20 allows 2e-11, an expected 0.8 allows
        // 1e-12. For a missing value the tolerance plays no part.
        QVERIFY2(matches(m, expected, 1e-12 * std::max(1.0, std::fabs(expected.value.value_or(0)))),
                 (QByteArray(quantity.name) + ": " + shown(m)).constData());
    }
}

void TestMeasurements::exactAgreesWithTheContinuousResponse_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<bool>("oscillates"); // the dominant mode is a pair
    QTest::newRow("underdamped: the default circuit") << Changes{{Box::Step, "100"}} << true;
    QTest::newRow("overdamped: C2 = 10 µF")
        << Changes{{Box::C2, "10"}, {Box::Step, "1000"}, {Box::AnalysisTime, "3"}} << false;
    // Fast enough a ring that a step of 1 µs misses its turns by 7 % of a step.
    QTest::newRow("stiff: C2 = 1 nF") << Changes{{Box::C2, "0,001"}, {Box::Step, "10"}} << true;
    // A pair rings, but the real mode outlasts it.
    QTest::newRow("a real mode dominates a pair: R3 = 10 Ω") << Changes{{Box::R3, "0,01"}, {Box::Step, "100"}} << false;
}

// Finds each quantity again from the reference curve by a route of its own: samples narrow the
// place down to one or two steps, then at() and a search refine it. What measureExact() got from
// samples is held against that within a fraction of h.
void TestMeasurements::exactAgreesWithTheContinuousResponse()
{
    QFETCH(Changes, changes);
    QFETCH(bool, oscillates);
    const AnalysisInputs inputs = readAnalysisInputs(boxesWith(changes));
    const double h = inputs.step;
    const auto count = static_cast<std::size_t>(*inputs.samples);
    const StateMeasurements measured = measureExact(inputs.circuit, h, count);
    // The target comes from this analysis and not from the reference, so the test takes the steady
    // state as given and checks the measurements made against it.
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, h);
    const Reference exact(inputs.circuit, h, count);

    for (const SignalInfo &info : kSignals) {
        const Signal signal = info.signal;
        const StepMeasurements &m = signalOf(measured, signal);
        const double target = signalOf(*analysis.steadyState, signal);
        const double step = target - exact.sample(0, signal);
        const double sign = step < 0 ? -1 : 1;
        // Measured from the first sample and turned by the sign of the step, so that it grows
        // towards the target for falling signals as well. One set of comparisons then serves both
        // directions.
        const auto deviation = [&](double x) { return sign * (x - exact.sample(0, signal)); };
        const QByteArray where = QByteArray(info.name.data()) + ": ";

        // The peak: the reference's largest sample, within a sample of the
        // continuous response's largest value.
        std::size_t peak = 0;
        for (std::size_t k = 1; k < count; ++k)
            if (deviation(exact.sample(k, signal)) > deviation(exact.sample(peak, signal)))
                peak = k;
        QVERIFY2(m.peak.value && m.peakTime.value, (where + shown(m.peak)).constData());
        QVERIFY2(std::fabs(*m.peak.value - exact.sample(peak, signal)) <= 1e-12 * std::fabs(step),
                 (where + shown(m.peak)).constData());
        QCOMPARE(*m.peakTime.value, exact.time(peak));
        // The samples on either side of the largest one enclose the true top, as argmax needs. A
        // largest sample at either end of the run, as in a response still creeping up, has only
        // one neighbour, so this check is left out.
        if (peak > 0 && peak + 1 < count) {
            const double top = Reference::argmax(exact.time(peak - 1), exact.time(peak + 1),
                                                 [&](double t) { return deviation(exact.at(t, signal)); });
            QVERIFY2(std::fabs(top - *m.peakTime.value) <= h,
                     (where + "peak at " + QByteArray::number(top)).constData());
        }
        // How far the peak goes beyond the steady state in the direction of the step; negative
        // when it stays short. With a step of 10 and a peak of 12 this is 2, an overshoot of 20 %.
        const double passed = deviation(exact.sample(peak, signal)) - std::fabs(step);
        if (passed > 1e-9 * std::fabs(step))
            QVERIFY2(m.overshoot.value && std::fabs(*m.overshoot.value - passed / std::fabs(step) * 100) <= 1e-9,
                     (where + "overshoot " + shown(m.overshoot)).constData());
        else
            QVERIFY2(!m.overshoot.value && m.overshoot.gap == MeasureGap::NoOvershoot,
                     (where + "overshoot " + shown(m.overshoot)).constData());

        // 10 % and 90 %: where the continuous response first reaches them.
        const auto firstReaching = [&](double share) {
            const double level = share * std::fabs(step);
            // Sample 0 has a deviation of 0 and lies below both levels, so the search starts at 1.
            // It stops at the first sample to reach the level, which leaves k - 1 below it and k
            // at or above it, the bracket bisect expects.
            std::size_t k = 1;
            while (k + 1 < count && deviation(exact.sample(k, signal)) < level)
                ++k;
            return Reference::bisect(exact.time(k - 1), exact.time(k),
                                     [&](double t) { return deviation(exact.at(t, signal)) >= level; });
        };
        const double rise = firstReaching(0.9) - firstReaching(0.1);
        QVERIFY2(
            m.riseTime.value && std::fabs(*m.riseTime.value - rise) <= h / 20,
            (where + "rise time " + shown(m.riseTime) + " against " + QByteArray::number(rise, 'g', 17)).constData());

        // Settling: the continuous response's last entry into the band.
        for (const auto &[share, settling] :
             {std::pair{0.02, &StepMeasurements::settling2}, std::pair{0.05, &StepMeasurements::settling5}}) {
            const double width = share * std::fabs(step);
            // Walks back from the end to the last sample outside the band. It needs no check for
            // 0: the first sample is a whole step away from the target, far outside a band of 5 %
            // of it.
            std::size_t last = count - 1;
            while (std::fabs(exact.sample(last, signal) - target) <= width)
                --last;
            // If the final sample were outside the band, last + 1 would lie past the end and
            // nothing would enclose an entry.
            QVERIFY(last + 1 < count);
            const double entered = Reference::bisect(exact.time(last), exact.time(last + 1), [&](double t) {
                return std::fabs(exact.at(t, signal) - target) <= width;
            });
            const Measure &s = m.*settling;
            QVERIFY2(s.value && std::fabs(*s.value - entered) <= h / 4,
                     (where + "settling " + QByteArray::number(share) + ": " + shown(s) + " against " +
                      QByteArray::number(entered, 'g', 17))
                         .constData());
        }
    }

    // The period of the pair that decays the slowest: late in the run, where
    // the other modes have died, consecutive upward crossings of the steady
    // state are a period apart.
    const MeasurementComparison comparison = measureDivergedRun(inputs.circuit, h, count);
    // Covers the circuit without a ringing pair and also the one whose pair dies before the real
    // mode. Neither has a period to compare, so the test ends here.
    if (!oscillates) {
        QCOMPARE(comparison.dampedPeriod.gap, MeasureGap::NotOscillatory);
        return;
    }
    QVERIFY(comparison.dampedPeriod.value);
    const double period = *comparison.dampedPeriod.value;
    const double target = analysis.steadyState->UC2;
    const auto above = [&](double t) { return exact.at(t, Signal::UC2) > target; };
    // After the loop the signal is not above the target at t and is above it at t + period / 64,
    // so this stretch holds an upward crossing. Downward ones are stepped over.
    double t = exact.time(count / 2);
    while (above(t) || !above(t + period / 64))
        t += period / 64;
    const double first = Reference::bisect(t, t + period / 64, above);
    // The next upward crossing is looked for within a 64th of the claimed period either way. If
    // the claim were further off than that, bisect would run to an end of the bracket, about 1.6 %
    // out, and the tolerance of 1e-6 would catch it.
    const double second = Reference::bisect(first + period * 63 / 64, first + period * 65 / 64, above);
    QVERIFY2(std::fabs((second - first) - period) <= 1e-6 * period,
             qPrintable(QStringLiteral("%1 against %2").arg(second - first, 0, 'g', 17).arg(period, 0, 'g', 17)));
}

void TestMeasurements::fallingResponseMirrorsRising()
{
    // Both sources turned round turn the response round, sample for sample:
    // a falling response measures as the rising one does, its peak its lowest.
    BoxTexts rising, falling;
    // These must remain the negatives of the default E1 and I8, which the rising circuit uses.
    // Changing a default without changing them here breaks the mirror.
    falling[Box::E1] = "-30";
    falling[Box::I8] = "-10";
    for (BoxTexts *boxes : {&rising, &falling})
        (*boxes)[Box::Step] = "10";
    const MeasurementComparison up = measureRun(makeRun(rising, Method::Euler));
    const MeasurementComparison down = measureRun(makeRun(falling, Method::Euler));
    for (const SignalInfo &info : kSignals) {
        for (const auto side : {&MeasurementComparison::run, &MeasurementComparison::exact}) {
            const StepMeasurements &a = signalOf(up.*side, info.signal);
            const StepMeasurements &b = signalOf(down.*side, info.signal);
            const QByteArray where =
                QByteArray(info.name.data()) + (side == &MeasurementComparison::run ? ", run" : ", exact");
            for (const Quantity &quantity : kQuantities) {
                const Measure &ma = a.*quantity.member;
                const Measure &mb = b.*quantity.member;
                QVERIFY2(ma.value, (where + ", " + quantity.name + ": " + shown(ma)).constData());
                // Compared with no tolerance: changing a sign is exact in floating point and
                // rounding to nearest is symmetric, so both runs go through the same magnitudes.
                // Only the peak carries the sign.
                const double expected = quantity.member == &StepMeasurements::peak ? -*ma.value : *ma.value;
                QVERIFY2(mb.value && *mb.value == expected,
                         (where + ", " + quantity.name + ": " + shown(mb) + " against " + shown(ma)).constData());
            }
        }
    }
}

void TestMeasurements::zeroStepWithinRounding()
{
    // E1 = R6 I8: IL6 and UC2 swing and come back to a steady state that is
    // zero but for the rounding of R6 I8; IL7 steps to I8.
    const BoxTexts boxes = boxesWith({{Box::R6, "3000"}, {Box::Step, "100"}});
    const MeasurementComparison comparison = measureRun(makeRun(boxes, Method::Euler));
    QVERIFY(comparison.steadyState);
    // Small but not required to be 0. A measurement that tested the step for equality with zero
    // would take this remainder for a real one.
    QVERIFY(std::fabs(comparison.steadyState->UC2) < 1e-12);
    for (const Signal signal : {Signal::IL6, Signal::UC2}) {
        const QByteArray name = signalInfo(signal).name.data();
        verifyAllMissing(signalOf(comparison.run, signal), MeasureGap::ZeroStep, name + ", run");
        verifyAllMissing(signalOf(comparison.exact, signal), MeasureGap::ZeroStep, name + ", exact");
        // The difference names the same gap as the two sides it is formed from.
        verifyAllMissing(signalOf(comparison.difference, signal), MeasureGap::ZeroStep, name + ", difference");
    }
    // The gap belongs to a signal and not to the run: IL7 has a real step in the same circuit and
    // is still measured.
    QVERIFY(comparison.exact.IL7.riseTime.value && comparison.run.IL7.riseTime.value);

    // No sources: nothing moves at all.
    const MeasurementComparison still = measureRun(makeRun(boxesWith({{Box::E1, "0"}, {Box::I8, "0"}}), Method::Euler));
    for (const SignalInfo &info : kSignals)
        verifyAllMissing(signalOf(still.exact, info.signal), MeasureGap::ZeroStep, info.name.data());
}

void TestMeasurements::noSteadyStateToSettleTo_data()
{
    QTest::addColumn<Changes>("changes");
    // The analysis time must end before the growing samples leave the range of a double, since
    // makeRun() throws OverflowError then, as divergedRun() relies on, and there would be nothing
    // to measure.
    QTest::newRow("a growing mode: R6 = −300 Ω") << Changes{{Box::R6, "-300"}, {Box::AnalysisTime, "0,1"}};
    QTest::newRow("no losses: R3 = R6 = 0, A singular")
        << Changes{{Box::R3, "0"}, {Box::R6, "0"}, {Box::AnalysisTime, "0,1"}};
}

void TestMeasurements::noSteadyStateToSettleTo()
{
    QFETCH(Changes, changes);
    const MeasurementComparison comparison = measureRun(makeRun(boxesWith(changes), Method::Euler));
    for (const SignalInfo &info : kSignals) {
        verifyAllMissing(signalOf(comparison.run, info.signal), MeasureGap::NoSteadyState, info.name.data());
        verifyAllMissing(signalOf(comparison.exact, info.signal), MeasureGap::NoSteadyState, info.name.data());
    }
    // An undefined A leaves no exact response either.
    CircuitParams undefined = readAnalysisInputs(BoxTexts()).circuit;
    // Set on the parameters after they have been read, so the zero reaches measureExact()
    // directly. It has to answer with the gap.
    undefined.L6 = 0;
    verifyAllMissing(measureExact(undefined, 1e-6, 100).UC2, MeasureGap::NoSteadyState, "L6 = 0");
}

void TestMeasurements::runBesideExact()
{
    // The exercise's run: near the exact response, and the difference is the
    // run's value less the exact one's.
    const Run run = makeRun(BoxTexts(), Method::Euler);
    const MeasurementComparison comparison = measureRun(run);
    const double h = run.IntegrationStep;
    for (const SignalInfo &info : kSignals) {
        const StepMeasurements &r = signalOf(comparison.run, info.signal);
        const StepMeasurements &e = signalOf(comparison.exact, info.signal);
        const StepMeasurements &d = signalOf(comparison.difference, info.signal);
        for (const Quantity &quantity : kQuantities) {
            const Measure &rm = r.*quantity.member, &em = e.*quantity.member, &dm = d.*quantity.member;
            const QByteArray where = QByteArray(info.name.data()) + ", " + quantity.name;
            QVERIFY2(rm.value && em.value && dm.value, where.constData());
            QCOMPARE(*dm.value, *rm.value - *em.value);
            // Times get an absolute bound in steps, 50 ns at h = 10 ns, because Euler's error
            // shifts the curve by a few samples. Peak and overshoot get a share of the exact
            // value.
            const bool time =
                quantity.member != &StepMeasurements::peak && quantity.member != &StepMeasurements::overshoot;
            // Euler's error at h = 10 ns: a few samples in time, a small share in value.
            QVERIFY2(std::fabs(*dm.value) <= (time ? 5 * h : 1e-3 * std::fabs(*em.value)),
                     (where + ": " + shown(dm) + " of " + shown(em)).constData());
        }
    }
}

void TestMeasurements::divergedRun()
{
    // A run that left the 64-bit range has no measurements; the exact
    // response at its times still has them.
    // Twice Euler's limit: each step grows the pair by 1.36.
    const BoxTexts boxes = boxesWith({{Box::Step, "20000"}, {Box::AnalysisTime, "1000"}});
    // Read separately because makeRun() throws for these boxes and leaves no Run to take the
    // circuit and the step from.
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    QVERIFY_THROWS_EXCEPTION(OverflowError, makeRun(boxes, Method::Euler));
    const MeasurementComparison comparison =
        measureDivergedRun(inputs.circuit, inputs.step, static_cast<std::size_t>(*inputs.samples));
    for (const SignalInfo &info : kSignals) {
        // The run's gap carries over to the difference, although the exact side has its values.
        verifyAllMissing(signalOf(comparison.run, info.signal), MeasureGap::Diverged, info.name.data());
        verifyAllMissing(signalOf(comparison.difference, info.signal), MeasureGap::Diverged, info.name.data());
        QVERIFY(signalOf(comparison.exact, info.signal).settling2.value);
    }
    // The period comes from the circuit's modes, so a run that blew up does not cost it.
    QVERIFY(comparison.dampedPeriod.value);
}

void TestMeasurements::exactFollowedInPiecesIsTheComparisonsCurve()
{
    // Across the anchors of the exact response, in pieces of any length.
    const BoxTexts boxes = boxesWith({{Box::Step, "10"}, {Box::AnalysisTime, "1"}});
    const Run run = makeRun(boxes, Method::Euler);
    ExactCurve curve;
    QVERIFY(compareWithExact(run.circuit, run, &curve));
    Outcome<StreamedComparison> streamed = StreamedComparison::of(run.circuit, run.IntegrationStep);
    QVERIFY(streamed);
    const std::size_t count = run.sampleCount();
    // Above 49152 samples the pieces below grow long as well: 1, 10, 73, 514, 3601 and 25210 cover
    // 29409 samples, and a seventh is cut to what is left, at least 19744.
    QVERIFY(count > std::size_t{3} * 16384);
    std::vector<double> il6(count), il7(count), uc2(count);
    for (std::size_t done = 0, piece = 1; done < count; piece = piece * 7 + 3) {
        const std::size_t length = std::min(piece, count - done);
        // Each call carries on where the last one stopped, so the pieces have to be asked for in
        // order and without gaps. The offset by done puts each one behind its predecessor.
        QVERIFY(streamed.value->follow(length, il6.data() + done, il7.data() + done, uc2.data() + done));
        done += length;
    }
    // Equality without a tolerance: cutting the curve into pieces may not change even the last bit
    // of a sample.
    QVERIFY(il6 == curve.IL6);
    QVERIFY(il7 == curve.IL7);
    QVERIFY(uc2 == curve.UC2);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMeasurements)
#include "tst_measurements.moc"
