/*
 * Checks the circuit analysis (modes, steady state, exact response, step limits and stability
 * verdicts) against answers derived here by other means. Box texts are turned into circuit values
 * by the same reader the analysis uses, and each result is then compared with hand-expanded
 * formulas, an extended-precision Runge-Kutta run, a high-precision reference, or what an actual
 * Euler run does. The helpers in the unnamed namespace supply those independent answers and share
 * no state. Most tests are table-driven: a data slot lists box changes, and the test slot of the
 * same name runs once for each row. The last tests cover undefined equations, overflow and
 * unreadable boxes, where the exact reason text matters as much as the failure.
 */
#include "model/Analysis.h"
#include "model/AnalysisReport.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/ExactComparison.h"
#include "model/ExactSeries.h"
#include "model/Transient.h"
#include "tests/HighPrecision.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace zorvek;

namespace {

using Real = long double;
using Complex = std::complex<Real>;

// Element boxes changed from the defaults, as "box=text" pairs.
using Changes = QList<QPair<int, QString>>;

// Starts from the default texts and applies the pairs in order, so a later pair for the same box
// wins. The lossless test relies on this when it appends zero resistances after a row's own
// changes. Texts use a decimal comma: "0,2" reads as 0.2, while "0.2" is refused.
BoxTexts boxesWith(const Changes &changes)
{
    BoxTexts boxes;
    for (const auto &[box, text] : changes)
        boxes[static_cast<Box>(box)] = text.toStdString();
    return boxes;
}

// Goes through the model's own reader, so the values come back in SI units whatever unit a box
// uses: a C2 text of "0,5" becomes 5e-7 F. A text that does not parse throws from here.
CircuitParams circuitOf(const BoxTexts &boxes) { return readAnalysisInputs(boxes).circuit; }

std::array<Real, 3> asArray(const CircuitState &x) { return {x.IL6, x.IL7, x.UC2}; }

std::array<double, 3> asDoubles(const CircuitState &x) { return {x.IL6, x.IL7, x.UC2}; }

// The coefficients of det(lambda I - A) = lambda^3 + c2 lambda^2 + c1 lambda + c0,
// expanded by hand from the circuit's equations.
std::array<Real, 3> characteristicCubic(const CircuitParams &c)
{
    // One operand of each quotient is widened first, so the division itself is done in long
    // double; dividing two doubles and widening afterwards would keep a double's rounding error.
    const Real a = c.R3 / static_cast<Real>(c.L6), d = c.R6 / static_cast<Real>(c.L7);
    const Real alpha = 1 / static_cast<Real>(c.L6), beta = 1 / static_cast<Real>(c.L7);
    const Real gamma = 1 / static_cast<Real>(c.C2);
    // The constant term comes first, so index i holds the factor of lambda^i. The default circuit,
    // with a = 5000, d = 6000, alpha = 5, beta = 20 and gamma = 2e6, gives {2.6e11, 8e7, 11000}.
    // With R3 = R6 = 0 both a and d vanish, the constant term is zero and one root is zero.
    return {a * beta * gamma + alpha * gamma * d, a * d + beta * gamma + alpha * gamma, a + d};
}

// Its roots sorted as the analysis sorts them: a real one by bisection, the
// other two from the quadratic left.
std::vector<Complex> cubicRoots(const std::array<Real, 3> &k)
{
    const auto p = [&](Real x) { return ((x + k[2]) * x + k[1]) * x + k[0]; };
    // No root is larger in magnitude than one plus the largest coefficient, so the cubic is
    // negative at -bound and positive at +bound, and the bisection starts with a sign change.
    Real bound = 1 + std::max({std::fabs(k[0]), std::fabs(k[1]), std::fabs(k[2])});
    Real low = -bound, high = bound;
    // The loop normally ends when the midpoint can no longer lie strictly between the ends, that
    // is, when they are neighbouring numbers. A root at zero needs the most steps: with an 80-bit
    // long double the interval halves down to about 2^-16445, which the cap of 20000 still allows.
    for (int i = 0; i < 20000 && low < high; ++i) {
        const Real middle = (low + high) / 2;
        if (middle == low || middle == high)
            break;
        (p(middle) < 0 ? low : high) = middle;
    }
    // The ends are now neighbours around the root; the one with the smaller residual is kept. For
    // an exact zero root this gives exactly 0, so the undamped pair left over has a real part of
    // exactly zero too.
    const Real r = std::fabs(p(low)) < std::fabs(p(high)) ? low : high;
    // lambda^3 + c2 lambda^2 + c1 lambda + c0 = (lambda - r)(lambda^2 + s lambda + t)
    const Real s = k[2] + r, t = k[1] + r * s;
    // For the default circuit r is about -5218, so s is about 5782 and t about 4.98e7. The
    // discriminant is negative, which gives the damped pair -2891 ± 6440 j.
    const Real discriminant = s * s - 4 * t;
    // The braces make r the single element; parentheses would ask for a vector of a given size.
    std::vector<Complex> roots{r};
    if (discriminant < 0) {
        const Complex upper(-s / 2, std::sqrt(-discriminant) / 2);
        roots.insert(roots.end(), {std::conj(upper), upper});
    } else {
        // The root of larger magnitude first, the other from the product, to keep digits.
        const Real big = (s >= 0 ? -s - std::sqrt(discriminant) : -s + std::sqrt(discriminant)) / 2;
        // big is zero only when s and the discriminant both are, a double root at zero; the other
        // root is then zero as well, and the quotient would be 0 / 0.
        roots.insert(roots.end(), {big, big == 0 ? 0 : t / big});
    }
    std::sort(roots.begin(), roots.end(), [](Complex x, Complex y) {
        // Both members of a conjugate pair carry the same -s / 2, so the exact comparison of real
        // parts ties and the one with the negative imaginary part comes first. The tests match
        // modes by index and depend on this order.
        return x.real() < y.real() || (x.real() == y.real() && x.imag() < y.imag());
    });
    return roots;
}

// Classical Runge-Kutta of order 4 in extended precision from the zero state.
class RungeKutta {
public:
    explicit RungeKutta(const CircuitParams &c) : m_c(c) {}

    // Takes one step of h from the stored state. The four slopes must be computed before the state
    // changes, since each trial point is built from the same starting state.
    void advance(Real h)
    {
        const auto k1 = slope(m_x);
        const auto k2 = slope(shifted(m_x, k1, h / 2));
        const auto k3 = slope(shifted(m_x, k2, h / 2));
        const auto k4 = slope(shifted(m_x, k3, h));
        for (int i = 0; i < 3; ++i)
            m_x[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
    const std::array<Real, 3> &state() const { return m_x; }

private:
    std::array<Real, 3> slope(const std::array<Real, 3> &x) const
    {
        // The state order is IL6, IL7, UC2 everywhere in these tests. From the zero state the
        // default circuit gives slopes {0, 30 / 0.05 = 600 A/s, -0.01 / 5e-7 = -20000 V/s}, so the
        // sources alone set it moving.
        return {(x[2] - m_c.R3 * x[0]) / m_c.L6, (m_c.E1 - x[2] - m_c.R6 * x[1]) / m_c.L7,
                (x[1] - x[0] - m_c.I8) / m_c.C2};
    }
    static std::array<Real, 3> shifted(const std::array<Real, 3> &x, const std::array<Real, 3> &k, Real h)
    {
        return {x[0] + h * k[0], x[1] + h * k[1], x[2] + h * k[2]};
    }

    CircuitParams m_c;
    // The exact response and the Euler runs also start from zero, which is what makes their
    // samples comparable with this one.
    std::array<Real, 3> m_x{0, 0, 0};
};

// Each method's amplification R(z), its step x_{k+1} = R(h lambda) x_k on
// x' = lambda x: the power series and the fractions written out here.
Complex amplification(Method method, Complex z)
{
    // The constants are wrapped in Real because the arithmetic operators of std::complex accept
    // scalars of its own value type only; a plain int or double would not compile here.
    switch (method) {
    case Method::Euler:
        return Real(1) + z;
    case Method::BackwardEuler:
        return Real(1) / (Real(1) - z);
    case Method::Trapezoid:
        return (Real(1) + z / Real(2)) / (Real(1) - z / Real(2));
    case Method::RungeKutta4:
        return Real(1) + z + z * z / Real(2) + z * z * z / Real(6) + z * z * z * z / Real(24);
    case Method::Heun:
        return Real(1) + z + z * z / Real(2);
    }
    // Reached only by a value outside the five methods above.
    return 0;
}

// Where rk4 meets |R| = 1 on the negative real axis: R(x) = 1 between -3
// and -2, where R falls through 1, by bisection.
Real rungeKuttaRealReach()
{
    // R(-3) = 1 - 3 + 4.5 - 4.5 + 3.375 = 1.375 and R(-2) = 1 - 2 + 2 - 4/3 + 2/3 = 1/3, so the
    // ends lie on either side of 1. The loop keeps R above 1 at low and at most 1 at high.
    Real low = -3, high = -2;
    // 200 halvings are more than a long double can resolve on a unit interval; the surplus passes
    // no longer move the result.
    for (int i = 0; i < 200; ++i) {
        const Real middle = (low + high) / 2;
        (amplification(Method::RungeKutta4, middle).real() > 1 ? low : high) = middle;
    }
    return -high;
}

// Returns the message of the model's Error, or an empty string when the run completes, so a test
// can compare against std::string() to assert success. Exceptions of other types pass through and
// fail the test.
std::string runFailure(const BoxTexts &boxes)
{
    SimulationState state;
    try {
        RunTransient(state, boxes);
    } catch (const Error &error) {
        return error.what();
    }
    return {};
}

// Where the high-precision reference and the model differ, in units of the
// last place of the variable's scale, the largest |x| the reference takes.
struct UlpsOff {
    std::array<double, 3> worst{0, 0, 0};
    std::array<double, 3> scale{0, 0, 0};
};

// Works in two passes because the unit of error depends on each variable's largest value over the
// whole sequence. A sample near a zero crossing is thus judged by the size of the swing and not by
// its own tiny value. The model sequence must have at least as many entries as the exact one,
// whose length drives the loops.
UlpsOff ulpsOff(const std::vector<std::array<double, 3>> &model, const std::vector<reference::Vector> &exact)
{
    UlpsOff off;
    for (const reference::Vector &x : exact)
        for (std::size_t i = 0; i < 3; ++i)
            off.scale[i] = std::max(off.scale[i], std::fabs(x[i].toDouble()));
    // The difference is formed in high precision and rounded to double afterwards; converting the
    // reference first would add a rounding error as large as the one being measured.
    for (std::size_t k = 0; k < exact.size(); ++k)
        for (std::size_t i = 0; i < 3; ++i)
            off.worst[i] = std::max(off.worst[i], std::fabs((reference::Big(model[k][i]) - exact[k][i]).toDouble()) /
                                                      reference::ulpOf(off.scale[i]));
    return off;
}

QString describeOff(const UlpsOff &off)
{
    // Each arg() replaces the lowest-numbered marker left, so the three errors must be supplied
    // before the three scales.
    return QStringLiteral("IL6 %1, IL7 %2, UC2 %3 units of %4, %5, %6")
        .arg(off.worst[0])
        .arg(off.worst[1])
        .arg(off.worst[2])
        .arg(off.scale[0])
        .arg(off.scale[1])
        .arg(off.scale[2]);
}

// Euler's run of the boxes: its UC2's distance from the steady state shrinks
// over the second half of the run when stable, and grows otherwise.
void settlesAsJudged(const BoxTexts &boxes, const CircuitAnalysis &analysis, bool stable)
{
    // The analysis passed in must have a steady state, because its UC2 is dereferenced below. A
    // failing check here returns from this helper alone, so callers make it their last statement.
    SimulationState run;
    RunTransient(run, boxes);
    const std::size_t count = run.UC2.size();
    const auto largestDeviation = [&](std::size_t from, std::size_t to) {
        // Taking the largest deviation over a window, not a single sample, keeps the oscillation's
        // zero crossings from deciding the result.
        double largest = 0;
        for (std::size_t k = from; k < to; ++k)
            largest = std::max(largest, std::fabs(run.UC2[k] - analysis.steadyState->UC2));
        return largest;
    };
    // Compares the second quarter of the run with the fourth. A run of 200 samples compares 50 to
    // 99 with 150 to 199; the first quarter is left out, where faster modes still die away.
    const double middle = largestDeviation(count / 4, count / 2), end = largestDeviation(3 * count / 4, count);
    QVERIFY2((end < middle) == stable, qPrintable(QStringLiteral("%1 then %2").arg(middle).arg(end)));
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration. A
// slot ending in _data is not run as a test: it is paired by name with the slot it serves, so the
// two need not stand together. A new test has to be declared here to be run.
class TestAnalysis : public QObject {
    Q_OBJECT

private slots:
    void eigenvaluesSolveTheCharacteristicCubic_data();
    void eigenvaluesSolveTheCharacteristicCubic();
    void steadyStateIsWhereTheResponseSettles_data();
    void steadyStateIsWhereTheResponseSettles();
    void losslessCircuitFollowsItsClosedForm_data();
    void losslessCircuitFollowsItsClosedForm();
    void exactCurveAgreesWithRungeKutta_data();
    void exactCurveAgreesWithRungeKutta();
    void chosenSamplesAreTheCurvesOwn();
    void eulerErrorHalvesWithTheStep();
    void stepLimitSeparatesDecayFromGrowth_data();
    void stepLimitSeparatesDecayFromGrowth();
    void stepLimitsBoundEachMethodsStableSteps_data();
    void stepLimitsBoundEachMethodsStableSteps();
    void signedStepDecidesStability_data();
    void exactSeriesIsTheResponseAtEachTime_data();
    void exactSeriesIsTheResponseAtEachTime();
    void exactResponseHoldsOnStiffCircuits_data();
    void exactResponseHoldsOnStiffCircuits();
    void exactSeriesStaysOnTheResponse_data();
    void exactSeriesStaysOnTheResponse();
    void signedStepDecidesStability();
    void undefinedEquationHasNoNumbers_data();
    void undefinedEquationHasNoNumbers();
    void overflowingResponseIsNotANumber();
    void readingFailuresNameTheirBox_data();
    void readingFailuresNameTheirBox();
    void analysisReadsTheBoxesAsARunDoes();
    void failingSampleCountKeepsTheRest_data();
    void failingSampleCountKeepsTheRest();
};

void TestAnalysis::eigenvaluesSolveTheCharacteristicCubic_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::newRow("default circuit: a real mode and a damped pair") << Changes{};
    QTest::newRow("large capacitor: three real modes") << Changes{{int(Box::C2), "500"}};
    // Here the constant coefficient vanishes, which gives one zero mode and a pair at ±7071 j.
    // This row exercises the tolerances that cannot be relative to a mode's own size.
    QTest::newRow("no resistance: singular, undamped") << Changes{{int(Box::R3), "0"}, {int(Box::R6), "0"}};
    QTest::newRow("fast inductor") << Changes{{int(Box::L7), "0,0001"}, {int(Box::R6), "1"}};
}

void TestAnalysis::eigenvaluesSolveTheCharacteristicCubic()
{
    QFETCH(Changes, changes);
    const CircuitParams circuit = circuitOf(boxesWith(changes));
    const std::vector<Complex> expected = cubicRoots(characteristicCubic(circuit));

    const CircuitAnalysis analysis = analyseCircuit(circuit, 1e-8);
    QVERIFY2(analysis.modes, analysis.modes.reason.c_str());
    QCOMPARE(analysis.modes->size(), std::size_t{3});
    Real scale = 0;
    for (const Complex &lambda : expected)
        scale = std::max(scale, std::abs(lambda));
    Real limit = std::numeric_limits<Real>::infinity();
    for (std::size_t i = 0; i < 3; ++i) {
        const Mode &mode = (*analysis.modes)[i];
        const Complex lambda = expected[i];
        // The second term matters for a mode at or near zero, where a purely relative tolerance
        // would demand an exact match; it allows 1e-15 of the largest mode instead.
        QVERIFY2(std::abs(Complex(mode.re, mode.im) - lambda) <= 1e-12L * std::abs(lambda) + 1e-15L * scale,
                 qPrintable(QStringLiteral("mode %1: %2 + %3 i, expected %4 + %5 i")
                                .arg(i)
                                .arg(mode.re, 0, 'g', 17)
                                .arg(mode.im, 0, 'g', 17)
                                .arg(double(lambda.real()), 0, 'g', 17)
                                .arg(double(lambda.imag()), 0, 'g', 17)));
        // A mode on the imaginary axis may keep a rounding error's real part.
        if (std::fabs(lambda.real()) > 1e-9L * scale) {
            QVERIFY(mode.timeConstant);
            // The time constant is -1 / Re(lambda), so adding 1 / Re(lambda) should give zero. For
            // the default real mode, -5218 1/s, it is about 0.19 ms.
            QVERIFY(std::fabs(*mode.timeConstant + 1 / lambda.real()) <= 1e-12L / std::fabs(lambda.real()));
        }
        // A damped frequency must be present exactly for the oscillating modes: a real mode has
        // none, even if its imaginary part is a rounding error.
        QCOMPARE(mode.dampedFrequency.has_value(), std::fabs(lambda.imag()) > 1e-9L * scale);
        if (mode.dampedFrequency) {
            QVERIFY(std::fabs(*mode.dampedFrequency - std::fabs(lambda.imag())) <= 1e-12L * std::fabs(lambda));
            QVERIFY(std::fabs(*mode.dampedFrequencyHz * 2 * std::numbers::pi - *mode.dampedFrequency) <=
                    1e-14 * *mode.dampedFrequency);
        }
        // Euler multiplies a mode by 1 + h lambda, and |1 + h lambda|^2 = 1 + 2 h Re + h^2
        // |lambda|^2 stays below 1 while h < -2 Re / |lambda|^2. The smallest bound over the modes
        // counts. A mode that does not decay sets minus infinity, which later modes cannot raise
        // again through min.
        limit = lambda.real() < 0 ? std::min(limit, -2 * lambda.real() / std::norm(lambda))
                                  : -std::numeric_limits<Real>::infinity();
    }
    QCOMPARE(analysis.eulerStepLimit.value.has_value(), limit > 0);
    if (analysis.eulerStepLimit)
        QVERIFY(std::fabs(*analysis.eulerStepLimit - limit) <= 1e-12L * limit);
}

void TestAnalysis::steadyStateIsWhereTheResponseSettles_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<double>("settled"); // s, many time constants
    // The slowest modes here decay at about 2900 1/s, so 0.05 s is some 145 time constants and
    // what is left of the start lies far below the 1e-12 tolerance.
    QTest::newRow("default circuit") << Changes{} << 0.05;
    QTest::newRow("source current only") << Changes{{int(Box::E1), "0"}} << 0.05;
    // With C2 = 500 µF the slowest mode is about -8.7 1/s, a time constant near 0.12 s, which is
    // why this row waits 20 s.
    QTest::newRow("large capacitor") << Changes{{int(Box::C2), "500"}} << 20.0;
    QTest::newRow("negative source voltage") << Changes{{int(Box::E1), "-12,5"}, {int(Box::R3), "0,1"}} << 0.05;
}

void TestAnalysis::steadyStateIsWhereTheResponseSettles()
{
    QFETCH(Changes, changes);
    QFETCH(double, settled);
    const CircuitParams c = circuitOf(boxesWith(changes));
    // With every derivative zero: IL6 = UC2 / R3, IL7 = IL6 + I8 and
    // E1 = UC2 + R6 IL7, so IL6 = (E1 - R6 I8) / (R3 + R6).
    const Real il6 = (c.E1 - static_cast<Real>(c.R6) * c.I8) / (static_cast<Real>(c.R3) + c.R6);
    const std::array<Real, 3> expected{il6, il6 + c.I8, il6 * c.R3};

    const CircuitAnalysis analysis = analyseCircuit(c, 1e-8);
    QVERIFY2(analysis.steadyState, analysis.steadyState.reason.c_str());
    // The settled state is reached by a second route, the response at a late time, so an error in
    // solving for the steady state and one in the exponential would not hide each other.
    const Outcome<CircuitState> late = exactResponse(c, settled);
    QVERIFY2(late, late.reason.c_str());
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(std::fabs(asArray(*analysis.steadyState)[i] - expected[i]) <= 1e-12L * std::fabs(expected[i]),
                 qPrintable(QString::number(i)));
        QVERIFY2(std::fabs(asArray(*late)[i] - expected[i]) <= 1e-12L * std::fabs(expected[i]),
                 qPrintable(QString::number(i)));
    }
    if (changes.isEmpty()) {
        // Worked by hand: IL6 = (30 - 300 * 0.01) / (1000 + 300) = 27 / 1300 = 0.0207692 A, IL7 is
        // 0.01 A more, and UC2 = 1000 * IL6 = 20.76923 V. A change of the default boxes has to
        // change these figures.
        QCOMPARE(QString::number(analysis.steadyState->IL6, 'f', 7), QStringLiteral("0.0207692"));
        QCOMPARE(QString::number(analysis.steadyState->IL7, 'f', 7), QStringLiteral("0.0307692"));
        QCOMPARE(QString::number(analysis.steadyState->UC2, 'f', 5), QStringLiteral("20.76923"));
    }
}

void TestAnalysis::losslessCircuitFollowsItsClosedForm_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::newRow("both sources") << Changes{};
    QTest::newRow("voltage source only") << Changes{{int(Box::I8), "0"}};
    QTest::newRow("current source only") << Changes{{int(Box::E1), "0"}};
}

void TestAnalysis::losslessCircuitFollowsItsClosedForm()
{
    QFETCH(Changes, changes);
    // A copy is needed because the fetched row is kept as it is; the two zeros go at the end so
    // that they override any resistance a row might set.
    Changes lossless = changes;
    lossless.append({int(Box::R3), "0"});
    lossless.append({int(Box::R6), "0"});
    const CircuitParams c = circuitOf(boxesWith(lossless));
    const CircuitAnalysis analysis = analyseCircuit(c, 1e-8);
    // A singular A: no steady state, an eigenvalue on the axis, Euler never stable.
    QVERIFY(!analysis.steadyState);
    QVERIFY(!analysis.steadyState.reason.empty());
    QVERIFY(analysis.modes);
    QVERIFY(!analysis.eulerStepLimit);
    QVERIFY(!analysis.stable);

    // With R3 = R6 = 0, w = IL7 - IL6 gives UC2'' = -w0^2 UC2 + E1 / (L7 C2),
    // w0^2 = (1/L6 + 1/L7) / C2, UC2(0) = 0 and UC2'(0) = -I8 / C2; IL6 and
    // IL7 follow by integrating UC2 / L6 and (E1 - UC2) / L7.
    const Real alpha = 1 / static_cast<Real>(c.L6), beta = 1 / static_cast<Real>(c.L7);
    const Real gamma = 1 / static_cast<Real>(c.C2);
    const Real w0 = std::sqrt(gamma * (alpha + beta));
    // The voltage UC2 swings around. With the default sources, alpha = 5 and beta = 20 give 20 *
    // 30 / 25 = 24 V.
    const Real settled = beta * c.E1 / (alpha + beta);
    // The amplitude that I8 adds through the initial slope: 2e6 * 0.01 / 7071 = 2.83 V for the
    // default sources, and zero in the row without I8.
    const Real swing = gamma * c.I8 / w0;
    for (Real t : {0.0L, 1e-6L, 3.7e-4L, 1e-3L, 1e-2L}) {
        const Real uc2 = settled * (1 - std::cos(w0 * t)) - swing * std::sin(w0 * t);
        const Real integral = settled * (t - std::sin(w0 * t) / w0) - swing * (1 - std::cos(w0 * t)) / w0;
        const std::array<Real, 3> expected{alpha * integral, beta * c.E1 * t - beta * integral, uc2};
        // Bounds on each variable's size up to time t, from |sin| <= 1 and 1 - cos <= 2. The error
        // is measured against these because the values themselves pass through zero, where a
        // relative tolerance would be meaningless.
        const std::array<Real, 3> largest{alpha * (settled * t + 2 * std::fabs(swing) / w0),
                                          beta * (std::fabs(c.E1) * t + settled * t + 2 * std::fabs(swing) / w0),
                                          2 * std::fabs(settled) + std::fabs(swing)};
        const Outcome<CircuitState> x = exactResponse(c, static_cast<double>(t));
        QVERIFY2(x, x.reason.c_str());
        for (int i = 0; i < 3; ++i) {
            // The bound for the currents is zero at t = 0 when I8 is zero; the 1e-300 keeps the
            // tolerance positive there.
            QVERIFY2(std::fabs(asArray(*x)[i] - expected[i]) <= 1e-12L * largest[i] + 1e-300L,
                     qPrintable(QStringLiteral("variable %1 at %2 s: %3, expected %4")
                                    .arg(i)
                                    .arg(double(t))
                                    .arg(asArray(*x)[i], 0, 'g', 17)
                                    .arg(double(expected[i]), 0, 'g', 17)));
        }
    }
}

void TestAnalysis::exactCurveAgreesWithRungeKutta_data()
{
    // The run covers ten times the analysis time: 0.04 ms gives 10 * 4e-5 / 1e-8 = 40,000 samples.
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("analysisTime"); // ms
    // 40,000 or 50,000 samples at 1e-8 s: more than two of the curve's stretches.
    QTest::newRow("default circuit") << Changes{} << "0,04";
    QTest::newRow("large capacitor") << Changes{{int(Box::C2), "50"}} << "0,04";
    QTest::newRow("no resistance") << Changes{{int(Box::R3), "0"}, {int(Box::R6), "0"}} << "0,04";
    // 1/C2 = 1e9 beside R3/L6 = 5000: a stiff circuit, whose modes decay
    // while its fast pair turns some 80 times over the run.
    QTest::newRow("small capacitor") << Changes{{int(Box::C2), "0,001"}} << "0,05";
    QTest::newRow("small capacitor, no resistance")
        << Changes{{int(Box::C2), "0,001"}, {int(Box::R3), "0"}, {int(Box::R6), "0"}} << "0,05";
}

void TestAnalysis::exactCurveAgreesWithRungeKutta()
{
    QFETCH(Changes, changes);
    QFETCH(QString, analysisTime);
    BoxTexts boxes = boxesWith(changes);
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    const CircuitParams c = circuitOf(boxes);
    SimulationState run;
    RunTransient(run, boxes);
    ExactCurve curve;
    // With no samples chosen in curve.at, the curve is filled with the exact value at every sample
    // of the run, in step with the run's own vectors.
    const Outcome<EulerErrors> errors = compareWithExact(c, run, &curve);
    QVERIFY2(errors, errors.reason.c_str());
    const std::size_t count = run.IL6.size();
    QCOMPARE(curve.IL6.size(), count);
    QCOMPARE(curve.IL7.size(), count);
    QCOMPARE(curve.UC2.size(), count);

    // Ten Runge-Kutta steps per sample.
    constexpr int kSubsteps = 10;
    // A tenth of the run's step keeps the reference's own error out of the comparison. In the
    // fastest row the pair turns at about 1.58e5 rad/s, so a substep of 1e-9 s is 1.58e-4 rad; a
    // phase error of z^4 / 120 per radian over 79 rad comes to about 4e-16, far under 1e-12.
    const Real h = run.IntegrationStep;
    RungeKutta reference(c);
    std::vector<std::array<Real, 3>> expected(count);
    std::array<Real, 3> largest{0, 0, 0};
    std::array<Real, 3> eulerError{0, 0, 0}, eulerErrorAt{0, 0, 0};
    const std::array<const std::vector<double> *, 3> euler{&run.IL6, &run.IL7, &run.UC2};
    for (std::size_t k = 0; k < count; ++k) {
        // The state is recorded before it is advanced, so index k belongs to time k h and index 0
        // is the zero start, as in the run.
        expected[k] = reference.state();
        for (int i = 0; i < 3; ++i) {
            largest[i] = std::max(largest[i], std::fabs(expected[k][i]));
            const Real error = std::fabs((*euler[i])[k] - expected[k][i]);
            // The strict comparison keeps the first of equal maxima as the time of the peak.
            if (error > eulerError[i]) {
                eulerError[i] = error;
                eulerErrorAt[i] = k * h;
            }
        }
        for (int step = 0; step < kSubsteps; ++step)
            reference.advance(h / kSubsteps);
    }
    const std::array<const std::vector<double> *, 3> exact{&curve.IL6, &curve.IL7, &curve.UC2};
    const std::array<LargestError, 3> measured{errors->IL6, errors->IL7, errors->UC2};
    for (int i = 0; i < 3; ++i) {
        Real worst = 0;
        for (std::size_t k = 0; k < count; ++k)
            worst = std::max(worst, std::fabs((*exact[i])[k] - expected[k][i]));
        QVERIFY2(worst <= 1e-12L * largest[i],
                 qPrintable(
                     QStringLiteral("variable %1: off by %2 of %3").arg(i).arg(double(worst)).arg(double(largest[i]))));
        // Samples next to the peak differ by less than the curve's accuracy.
        QVERIFY(std::fabs(measured[i].max - eulerError[i]) <= 2e-12L * largest[i]);
        // The error is flat around its maximum, so tiny differences can move the peak to a nearby
        // sample; the time is therefore allowed to be off by 50 steps while the size is held
        // tightly.
        QVERIFY(std::fabs(measured[i].at - eulerErrorAt[i]) <= 50 * h);
    }
    // The curve and the response at one time are the same function.
    const Outcome<CircuitState> last = exactResponse(c, static_cast<double>((count - 1) * h));
    QVERIFY(last);
    QVERIFY(std::fabs(last->UC2 - curve.UC2.back()) <= 1e-12L * largest[2]);

    // The analysis's own points at k T, T a tenth of the run's samples.
    const AnalysisReport report = gatherAnalysis(boxes);
    QCOMPARE(report.exact.size(), std::size_t{11});
    // The report has eleven points, at 0 to 10 T. The last would need the sample at index count,
    // one past the end of the reference, so the loop stops at 9 T.
    for (std::size_t k = 0; k < 10; ++k) {
        const ExactPoint &point = report.exact[k];
        QVERIFY2(point.state, point.state.reason.c_str());
        const std::array<Real, 3> reached = expected[k * (count / 10)];
        for (int i = 0; i < 3; ++i) {
            const Real off = std::fabs(asArray(*point.state)[i] - reached[i]);
            QVERIFY2(off <= 1e-12L * largest[i], qPrintable(QStringLiteral("variable %1 at %2 T: off by %3 of %4")
                                                                .arg(i)
                                                                .arg(k)
                                                                .arg(double(off))
                                                                .arg(double(largest[i]))));
        }
    }
}

void TestAnalysis::chosenSamplesAreTheCurvesOwn()
{
    // 40,000 samples: the chosen ones lie in several of the curve's stretches.
    BoxTexts boxes;
    boxes[Box::AnalysisTime] = "0,04";
    const CircuitParams c = circuitOf(boxes);
    SimulationState run;
    RunTransient(run, boxes);
    ExactCurve every;
    const Outcome<EulerErrors> all = compareWithExact(c, run, &every);
    QVERIFY2(all, all.reason.c_str());

    // Repeats, the first and the last sample, and both sides of a stretch's end.
    ExactCurve chosen;
    // Indices must not decrease, though repeats are allowed. A stretch ends between 16383 and
    // 16384, and 39999 is the last index of the 40,000 samples.
    chosen.at = std::vector<std::size_t>{0, 0, 1, 16383, 16384, 16384, 23456, 39999};
    const Outcome<EulerErrors> some = compareWithExact(c, run, &chosen);
    QVERIFY2(some, some.reason.c_str());
    QCOMPARE(chosen.IL6.size(), chosen.at->size());
    for (std::size_t i = 0; i < chosen.at->size(); ++i) {
        const std::size_t k = (*chosen.at)[i];
        // For doubles QCOMPARE allows a relative difference of about 1e-12, but a zero matches
        // nothing except zero, as at sample 0 where the response starts.
        QCOMPARE(chosen.IL6[i], every.IL6[k]);
        QCOMPARE(chosen.IL7[i], every.IL7[k]);
        QCOMPARE(chosen.UC2[i], every.UC2[k]);
    }
    // The errors are the run's, whichever samples are kept.
    QCOMPARE(some->IL6.max, all->IL6.max);
    QCOMPARE(some->UC2.at, all->UC2.at);

    // Samples out of order or beyond the run are refused, not read past it.
    for (const std::vector<std::size_t> &wrong : {std::vector<std::size_t>{5, 4}, std::vector<std::size_t>{40000}}) {
        ExactCurve refused;
        refused.at = wrong;
        QVERIFY(!compareWithExact(c, run, &refused));
    }
}

void TestAnalysis::eulerErrorHalvesWithTheStep()
{
    // Runs Euler with the given step and returns its largest error in each variable. No curve is
    // passed, since the errors alone are needed. A failed comparison yields zeros, which the check
    // that the coarse error is positive then catches.
    const auto errorsWithStep = [](const char *step) {
        BoxTexts boxes;
        boxes[Box::Step] = step;
        boxes[Box::AnalysisTime] = "0,1";
        SimulationState run;
        RunTransient(run, boxes);
        const Outcome<EulerErrors> errors = compareWithExact(circuitOf(boxes), run);
        return errors ? std::array<double, 3>{errors->IL6.max, errors->IL7.max, errors->UC2.max}
                      : std::array<double, 3>{};
    };
    const std::array<double, 3> coarse = errorsWithStep("2");
    const std::array<double, 3> fine = errorsWithStep("1");
    for (int i = 0; i < 3; ++i) {
        QVERIFY(coarse[i] > 0);
        // Euler is a first-order method: its error is proportional to h, so going from 2e-8 s to
        // 1e-8 s over the same 1 ms should halve it. The 0.02 leaves room for the higher-order
        // terms.
        QVERIFY2(std::fabs(fine[i] / coarse[i] - 0.5) < 0.02, qPrintable(QString::number(fine[i] / coarse[i])));
    }
}

void TestAnalysis::stepLimitSeparatesDecayFromGrowth_data()
{
    QTest::addColumn<QString>("step");         // units of 1e-8 s
    QTest::addColumn<QString>("analysisTime"); // ms
    QTest::addColumn<bool>("stable");
    // The default circuit's limit is 1.16039808e-4 s, set by its damped pair.
    QTest::newRow("well below the limit") << "5000"
                                          << "1" << true;
    // So close to the limit a mode changes very slowly: at h = 1.1603e-4 s the pair shrinks by
    // about 2.8e-5 per step. The run of 600 ms has some 5170 steps, and between the two compared
    // windows the deviation drops by about 7 percent. A much shorter run would not show the
    // difference clearly.
    QTest::newRow("just below the limit") << "11603"
                                          << "60" << true;
    QTest::newRow("just above the limit") << "11605"
                                          << "60" << false;
    QTest::newRow("far above the limit") << "100000"
                                         << "2" << false;
}

void TestAnalysis::stepLimitSeparatesDecayFromGrowth()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(bool, stable);
    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
    QVERIFY(analysis.eulerStepLimit);
    // From the damped pair: 2 * 2891 / 4.98e7 is about 1.1604e-4 s. The real mode alone would
    // allow 2 / 5218 = 3.8e-4 s.
    QVERIFY(std::fabs(*analysis.eulerStepLimit - 1.16039808e-4) < 1e-12);
    QCOMPARE(analysis.stable, stable);

    // Euler itself: its distance from the steady state shrinks over the second
    // half of the run below the limit and grows above it.
    settlesAsJudged(boxes, analysis, stable);
}

void TestAnalysis::stepLimitsBoundEachMethodsStableSteps_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::newRow("default circuit: a damped pair limits") << Changes{};
    QTest::newRow("large capacitor: three real modes") << Changes{{int(Box::C2), "500"}};
    QTest::newRow("small capacitor: stiff") << Changes{{int(Box::C2), "0,001"}};
    // 1/C2 = 1e-294: IL6 and IL7 decay at R3/L6 = 5000 and R6/L7 = 6000 1/s
    // each on its own, and the third mode sits within rounding of zero.
    QTest::newRow("huge capacitor: two real modes and one at zero") << Changes{{int(Box::C2), "1E300"}};
    QTest::newRow("no resistance: on the imaginary axis") << Changes{{int(Box::R3), "0"}, {int(Box::R6), "0"}};
    QTest::newRow("negative resistance: a growing mode") << Changes{{int(Box::R3), "-100000"}};
}

void TestAnalysis::stepLimitsBoundEachMethodsStableSteps()
{
    QFETCH(Changes, changes);
    const CircuitParams circuit = circuitOf(boxesWith(changes));
    const CircuitAnalysis analysis = analyseCircuit(circuit, 1e-8);
    QVERIFY2(analysis.stepLimits, analysis.stepLimits.reason.c_str());
    std::vector<Complex> lambdas = cubicRoots(characteristicCubic(circuit));
    Real scale = 0;
    for (const Complex &lambda : lambdas)
        scale = std::max(scale, std::abs(lambda));
    // A root far below the others is the zero mode: it limits no step.
    std::erase_if(lambdas, [scale](Complex lambda) { return std::abs(lambda) < 1e-12L * scale; });
    // A mode counts as growing only when its real part stands clear of rounding, so an undamped
    // pair is not mistaken for one.
    const bool growing =
        std::any_of(lambdas.begin(), lambdas.end(), [scale](Complex lambda) { return lambda.real() > 1e-12L * scale; });

    const StepLimits &limits = *analysis.stepLimits;
    for (const MethodInfo &info : kMethods) {
        const StepLimit &limit = limits[static_cast<std::size_t>(info.method)];
        const char *name = info.name.data();
        // A finite limit and "any step is stable" exclude each other; when both are absent, no
        // positive step is stable.
        QVERIFY2(!(limit.step && limit.unbounded), name);
        if (info.method == Method::BackwardEuler || info.method == Method::Trapezoid) {
            // Stable for every step unless a mode grows.
            QVERIFY2(!limit.step && limit.unbounded == !growing, name);
            // Samples the claim over many decades of h. On the imaginary axis the trapezoid has
            // |R| = 1 exactly, hence the small allowance for rounding.
            for (Real h = 1e-12L; h < 1e6L && !growing; h *= 10) {
                for (const Complex &lambda : lambdas)
                    QVERIFY2(std::abs(amplification(info.method, h * lambda)) <= 1 + 1e-15L, name);
            }
            continue;
        }
        QVERIFY2(!limit.unbounded, name);
        // Without a growing mode rk4 has a limit even on the imaginary axis, where |R|^2 = 1 -
        // y^6/72 + y^8/576 stays at or below 1 up to y = sqrt(8). Euler gives 1 + y^2 and Heun 1 +
        // y^4/4 there, both above 1 for any step, so these two need every remaining mode to decay.
        QCOMPARE(limit.step.has_value(), !growing && std::all_of(lambdas.begin(), lambdas.end(), [&](Complex lambda) {
                     return info.method == Method::RungeKutta4 || lambda.real() < 0;
                 }));
        if (!limit.step)
            continue;
        // Every mode stays bounded just below the limit, at any smaller step
        // too, and one grows just above it.
        const Real h = *limit.step;
        // Trying 64 fractions of the limit shows that the stable steps reach down towards zero
        // without a gap, not merely that the limit is one crossing of |R| = 1.
        for (int i = 1; i <= 64; ++i) {
            for (const Complex &lambda : lambdas) {
                const Real below = std::abs(amplification(info.method, h * (1 - 1e-9L) * i / 64 * lambda));
                QVERIFY2(below <= 1 + 1e-15L, qPrintable(QStringLiteral("%1: |R| = %2").arg(name).arg(double(below))));
            }
        }
        QVERIFY2(std::any_of(lambdas.begin(), lambdas.end(),
                             [&](Complex lambda) {
                                 return std::abs(amplification(info.method, h * (1 + 1e-9L) * lambda)) > 1;
                             }),
                 name);
    }

    // Euler's is the analysis's limit; on real modes, rk4 reaches 2.785293563...
    // times the fastest mode's time constant, and sqrt(8) times on the axis.
    const StepLimit &euler = limits[static_cast<std::size_t>(Method::Euler)];
    // Both sides are optionals, so two absent limits also compare equal, as in the undamped and
    // growing rows.
    QCOMPARE(euler.step, analysis.eulerStepLimit.value);
    const Real reach = rungeKuttaRealReach();
    QVERIFY(std::fabs(reach - 2.785293563L) < 1e-9L);
    const StepLimit &rk4 = limits[static_cast<std::size_t>(Method::RungeKutta4)];
    Real fastest = 0;
    bool real = true, imaginary = true;
    for (const Complex &lambda : lambdas) {
        fastest = std::max(fastest, std::abs(lambda));
        // Classifies the circuit: the closed-form limits below hold for modes all on the real axis
        // or all on the imaginary axis. A damped pair, as in the default circuit, is neither and
        // was covered by the checks of |R| above.
        real = real && std::fabs(lambda.imag()) <= 1e-12L * scale;
        imaginary = imaginary && std::fabs(lambda.real()) <= 1e-12L * scale;
    }
    if (rk4.step && (real || imaginary)) {
        // Two worked cases: with the huge capacitor the fastest mode is 6000 1/s, so the limit is
        // 2.785293563 / 6000 = 4.642e-4 s; without resistance it is sqrt(8) / 7071 = 4e-4 s.
        const Real expected = (real ? reach : std::sqrt(Real(8))) / fastest;
        QVERIFY2(
            std::fabs(*rk4.step - expected) <= 1e-9L * expected,
            qPrintable(QStringLiteral("%1, expected %2").arg(*rk4.step, 0, 'g', 17).arg(double(expected), 0, 'g', 17)));
    }
    // Heun's method reaches twice the fastest real mode's time constant, where
    // R(-2) = 1.
    const StepLimit &heun = limits[static_cast<std::size_t>(Method::Heun)];
    if (heun.step && real) {
        // With the huge capacitor this is 2 / 6000 = 3.33e-4 s, the same as Euler's, since both
        // methods reach -2 on the real axis.
        const Real expected = 2 / fastest;
        QVERIFY2(std::fabs(*heun.step - expected) <= 1e-9L * expected,
                 qPrintable(
                     QStringLiteral("%1, expected %2").arg(*heun.step, 0, 'g', 17).arg(double(expected), 0, 'g', 17)));
    }
}

void TestAnalysis::signedStepDecidesStability_data()
{
    QTest::addColumn<QString>("step");         // units of 1e-8 s
    QTest::addColumn<QString>("analysisTime"); // ms
    QTest::addColumn<bool>("negated");         // L6, L7 and C2 negated: every mode grows
    QTest::addColumn<bool>("stable");
    QTest::newRow("forward through a decaying circuit") << "5000"
                                                        << "1" << false << true;
    // Step and analysis time are negative together, so the sample count stays positive: 10 * -1e-3
    // / -5e-5 = 200.
    QTest::newRow("backward through a decaying circuit") << "-5000"
                                                         << "-1" << false << false;
    QTest::newRow("backward through a growing circuit") << "-5000"
                                                        << "-1" << true << true;
    QTest::newRow("forward through a growing circuit") << "5000"
                                                       << "1" << true << false;
}

void TestAnalysis::signedStepDecidesStability()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(bool, negated);
    QFETCH(bool, stable);
    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    // Each entry of the state matrix has exactly one of 1/L6, 1/L7 and 1/C2 as a factor, so
    // negating all three negates the whole matrix and every eigenvalue. The minus sign is put
    // before the default text, which works because the defaults are positive.
    if (negated)
        for (const Box box : {Box::L6, Box::L7, Box::C2})
            boxes[box] = "-" + boxes[box];
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
    // What decides is the product h lambda: a negative step through a growing circuit gives the
    // same product as a positive step through a decaying one, so both are stable.
    QCOMPARE(analysis.stable, stable);
    // A growing circuit has no positive step limit, whichever way it is run.
    QCOMPARE(bool(analysis.eulerStepLimit), !negated);

    // What Euler does: the run settles where the verdict says it is stable.
    settlesAsJudged(boxes, analysis, stable);
}

void TestAnalysis::exactSeriesIsTheResponseAtEachTime_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<double>("interval"); // s
    QTest::addColumn<int>("count");
    // The oscilloscope's 497 columns over the default run's 10 ms, and
    // stretches long enough to be re-anchored many times.
    QTest::newRow("the default run's columns") << Changes{} << 1e-2 / 517 << 497;
    QTest::newRow("three real modes, many values") << Changes{{int(Box::C2), "500"}} << 1e-5 << 5000;
    QTest::newRow("backward in time") << Changes{} << -1e-5 << 300;
    // These are the default values of L6, L7 and C2 negated, so all three modes grow.
    QTest::newRow("a growing circuit") << Changes{{int(Box::L6), "-0,2"},
                                                  {int(Box::L7), "-0,05"},
                                                  {int(Box::C2), "-0,5"}}
                                       << 1e-5 << 300;
    QTest::newRow("undamped") << Changes{{int(Box::R3), "0"}, {int(Box::R6), "0"}} << 2e-5 << 500;
    QTest::newRow("one value") << Changes{} << 1e-5 << 1;
}

void TestAnalysis::exactSeriesIsTheResponseAtEachTime()
{
    QFETCH(Changes, changes);
    QFETCH(double, interval);
    QFETCH(int, count);
    const CircuitParams circuit = circuitOf(boxesWith(changes));
    const Outcome<ExactSeries> series = exactSeries(circuit, interval, static_cast<std::size_t>(count));
    QVERIFY2(series, series.reason.c_str());
    QCOMPARE(series->interval, interval);
    QCOMPARE(series->IL6.size(), std::size_t(count));
    // Against the response evaluated directly at each time, relative to the
    // largest value of each variable.
    for (const Signal signal : {Signal::IL6, Signal::IL7, Signal::UC2}) {
        const std::vector<double> &values = signalOf(*series, signal);
        // The largest value has to be known before any sample is judged, which is why the direct
        // response is evaluated in a loop of its own first.
        double largest = 0;
        for (int k = 0; k < count; ++k)
            largest = std::max(largest, std::fabs(signalOf(*exactResponse(circuit, k * interval), signal)));
        for (int k = 0; k < count; ++k) {
            // The time is formed as k * interval and not by repeated addition, so no rounding
            // error builds up in the time itself.
            const double expected = signalOf(*exactResponse(circuit, k * interval), signal);
            QVERIFY2(std::fabs(values[std::size_t(k)] - expected) <= 1e-12 * largest,
                     qPrintable(QStringLiteral("%1 at %2: %3, not %4")
                                    .arg(QString::fromUtf8(signalInfo(signal).name))
                                    .arg(k)
                                    .arg(values[std::size_t(k)], 0, 'g', 17)
                                    .arg(expected, 0, 'g', 17)));
        }
    }
    // An undefined equation has no response.
    BoxTexts noCoil = boxesWith(changes);
    noCoil[Box::L6] = "0";
    QVERIFY(!exactSeries(circuitOf(noCoil), interval, 10));
}

// Stiff circuits, whose fastest mode outruns the slowest by 10^5 to 10^9,
// and two that are not.
void addStiffCircuits()
{
    // Adds the columns as well as the rows, so a data function calls this before adding rows of
    // its own. The steps may lie far above Euler's limit, for example 0.01 s against 2e-9 s for
    // the fast coil beside the slow pair, because the exact solution is what gets checked.
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("step");         // units of 1e-8 s
    QTest::addColumn<QString>("analysisTime"); // ms
    QTest::newRow("default circuit") << Changes{} << "1"
                                     << "10";
    QTest::newRow("three real modes") << Changes{{int(Box::C2), "500"}} << "1000"
                                      << "100";
    // A fast coil, -1e9 1/s, beside a slow pair, -1 ± 10 j 1/s.
    QTest::newRow("fast coil beside a slow pair") << Changes{{int(Box::L6), "10"},
                                                             {int(Box::R3), "0,01"},
                                                             {int(Box::L7), "0,000001"},
                                                             {int(Box::R6), "1000"},
                                                             {int(Box::C2), "1000"}}
                                                  << "1000000"
                                                  << "100";
    QTest::newRow("small capacitor") << Changes{{int(Box::C2), "0,001"}} << "100"
                                     << "0,5";
    QTest::newRow("fast coil, fast pair") << Changes{{int(Box::L7), "0,000001"}, {int(Box::C2), "0,5"}} << "1"
                                          << "0,01";
    QTest::newRow("undamped, far apart") << Changes{{int(Box::R3), "0"},
                                                    {int(Box::R6), "0"},
                                                    {int(Box::L7), "0,00001"},
                                                    {int(Box::L6), "1"},
                                                    {int(Box::C2), "0,0001"}}
                                         << "10000"
                                         << "10";
    QTest::newRow("slow coil, fast capacitor")
        << Changes{{int(Box::L6), "100"}, {int(Box::R3), "0,001"}, {int(Box::C2), "0,0001"}, {int(Box::R6), "10"}}
        << "100000"
        << "1000";
}

void TestAnalysis::exactResponseHoldsOnStiffCircuits_data() { addStiffCircuits(); }

void TestAnalysis::exactResponseHoldsOnStiffCircuits()
{
    QFETCH(Changes, changes);
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    BoxTexts boxes = boxesWith(changes);
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    // The report is built from the box texts, and the reference below uses the circuit the report
    // read, so both work from the same rounded doubles and reading errors do not enter the
    // comparison.
    const AnalysisReport report = gatherAnalysis(boxes);
    const CircuitParams &circuit = report.inputs.circuit;
    const reference::System system = reference::systemOf(circuit);

    // The analysis's points at k T.
    std::vector<std::array<double, 3>> points;
    std::vector<reference::Vector> exact;
    for (const ExactPoint &point : report.exact) {
        QVERIFY2(point.state, point.state.reason.c_str());
        points.push_back(asDoubles(*point.state));
        // Each point is propagated from zero directly to its time, so the reference accumulates
        // nothing from one point to the next.
        exact.push_back(reference::propagate(system, point.time).response);
    }
    const UlpsOff atPoints = ulpsOff(points, exact);
    QVERIFY2(*std::max_element(atPoints.worst.begin(), atPoints.worst.end()) <= 1, qPrintable(describeOff(atPoints)));

    // One exact step of h, each row against its largest entry.
    const Outcome<ExactStep> oneStep = exactStep(circuit, report.inputs.step);
    QVERIFY2(oneStep, oneStep.reason.c_str());
    const reference::Propagation h = reference::propagate(system, report.inputs.step);
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<std::array<double, 3>> row{{oneStep->D[i][0], oneStep->D[i][1], oneStep->D[i][2]},
                                               {oneStep->gamma[i], 0, 0}};
        reference::Vector expected = h.exponential[i];
        // D holds the exponential of h A minus the identity, so 1 is taken off the diagonal here,
        // in high precision. For the default h = 1e-8 s the first diagonal entry is about -5000 *
        // 1e-8 = -5e-5; stored next to the 1 it would lose about four digits.
        expected[i] = expected[i] - reference::Big(1.0);
        // gamma is what the sources add in one step from the zero state, which is the reference's
        // response at time h. It travels as a second vector padded with zeros to fit the
        // three-component comparison.
        const UlpsOff off = ulpsOff(row, {expected, {h.response[i], reference::Big(), reference::Big()}});
        QVERIFY2(*std::max_element(off.worst.begin(), off.worst.end()) <= 1,
                 qPrintable(QString::number(i) + ": " + describeOff(off)));
    }
}

void TestAnalysis::exactSeriesStaysOnTheResponse_data()
{
    // Must come first: it declares the columns that the row below fills.
    addStiffCircuits();
    // 100,000 columns of an undamped pair that turns some 1,000 times between
    // two, driven by I8 alone: without its anchors, the series' phase would
    // drift by the rounding of its extended step at every one.
    QTest::newRow("undamped, fast, many values")
        << Changes{{int(Box::R3), "0"}, {int(Box::R6), "0"},      {int(Box::L7), "0,00001"},
                   {int(Box::L6), "1"}, {int(Box::C2), "0,0001"}, {int(Box::E1), "0"}}
        << "10000"
        << "10";
}

void TestAnalysis::exactSeriesStaysOnTheResponse()
{
    QFETCH(Changes, changes);
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    BoxTexts boxes = boxesWith(changes);
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    // The oscilloscope's columns over the run, twice over, or many more.
    const double interval = 10 * inputs.analysisTime / 517;
    // The count hangs on the row's name: a row whose tag ends in "many values" gets 100,000
    // columns. Renaming that row would quietly cut it to 1000 and lose the long drift it is meant
    // to provoke.
    const std::size_t count = QByteArray(QTest::currentDataTag()).endsWith("many values") ? 100'000 : 1000;
    const Outcome<ExactSeries> series = exactSeries(inputs.circuit, interval, count);
    QVERIFY2(series, series.reason.c_str());
    // One propagation over a single interval is enough, because the circuit and its sources are
    // constant: each further value follows from x_next = e^(hA) x + response.
    const reference::Propagation one = reference::propagate(reference::systemOf(inputs.circuit), interval);
    std::vector<std::array<double, 3>> values;
    std::vector<reference::Vector> exact;
    reference::Vector x;
    for (std::size_t k = 0; k < count; ++k) {
        values.push_back({series->IL6[k], series->IL7[k], series->UC2[k]});
        // Recorded before advancing, so entry k belongs to k * interval and the first is the zero
        // state, like the series.
        exact.push_back(x);
        reference::Vector next;
        // Every component is computed from the old x, so the new state is built apart and assigned
        // once complete.
        for (std::size_t i = 0; i < 3; ++i)
            next[i] = ((one.exponential[i][0] * x[0] + one.exponential[i][1] * x[1]) + one.exponential[i][2] * x[2]) +
                      one.response[i];
        x = next;
    }
    const UlpsOff off = ulpsOff(values, exact);
    // The anchors every few values keep each within the step's rounding.
    QVERIFY2(*std::max_element(off.worst.begin(), off.worst.end()) <= 2, qPrintable(describeOff(off)));
}

void TestAnalysis::undefinedEquationHasNoNumbers_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("name");
    QTest::newRow("L6") << int(Box::L6) << "L6";
    QTest::newRow("L7") << int(Box::L7) << "L7";
    QTest::newRow("C2") << int(Box::C2) << "C2";
}

void TestAnalysis::undefinedEquationHasNoNumbers()
{
    QFETCH(int, box);
    QFETCH(QString, name);
    // A zero reads without error; the failure shows up later, as a reason on each result and not
    // as an exception.
    const CircuitParams circuit = circuitOf(boxesWith({{box, "0"}}));
    const std::string reason = name.toStdString() + " is zero: the state equation is undefined";

    const CircuitAnalysis analysis = analyseCircuit(circuit, 1e-8);
    QCOMPARE(analysis.equation.reason, reason);
    QCOMPARE(analysis.modes.reason, reason);
    QCOMPARE(analysis.steadyState.reason, reason);
    QCOMPARE(analysis.eulerStepLimit.reason, reason);
    QCOMPARE(analysis.stepLimits.reason, reason);
    // Besides the text, the results must test as absent, so a caller who checks the result before
    // using it finds no number there.
    QVERIFY(!analysis.equation && !analysis.modes && !analysis.steadyState && !analysis.eulerStepLimit);
    QVERIFY(!analysis.stable);
    QCOMPARE(exactResponse(circuit, 1e-3).reason, reason);

    // A completed run of the default circuit cannot be measured against it.
    BoxTexts boxes;
    boxes[Box::AnalysisTime] = "0,001";
    SimulationState run;
    RunTransient(run, boxes);
    ExactCurve curve;
    // The run is complete and valid in itself; it is the zero element in the circuit passed here
    // that makes the comparison fail.
    QCOMPARE(compareWithExact(circuit, run, &curve).reason, reason);
}

void TestAnalysis::overflowingResponseIsNotANumber()
{
    // A negative R3 of -100 MOhm: a mode of +5e8 1/s. Euler at h = 2e-9 s grows
    // by 2 per step and ends near 1e228; the exact response outgrows the range.
    BoxTexts boxes = boxesWith({{int(Box::R3), "-100000"}});
    boxes[Box::Step] = "0,2";
    // The run lasts 10 * 1.6e-7 = 1.6e-6 s, or 800 steps. Euler's 2^800 is about 1e241 before the
    // small starting amplitude, while the exact growth e^(5e8 * 1.6e-6) = e^800 is about 1e347,
    // past the double range of 1.8e308.
    boxes[Box::AnalysisTime] = "0,00016";
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
    QVERIFY(analysis.modes);
    // Modes are sorted by real part, so the growing one is last.
    QVERIFY(analysis.modes->back().re > 4e8);
    QVERIFY(!analysis.eulerStepLimit);
    QVERIFY(!analysis.stable);
    // At 1e-7 s the growth is e^50, about 5e21, still well within range; this shows that the
    // failure below comes from the time asked for and not from the circuit.
    QVERIFY(exactResponse(inputs.circuit, 1e-7));
    QVERIFY(!exactResponse(inputs.circuit, 1.6e-6));

    SimulationState run;
    RunTransient(run, boxes);
    // Confirms that Euler itself stayed finite, so the failure that follows can come only from the
    // exact side.
    QVERIFY(std::isfinite(run.IL6.back()) && std::fabs(run.IL6.back()) > 1e200);
    ExactCurve curve;
    const Outcome<EulerErrors> errors = compareWithExact(inputs.circuit, run, &curve);
    QVERIFY(!errors);
    QCOMPARE(errors.reason, std::string("the exact response overflows during the run"));
}

void TestAnalysis::readingFailuresNameTheirBox_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString notANumber = QStringLiteral("'abc' is not a valid floating point value");
    QTest::newRow("step") << int(Box::Step) << "abc" << notANumber;
    QTest::newRow("analysis time") << int(Box::AnalysisTime) << "abc" << notANumber;
    QTest::newRow("E1") << int(Box::E1) << "abc" << notANumber;
    QTest::newRow("L6, point under a comma") << int(Box::L6) << "0.2"
                                             << "'0.2' is not a valid floating point value";
    QTest::newRow("R4, read and dropped") << int(Box::R4) << "abc" << notANumber;
    QTest::newRow("I8") << int(Box::I8) << ""
                        << "'' is not a valid floating point value";
    QTest::newRow("C2 beyond 64 bits") << int(Box::C2) << "1E4000"
                                       << "Floating point overflow";
}

void TestAnalysis::readingFailuresNameTheirBox()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const BoxTexts boxes = boxesWith({{box, text}});
    try {
        readAnalysisInputs(boxes);
        QFAIL("read");
    } catch (const BoxError &error) {
        // The box is compared as an int, the type used in the table, so a failure message can
        // print both values.
        QCOMPARE(int(error.box()), box);
        QCOMPARE(QString::fromStdString(error.what()), message);
    }
    // The run must stop at the same text with the same message, so the two readers cannot drift
    // apart unnoticed.
    QCOMPARE(QString::fromStdString(runFailure(boxes)), message);
}

void TestAnalysis::analysisReadsTheBoxesAsARunDoes()
{
    // R4 is in no equation: a run only asks that it be a number, however
    // large, and so does the analysis.
    const BoxTexts huge = boxesWith({{int(Box::R4), "1E400"}});
    QCOMPARE(runFailure(huge), std::string());
    QCOMPARE(readAnalysisInputs(huge).circuit.R3, readAnalysisInputs(BoxTexts()).circuit.R3);

    // A failure shows the typed text as the run's error box does, isolated.
    const BoxTexts turned = boxesWith({{int(Box::E1), "\u202Eabc"}});
    try {
        readAnalysisInputs(turned);
        QFAIL("read");
    } catch (const BoxError &error) {
        // The run happens inside the handler so that both errors are alive at once and their shown
        // texts can be compared directly.
        SimulationState state;
        try {
            RunTransient(state, turned);
            QFAIL("run");
        } catch (const Error &run) {
            QCOMPARE(error.shownText(), run.shownText());
            QVERIFY(error.shownText() != error.what());
        }
    }
}

void TestAnalysis::failingSampleCountKeepsTheRest_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("analysisTime");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stable");
    // The count is ten times the analysis time over the step, so a zero step divides a nonzero
    // number by zero, while 0 / 0 in the next row is an invalid operation.
    QTest::newRow("zero step") << "0"
                               << "1"
                               << "Floating point division by zero" << false;
    QTest::newRow("zero step and time") << "0"
                                        << "0"
                                        << "Invalid floating point operation" << false;
    // The step is 1e-300 * 1e-8 = 1e-308 s, so the count would be about 1e306, which no 64-bit
    // integer can hold. The step is still positive and below Euler's limit, hence the stable
    // verdict.
    QTest::newRow("beyond 64-bit counts") << "1E-300"
                                          << "1"
                                          << "Invalid floating point operation" << true;
}

void TestAnalysis::failingSampleCountKeepsTheRest()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(QString, message);
    QFETCH(bool, stable);
    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    // A failed count is stored with its reason and not thrown, unlike an unreadable box, so the
    // circuit and step remain usable.
    QVERIFY(!inputs.samples);
    QCOMPARE(QString::fromStdString(inputs.samples.reason), message);
    QCOMPARE(QString::fromStdString(runFailure(boxes)), message);
    QCOMPARE(inputs.circuit.L6, 0.2);
    QCOMPARE(inputs.circuit.E1, 30.0);
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
    QVERIFY(analysis.modes && analysis.steadyState && analysis.eulerStepLimit);
    // With a zero step Euler multiplies each mode by 1 and nothing decays, so the verdict is not
    // stable although the step limit exists.
    QCOMPARE(analysis.stable, stable);
}

// Provides main() without creating an application object, which these tests do not need. The moc
// output is included after it because a class with Q_OBJECT that is declared in a source file has
// to have its meta-object code compiled in that same file.
QTEST_APPLESS_MAIN(TestAnalysis)
#include "tst_analysis.moc"
