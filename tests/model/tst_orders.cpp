// The step study's observed orders on circuits unlike the default one: each
// order reported lies near its method's order, or comes with its reason.

#include "model/Boxes.h"
#include "model/CircuitParams.h"
#include "model/Signals.h"
#include "model/StepStudy.h"

#include <QtTest>

#include <cmath>
#include <map>
#include <string>

using namespace zorvek;

namespace {

using Changes = std::map<Box, std::string>;

// Starts from default-constructed texts and overwrites just the boxes named in changes, so an
// empty map gives the default circuit. Values stay as typed text, with a decimal comma.
BoxTexts boxesWith(const Changes &changes)
{
    BoxTexts boxes;
    for (const auto &[box, text] : changes)
        boxes[box] = text;
    return boxes;
}

} // namespace

// Lets a Changes map travel through the QVariant-based test table. The alias matters here: the map
// type spelled out has a comma, which the macro would split into two arguments.
Q_DECLARE_METATYPE(Changes)

class TestOrders : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds this table by its _data suffix and runs the test of the same name once per
    // row.
    void ordersAreTheMethodsOrWithTheirReason_data();
    void ordersAreTheMethodsOrWithTheirReason();
};

void TestOrders::ordersAreTheMethodsOrWithTheirReason_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QStringList>("ordered"); // methods that must find every variable's order
    // These strings must match the names methodInfo() gives, since the test compares them as text;
    // a misspelt one would demand nothing.
    const QStringList every{"euler", "backward-euler", "trapezoid", "rk4", "heun"};
    QTest::newRow("default circuit") << Changes{} << every;
    QTest::newRow("a coarse step, 5000 × 10⁻⁸ s") << Changes{{Box::Step, "5000"}} << every;
    // A method left out of the list may still report an order; it is then held to the same
    // tolerance, but a gap with a reason is accepted too.
    QTest::newRow("stiff") << Changes{{Box::C2, "0,001"}, {Box::Step, "100"}, {Box::AnalysisTime, "10"}}
                           << QStringList{"trapezoid", "rk4", "heun"};
    QTest::newRow("an oscillator of Q near 4500")
        << Changes{{Box::R3, "0,0001"}, {Box::R6, "0,1"}, {Box::AnalysisTime, "20"}, {Box::Step, "100"}}
        << QStringList{"trapezoid", "rk4", "heun"};
    QTest::newRow("near-critical damping") << Changes{{Box::R3, "1,265"}, {Box::R6, "0"}} << every;
    // The two boxes differ in unit: R3 is in kΩ and R6 in Ω, so 0,0000005 and 0,0005 are 0.5 mΩ
    // each.
    QTest::newRow("R3 + R6 = 1 mΩ, A nearly singular") << Changes{{Box::R3, "0,0000005"}, {Box::R6, "0,0005"}} << every;
    QTest::newRow("nH and pF at 10⁻¹¹ s") << Changes{{Box::L6, "0,000000001"},
                                                     {Box::L7, "0,000000001"},
                                                     {Box::C2, "0,000001"},
                                                     {Box::Step, "0,001"},
                                                     {Box::AnalysisTime, "0,00001"}}
                                          << QStringList{"euler", "backward-euler", "trapezoid", "heun"};
    // Step counts in 10⁻⁸ s and AnalysisTime in ms: 100000000 is 1 s and 10000 is 10 s, so the
    // entered step divides the analysis into ten.
    QTest::newRow("kH and F over 10 s") << Changes{{Box::L6, "1000"},
                                                   {Box::L7, "1000"},
                                                   {Box::C2, "1000000"},
                                                   {Box::AnalysisTime, "10000"},
                                                   {Box::Step, "100000000"}}
                                        << every;
    QTest::newRow("a step of 1 ns") << Changes{{Box::Step, "0,1"}, {Box::AnalysisTime, "0,1"}} << every;
    // An empty list demands no order from any method, but each missing one must still come with
    // its reason.
    QTest::newRow("1000 s at 10 s steps")
        << Changes{{Box::AnalysisTime, "1000000"}, {Box::Step, "1000000000"}} << QStringList{};
    QTest::newRow("a growing mode") << Changes{{Box::R6, "-300"}, {Box::AnalysisTime, "0,1"}} << every;
    QTest::newRow("stiff and oscillating")
        << Changes{{Box::L6, "10"},   {Box::R3, "0,01"},      {Box::L7, "0,000001"},     {Box::R6, "1000"},
                   {Box::C2, "1000"}, {Box::Step, "1000000"}, {Box::AnalysisTime, "100"}}
        << QStringList{"backward-euler"};
    QTest::newRow("no response") << Changes{{Box::E1, "0"}, {Box::I8, "0"}} << QStringList{};
}

void TestOrders::ordersAreTheMethodsOrWithTheirReason()
{
    QFETCH(Changes, changes);
    QFETCH(QStringList, ordered);
    // A failed QVERIFY returns from the test, so study is safe to dereference below.
    const std::optional<StepStudy> study = studySteps(boxesWith(changes), everyMethod());
    QVERIFY(study);
    for (const MethodStudy &method : study->methods) {
        const MethodInfo &info = methodInfo(method.method);
        std::int64_t samples = 0;
        for (const StudyRun &run : method.runs)
            samples += run.samples;
        for (const SignalInfo &signal : kSignals) {
            const std::optional<double> order = signalOf(method.order, signal.signal);
            const OrderFit &fit = method.fit[static_cast<std::size_t>(signal.signal)];
            // Label for failure messages: method, signal, then the order found or the name of the
            // gap.
            const QByteArray where = QByteArray(info.name.data()) + ", " + signal.name.data() + ": " +
                                     (order ? QByteArray::number(*order) : QByteArray(orderGapName(fit.gap).data()));
            if (order) {
                // The tolerance is absolute, so a first-order method passes from 0.85 to 1.15.
                QVERIFY2(std::fabs(*order - info.order) <= 0.15, where.constData());
                QVERIFY2(fit.gap == OrderGap::None && fit.runs.size() == 3, where.constData());
                // Three neighbouring runs, the finest first.
                QVERIFY2(fit.runs[1] == fit.runs[0] + 1 && fit.runs[2] == fit.runs[1] + 1, where.constData());
                // fit.runs holds indices into method.runs, and each run used for the fit must have
                // an error to fit.
                for (const std::size_t run : fit.runs)
                    QVERIFY2(method.runs[run].maxError, where.constData());
            } else {
                QVERIFY2(fit.gap != OrderGap::None && fit.runs.empty(), where.constData());
                // Here the row's list takes effect: a listed method fails as soon as one signal
                // lacks an order.
                QVERIFY2(!ordered.contains(QString::fromUtf8(info.name.data())), where.constData());
            }
        }
        // By step, the finest first, within the budget of the finer runs.
        for (std::size_t j = 1; j < method.runs.size(); ++j)
            QCOMPARE(method.runs[j].step, 2 * method.runs[j - 1].step);
        // The steps double from run to run, so front() is the finest. The budget is checked only
        // if that run is finer than the entered step, and the sum then covers all of the method's
        // runs, coarser ones included.
        if (!method.runs.empty() && method.runs.front().step < readStoredValue(boxesWith(changes), Box::Step))
            QVERIFY(samples <= kStudySampleBudget);
    }
}

QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
