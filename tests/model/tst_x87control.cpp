// The x87 path under a control word that some library changed: a run, and
// everything else the model computes in extended precision, computes the
// numbers of x87's default word, 64-bit significands rounded to nearest with
// every exception masked, and the caller gets its own word and flags back as
// they were.
#include "model/Analysis.h"
#include "model/AnalysisReport.h"
#include "model/Errors.h"
#include "model/ExactComparison.h"
#include "model/ExactSeries.h"
#include "model/MethodRun.h"
#include "model/Methods.h"
#include "model/NumberText.h"
#include "model/StepStudy.h"
#include "model/Transient.h"
#include "tests/ModelCases.h"

#include <QtTest>

#include <array>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <fpu_control.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <xmmintrin.h>

using namespace zorvek;

namespace {

fpu_control_t controlWord()
{
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    return word;
}

// SSE's control and status register as the C library starts it.
constexpr unsigned kSseDefault = 0x1f80;

// SSE's register without its six flags, which fetestexcept reports.
unsigned sseControl() { return _mm_getcsr() & ~0x3fU; }

// The x87 word and SSE's register for a scope, as a library would leave them;
// then the defaults again, the flags cleared first so that no unmasked one is
// left pending.
class ChangedControlWord {
public:
    ChangedControlWord(fpu_control_t word, unsigned sse)
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        _FPU_SETCW(word);
        _mm_setcsr(sse);
    }
    ~ChangedControlWord()
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        const fpu_control_t word = _FPU_DEFAULT;
        _FPU_SETCW(word);
        _mm_setcsr(kSseDefault);
    }
    ChangedControlWord(const ChangedControlWord &) = delete;
    ChangedControlWord &operator=(const ChangedControlWord &) = delete;
};

// What a run stored, and its failure's message.
struct RunOutcome {
    std::string failure;
    SimulationState state;
};

RunOutcome runOf(const BoxTexts &boxes)
{
    RunOutcome outcome;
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

bool sameOutcome(const RunOutcome &a, const RunOutcome &b)
{
    return a.failure == b.failure && a.state.LastIndex == b.state.LastIndex &&
           a.state.TraceReady == b.state.TraceReady && sameBits(a.state.IL6, b.state.IL6) &&
           sameBits(a.state.IL7, b.state.IL7) && sameBits(a.state.UC2, b.state.UC2);
}

// Two quotients that round to nearest upward, 1/3, and downward, 1/7, in
// extended precision and in double, and a double below the normal range: any
// other precision, rounding or flushing gives other bits for one of them.
std::array<std::uint64_t, 5> probe()
{
    volatile long double one = 1;
    volatile long double three = 3;
    volatile long double seven = 7;
    const long double third = one / three;
    const long double seventh = one / seven;
    volatile double oneDouble = 1;
    volatile double threeDouble = 3;
    volatile double sevenDouble = 7;
    volatile double smallest = 1e-300;
    volatile double tiny = 1e-10;
    volatile double large = 1e10;
    const double thirdDouble = oneDouble / threeDouble;
    const double seventhDouble = oneDouble / sevenDouble;
    const double subnormal = smallest * tiny * large;
    std::array<std::uint64_t, 5> bits{};
    std::memcpy(&bits[0], &third, sizeof bits[0]);
    std::memcpy(&bits[1], &seventh, sizeof bits[1]);
    std::memcpy(&bits[2], &thirdDouble, sizeof bits[2]);
    std::memcpy(&bits[3], &seventhDouble, sizeof bits[3]);
    std::memcpy(&bits[4], &subnormal, sizeof bits[4]);
    return bits;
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

// What a computation gave, as bytes: its numbers and its failures' messages.
class Bytes {
public:
    template <typename T>
    Bytes &operator<<(const T &value)
    {
        m_bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
        return *this;
    }
    // The 80 bits of the value, not the padding of its slot.
    Bytes &operator<<(long double value)
    {
        m_bytes.append(reinterpret_cast<const char *>(&value), 10);
        return *this;
    }
    template <typename T, std::size_t N>
    Bytes &operator<<(const T (&values)[N])
    {
        for (const T &value : values)
            *this << value;
        return *this;
    }
    template <typename T, std::size_t N>
    Bytes &operator<<(const std::array<T, N> &values)
    {
        for (const T &value : values)
            *this << value;
        return *this;
    }
    Bytes &operator<<(const std::string &text)
    {
        m_bytes += text;
        m_bytes += '\0';
        return *this;
    }
    Bytes &operator<<(const std::vector<double> &values)
    {
        *this << values.size();
        m_bytes.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double));
        return *this;
    }
    Bytes &operator<<(const CircuitState &x) { return *this << x.IL6 << x.IL7 << x.UC2; }
    template <typename T>
    Bytes &operator<<(const std::optional<T> &value)
    {
        *this << value.has_value();
        return value ? *this << *value : *this;
    }
    template <typename T>
    Bytes &operator<<(const Outcome<T> &outcome)
    {
        return *this << outcome.value << outcome.reason;
    }
    const std::string &bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

template <typename Call>
std::string failureOf(Call &&call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.what();
    }
    return {};
}

// A short run of the default circuit, of 2,000 samples.
BoxTexts shortRun()
{
    BoxTexts boxes;
    boxes[Box::Step] = "5";
    return boxes;
}

// Everything else the model computes in extended precision, each named.
std::vector<std::pair<std::string, std::function<std::string()>>> computations()
{
    std::vector<std::pair<std::string, std::function<std::string()>>> all;
    const BoxTexts directed = cases::directedRunCases(20'250'301, 1).front().boxes;
    for (const MethodInfo &info : kMethods) {
        for (const BoxTexts &boxes : {shortRun(), directed}) {
            all.emplace_back(std::string(info.name) + " run", [boxes, method = info.method] {
                Run run;
                Bytes bytes;
                bytes << failureOf([&] { runMethod(run, boxes, method); });
                bytes << run.IL6 << run.IL7 << run.UC2 << run.LastIndex;
                return bytes.bytes();
            });
        }
    }
    all.emplace_back("the step study", [] {
        std::optional<StepStudy> study;
        std::vector<Method> methods;
        methods.reserve(kMethods.size());
        for (const MethodInfo &info : kMethods)
            methods.push_back(info.method);
        BoxTexts boxes = shortRun();
        boxes[Box::C2] = "50";
        Bytes bytes;
        bytes << failureOf([&] { study = studySteps(boxes, methods, {}, StudySteps{"5", "160"}); });
        bytes << study.has_value();
        if (study) {
            bytes << study->scale;
            for (const MethodStudy &entry : study->methods) {
                bytes << entry.order.IL6 << entry.order.IL7 << entry.order.UC2;
                for (const StudyRun &run : entry.runs)
                    bytes << run.step << run.samples << run.stable << run.diverged << run.maxError;
            }
        }
        return bytes.bytes();
    });
    all.emplace_back("the analysis", [] {
        const AnalysisInputs inputs = readAnalysisInputs(shortRun());
        const CircuitAnalysis a = analyseCircuit(inputs.circuit, inputs.step);
        Bytes bytes;
        bytes << inputs.step << inputs.analysisTime << inputs.samples;
        if (a.modes)
            for (const Mode &mode : *a.modes)
                bytes << mode.re << mode.im << mode.timeConstant << mode.dampedFrequency << mode.dampedFrequencyHz;
        bytes << a.steadyState << a.eulerStepLimit << a.stable;
        if (a.stepLimits)
            for (const StepLimit &limit : *a.stepLimits)
                bytes << limit.step << limit.unbounded;
        const Outcome<StateEquation> equation = stateEquation(inputs.circuit);
        if (equation)
            bytes << equation->A << equation->b;
        return bytes.bytes();
    });
    all.emplace_back("the analysis's report", [] {
        const AnalysisReport report = gatherAnalysis(shortRun());
        Bytes bytes;
        bytes << report.analysis.stable;
        for (const ExactPoint &point : report.exact)
            bytes << point.time << point.state;
        return bytes.bytes();
    });
    all.emplace_back("the exact response", [] {
        const CircuitParams circuit = readAnalysisInputs(shortRun()).circuit;
        Bytes bytes;
        for (const double time : {1e-7, 3e-4, 1e-2})
            bytes << exactResponse(circuit, time);
        const Outcome<ExactStep> step = exactStep(circuit, 5e-8);
        if (step)
            bytes << step->D << step->gamma << step->extendedD << step->extendedGamma;
        bytes << exactResponseExtended(circuit, 1000, 5e-8);
        return bytes.bytes();
    });
    all.emplace_back("the exact series", [] {
        const Outcome<ExactSeries> series = exactSeries(readAnalysisInputs(shortRun()).circuit, 1e-2 / 517, 497);
        Bytes bytes;
        bytes << series.reason;
        if (series)
            bytes << series->IL6 << series->IL7 << series->UC2;
        return bytes.bytes();
    });
    all.emplace_back("the comparisons", [] {
        SimulationState run;
        RunTransient(run, shortRun());
        ExactCurve curve;
        const Outcome<EulerErrors> errors = compareWithExact(run.circuit, run, &curve);
        Bytes bytes;
        bytes << errors.reason << curve.IL6 << curve.IL7 << curve.UC2;
        if (errors)
            bytes << errors->IL6.max << errors->IL6.at << errors->UC2.max << errors->UC2.at;
        // Against backward Euler's run, whose errors are not 64-bit values.
        const Run implicit = makeRun(shortRun(), Method::BackwardEuler);
        Outcome<StreamedComparison> streamed = StreamedComparison::of(run.circuit, run.IntegrationStep, true);
        bytes << streamed.value.has_value();
        if (streamed) {
            bytes << streamed.value->measure(implicit.sampleCount(), implicit.IL6.data(), implicit.IL7.data(),
                                             implicit.UC2.data());
            bytes << streamed->largestErrors() << streamed->largestMagnitudes();
        }
        // Against a run that stays at zero, whose errors are the exact
        // response itself, to the last bit of extended precision.
        const std::vector<double> zeros(run.sampleCount());
        Outcome<StreamedComparison> againstZero = StreamedComparison::of(run.circuit, run.IntegrationStep);
        if (againstZero) {
            bytes << againstZero.value->measure(zeros.size(), zeros.data(), zeros.data(), zeros.data());
            bytes << againstZero->largestErrors();
        }
        return bytes.bytes();
    });
    all.emplace_back("the step/time rule", [] {
        Bytes bytes;
        for (const auto &texts : {std::pair{"1,0000000000000000001", "1,0000000000000000002"},
                                  std::pair{"0,30000000000000000004", "0,3"}, std::pair{"abc", "1"}})
            bytes << failureOf([&] { bytes << stepTimeRule(texts.first, texts.second, ","); });
        return bytes.bytes();
    });
    all.emplace_back("the number reader", [] {
        Bytes bytes;
        for (const char *text : {"0,1", "1,0000000000000000001", "2,5E-4940", "1E4933", "33,33"}) {
            bytes << failureOf([&] { bytes << readNumber(text, ","); });
            BoxTexts boxes;
            boxes[Box::C2] = text;
            bytes << failureOf([&] { bytes << readStoredValue(boxes, Box::C2); });
            bytes << failureOf([&] {
                const CircuitParams c = readCircuitParams(boxes);
                bytes << c.C2 << c.L6 << c.R3;
            });
        }
        for (const auto &timeAndStep : {std::pair{1e-3, 3e-9}, std::pair{0.0, 0.0}, std::pair{1.0, 1e-300}})
            bytes << failureOf([&] { bytes << sampleCount(timeAndStep.first, timeAndStep.second); });
        bytes << unitFactor(Box::C2) << unitFactor(Box::Step);
        return bytes.bytes();
    });
    return all;
}

// The control words a library might leave, and whether each changes what the
// x87 unit computes.
void addControlWords()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("sse");
    QTest::addColumn<bool>("changesArithmetic");

    const auto precision = [](fpu_control_t bits) { return static_cast<int>((_FPU_DEFAULT & ~0x300) | bits); };
    const auto rounding = [](fpu_control_t bits) { return static_cast<int>(_FPU_DEFAULT | bits); };
    const auto defaultWord = static_cast<int>(_FPU_DEFAULT);
    const auto defaultSse = static_cast<int>(kSseDefault);
    QTest::newRow("the default words") << defaultWord << defaultSse << false;
    QTest::newRow("53-bit significands") << precision(_FPU_DOUBLE) << defaultSse << true;
    QTest::newRow("24-bit significands") << precision(_FPU_SINGLE) << defaultSse << true;
    QTest::newRow("rounding up") << rounding(_FPU_RC_UP) << defaultSse << true;
    QTest::newRow("rounding down") << rounding(_FPU_RC_DOWN) << defaultSse << true;
    QTest::newRow("rounding toward zero") << rounding(_FPU_RC_ZERO) << defaultSse << true;
    // A diverging run would trap instead of failing with its message.
    QTest::newRow("invalid, zero division and overflow unmasked")
        << static_cast<int>(_FPU_DEFAULT & ~(_FPU_MASK_IM | _FPU_MASK_ZM | _FPU_MASK_OM)) << defaultSse << false;
    // The doubles between the extended steps, as a library built for speed
    // or for intervals leaves SSE.
    QTest::newRow("SSE rounding up") << defaultWord << static_cast<int>(kSseDefault | 0x4000) << true;
    QTest::newRow("SSE flushing to zero") << defaultWord << static_cast<int>(kSseDefault | 0x8040) << true;
}

} // namespace

class TestX87Control : public QObject {
    Q_OBJECT

private slots:
    void runsComputeUnderTheDefaultWord_data();
    void runsComputeUnderTheDefaultWord();
    void everyComputationIsUnderTheDefaultWord_data();
    void everyComputationIsUnderTheDefaultWord();
    void aCallersFlagsComeBackAsTheyWere_data();
    void aCallersFlagsComeBackAsTheyWere();
};

void TestX87Control::runsComputeUnderTheDefaultWord_data() { addControlWords(); }

void TestX87Control::runsComputeUnderTheDefaultWord()
{
    QFETCH(int, word);
    QFETCH(int, sse);
    QFETCH(bool, changesArithmetic);

    std::vector<RunOutcome> expected;
    for (const BoxTexts &boxes : runBoxes())
        expected.push_back(runOf(boxes));
    QCOMPARE(expected.back().failure, std::string("Floating point overflow"));
    const std::array<std::uint64_t, 5> defaultProbe = probe();

    const auto changed = static_cast<fpu_control_t>(word);
    const ChangedControlWord scope(changed, static_cast<unsigned>(sse));
    // The words are in force where the test computes.
    QCOMPARE(probe() != defaultProbe, changesArithmetic);
    const std::vector<BoxTexts> boxes = runBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const RunOutcome outcome = runOf(boxes[i]);
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        QVERIFY2(sameOutcome(outcome, expected[i]),
                 qPrintable(QString::number(i) + ": " + QString::fromStdString(outcome.failure)));
        // The caller's words are back, and the run raised no flag of its own.
        QCOMPARE(controlWord(), changed);
        QCOMPARE(sseControl(), static_cast<unsigned>(sse));
        QCOMPARE(flags, 0);
    }
}

void TestX87Control::everyComputationIsUnderTheDefaultWord_data() { addControlWords(); }

void TestX87Control::everyComputationIsUnderTheDefaultWord()
{
    QFETCH(int, word);
    QFETCH(int, sse);
    QFETCH(bool, changesArithmetic);

    const auto all = computations();
    std::vector<std::string> expected;
    expected.reserve(all.size());
    for (const auto &computation : all)
        expected.push_back(computation.second());
    const std::array<std::uint64_t, 5> defaultProbe = probe();

    const auto changed = static_cast<fpu_control_t>(word);
    const ChangedControlWord scope(changed, static_cast<unsigned>(sse));
    QCOMPARE(probe() != defaultProbe, changesArithmetic);
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const std::string outcome = all[i].second();
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        QVERIFY2(outcome == expected[i], all[i].first.c_str());
        QCOMPARE(controlWord(), changed);
        QCOMPARE(sseControl(), static_cast<unsigned>(sse));
        QVERIFY2(flags == 0, all[i].first.c_str());
    }
}

void TestX87Control::aCallersFlagsComeBackAsTheyWere_data()
{
    QTest::addColumn<int>("raised");
    QTest::newRow("none") << 0;
    QTest::newRow("inexact") << FE_INEXACT;
    QTest::newRow("zero division and underflow") << (FE_DIVBYZERO | FE_UNDERFLOW);
}

// Whatever the flags were when a computation began, they are so after it:
// neither cleared nor joined by the computation's own.
void TestX87Control::aCallersFlagsComeBackAsTheyWere()
{
    QFETCH(int, raised);
    for (const auto &computation : computations()) {
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(raised);
        computation.second();
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        std::feclearexcept(FE_ALL_EXCEPT);
        QVERIFY2(flags == raised, computation.first.c_str());
    }
}

QTEST_APPLESS_MAIN(TestX87Control)
#include "tst_x87control.moc"
