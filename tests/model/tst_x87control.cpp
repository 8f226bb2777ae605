// The x87 path under a control word that some library changed: a run
// computes the samples of x87's default word, 64-bit significands rounded to
// nearest with every exception masked, and the caller gets its own word and
// flags back as they were.
#include "model/Errors.h"
#include "model/Transient.h"
#include "tests/ModelCases.h"

#include <QtTest>

#include <array>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <fpu_control.h>
#include <string>
#include <vector>

using namespace zorvek;

namespace {

fpu_control_t controlWord()
{
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    return word;
}

// The word for a scope, as a library would leave it; then the default again,
// its flags cleared first so that no unmasked one is left pending.
class ChangedControlWord {
public:
    explicit ChangedControlWord(fpu_control_t word)
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        _FPU_SETCW(word);
    }
    ~ChangedControlWord()
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        const fpu_control_t word = _FPU_DEFAULT;
        _FPU_SETCW(word);
    }
    ChangedControlWord(const ChangedControlWord &) = delete;
    ChangedControlWord &operator=(const ChangedControlWord &) = delete;
};

// What a run stored, and its failure's message.
struct Outcome {
    std::string failure;
    SimulationState state;
};

Outcome runOf(const BoxTexts &boxes)
{
    Outcome outcome;
    try {
        RunTransient(outcome.state, boxes);
    } catch (const Error &error) {
        outcome.failure = error.what();
    }
    return outcome;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool sameOutcome(const Outcome &a, const Outcome &b)
{
    return a.failure == b.failure && a.state.LastIndex == b.state.LastIndex &&
           a.state.TraceReady == b.state.TraceReady && sameBits(a.state.IL6, b.state.IL6) &&
           sameBits(a.state.IL7, b.state.IL7) && sameBits(a.state.UC2, b.state.UC2);
}

// Two quotients that round to nearest upward, 1/3, and downward, 1/7: any
// other precision or rounding gives other bits for one of them.
std::array<std::uint64_t, 2> probe()
{
    volatile long double one = 1;
    volatile long double three = 3;
    volatile long double seven = 7;
    const long double third = one / three;
    const long double seventh = one / seven;
    std::uint64_t bits[2];
    std::memcpy(&bits[0], &third, sizeof bits[0]);
    std::memcpy(&bits[1], &seventh, sizeof bits[1]);
    return {bits[0], bits[1]};
}

// The default run, a directed run whose every rounding shows, and a run that
// diverges until it overflows.
std::vector<BoxTexts> runBoxes()
{
    BoxTexts diverging;
    diverging[Box::Step] = "100000";
    diverging[Box::AnalysisTime] = "100000";
    return {BoxTexts(), cases::directedRunCases(20'250'301, 1).front().boxes, diverging};
}

} // namespace

class TestX87Control : public QObject {
    Q_OBJECT

private slots:
    void runsComputeUnderTheDefaultWord_data();
    void runsComputeUnderTheDefaultWord();
};

void TestX87Control::runsComputeUnderTheDefaultWord_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<bool>("changesArithmetic");

    const auto precision = [](fpu_control_t bits) { return static_cast<int>((_FPU_DEFAULT & ~0x300) | bits); };
    const auto rounding = [](fpu_control_t bits) { return static_cast<int>(_FPU_DEFAULT | bits); };
    QTest::newRow("the default word") << static_cast<int>(_FPU_DEFAULT) << false;
    QTest::newRow("53-bit significands") << precision(_FPU_DOUBLE) << true;
    QTest::newRow("24-bit significands") << precision(_FPU_SINGLE) << true;
    QTest::newRow("rounding up") << rounding(_FPU_RC_UP) << true;
    QTest::newRow("rounding down") << rounding(_FPU_RC_DOWN) << true;
    QTest::newRow("rounding toward zero") << rounding(_FPU_RC_ZERO) << true;
    // A diverging run would trap instead of failing with its message.
    QTest::newRow("invalid, zero division and overflow unmasked")
        << static_cast<int>(_FPU_DEFAULT & ~(_FPU_MASK_IM | _FPU_MASK_ZM | _FPU_MASK_OM)) << false;
}

void TestX87Control::runsComputeUnderTheDefaultWord()
{
    QFETCH(int, word);
    QFETCH(bool, changesArithmetic);

    std::vector<Outcome> expected;
    for (const BoxTexts &boxes : runBoxes())
        expected.push_back(runOf(boxes));
    QCOMPARE(expected.back().failure, std::string("Floating point overflow"));
    const std::array<std::uint64_t, 2> defaultProbe = probe();

    const auto changed = static_cast<fpu_control_t>(word);
    const ChangedControlWord scope(changed);
    // The word is in force where the test computes.
    QCOMPARE(probe() != defaultProbe, changesArithmetic);
    const std::vector<BoxTexts> boxes = runBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const Outcome outcome = runOf(boxes[i]);
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        QVERIFY2(sameOutcome(outcome, expected[i]),
                 qPrintable(QString::number(i) + ": " + QString::fromStdString(outcome.failure)));
        // The caller's word is back, and the run raised no flag of its own.
        QCOMPARE(controlWord(), changed);
        QCOMPARE(flags, 0);
    }
}

QTEST_APPLESS_MAIN(TestX87Control)
#include "tst_x87control.moc"
