// The software path against the x87 path, bit for bit: runs, failures and
// what they leave, the sample count, the step/time rule and the reader.
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/SoftwareExtended.h"
#include "model/Transient.h"
#include "tests/ModelCases.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>

using namespace zorvek;

namespace {

// What a call gives: its value, or the failure's message.
template <typename T>
struct Outcome {
    // Empty exactly when the call threw. Where T is itself an optional, as for the step/time rule,
    // an empty inner optional is still a value and stays apart from a failure.
    std::optional<T> value;
    std::string failure;
};

// Turns a model failure into data, so that both paths can be compared by one string. Only Error is
// caught; another exception passes through and is not taken for an outcome.
template <typename Call>
auto outcomeOf(Call &&call) -> Outcome<decltype(call())>
{
    try {
        return {call(), {}};
    } catch (const Error &error) {
        return {std::nullopt, error.what()};
    }
}

// The ten bytes of an x87 value; the rest of a long double is padding.
std::string extendedBits(long double value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    char text[32];
    // From the highest byte down, so that the text reads as sign and exponent, then significand: 1
    // gives 3fff8000000000000000.
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", bytes[9], bytes[8], bytes[7], bytes[6],
                  bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]);
    return text;
}

std::string show(const Outcome<long double> &outcome)
{
    return outcome.value ? extendedBits(*outcome.value) : outcome.failure;
}

// The 64 bits as one decimal integer: 1.0 gives 4607182418800017408, and 0.0 and -0.0 give
// different texts, which a printed value could hide.
std::string show(const Outcome<double> &outcome)
{
    return outcome.value ? std::to_string(std::bit_cast<std::uint64_t>(*outcome.value)) : outcome.failure;
}

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to another with the same bits.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Where two states differ, or nothing.
std::string difference(const SimulationState &x87, const SimulationState &software)
{
    if (x87.LastIndex != software.LastIndex || x87.TraceReady != software.TraceReady)
        return "LastIndex or TraceReady";
    if (!sameBits(x87.IntegrationStep, software.IntegrationStep) || !sameBits(x87.AnalysisTime, software.AnalysisTime))
        return "IntegrationStep or AnalysisTime";
    const auto compare = [](const char *name, const std::vector<double> &a,
                            const std::vector<double> &b) -> std::string {
        // The lengths come first, since the loop below indexes both arrays by the length of the
        // first.
        if (a.size() != b.size())
            return std::string(name) + " length " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (!sameBits(a[k], b[k])) {
                char text[128];
                // %a writes the exact value in hexadecimal, so a difference in the last bit is
                // visible in the message.
                std::snprintf(text, sizeof text, "%s[%zu]: %a vs %a", name, k, a[k], b[k]);
                return text;
            }
        }
        return {};
    };
    // All three comparisons are made before the loop starts; the first one with something to say
    // is reported.
    for (const std::string &found : {compare("IL6", x87.IL6, software.IL6), compare("IL7", x87.IL7, software.IL7),
                                     compare("UC2", x87.UC2, software.UC2)}) {
        if (!found.empty())
            return found;
    }
    return {};
}

// The state stays as the run left it, finished or failed, so the caller can compare that too. An
// empty text means that the run did not fail. The pointer's type lets either path's RunTransient
// be passed.
std::string failureOf(void (*run)(SimulationState &, const ParameterSource &), SimulationState &state,
                      const ParameterSource &boxes)
{
    try {
        run(state, boxes);
    } catch (const Error &error) {
        return error.what();
    }
    return {};
}

} // namespace

class TestSoftware : public QObject {
    Q_OBJECT

private slots:
    void defaultRunMatches();
    void randomRunsMatch();
    void directedRunsMatch();
    // Qt Test finds this by its _data suffix and calls it first, then calls sampleCountsMatch once
    // for each row.
    void sampleCountsMatch_data();
    void sampleCountsMatch();
    void unitFactorsMatch();
    void readerMatchesOnFuzzCorpus();
    void readerMatchesOnRandomTexts();
};

void TestSoftware::defaultRunMatches()
{
    const BoxTexts boxes;
    SimulationState x87, software;
    RunTransient(x87, boxes);
    software::RunTransient(software, boxes);
    // 10 * 0.001 / 1e-8 samples. Without this check, two runs that both stored nothing would pass
    // as equal.
    QCOMPARE(x87.IL6.size(), std::size_t{1'000'000});
    QCOMPARE(difference(x87, software), std::string());
}

void TestSoftware::randomRunsMatch()
{
    // How often each outcome came up, so that a generator that stops reaching
    // one is noticed.
    std::map<std::string, int> outcomes;
    // Counts overflows whose IL6 already has the new length, LastIndex + 1, and holds something
    // other than -3 at index 2. LastIndex must be at least 2 for that index to exist.
    int midRunOverflows = 0;
    for (const cases::RunCase &c : cases::runCases(20'240'611, 300)) {
        // Both states begin with the same earlier contents, so whatever a failed run leaves in
        // place, clears or half overwrites has to agree as well.
        SimulationState x87 = cases::earlierState(c.earlierLength);
        SimulationState software = cases::earlierState(c.earlierLength);
        const std::string x87Failure = failureOf(RunTransient, x87, c.boxes);
        const std::string softwareFailure = failureOf(software::RunTransient, software, c.boxes);
        const QString run = QString::fromStdString(c.name) + " (" + QString::fromStdString(x87Failure) + ")";
        QVERIFY2(x87Failure == softwareFailure, qPrintable(run + " vs " + QString::fromStdString(softwareFailure)));
        const std::string found = difference(x87, software);
        QVERIFY2(found.empty(), qPrintable(run + ": " + QString::fromStdString(found)));

        // A message that quotes a box's text differs from run to run, so only what follows the
        // last quote is the key. The last one is sought because the text may hold a quote itself.
        // A run without failure counts under the empty key.
        const std::size_t quote = x87Failure.rfind('\'');
        ++outcomes[quote == std::string::npos ? x87Failure : x87Failure.substr(quote + 1)];
        // Failed while integrating: the boxes were all read.
        if (x87Failure == OverflowError().what() && x87.LastIndex >= 2 &&
            x87.IL6.size() == static_cast<std::size_t>(x87.LastIndex) + 1 && x87.IL6[2] != -3)
            ++midRunOverflows;
    }
    // A message that never came up is inserted here with a count of 0 and fails the check. The
    // empty one stands for runs that succeeded.
    for (const char *message : {"", " is not a valid floating point value", "Floating point division by zero",
                                "Floating point overflow", "Invalid floating point operation", "Range check error",
                                "Analysis time is too short for the integration step: no samples"})
        QVERIFY2(outcomes[message] > 0, message);
    QVERIFY(midRunOverflows > 0);
}

void TestSoftware::directedRunsMatch()
{
    // Runs whose every step moves the samples by as much as they are, where
    // a difference in any operation's order or rounding shows.
    for (const cases::RunCase &c : cases::directedRunCases(20'250'301, 100)) {
        SimulationState x87, software;
        RunTransient(x87, c.boxes);
        software::RunTransient(software, c.boxes);
        // These runs are meant to finish; two that stopped at the same point would show no
        // difference.
        QVERIFY2(x87.TraceReady, c.name.c_str());
        const std::string found = difference(x87, software);
        QVERIFY2(found.empty(), qPrintable(QString::fromStdString(c.name + ": " + found)));
    }
}

void TestSoftware::sampleCountsMatch_data()
{
    QTest::addColumn<double>("analysisTime");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("expected"); // the count, or the failure

    const double inf = std::numeric_limits<double>::infinity();
    const double twoTo32 = 4294967296.0;
    // The count is 10 * time / step, rounded to nearest with ties to even: 10 * 0.25 / 1 = 2.5
    // gives 2, and 7.5 below gives 8.
    QTest::newRow("2.5 rounds to 2") << 0.25 << 1.0 << "2";
    QTest::newRow("7.5 rounds to 8") << 0.75 << 1.0 << "8";
    QTest::newRow("-2.5 rounds to -2") << -0.25 << 1.0 << "-2";
    QTest::newRow("defaults") << 0.001 << 1e-8 << "1000000";
    // The rounded quotient is taken as a signed 64-bit integer and only its low 32 bits are kept,
    // read as signed: 2^32 + 5 leaves 5, 2^32 - 3 leaves -3, and 2^31 is the sign bit alone.
    QTest::newRow("low 32 bits of 2^32 + 5") << (twoTo32 + 5) / 10 << 1.0 << "5";
    QTest::newRow("low 32 bits of 2^32 - 3") << (twoTo32 - 3) / 10 << 1.0 << "-3";
    QTest::newRow("low 32 bits of 2^31") << twoTo32 / 20 << 1.0 << "-2147483648";
    // 10T/5 is exactly 2T.
    QTest::newRow("2^63 - 1024") << 0x1.fffffffffffffp61 << 5.0 << "-1024";
    // 10 * 2^62 / 5 = 2^63, one more than a signed 64-bit integer holds. The negative row below
    // just fits, and its low 32 bits are all zero.
    QTest::newRow("2^63") << 0x1p62 << 5.0 << "Invalid floating point operation";
    QTest::newRow("-2^63 is in range") << -0x1p62 << 5.0 << "0";
    QTest::newRow("tiny step") << 1.0 << 1e-300 << "Invalid floating point operation";
    // About 1e-299 / 4.94e-324 = 2e24, far beyond 2^63, though both operands are tiny.
    QTest::newRow("denormal step") << 1e-300 << 5e-324 << "Invalid floating point operation";
    QTest::newRow("zero step") << 1.0 << 0.0 << "Floating point division by zero";
    QTest::newRow("negative zero step") << -1.0 << -0.0 << "Floating point division by zero";
    QTest::newRow("0/0") << 0.0 << 0.0 << "Invalid floating point operation";
    QTest::newRow("infinite time") << inf << 1.0 << "Invalid floating point operation";
    QTest::newRow("infinite step") << 1.0 << inf << "0";
    QTest::newRow("not a number") << std::nan("") << 1.0 << "Invalid floating point operation";
    // Ten times the largest double overflows a double but not an extended value, so this row fails
    // if the product is rounded to double before the division.
    QTest::newRow("largest doubles") << 1.7976931348623157e308 << 1.7976931348623157e308 << "10";
    QTest::newRow("quotient rounds below half") << 0.0499999 << 1.0 << "0";
}

void TestSoftware::sampleCountsMatch()
{
    QFETCH(double, analysisTime);
    QFETCH(double, step);
    QFETCH(QString, expected);

    // Hides the show functions above within this test, as they take only outcomes of long double
    // and double.
    const auto show = [](const Outcome<std::int32_t> &outcome) {
        return outcome.value ? QString::number(*outcome.value) : QString::fromStdString(outcome.failure);
    };
    // Each path is held to the written expectation, not just to the other, so an error common to
    // both is noticed.
    QCOMPARE(show(outcomeOf([&] { return sampleCount(analysisTime, step); })), expected);
    QCOMPARE(show(outcomeOf([&] { return software::sampleCount(analysisTime, step); })), expected);
}

void TestSoftware::unitFactorsMatch()
{
    // Compared in all 80 bits, since a conversion to double could hide a difference in the low
    // bits of a factor.
    for (int box = 1; box <= 10; ++box)
        QCOMPARE(extendedBits(software::unitFactor(static_cast<Box>(box))),
                 extendedBits(unitFactor(static_cast<Box>(box))));
}

void TestSoftware::readerMatchesOnFuzzCorpus()
{
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(ZORVEK_FUZZ_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // An empty file has no separator byte, and substr(1) below would throw std::out_of_range.
        QVERIFY(!input.empty());
        // As the fuzzer reads it: the first byte chooses the separator.
        const std::string separator = input[0] == '.' ? "." : input[0] == '#' ? "\u066b" : ",";
        const std::string text = input.substr(1);
        QCOMPARE(show(outcomeOf([&] { return software::readNumber(text, separator); })),
                 show(outcomeOf([&] { return readNumber(text, separator); })));
        ++files;
    }
    // Keeps the test from passing on an empty or nearly empty corpus directory.
    QVERIFY(files >= 20);
}

void TestSoftware::readerMatchesOnRandomTexts()
{
    const std::vector<cases::NumberCase> texts = cases::numberCases(19'870'304, 4000);
    int accepted = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const cases::NumberCase &c = texts[i];
        // Percent-encoded for the failure message, so that control bytes and a zero byte in a
        // random text stay readable and do not cut it short.
        const QByteArray row = QByteArray::fromStdString(c.text).toPercentEncoding();
        const Outcome<long double> x87 = outcomeOf([&] { return readNumber(c.text, c.separator); });
        QVERIFY2(show(outcomeOf([&] { return software::readNumber(c.text, c.separator); })) == show(x87),
                 row.constData());
        accepted += x87.value ? 1 : 0;

        // Through a box with its factor, and rounded again as it is stored.
        BoxTexts boxes;
        boxes.separator = c.separator;
        // Goes round boxes 1 to 10: text 0 goes to box 1, text 9 to box 10, text 10 to box 1
        // again.
        const auto box = static_cast<Box>(1 + i % 10);
        boxes[box] = c.text;
        QVERIFY2(show(outcomeOf([&] { return software::readStoredValue(boxes, box); })) ==
                     show(outcomeOf([&] { return readStoredValue(boxes, box); })),
                 row.constData());

        // The step/time rule on this text and the one before, both ways round.
        const cases::NumberCase &before = texts[i == 0 ? texts.size() - 1 : i - 1];
        // The rule takes a single separator for both texts, so neighbours written with different
        // ones are skipped. The first text is paired with the last.
        if (before.separator == c.separator) {
            for (const auto &texts : {std::pair(before.text, c.text), std::pair(c.text, before.text)}) {
                const std::string &step = texts.first;
                const std::string &time = texts.second;
                // Three results in one string: the failure's message, "keep" when the rule
                // returned no new text, or the text to change to. The first * opens the outcome,
                // the second the rule's own optional.
                const auto rule = [](const auto &outcome) {
                    return outcome.value ? (*outcome.value ? "change to " + **outcome.value : "keep") : outcome.failure;
                };
                QVERIFY2(rule(outcomeOf([&] { return software::stepTimeRule(step, time, c.separator); })) ==
                             rule(outcomeOf([&] { return stepTimeRule(step, time, c.separator); })),
                         row.constData());
            }
        }
    }
    // More than half of the 4000 texts asked for must be read as numbers; otherwise the test would
    // mostly compare failure messages.
    QVERIFY(accepted > 2000);
}

// The main made here creates no application object; these tests need no event loop.
QTEST_APPLESS_MAIN(TestSoftware)
#include "tst_software.moc"
