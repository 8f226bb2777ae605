#include "model/Analysis.h"
#include "model/Errors.h"
#include "model/ExactComparison.h"
#include "model/LinearSteps.h"
#include "model/MethodRun.h"
#include "model/Methods.h"
#include "model/Runs.h"
#include "model/Signals.h"
#include "model/StepStudy.h"
#include "model/Transient.h"
#include "tests/HighPrecision.h"
#include "tests/ModelCases.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace zorvek;

Q_DECLARE_METATYPE(zorvek::Method)

namespace {

using Real = long double;
using State = std::array<Real, 3>;
using Matrix = std::array<State, 3>;

// Boxes changed from the defaults, as "box=text" pairs.
using Changes = QList<QPair<int, QString>>;

BoxTexts boxesWith(const Changes &changes)
{
    BoxTexts boxes;
    for (const auto &[box, text] : changes)
        boxes[static_cast<Box>(box)] = text.toStdString();
    return boxes;
}

std::string failureOf(const BoxTexts &boxes, Method method)
{
    try {
        makeRun(boxes, method);
    } catch (const Error &error) {
        return error.what();
    }
    return {};
}

std::string eulerFailureOf(const BoxTexts &boxes)
{
    SimulationState state;
    try {
        RunTransient(state, boxes);
    } catch (const Error &error) {
        return error.what();
    }
    return {};
}

// FNV-1a over the bytes of the three arrays.
std::uint64_t digest(const Run &run)
{
    std::uint64_t hash = 14695981039346656037u;
    for (const std::vector<double> *samples : {&run.IL6, &run.IL7, &run.UC2}) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(samples->data());
        for (std::size_t i = 0; i < samples->size() * sizeof(double); ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211u;
        }
    }
    return hash;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    });
}

// The circuit's equations in extended precision, written out from
// L6 IL6' = UC2 - R3 IL6, L7 IL7' = E1 - UC2 - R6 IL7, C2 UC2' = IL7 - IL6 - I8.
struct Equations {
    explicit Equations(const CircuitParams &c)
        : A{{{-c.R3 / Real(c.L6), 0, 1 / Real(c.L6)},
             {0, -c.R6 / Real(c.L7), -1 / Real(c.L7)},
             {-1 / Real(c.C2), 1 / Real(c.C2), 0}}},
          b{0, c.E1 / Real(c.L7), -c.I8 / Real(c.C2)}
    {}

    State slope(const State &x) const
    {
        State dx{};
        for (int i = 0; i < 3; ++i)
            dx[i] = A[i][0] * x[0] + A[i][1] * x[1] + A[i][2] * x[2] + b[i];
        return dx;
    }

    Matrix A;
    State b;
};

State plus(const State &x, Real h, const State &dx) { return {x[0] + h * dx[0], x[1] + h * dx[1], x[2] + h * dx[2]}; }

Real determinant(const Matrix &m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// m y = r by Cramer's rule.
State solve(const Matrix &m, const State &r)
{
    const Real d = determinant(m);
    State y{};
    for (int column = 0; column < 3; ++column) {
        Matrix replaced = m;
        for (int row = 0; row < 3; ++row)
            replaced[row][column] = r[row];
        y[column] = determinant(replaced) / d;
    }
    return y;
}

// I - share h A.
Matrix implicitMatrix(const Equations &e, Real share)
{
    Matrix m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = (i == j ? 1 : 0) - share * e.A[i][j];
    }
    return m;
}

// One step of each method as its textbook writes it, in extended precision
// and never rounded to 64 bits: explicit Euler, backward Euler and the
// trapezoid rule by their defining equations solved as they stand, rk4 by
// its four stages and Heun's method by its two.
State replayStep(Method method, const Equations &e, Real h, const State &x)
{
    switch (method) {
    case Method::Euler:
        return plus(x, h, e.slope(x));
    case Method::BackwardEuler:
        // y = x + h f(y)
        return solve(implicitMatrix(e, h), plus(x, h, e.b));
    case Method::Trapezoid:
        // y = x + h/2 (f(x) + f(y))
        return solve(implicitMatrix(e, h / 2), plus(plus(x, h / 2, e.slope(x)), h / 2, e.b));
    case Method::RungeKutta4: {
        const State k1 = e.slope(x);
        const State k2 = e.slope(plus(x, h / 2, k1));
        const State k3 = e.slope(plus(x, h / 2, k2));
        const State k4 = e.slope(plus(x, h, k3));
        State y{};
        for (int i = 0; i < 3; ++i)
            y[i] = x[i] + h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
        return y;
    }
    case Method::Heun: {
        const State k1 = e.slope(x);
        const State k2 = e.slope(plus(x, h, k1));
        State y{};
        for (int i = 0; i < 3; ++i)
            y[i] = x[i] + h / 2 * (k1[i] + k2[i]);
        return y;
    }
    }
    return x;
}

// The method's amplification R(z): x_{k+1} = R(h lambda) x_k on x' = lambda x.
Real amplification(Method method, Real z)
{
    switch (method) {
    case Method::Euler:
        return 1 + z;
    case Method::BackwardEuler:
        return 1 / (1 - z);
    case Method::Trapezoid:
        return (1 + z / 2) / (1 - z / 2);
    case Method::RungeKutta4:
        return 1 + z + z * z / 2 + z * z * z / 6 + z * z * z * z / 24;
    case Method::Heun:
        return 1 + z + z * z / 2;
    }
    return 0;
}

std::array<const std::vector<double> *, 3> samplesOf(const Run &run) { return {&run.IL6, &run.IL7, &run.UC2}; }

std::array<double, 3> asArray(const CircuitState &x) { return {x.IL6, x.IL7, x.UC2}; }

constexpr std::array<Method, 5> kAllMethods{Method::Euler, Method::BackwardEuler, Method::Trapezoid,
                                            Method::RungeKutta4, Method::Heun};

// The study of the boxes by every method, which must complete.
StepStudy studyOf(const BoxTexts &boxes, const std::optional<StudySteps> &steps = std::nullopt)
{
    std::optional<StepStudy> study = studySteps(boxes, kAllMethods, {}, steps);
    if (!study)
        throw std::runtime_error("the study was cancelled");
    return *study;
}

// What the study throws, all of it before its first run ends: it is
// cancelled there.
std::string studyFailureOf(const BoxTexts &boxes)
{
    try {
        studySteps(boxes, kAllMethods, [](std::size_t, std::size_t) { return false; });
    } catch (const Error &error) {
        return error.what();
    }
    return {};
}

// A decimal text times 2^j, digit by digit: "0,7" gives "1,4", "2,8", ...
std::string doubled(std::string text, int j, char separator)
{
    for (int i = 0; i < j; ++i) {
        int carry = 0;
        for (std::size_t at = text.size(); at-- > 0;) {
            if (text[at] == separator)
                continue;
            const int digit = (text[at] - '0') * 2 + carry;
            text[at] = static_cast<char>('0' + digit % 10);
            carry = digit / 10;
        }
        if (carry != 0)
            text.insert(text.begin(), static_cast<char>('0' + carry));
    }
    return text;
}

} // namespace

class TestMethods : public QObject {
    Q_OBJECT

private slots:
    void methodsGoByTheirCommandLineNames();
    void defaultRunIsUnchanged();
    void eulerIsTheExercisesRun();
    void everyMethodFailsAsEulerOnTheBoxes();
    void boxesAreReadInEulersOrder_data();
    void boxesAreReadInEulersOrder();
    void singularStepIsDivisionByZero_data();
    void singularStepIsDivisionByZero();
    void scalarEquationFollowsTheClosedForm_data();
    void scalarEquationFollowsTheClosedForm();
    void samplesAgreeWithATextbookReplay_data();
    void samplesAgreeWithATextbookReplay();
    void firstSampleIsTheMethodsOwnToItsRounding_data();
    void firstSampleIsTheMethodsOwnToItsRounding();
    void implicitMethodsStayBoundedOnAStiffCircuit_data();
    void implicitMethodsStayBoundedOnAStiffCircuit();
    void ownerHoldsARunOfAnyMethod();
    void studyFindsEachMethodsOrder();
    void ladderRunsAreTheBoxesRunsAtDoubledSteps_data();
    void ladderRunsAreTheBoxesRunsAtDoubledSteps();
    void studyErrorsAgreeWithATextbookReplay_data();
    void studyErrorsAgreeWithATextbookReplay();
    void studyReportsProgressAndCancels();
    void ladderEndsAtTenSamples();
    void ordersComeFromRunsWithinOnePercentOfTheScale_data();
    void ordersComeFromRunsWithinOnePercentOfTheScale();
    void studyFailsAsTheRunAtTheBoxStep();
};

void TestMethods::methodsGoByTheirCommandLineNames()
{
    const std::array<std::pair<const char *, Method>, 5> names{{{"euler", Method::Euler},
                                                                {"backward-euler", Method::BackwardEuler},
                                                                {"trapezoid", Method::Trapezoid},
                                                                {"rk4", Method::RungeKutta4},
                                                                {"heun", Method::Heun}}};
    for (const auto &[name, method] : names) {
        QCOMPARE(methodNamed(name), std::optional<Method>(method));
        QCOMPARE(methodInfo(method).name, std::string_view(name));
        QVERIFY(!methodInfo(method).shownAs.empty());
    }
    for (const char *unknown : {"", "Euler", "rk", "backward_euler", "trapezoid "})
        QVERIFY2(!methodNamed(unknown), unknown);
}

void TestMethods::defaultRunIsUnchanged()
{
    // The digest of the default run's three arrays as the exercise's loop
    // has always computed them: any change to a bit of them shows here.
    SimulationState state;
    RunTransient(state, BoxTexts());
    QCOMPARE(state.IL6.size(), std::size_t{1'000'000});
    QCOMPARE(digest(state), std::uint64_t{0x3394de8fddcfd238});
    const Run euler = makeRun(BoxTexts(), Method::Euler);
    QCOMPARE(digest(euler), digest(state));
    QCOMPARE(euler.method, Method::Euler);
}

void TestMethods::eulerIsTheExercisesRun()
{
    // Runs of every outcome, into arrays that held a longer run before.
    Run reused = makeRun(BoxTexts(), Method::RungeKutta4);
    for (const cases::RunCase &c : cases::runCases(18'2024, 150)) {
        SimulationState expected = cases::earlierState(c.earlierLength);
        const std::string failure = [&]() -> std::string {
            try {
                RunTransient(expected, c.boxes);
            } catch (const Error &error) {
                return error.what();
            }
            return {};
        }();
        std::string reusedFailure;
        try {
            runMethod(reused, c.boxes, Method::Euler);
        } catch (const Error &error) {
            reusedFailure = error.what();
        }
        QCOMPARE(reusedFailure, failure);
        if (!failure.empty())
            continue;
        QCOMPARE(reused.method, Method::Euler);
        QCOMPARE(reused.LastIndex, expected.LastIndex);
        QCOMPARE(reused.IntegrationStep, expected.IntegrationStep);
        QVERIFY2(sameBits(reused.IL6, expected.IL6) && sameBits(reused.IL7, expected.IL7) &&
                     sameBits(reused.UC2, expected.UC2),
                 c.name.c_str());
    }
}

void TestMethods::everyMethodFailsAsEulerOnTheBoxes()
{
    // Whatever Euler meets in the boxes or the sample count, each method
    // meets where Euler does; where Euler runs or overflows by diverging, a
    // method that is stable at that step may complete.
    int compared = 0;
    for (const cases::RunCase &c : cases::runCases(2'718'281, 200)) {
        const std::string euler = eulerFailureOf(c.boxes);
        for (const Method method : {Method::BackwardEuler, Method::Trapezoid, Method::RungeKutta4, Method::Heun}) {
            const std::string failure = failureOf(c.boxes, method);
            if (euler.empty() || euler == OverflowError().what()) {
                QVERIFY2(failure.empty() || failure == euler || failure == OverflowError().what(),
                         qPrintable(QString::fromStdString(c.name + ": " + failure)));
            } else {
                QCOMPARE(failure, euler);
                ++compared;
            }
        }
    }
    QVERIFY(compared > 100);
}

void TestMethods::boxesAreReadInEulersOrder_data()
{
    QTest::addColumn<Method>("method");
    for (const MethodInfo &info : kMethods)
        QTest::newRow(info.name.data()) << info.method;
}

void TestMethods::boxesAreReadInEulersOrder()
{
    QFETCH(Method, method);
    BoxTexts boxes;
    boxes[Box::Step] = "100";
    for (int i = 1; i <= 10; ++i)
        boxes[static_cast<Box>(i)] += '?' + std::to_string(i);
    // Step, time, then L6, R3, L7, E1, R6, C2, I8 and last R4.
    for (const int box : {1, 2, 4, 5, 8, 3, 9, 6, 10, 7}) {
        const std::string text = boxes[static_cast<Box>(box)];
        QCOMPARE(failureOf(boxes, method), "'" + text + "' is not a valid floating point value");
        boxes[static_cast<Box>(box)] = text.substr(0, text.find('?'));
    }
    QCOMPARE(failureOf(boxes, method), std::string());
    // The count's failures come before the element boxes are read, and a
    // zero divisor only once a step is taken.
    boxes[Box::L6] = "x";
    boxes[Box::AnalysisTime] = "0";
    QCOMPARE(failureOf(boxes, method), NoSamplesError().what());
    boxes[Box::AnalysisTime] = "268,435456";
    boxes[Box::Step] = "1";
    QCOMPARE(failureOf(boxes, method), RangeCheckError().what());
    boxes[Box::AnalysisTime] = "1";
    boxes[Box::L6] = "0";
    QCOMPARE(failureOf(boxes, method), DivisionByZeroError().what());
    boxes[Box::Step] = "1000000";
    QCOMPARE(makeRun(boxes, method).sampleCount(), std::size_t{1});
}

void TestMethods::singularStepIsDivisionByZero_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("message");
    // h = 2^-27 s; 2^-26 s.
    const QString h = QStringLiteral("0,7450580596923828125");
    const QString twice = QStringLiteral("1,490116119384765625");
    const QString singular = QString::fromLatin1(DivisionByZeroError().what());
    QTest::newRow("backward Euler: I - h A") << Method::BackwardEuler << h << singular;
    QTest::newRow("trapezoid at the same step") << Method::Trapezoid << h << "";
    QTest::newRow("trapezoid: I - h A / 2") << Method::Trapezoid << twice << singular;
    QTest::newRow("backward Euler at twice the step") << Method::BackwardEuler << twice << "";
    QTest::newRow("rk4 inverts nothing") << Method::RungeKutta4 << h << "";
    QTest::newRow("heun inverts nothing") << Method::Heun << h << "";
}

void TestMethods::singularStepIsDivisionByZero()
{
    QFETCH(Method, method);
    QFETCH(QString, step);
    QFETCH(QString, message);
    // R3 / L6 = R6 / L7 = -2^27 1/s exactly: with h = 2^-27 s the first two
    // rows of I - h A are (0, 0, -h / L6) and (0, 0, h / L7), a singular
    // matrix in any arithmetic; ten samples.
    BoxTexts boxes = boxesWith({{int(Box::R3), "-1,024"},
                                {int(Box::L6), "0,00000762939453125"},
                                {int(Box::R6), "-1024"},
                                {int(Box::L7), "0,00000762939453125"}});
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = "0,000007450580596923828125";
    QCOMPARE(QString::fromStdString(failureOf(boxes, method)), message);
}

void TestMethods::scalarEquationFollowsTheClosedForm_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<QString>("step");         // units of 1e-8 s
    QTest::addColumn<QString>("analysisTime"); // ms
    // IL7' = (E1 - R6 IL7) / L7 with lambda = -R6 / L7 = -6000 1/s: h lambda =
    // -0.06 at the first step, -6 at the second and -2.4 at the third.
    for (const MethodInfo &info : kMethods)
        QTest::newRow(qPrintable(QStringLiteral("%1, small step").arg(info.name.data()))) << info.method << "1000"
                                                                                          << "1";
    QTest::newRow("backward-euler, large step") << Method::BackwardEuler << "100000"
                                                << "100";
    QTest::newRow("trapezoid, large step") << Method::Trapezoid << "100000"
                                           << "100";
    QTest::newRow("rk4, within its real limit") << Method::RungeKutta4 << "40000"
                                                << "40";
    // h lambda = -1.8, within Heun's real limit of -2.
    QTest::newRow("heun, within its real limit") << Method::Heun << "30000"
                                                 << "30";
}

void TestMethods::scalarEquationFollowsTheClosedForm()
{
    QFETCH(Method, method);
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    // With C2 = 1E300 uF, UC2 stays below 1e-280 V: IL7 follows the scalar
    // equation, and IL6, never driven, stays at zero to the same order.
    BoxTexts boxes = boxesWith({{int(Box::C2), "1E300"}});
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    const Run run = makeRun(boxes, method);
    QCOMPARE(run.sampleCount(), std::size_t{1000});
    const CircuitParams &c = run.circuit;
    // x_k = x_ss (1 - R(h lambda)^k), x_ss = E1 / R6.
    const Real settled = c.E1 / Real(c.R6);
    const Real ratio = amplification(method, -run.IntegrationStep * c.R6 / Real(c.L7));
    Real power = 1;
    for (std::size_t k = 0; k < run.sampleCount(); ++k) {
        const Real expected = settled * (1 - power);
        QVERIFY2(std::fabs(run.IL7[k] - expected) <= 1e-14L * settled,
                 qPrintable(QStringLiteral("sample %1: %2, expected %3")
                                .arg(k)
                                .arg(run.IL7[k], 0, 'g', 17)
                                .arg(double(expected), 0, 'g', 17)));
        QVERIFY(std::fabs(run.IL6[k]) < 1e-280 && std::fabs(run.UC2[k]) < 1e-280);
        power *= ratio;
    }
}

void TestMethods::samplesAgreeWithATextbookReplay_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("step");         // units of 1e-8 s
    QTest::addColumn<QString>("analysisTime"); // ms, for 20,000 samples
    for (const MethodInfo &info : kMethods) {
        QTest::newRow(qPrintable(QStringLiteral("%1, default circuit").arg(info.name.data())))
            << info.method << Changes{} << "10"
            << "0,2";
        // Euler's limit here is 4.4e-7 s, rk4's about 1.7e-5 s.
        const bool implicit = info.method == Method::BackwardEuler || info.method == Method::Trapezoid;
        QTest::newRow(qPrintable(QStringLiteral("%1, stiff circuit").arg(info.name.data())))
            << info.method << Changes{{int(Box::C2), "0,001"}} << (implicit ? "1000" : "10")
            << (implicit ? "20" : "0,2");
    }
}

void TestMethods::samplesAgreeWithATextbookReplay()
{
    QFETCH(Method, method);
    QFETCH(Changes, changes);
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    BoxTexts boxes = boxesWith(changes);
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    const Run run = makeRun(boxes, method);
    QCOMPARE(run.method, method);
    QCOMPARE(run.sampleCount(), std::size_t{20'000});

    const Equations equations(run.circuit);
    State x{0, 0, 0};
    std::vector<State> replay;
    State largest{0, 0, 0};
    for (std::size_t k = 0; k < run.sampleCount(); ++k) {
        replay.push_back(x);
        for (int i = 0; i < 3; ++i)
            largest[i] = std::max(largest[i], std::fabs(x[i]));
        x = replayStep(method, equations, run.IntegrationStep, x);
    }
    const auto samples = samplesOf(run);
    for (int i = 0; i < 3; ++i) {
        Real worst = 0;
        for (std::size_t k = 0; k < run.sampleCount(); ++k)
            worst = std::max(worst, std::fabs((*samples[i])[k] - replay[k][i]));
        QVERIFY2(worst <= 1e-11L * largest[i],
                 qPrintable(
                     QStringLiteral("variable %1: off by %2 of %3").arg(i).arg(double(worst)).arg(double(largest[i]))));
    }
}

void TestMethods::firstSampleIsTheMethodsOwnToItsRounding_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("step"); // units of 1e-8 s
    QTest::newRow("default circuit") << Changes{} << "1";
    QTest::newRow("default circuit, coarse") << Changes{} << "10000";
    // h b's terms cancel in S h b down to a small part of the largest.
    QTest::newRow("fast coil beside a slow pair") << Changes{{int(Box::L6), "10"},
                                                             {int(Box::R3), "0,01"},
                                                             {int(Box::L7), "0,000001"},
                                                             {int(Box::R6), "1000"},
                                                             {int(Box::C2), "1000"}}
                                                  << "1000000";
    QTest::newRow("small capacitor") << Changes{{int(Box::C2), "0,001"}} << "10000";
    QTest::newRow("fast coil, fast pair") << Changes{{int(Box::L7), "0,000001"}, {int(Box::C2), "0,5"}} << "100";
    QTest::newRow("both sources against each other")
        << Changes{{int(Box::E1), "-7,3"}, {int(Box::I8), "0,2"}, {int(Box::C2), "0,02"}} << "3000";
}

void TestMethods::firstSampleIsTheMethodsOwnToItsRounding()
{
    QFETCH(Changes, changes);
    QFETCH(QString, step);
    BoxTexts boxes = boxesWith(changes);
    boxes[Box::Step] = step.toStdString();
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    const CircuitParams &c = inputs.circuit;
    using reference::Big;
    // h A and h b from the stored values, as the method's row forms its step.
    const Big h(inputs.step), hL6 = h / Big(c.L6), hL7 = h / Big(c.L7), hC2 = h / Big(c.C2);
    const reference::Matrix hA{
        {{-(hL6 * Big(c.R3)), Big(), hL6}, {Big(), -(hL7 * Big(c.R6)), -hL7}, {-hC2, hC2, Big()}}};
    const reference::Vector hb{Big(), hL7 * Big(c.E1), -(hC2 * Big(c.I8))};
    const auto times = [&](const reference::Vector &x) {
        reference::Vector product;
        for (std::size_t i = 0; i < 3; ++i)
            product[i] = (hA[i][0] * x[0] + hA[i][1] * x[1]) + hA[i][2] * x[2];
        return product;
    };
    for (const MethodInfo &info : kMethods) {
        // Euler's first sample is RunTransient's line by line.
        if (info.method == Method::Euler)
            continue;
        reference::Vector expected = hb;
        if (info.step.kind == StepForm::Kind::Taylor) {
            for (int k = info.step.n; k >= 2; --k) {
                const reference::Vector next = times(expected);
                for (std::size_t i = 0; i < 3; ++i)
                    expected[i] = hb[i] + next[i] / Big(k);
            }
        } else {
            // (I - h A / n) c = h b by Cramer's rule.
            reference::Matrix m;
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j)
                    m[i][j] = Big(i == j ? 1.0 : 0.0) - hA[i][j] / Big(info.step.n);
            const auto determinant = [](const reference::Matrix &a) {
                return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
            };
            const Big whole = determinant(m);
            for (std::size_t column = 0; column < 3; ++column) {
                reference::Matrix replaced = m;
                for (std::size_t i = 0; i < 3; ++i)
                    replaced[i][column] = hb[i];
                expected[column] = determinant(replaced) / whole;
            }
        }
        // The step's own constant part, and the first sample it makes.
        const detail::LinearStep linear = detail::linearStep(info.method, c, inputs.step);
        double x[3] = {0, 0, 0};
        double first[3];
        detail::followLinearSteps(linear, x, 1, &first[0], &first[1], &first[2]);
        for (std::size_t i = 0; i < 3; ++i) {
            // Within the rounding of its 64-bit value, 2^-53 of it.
            const double off = std::fabs((Big(linear.c[i]) - expected[i]).toDouble());
            const double bound = std::ldexp(std::fabs(expected[i].toDouble()), -53);
            QVERIFY2(off <= bound, qPrintable(QStringLiteral("%1, c%2: %3, %4 units of its last place off")
                                                  .arg(QString::fromUtf8(info.name))
                                                  .arg(i)
                                                  .arg(linear.c[i], 0, 'g', 17)
                                                  .arg(off / reference::ulpOf(std::fabs(expected[i].toDouble())))));
            QCOMPARE(std::bit_cast<std::uint64_t>(first[i]), std::bit_cast<std::uint64_t>(linear.c[i]));
        }
    }
}

void TestMethods::implicitMethodsStayBoundedOnAStiffCircuit_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<bool>("bounded");
    QTest::newRow("backward-euler") << Method::BackwardEuler << true;
    QTest::newRow("trapezoid") << Method::Trapezoid << true;
    QTest::newRow("euler") << Method::Euler << false;
    QTest::newRow("rk4") << Method::RungeKutta4 << false;
    QTest::newRow("heun") << Method::Heun << false;
}

void TestMethods::implicitMethodsStayBoundedOnAStiffCircuit()
{
    QFETCH(Method, method);
    QFETCH(bool, bounded);
    // C2 = 0.001 uF: Euler's limit is 4.4e-7 s. h = 1e-4 s, 10,000 samples.
    BoxTexts boxes = boxesWith({{int(Box::C2), "0,001"}});
    boxes[Box::Step] = "10000";
    boxes[Box::AnalysisTime] = "100";
    if (!bounded) {
        QCOMPARE(failureOf(boxes, method), std::string(OverflowError().what()));
        return;
    }
    const Run run = makeRun(boxes, method);
    // The steady state: IL6 = (E1 - R6 I8) / (R3 + R6), IL7 = IL6 + I8,
    // UC2 = R3 IL6.
    const CircuitParams &c = run.circuit;
    const Real il6 = (c.E1 - Real(c.R6) * c.I8) / (Real(c.R3) + c.R6);
    const State settled{il6, il6 + c.I8, il6 * c.R3};
    // The response's own peak, over the first 2 ms, in which it settles: the
    // exact curve at the samples of a run at 1e-8 s.
    BoxTexts fine = boxes;
    fine[Box::Step] = "1";
    fine[Box::AnalysisTime] = "0,2";
    ExactCurve curve;
    QVERIFY(compareWithExact(c, makeRun(fine, Method::BackwardEuler), &curve));
    State reached{0, 0, 0};
    for (const SignalInfo &info : kSignals) {
        const std::vector<double> &x = signalOf(curve, info.signal);
        reached[static_cast<std::size_t>(info.signal)] = std::fabs(
            *std::max_element(x.begin(), x.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
    }
    const auto samples = samplesOf(run);
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> &x = *samples[i];
        const Real peak = std::fabs(
            *std::max_element(x.begin(), x.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
        QVERIFY2(peak <= 1.5L * reached[i],
                 qPrintable(QStringLiteral("%1 of %2").arg(double(peak)).arg(double(reached[i]))));
        QVERIFY2(std::fabs(x.back() - settled[i]) <= 1e-6L * std::fabs(settled[i]),
                 qPrintable(QString::number(x.back(), 'g', 17)));
    }
}

void TestMethods::ownerHoldsARunOfAnyMethod()
{
    BoxTexts boxes;
    boxes[Box::AnalysisTime] = "0,1";
    Runs runs;
    for (const Method method : {Method::RungeKutta4, Method::Euler, Method::Trapezoid}) {
        runs.integrate(boxes, method);
        const Run *run = runs.completed();
        QVERIFY(run && runs.state().TraceReady);
        QCOMPARE(run->method, method);
        const Run alone = makeRun(boxes, method);
        QVERIFY(sameBits(run->IL6, alone.IL6) && sameBits(run->IL7, alone.IL7) && sameBits(run->UC2, alone.UC2));
        // Its errors are its own.
        const Outcome<EulerErrors> *errors = runs.eulerErrors();
        const Outcome<EulerErrors> expected = compareWithExact(alone.circuit, alone);
        QVERIFY(errors && *errors && expected);
        QCOMPARE((*errors)->UC2.max, expected->UC2.max);
    }
    // Without a method, the exercise's run.
    runs.integrate(boxes);
    QCOMPARE(runs.completed()->method, Method::Euler);
    // A failing run leaves none completed.
    boxes[Box::L7] = "0";
    QVERIFY_THROWS_EXCEPTION(DivisionByZeroError, runs.integrate(boxes, Method::BackwardEuler));
    QVERIFY(!runs.completed());
}

void TestMethods::studyFindsEachMethodsOrder()
{
    const StepStudy study = studyOf(BoxTexts());
    QCOMPARE(study.methods.size(), kAllMethods.size());
    const std::array<double, 5> orders{1, 1, 2, 4, 2};
    for (std::size_t m = 0; m < kAllMethods.size(); ++m) {
        const MethodStudy &method = study.methods[m];
        QCOMPARE(method.method, kAllMethods[m]);
        // The order its row gives it.
        QCOMPARE(methodInfo(method.method).order, static_cast<int>(orders[m]));
        // 1e-8 s doubled 16 times: 1,000,000 samples down to 15.
        QCOMPARE(method.runs.size(), std::size_t{17});
        const std::array<std::optional<double>, 3> order{method.order.IL6, method.order.IL7, method.order.UC2};
        for (const std::optional<double> &p : order) {
            QVERIFY2(
                p && std::fabs(*p - orders[m]) < 0.15,
                qPrintable(QStringLiteral("%1: %2").arg(methodInfo(method.method).name.data()).arg(p.value_or(-1))));
        }
    }
}

void TestMethods::ladderRunsAreTheBoxesRunsAtDoubledSteps_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("separator");
    QTest::newRow("default circuit") << Changes{{int(Box::AnalysisTime), "0,1"}} << ",";
    QTest::newRow("an odd step, point separator")
        << Changes{{int(Box::Step), "3"}, {int(Box::AnalysisTime), "0.1"}, {int(Box::L6), "0.2"},
                   {int(Box::C2), "0.5"}, {int(Box::R4), "0.5"},           {int(Box::L7), "0.05"}}
        << ".";
    QTest::newRow("a decimal step") << Changes{{int(Box::Step), "0,7"}, {int(Box::AnalysisTime), "0,1"}} << ",";
    // Beyond Euler's limit of 4.4e-7 s Euler overflows within the run, rk4
    // only from 1.6e-5 s on.
    QTest::newRow("stiff circuit, Euler diverging")
        << Changes{{int(Box::C2), "0,001"}, {int(Box::Step), "100"}, {int(Box::AnalysisTime), "10"}} << ",";
}

void TestMethods::ladderRunsAreTheBoxesRunsAtDoubledSteps()
{
    QFETCH(Changes, changes);
    QFETCH(QString, separator);
    BoxTexts boxes = boxesWith(changes);
    boxes.separator = separator.toStdString();
    // From the box's step up, as far as runs have samples.
    const StepStudy study = studyOf(boxes, StudySteps{boxes[Box::Step], "1e300"});
    const AnalysisInputs base = readAnalysisInputs(boxes);
    const CircuitAnalysis analysis = analyseCircuit(base.circuit, base.step);
    QVERIFY(analysis.stepLimits);

    // N_j = round(10 T / h_j) with h_j = h 2^j, while N_j >= 10.
    std::vector<std::int32_t> counts;
    for (int j = 0;; ++j) {
        const auto n = static_cast<std::int32_t>(std::nearbyint(10.0L * base.analysisTime / std::ldexp(base.step, j)));
        if (n < 10)
            break;
        counts.push_back(n);
    }
    int diverged = 0;
    for (const MethodStudy &method : study.methods) {
        const StepLimit &limit = (*analysis.stepLimits)[static_cast<std::size_t>(method.method)];
        QCOMPARE(method.limit.step, limit.step);
        QCOMPARE(method.limit.unbounded, limit.unbounded);
        QCOMPARE(method.runs.size(), counts.size());
        for (std::size_t j = 0; j < method.runs.size(); ++j) {
            const StudyRun &run = method.runs[j];
            const QByteArray where =
                QStringLiteral("%1, j = %2").arg(methodInfo(method.method).name.data()).arg(j).toUtf8();
            QCOMPARE(run.step, std::ldexp(base.step, static_cast<int>(j)));
            QCOMPARE(run.samples, counts[j]);
            QCOMPARE(run.stable, run.step < limit.step.value_or(limit.unbounded ? HUGE_VAL : 0));
            // The run of these boxes with the step box's number doubled j
            // times, measured as a whole.
            BoxTexts doubledBoxes = boxes;
            doubledBoxes[Box::Step] = doubled(boxes[Box::Step], static_cast<int>(j), boxes.separator[0]);
            try {
                const Run alone = makeRun(doubledBoxes, method.method);
                QCOMPARE(alone.IntegrationStep, run.step);
                const Outcome<EulerErrors> errors = compareWithExact(alone.circuit, alone);
                QVERIFY2(errors && run.maxError && !run.diverged, where.constData());
                QCOMPARE(run.maxError->IL6, errors->IL6.max);
                QCOMPARE(run.maxError->IL7, errors->IL7.max);
                QCOMPARE(run.maxError->UC2, errors->UC2.max);
            } catch (const OverflowError &) {
                QVERIFY2(run.diverged && !run.maxError && !run.stable, where.constData());
                ++diverged;
            }
        }
    }
    QCOMPARE(diverged > 0, boxes[Box::C2] == "0,001");
}

void TestMethods::studyErrorsAgreeWithATextbookReplay_data()
{
    QTest::addColumn<Changes>("changes");
    // 20,000 samples at 1e-8 s.
    QTest::newRow("default circuit") << Changes{{int(Box::AnalysisTime), "0,02"}};
    QTest::newRow("stiff circuit") << Changes{{int(Box::AnalysisTime), "0,02"}, {int(Box::C2), "0,001"}};
}

void TestMethods::studyErrorsAgreeWithATextbookReplay()
{
    QFETCH(Changes, changes);
    const BoxTexts boxes = boxesWith(changes);
    // From the box's step up, so that run j's samples are every 2^j-th.
    const StepStudy study = studyOf(boxes, StudySteps{boxes.boxText(Box::Step), "1e300"});
    const Run base = makeRun(boxes, Method::Euler);
    const Equations equations(base.circuit);
    const Real h = base.IntegrationStep;
    const std::size_t count = base.sampleCount();

    // The exact response at every k h by rk4 at h / 16, in extended precision.
    constexpr int kSubsteps = 16;
    std::vector<State> exact;
    State largest{0, 0, 0};
    for (State x{0, 0, 0}; exact.size() < count;) {
        exact.push_back(x);
        for (int i = 0; i < 3; ++i)
            largest[i] = std::max(largest[i], std::fabs(x[i]));
        for (int s = 0; s < kSubsteps; ++s)
            x = replayStep(Method::RungeKutta4, equations, h / kSubsteps, x);
    }
    int checked = 0;
    for (const MethodStudy &method : study.methods) {
        for (std::size_t j = 0; j < method.runs.size(); ++j) {
            const StudyRun &run = method.runs[j];
            if (run.diverged)
                continue;
            QVERIFY(run.maxError);
            // The method's own run at h 2^j, never rounded, against the
            // exact response at the same times.
            const std::size_t stride = std::size_t{1} << j;
            State x{0, 0, 0}, error{0, 0, 0};
            for (std::size_t k = 0; k < static_cast<std::size_t>(run.samples); ++k) {
                for (int i = 0; i < 3; ++i)
                    error[i] = std::max(error[i], std::fabs(x[i] - exact[k * stride][i]));
                x = replayStep(method.method, equations, run.step, x);
            }
            const std::array<double, 3> measured = asArray(*run.maxError);
            for (int i = 0; i < 3; ++i) {
                if (error[i] <= 1e-9L * largest[i])
                    continue;
                const Real allowed = 1e-6L * error[i] + run.samples * 2.3e-16L * largest[i];
                QVERIFY2(std::fabs(measured[i] - error[i]) <= allowed,
                         qPrintable(QStringLiteral("%1, j = %2, variable %3: %4, expected %5")
                                        .arg(methodInfo(method.method).name.data())
                                        .arg(j)
                                        .arg(i)
                                        .arg(measured[i], 0, 'g', 17)
                                        .arg(double(error[i]), 0, 'g', 17)));
                ++checked;
            }
        }
    }
    QVERIFY(checked > 100);
}

// The doubled steps go on while a run keeps 10 samples: 640 at the box's step
// gives runs of 640, 320, ..., 20 and 10 samples, and none of 5.
void TestMethods::ladderEndsAtTenSamples()
{
    BoxTexts boxes;
    boxes[Box::AnalysisTime] = "0,00064";
    const StepStudy study = studyOf(boxes, StudySteps{"1", "1e300"});
    for (const MethodStudy &method : study.methods) {
        QCOMPARE(method.runs.size(), std::size_t{7});
        QCOMPARE(method.runs.front().samples, 640);
        QCOMPARE(method.runs.back().samples, 10);
    }
}

void TestMethods::ordersComeFromRunsWithinOnePercentOfTheScale_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("ordered");
    // Euler's errors on the default circuit: 0.13-0.7 % of each variable's
    // scale from 50 to 200 × 10⁻⁸ s, 1.3-6 % from 500 to 2000, where the
    // slopes still agree within 0.1 but the runs are not yet asymptotic.
    QTest::newRow("0.1 % to 0.7 %") << "50"
                                    << "200" << true;
    QTest::newRow("1 % to 6 %") << "500"
                                << "2000" << false;
}

void TestMethods::ordersComeFromRunsWithinOnePercentOfTheScale()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, ordered);
    const std::array euler{Method::Euler};
    const std::optional<StepStudy> study =
        studySteps(BoxTexts(), euler, {}, StudySteps{from.toStdString(), to.toStdString()});
    QVERIFY(study && study->scale);
    const MethodStudy &method = study->methods.front();
    QCOMPARE(method.runs.size(), std::size_t{3});
    for (const SignalInfo &signal : kSignals) {
        const OrderFit &fit = method.fit[static_cast<std::size_t>(signal.signal)];
        const std::optional<double> order = signalOf(method.order, signal.signal);
        const double scale = signalOf(*study->scale, signal.signal);
        for (const StudyRun &run : method.runs) {
            const double part = signalOf(*run.maxError, signal.signal) / scale;
            QVERIFY2(ordered ? part < 0.01 : part > 0.01, signal.name.data());
        }
        if (ordered) {
            QVERIFY2(order && std::fabs(*order - 1) < 0.15, signal.name.data());
            QCOMPARE(fit.runs, (std::vector<std::size_t>{0, 1, 2}));
        } else {
            QVERIFY2(!order, signal.name.data());
            QCOMPARE(fit.gap, OrderGap::TooFewRuns);
            QVERIFY(fit.runs.empty());
        }
    }
}

void TestMethods::studyReportsProgressAndCancels()
{
    BoxTexts boxes;
    boxes[Box::AnalysisTime] = "0,1"; // 14 runs per method
    const std::array<Method, 2> two{Method::Trapezoid, Method::Euler};
    std::vector<std::size_t> reported;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    const auto record = [&](std::size_t done, std::size_t total, bool goOn) {
        reported.push_back(done);
        elsewhere = elsewhere || std::this_thread::get_id() != caller || total != 28;
        return goOn;
    };
    const std::optional<StepStudy> study =
        studySteps(boxes, two, [&](std::size_t done, std::size_t total) { return record(done, total, true); });
    QVERIFY(study);
    QVERIFY(!elsewhere);
    QCOMPARE(reported.size(), std::size_t{28});
    for (std::size_t i = 0; i < reported.size(); ++i)
        QCOMPARE(reported[i], i + 1);
    QCOMPARE(study->methods.size(), std::size_t{2});
    QCOMPARE(study->methods[0].method, Method::Trapezoid);
    QCOMPARE(study->methods[1].method, Method::Euler);

    // Cancelled at the third run: nothing more is told, and nothing returned.
    reported.clear();
    const std::optional<StepStudy> cancelled =
        studySteps(boxes, two, [&](std::size_t done, std::size_t total) { return record(done, total, done < 3); });
    QVERIFY(!cancelled);
    QVERIFY(!elsewhere);
    QCOMPARE(reported, (std::vector<std::size_t>{1, 2, 3}));
}

void TestMethods::studyFailsAsTheRunAtTheBoxStep()
{
    // The boxes a run refuses, the study refuses with the same message; a
    // run that overflows by diverging is part of a study, not its failure.
    std::size_t refused = 0;
    for (const cases::RunCase &c : cases::runCases(31'415, 120)) {
        const std::string run = eulerFailureOf(c.boxes);
        const std::string study = studyFailureOf(c.boxes);
        if (run.empty() || run == OverflowError().what()) {
            QVERIFY2(study.empty() || study == run, qPrintable(QString::fromStdString(c.name + ": " + study)));
        } else {
            QCOMPARE(study, run);
            ++refused;
        }
    }
    QVERIFY(refused > 40);
    // Without a step to take, a zero divisor is never divided by: no runs.
    BoxTexts single;
    single[Box::Step] = "1000000";
    single[Box::L6] = "0";
    const StepStudy study = studyOf(single);
    QCOMPARE(study.methods.size(), kAllMethods.size());
    QVERIFY(study.methods[0].runs.empty());
    QVERIFY(!study.methods[0].limit.step && !study.methods[0].limit.unbounded);
}

QTEST_APPLESS_MAIN(TestMethods)
#include "tst_methods.moc"
