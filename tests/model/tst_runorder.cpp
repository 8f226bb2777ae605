// The order of every operation of a run: directed runs, each of whose steps
// moves the samples by as much as they are, against the three lines
// evaluated here as written, in x87's extended precision, each rounded once
// as it is stored. In the default run a step moves a sample by 2e-7 of it,
// too little for the order of its operations to show in the stored doubles.
#include "model/Run.h"
#include "model/Transient.h"
#include "tests/ModelCases.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

using namespace zorvek;

namespace {

const std::vector<cases::RunCase> &directedRuns()
{
    static const std::vector<cases::RunCase> runs = cases::directedRunCases(20'250'301, 100);
    return runs;
}

} // namespace

class TestRunOrder : public QObject {
    Q_OBJECT

private slots:
    void stepsFollowTheLines_data();
    void stepsFollowTheLines();
};

void TestRunOrder::stepsFollowTheLines_data()
{
    QTest::addColumn<int>("run");
    for (std::size_t i = 0; i < directedRuns().size(); ++i)
        QTest::newRow(directedRuns()[i].name.c_str()) << static_cast<int>(i);
}

void TestRunOrder::stepsFollowTheLines()
{
    if constexpr (std::numeric_limits<long double>::digits != 64)
        QSKIP("the lines are evaluated in x87's extended precision, which long double is not here");
    QFETCH(int, run);

    SimulationState state;
    RunTransient(state, directedRuns()[static_cast<std::size_t>(run)].boxes);
    QVERIFY(state.TraceReady);
    const std::size_t count = state.sampleCount();
    QVERIFY(count >= 250);

    const CircuitParams &c = state.circuit;
    const long double h = state.IntegrationStep;
    constexpr std::array<const char *, 3> kNames{"IL6", "IL7", "UC2"};
    std::array<std::size_t, 3> largeSteps{};
    for (std::size_t k = 1; k < count; ++k) {
        const long double p = state.IL6[k - 1], q = state.IL7[k - 1], u = state.UC2[k - 1];
        const std::array<double, 3> expected{static_cast<double>(h / c.L6 * (u - p * c.R3) + p),
                                             static_cast<double>(h / c.L7 * ((c.E1 - u) - q * c.R6) + q),
                                             static_cast<double>(h / c.C2 * ((q - p) - c.I8) + u)};
        const std::array<double, 3> before{state.IL6[k - 1], state.IL7[k - 1], state.UC2[k - 1]};
        const std::array<double, 3> stored{state.IL6[k], state.IL7[k], state.UC2[k]};
        for (std::size_t line = 0; line < 3; ++line) {
            if (std::bit_cast<std::uint64_t>(stored[line]) != std::bit_cast<std::uint64_t>(expected[line])) {
                char text[160];
                std::snprintf(text, sizeof text, "%s[%zu] is %a, its line gives %a", kNames[line], k, stored[line],
                              expected[line]);
                QFAIL(text);
            }
            if (std::fabs(stored[line] - before[line]) >=
                0.1 * std::max(std::fabs(stored[line]), std::fabs(before[line])))
                ++largeSteps[line];
        }
    }
    // The runs do what they are for: most steps move each sample by a tenth
    // of it or more.
    for (std::size_t line = 0; line < 3; ++line)
        QVERIFY2(2 * largeSteps[line] > count, kNames[line]);
}

QTEST_APPLESS_MAIN(TestRunOrder)
#include "tst_runorder.moc"
