// Prints one line per case of the model on seeded cases: runs, directed runs
// whose steps move the samples by as much as they are, sample counts, the
// reader and the oscilloscope's labels and rows, every method's runs, the
// analysis, the exact series and the comparisons with it, and step studies,
// each as what it gave or as a 64-bit hash of what it stored.
// Built for x86-64, where the model computes with x87 long double, and for
// 64-bit ARM, where it computes in software; the two outputs must agree line
// by line.
#include "model/Analysis.h"
#include "model/AnalysisReport.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/ExactComparison.h"
#include "model/ExactSeries.h"
#include "model/MethodRun.h"
#include "model/Methods.h"
#include "model/NumberText.h"
#include "model/Signals.h"
#include "model/StepStudy.h"
#include "model/Transient.h"
#include "scope/DisplayScale.h"
#include "tests/ModelCases.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace zorvek;

namespace {

// FNV-1a, 64 bits.
class Hash {
public:
    // An empty range leaves the hash as it was, so callers add a vector's size before its contents
    // where an empty or moved sample must show. The product wraps modulo 2^64, which unsigned
    // arithmetic defines.
    void add(const void *data, std::size_t size)
    {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_value ^= bytes[i];
            m_value *= 1099511628211u;
        }
    }
    // Hashes the bytes of the value as it lies in memory, so 0.0 and -0.0 differ, and so would the
    // same number held in a wider type. A type with padding bytes must not come here: the padding
    // of an x87 long double is indeterminate, which is why extended values go through addExtended.
    template <typename T>
    void addValue(T value)
    {
        add(&value, sizeof value);
    }
    std::uint64_t value() const { return m_value; }

private:
    // This start is also what gets printed when nothing was added, as for a case that has no exact
    // series.
    std::uint64_t m_value = 14695981039346656037u;
};

// Each vector's size goes in ahead of its samples, so that a sample moved from the end of one
// variable to the start of the next changes the hash.
void addSamples(Hash &hash, const Run &run)
{
    hash.addValue(run.IntegrationStep);
    hash.addValue(run.AnalysisTime);
    hash.addValue(run.LastIndex);
    for (const std::vector<double> *samples : {&run.IL6, &run.IL7, &run.UC2}) {
        hash.addValue(samples->size());
        hash.add(samples->data(), samples->size() * sizeof(double));
    }
}

// Hashes the samples as addSamples does, with TraceReady besides. printRun calls it after failed
// runs too, so what a failure leaves behind in the state is compared as well.
std::uint64_t stateHash(const SimulationState &state)
{
    Hash hash;
    hash.addValue(state.IntegrationStep);
    hash.addValue(state.AnalysisTime);
    hash.addValue(state.LastIndex);
    hash.addValue(state.TraceReady);
    for (const std::vector<double> *samples : {&state.IL6, &state.IL7, &state.UC2}) {
        hash.addValue(samples->size());
        hash.add(samples->data(), samples->size() * sizeof(double));
    }
    return hash.value();
}

// An extended value as sign, 64-bit significand and binary exponent, the
// same on every machine whose long double holds it exactly.
std::string describe(long double value)
{
    // Zero is answered first because it has no leading significand bit to scale; the sign is asked
    // of signbit, since -0 < 0 is false.
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    int exponent = 0;
    // frexp gives a fraction from 0.5 up to but not including 1, so the scaled value lies in
    // [2^63, 2^64) and fits the 64-bit integer it is cast to. For 1.0 the fraction is 0.5 and the
    // exponent 1, which prints as 0x8000000000000000p-63.
    const long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
    // A long double with a wider significand, such as the 113 bits of 64-bit ARM Linux, can leave
    // a fraction here; it is reported in words instead of being cut off by the cast.
    if (scaled != std::floor(scaled))
        return "more than 64 significant bits";
    char text[64];
    std::snprintf(text, sizeof text, "%s0x%016" PRIx64 "p%d", value < 0 ? "-" : "", static_cast<std::uint64_t>(scaled),
                  exponent - 64);
    return text;
}

// The bit pattern as 16 hex digits, so that neighbouring doubles never print alike: 1.0 gives
// 0x3ff0000000000000. memcpy reads the bits without breaking the aliasing rules.
std::string describe(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, bits);
    return text;
}

// Turns a call into the text of its line: what it returns, or the message of the Error it throws.
// An exception of another type passes through, and nothing in main catches it.
template <typename Call>
std::string outcomeOf(Call &&call)
{
    try {
        return call();
    } catch (const Error &error) {
        return error.what();
    }
}

void printRun(const std::string &name, const BoxTexts &boxes, std::size_t earlierLength)
{
    // The run starts from a state that earlierState prepared, not from an empty one, so anything
    // it fails to overwrite shows in the hash.
    SimulationState state = cases::earlierState(earlierLength);
    const std::string failure = outcomeOf([&] {
        RunTransient(state, boxes);
        return std::string("ok");
    });
    std::printf("run %s: %s %016" PRIx64 "\n", name.c_str(), failure.c_str(), stateHash(state));
}

// An extended value's sign, exponent and 64-bit significand, exact on every
// machine whose long double holds it; NaN and infinities as one each.
void addExtended(Hash &hash, long double value)
{
    int exponent = 0;
    // The sign is dropped here and added by itself below. For -0.75 the fraction is 0.75 and the
    // exponent 0, so the significand is 0xc000000000000000.
    const long double significand = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
    // Converting a NaN or an infinity to an integer is undefined, so they are given the marks 1
    // and 2. No finite value can take these: zero gives 0 and any other at least 2^63. The whole
    // expression has the type std::uint64_t, so each branch adds eight bytes.
    hash.addValue(std::isfinite(value) ? static_cast<std::uint64_t>(significand) : std::isnan(value) ? 1 : 2);
    hash.addValue(exponent);
    hash.addValue(std::signbit(value));
}

// Whether there is a label goes in first, so that a missing label and a label of zero hash
// differently.
void addLabel(Hash &hash, std::optional<long double> label)
{
    hash.addValue(label.has_value());
    if (label)
        addExtended(hash, *label);
}

// The oscilloscope's arithmetic, which computes in the model's extended
// precision: the amplitude labels for every position of the gain slider on
// each signal at three shifts and two client sizes, a hash for each hundred
// positions; the time labels for the analysis times of the reader's texts;
// the trace's rows for samples of the default and of directed runs; and the
// labels as written for a few scales.
void printScope(const std::vector<cases::NumberCase> &texts)
{
    constexpr std::array<std::pair<int, int>, 2> kSizes{{{517, 417}, {1000, 731}}};
    constexpr std::array<int, 3> kShifts{kShiftSlider.minimum, kShiftSlider.initial, kShiftSlider.maximum};
    for (const SignalInfo &info : kSignals) {
        for (int from = kGainSlider.minimum; from <= kGainSlider.maximum; from += 100) {
            // Both ends belong to the block: one from 301 runs to 400, and the last is cut at the
            // slider's maximum. The line names the block, so a difference is narrowed down to
            // these gains.
            const int to = std::min(from + 99, kGainSlider.maximum);
            Hash hash;
            for (int gain = from; gain <= to; ++gain) {
                for (const int shift : kShifts) {
                    const DisplayScale scale = makeDisplayScale(gain, shift, info.signal);
                    hash.addValue(scale.gain);
                    for (const auto &[width, height] : kSizes) {
                        const Graticule g = makeGraticule(width, height, scale);
                        for (int j = g.firstAmplitudeTick; j <= g.lastAmplitudeTick; ++j)
                            addLabel(hash, g.amplitudeLabel(j));
                    }
                }
            }
            std::printf("amplitude labels %s, gains %d to %d: %016" PRIx64 "\n", std::string(info.name).c_str(), from,
                        to, hash.value());
        }
    }

    constexpr std::array<int, 3> kWidths{517, 1000, 40};
    for (std::size_t first = 0; first < texts.size(); first += 100) {
        Hash hash;
        for (std::size_t i = first; i < std::min(first + 100, texts.size()); ++i) {
            // Stays empty when the text is no number. The labels are then asked for without a
            // time, and the case still counts in the hash of its hundred.
            std::optional<long double> analysisTime;
            try {
                analysisTime = readNumber(texts[i].text, texts[i].separator);
            } catch (const Error &) {
            }
            for (const int width : kWidths) {
                // Gain, shift, signal and height are fixed, so within this loop only the width and
                // the analysis time vary.
                const Graticule g = makeGraticule(width, 417, makeDisplayScale(1000, 50, Signal::IL6));
                for (int tick = 1; tick <= g.timeTicks; ++tick)
                    addLabel(hash, g.timeLabel(tick, analysisTime));
            }
        }
        std::printf("time labels %zu: %016" PRIx64 "\n", first, hash.value());
    }

    std::vector<std::pair<std::string, BoxTexts>> runs{{"default", BoxTexts()}};
    for (const cases::RunCase &c : cases::directedRunCases(20'250'301, 5))
        runs.emplace_back("directed " + c.name, c.boxes);
    for (const auto &[name, boxes] : runs) {
        SimulationState state;
        // Not wrapped in outcomeOf: an Error here would end the program, so the list above may
        // hold only cases that run to the end.
        RunTransient(state, boxes);
        for (const SignalInfo &info : kSignals) {
            Hash hash;
            const std::span<const double> samples = state.samples(info.signal);
            // The indices are used on samples without a further check, so they must stay below the
            // size passed here.
            for (const std::size_t k : traceColumnSamples(state.LastIndex, 517, samples.size())) {
                // Steps of 50 from the minimum reach the maximum itself only if it lies a whole
                // number of fifties above.
                for (int gain = kGainSlider.minimum; gain <= kGainSlider.maximum; gain += 50) {
                    for (const int shift : kShifts) {
                        const DisplayScale scale = makeDisplayScale(gain, shift, info.signal);
                        hash.addValue(traceY(samples[k], 417, scale));
                        hash.addValue(traceY(samples[k], 100, scale));
                    }
                }
            }
            std::printf("trace rows %s %s: %016" PRIx64 "\n", name.c_str(), std::string(info.name).c_str(),
                        hash.value());
        }
    }

    for (const int gain : {1, 999, 1000, 1733, 2000}) {
        for (const SignalInfo &info : kSignals) {
            const Graticule g = makeGraticule(517, 417, makeDisplayScale(gain, 37, info.signal));
            std::string written;
            for (int j = g.firstAmplitudeTick; j <= g.lastAmplitudeTick; ++j) {
                const std::optional<long double> label = g.amplitudeLabel(j);
                // Written out instead of hashed, so the formatter's rounding and decimal comma are
                // compared too, and a difference can be read off the line. A tick without a label
                // keeps its place as "-".
                written += (label ? formatGeneral(*label, ",") : std::string("-")) + " ";
            }
            std::printf("labels written %s at %d: %s\n", std::string(info.name).c_str(), gain, written.c_str());
        }
    }
}

// A number of the analysis that it computes in long double, as the analysis
// window writes it.
std::string written(double value) { return formatWithPrefix(value, "", ","); }

// The dash keeps the number of fields in a line the same whether or not the value exists. The
// inner call takes the overload for a plain double.
std::string written(const std::optional<double> &value) { return value ? written(*value) : std::string("-"); }

// No count goes in with the values, since there are three each time; a caller whose state may be
// missing decides for itself how to mark that.
void addState(Hash &hash, const CircuitState &state)
{
    hash.addValue(state.IL6);
    hash.addValue(state.IL7);
    hash.addValue(state.UC2);
}

// The boxes of the cases that the methods, the analysis and the exact
// response are held to: the default circuit, seeded runs of every outcome,
// directed runs and stiff circuits.
std::vector<std::pair<std::string, BoxTexts>> circuitCases()
{
    std::vector<std::pair<std::string, BoxTexts>> circuits{{"default", BoxTexts()}};
    for (const cases::RunCase &c : cases::runCases(20'240'611, 60))
        circuits.emplace_back(c.name, c.boxes);
    for (const cases::RunCase &c : cases::directedRunCases(20'250'301, 10))
        circuits.emplace_back("directed " + c.name, c.boxes);
    const std::array<std::array<const char *, 7>, 4> stiff{{
        // step, time, L6, R3, L7, R6, C2
        {"1000000", "100", "10", "0,01", "0,000001", "1000", "1000"},
        {"100", "0,1", "0,2", "0,05", "0,05", "100", "0,001"},
        {"1", "0,01", "0,2", "0,05", "0,000001", "1000", "0,5"},
        {"10000", "10", "1", "0", "0,00001", "0", "0,0001"},
    }};
    for (const auto &row : stiff) {
        BoxTexts boxes;
        // Pairs the texts of a row with the boxes by position, so this list and the order of the
        // columns above must change together. Boxes outside the list keep what BoxTexts starts
        // with.
        for (std::size_t i = 0; i < row.size(); ++i)
            boxes[std::array{Box::Step, Box::AnalysisTime, Box::L6, Box::R3, Box::L7, Box::R6, Box::C2}[i]] = row[i];
        // All four share one name; the index printed in front of it tells them apart in the
        // output.
        circuits.emplace_back("stiff", boxes);
    }
    return circuits;
}

// Every method's run of each case but Euler's, which the runs above hold.
void printMethods(const std::vector<std::pair<std::string, BoxTexts>> &circuits)
{
    for (std::size_t i = 0; i < circuits.size(); ++i) {
        for (const MethodInfo &info : kMethods) {
            if (info.method == Method::Euler)
                continue;
            // A new Run for each method, so that nothing of one method's samples reaches the hash
            // of the next, even when a run fails.
            Run run;
            const std::string failure = outcomeOf([&] {
                runMethod(run, circuits[i].second, info.method);
                return std::string("ok");
            });
            Hash hash;
            addSamples(hash, run);
            // The name is passed to %s through data(), which carries no length, so each name in
            // kMethods must end in a null character.
            std::printf("method %zu %s %s: %s %016" PRIx64 "\n", i, circuits[i].first.c_str(), info.name.data(),
                        failure.c_str(), hash.value());
        }
    }
}

// The analysis of each case: the equation, the steady state and the exact
// response to the bit; the modes and the step limits, which Eigen computes
// in long double, as the analysis window writes them.
void printAnalysis(const std::vector<std::pair<std::string, BoxTexts>> &circuits)
{
    for (std::size_t i = 0; i < circuits.size(); ++i) {
        // A box that cannot be read comes back in failedBox and not as an exception, so the rest
        // of the line is written for such a case too.
        const AnalysisReport report = gatherAnalysis(circuits[i].second);
        std::string line = report.failedBox ? std::string(report.failedBox->what()) : std::string("read");
        const CircuitAnalysis &a = report.analysis;
        Hash exact;
        for (const ExactPoint &point : report.exact) {
            exact.addValue(point.time);
            // The flag tells a state from a reason before either is hashed, so points without an
            // exact value are compared by their explanation.
            exact.addValue(point.state.value.has_value());
            if (point.state)
                addState(exact, *point.state);
            else
                exact.add(point.state.reason.data(), point.state.reason.size());
        }
        char exactHash[32];
        std::snprintf(exactHash, sizeof exactHash, "%016" PRIx64, exact.value());
        line += std::string("; exact ") + exactHash;
        // From here on each part adds either its value or the reason it has none, in a fixed
        // order, so every line keeps the same sequence of parts.
        if (a.equation) {
            Hash equation;
            for (const auto &row : a.equation->A)
                for (const double entry : row)
                    equation.addValue(entry);
            for (const double entry : a.equation->b)
                equation.addValue(entry);
            char equationHash[32];
            std::snprintf(equationHash, sizeof equationHash, "%016" PRIx64, equation.value());
            line += std::string("; equation ") + equationHash;
        } else {
            line += "; " + a.equation.reason;
        }
        if (a.modes) {
            line += "; modes";
            for (const Mode &mode : *a.modes)
                line += " " + written(mode.re) + " " + written(mode.im) + " " + written(mode.timeConstant) + " " +
                        written(mode.dampedFrequency) + " " + written(mode.dampedFrequencyHz);
        } else {
            line += "; " + a.modes.reason;
        }
        // Printed as bits and not hashed, so that a difference shows in which variable it lies.
        line += a.steadyState ? "; steady " + describe(a.steadyState->IL6) + " " + describe(a.steadyState->IL7) + " " +
                                    describe(a.steadyState->UC2)
                              : "; " + a.steadyState.reason;
        if (a.stepLimits) {
            line += "; limits";
            // An unbounded limit is written as a word, and its step is not looked at.
            for (const StepLimit &limit : *a.stepLimits)
                line += limit.unbounded ? std::string(" unbounded") : " " + written(limit.step);
        } else {
            line += "; " + a.stepLimits.reason;
        }
        line += a.eulerStepLimit ? "; Euler " + written(*a.eulerStepLimit) : "; " + a.eulerStepLimit.reason;
        line += a.stable ? "; stable" : "; not stable";
        std::printf("analysis %zu %s: %s\n", i, circuits[i].first.c_str(), line.c_str());
    }
}

// The exact response at the oscilloscope's columns, and Euler's runs
// measured against it whole, at chosen samples and piece by piece.
void printExact(const std::vector<std::pair<std::string, BoxTexts>> &circuits)
{
    for (std::size_t i = 0; i < circuits.size(); ++i) {
        const BoxTexts &boxes = circuits[i].second;
        AnalysisInputs inputs;
        const std::string read = outcomeOf([&] {
            readAnalysisInputs(boxes, inputs);
            return std::string("read");
        });
        // Called even when the reading failed, with whatever inputs holds by then. The product is
        // taken before the quotient: an analysis time of 0.0517 gives an interval of about 0.001,
        // and the other order could round differently and change the hash.
        const Outcome<ExactSeries> series = exactSeries(inputs.circuit, inputs.analysisTime * 10 / 517, 497);
        Hash seriesHash;
        if (series) {
            seriesHash.addValue(series->interval);
            for (const std::vector<double> *values : {&series->IL6, &series->IL7, &series->UC2})
                seriesHash.add(values->data(), values->size() * sizeof(double));
        }
        std::printf("series %zu %s: %s %s %016" PRIx64 "\n", i, circuits[i].first.c_str(), read.c_str(),
                    series ? "ok" : series.reason.c_str(), seriesHash.value());

        SimulationState run;
        const std::string ran = outcomeOf([&] {
            RunTransient(run, boxes);
            return std::string("ran");
        });
        // A case whose run failed or has more than 200,000 samples gets a series line but no
        // comparison line; one of exactly 200,000 is still compared.
        if (ran != "ran" || run.sampleCount() > 200'000)
            continue;
        ExactCurve every, chosen;
        // The first sample, the one a third of the way and the last: 0, 333 and 999 of 1000. A run
        // of two samples gives 0, 0 and 1, so indices may repeat. There must be at least one
        // sample, or the last index would wrap round.
        chosen.at = std::vector<std::size_t>{0, run.sampleCount() / 3, run.sampleCount() - 1};
        const Outcome<EulerErrors> whole = compareWithExact(run.circuit, run, &every);
        const Outcome<EulerErrors> some = compareWithExact(run.circuit, run, &chosen);
        Hash hash;
        for (const Outcome<EulerErrors> *errors : {&whole, &some}) {
            hash.addValue(errors->value.has_value());
            if (*errors)
                for (const LargestError &e : {(*errors)->IL6, (*errors)->IL7, (*errors)->UC2}) {
                    hash.addValue(e.max);
                    hash.addValue(e.at);
                }
        }
        for (const ExactCurve *curve : {&every, &chosen})
            for (const std::vector<double> *values : {&curve->IL6, &curve->IL7, &curve->UC2})
                hash.add(values->data(), values->size() * sizeof(double));
        Outcome<StreamedComparison> streamed = StreamedComparison::of(run.circuit, run.IntegrationStep, true);
        if (streamed) {
            bool within = true;
            // Feeds the run in order and without gaps: 2000 samples go as 777, 777 and 446. The
            // first piece that measure answers with false ends the loop; that answer is hashed
            // with the largest values found up to then.
            for (std::size_t first = 0; first < run.sampleCount() && within; first += 777) {
                const std::size_t piece = std::min<std::size_t>(777, run.sampleCount() - first);
                within = streamed.value->measure(piece, run.IL6.data() + first, run.IL7.data() + first,
                                                 run.UC2.data() + first);
            }
            hash.addValue(within);
            addState(hash, streamed->largestErrors());
            addState(hash, streamed->largestMagnitudes());
        }
        std::printf("comparison %zu %s: %s %s %016" PRIx64 "\n", i, circuits[i].first.c_str(),
                    whole ? "ok" : whole.reason.c_str(), streamed ? "streamed" : streamed.reason.c_str(), hash.value());
    }
}

// Step studies of every method at the steps given, so that each has a few
// runs only; its numbers to the bit but the limits, which the analysis gives.
void printStudies()
{
    struct StudyCase {
        std::array<const char *, 4> boxes; // step, time, C2, R3
        StudySteps steps;
    };
    const std::array<StudyCase, 4> studies{{
        {{"1", "0,2", "500", "0,05"}, {"10", "2560"}},
        {{"1", "0,1", "0,5", "0,05"}, {"4", "512"}},
        {{"100", "0,5", "0,001", "0,05"}, {"100", "6400"}},
        {{"1000000", "100", "1000", "0,01"}, {"10", "200000"}},
    }};
    // Taken from the table, so a method added to kMethods joins the studies, and adds lines to the
    // output, by itself.
    std::vector<Method> methods;
    methods.reserve(kMethods.size());
    for (const MethodInfo &info : kMethods)
        methods.push_back(info.method);
    for (std::size_t i = 0; i < studies.size(); ++i) {
        BoxTexts boxes;
        boxes[Box::Step] = studies[i].boxes[0];
        boxes[Box::AnalysisTime] = studies[i].boxes[1];
        boxes[Box::C2] = studies[i].boxes[2];
        boxes[Box::R3] = studies[i].boxes[3];
        // Only the last case changes these three boxes, which makes it the first stiff circuit of
        // circuitCases. The test goes by position, so a case put in before it would take these
        // values instead.
        if (i == 3) {
            boxes[Box::L6] = "10";
            boxes[Box::L7] = "0,000001";
            boxes[Box::R6] = "1000";
        }
        // Filled inside the call, so it stays empty if studySteps throws; the message is then all
        // that is printed for the case.
        std::optional<StepStudy> study;
        const std::string failure = outcomeOf([&] {
            study = studySteps(boxes, methods, {}, studies[i].steps);
            return std::string("ok");
        });
        if (!study) {
            std::printf("study %zu: %s\n", i, failure.c_str());
            continue;
        }
        Hash scale;
        if (study->scale)
            addState(scale, *study->scale);
        std::printf("study %zu: %s, scale %016" PRIx64 "\n", i, failure.c_str(), scale.value());
        for (const MethodStudy &entry : study->methods) {
            Hash hash;
            for (const StudyRun &run : entry.runs) {
                hash.addValue(run.step);
                hash.addValue(run.samples);
                hash.addValue(run.stable);
                hash.addValue(run.diverged);
                // A run without an error adds nothing here; its step, sample count and two flags
                // are hashed all the same.
                if (run.maxError)
                    addState(hash, *run.maxError);
            }
            std::string orders;
            for (const SignalInfo &info : kSignals) {
                const std::optional<double> order = signalOf(entry.order, info.signal);
                orders += " " + (order ? describe(*order) : std::string("-"));
                // The signal's numeric value is the index, so the fits must stand in the order of
                // the Signal enumeration, counted from zero.
                const OrderFit &fit = entry.fit[static_cast<std::size_t>(info.signal)];
                orders += " " + std::string(orderGapName(fit.gap));
                // The runs follow the gap's name directly, each after a comma: a fit over runs 2,
                // 3 and 4 ends in ",2,3,4".
                for (const std::size_t run : fit.runs)
                    orders += "," + std::to_string(run);
            }
            std::printf("study %zu %s: %zu runs %016" PRIx64 ", limit %s%s\n", i, methodInfo(entry.method).name.data(),
                        entry.runs.size(), hash.value(),
                        entry.limit.unbounded ? "unbounded" : written(entry.limit.step).c_str(), orders.c_str());
        }
    }
}

} // namespace

// The output is compared line by line, so the seeds, the counts and the order of the sections are
// part of the result: changing one of them calls for new output from both builds.
int main()
{
    printRun("default", BoxTexts(), 0);
    for (const cases::RunCase &c : cases::runCases(20'240'611, 300))
        printRun(c.name, c.boxes, c.earlierLength);
    for (const cases::RunCase &c : cases::directedRunCases(20'250'301, 100))
        printRun("directed " + c.name, c.boxes, 0);

    // Exact doubles from integers: m * 2^e.
    cases::Draw draw(1'234'567);
    for (int i = 0; i < 200; ++i) {
        const auto randomDouble = [&] {
            // The shift leaves 53 bits of a 64-bit draw, and taking off 2^52 centres them on zero:
            // from -2^52 to 2^52 - 1, all of which a double holds exactly.
            const auto m = static_cast<double>(static_cast<std::int64_t>(draw.bits() >> 11) - (std::int64_t{1} << 52));
            // The range of exponents goes past both ends of double: near 1000 a large m overflows
            // to infinity, and near -1100 the result is subnormal or zero.
            return std::ldexp(m, draw.between(-1100, 1000));
        };
        // Time and step are drawn in statements of their own, because they share one generator and
        // the order in which function arguments are evaluated is unspecified.
        const double analysisTime = randomDouble();
        // Every fourth step is the time divided by a power of two, so that, barring underflow,
        // their quotient is a whole number: a draw of 3 makes it 8. The other steps are unrelated
        // to the time.
        const double step = i % 4 == 0 ? std::ldexp(analysisTime, -draw.between(0, 66)) : randomDouble();
        std::printf("count %s %s: %s\n", describe(analysisTime).c_str(), describe(step).c_str(),
                    outcomeOf([&] { return std::to_string(sampleCount(analysisTime, step)); }).c_str());
    }

    const std::vector<cases::NumberCase> texts = cases::numberCases(19'870'304, 1000);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const cases::NumberCase &c = texts[i];
        BoxTexts boxes;
        boxes.separator = c.separator;
        // Goes round the ten boxes: case 0 takes box 1, case 9 box 10 and case 10 box 1 again.
        const auto box = static_cast<Box>(1 + i % 10);
        boxes[box] = c.text;
        // Each text is paired with the one before it as the earlier entry, and the first with the
        // last, so none lacks a partner.
        const cases::NumberCase &before = texts[i == 0 ? texts.size() - 1 : i - 1];
        // stepTimeRule takes one separator for both texts, so a pair with different separators is
        // not asked and prints "-". Otherwise the line tells whether there is a replacement, not
        // what it is, or gives the error.
        const std::string rule = before.separator != c.separator ? "-" : outcomeOf([&] {
            const auto replacement = stepTimeRule(before.text, c.text, c.separator);
            return replacement ? "change" : "keep";
        });
        // The same text is read directly and through its box, so both results stand side by side
        // in one line.
        std::printf("read %zu: %s, stored %s, rule %s\n", i,
                    outcomeOf([&] { return describe(readNumber(c.text, c.separator)); }).c_str(),
                    outcomeOf([&] { return describe(readStoredValue(boxes, box)); }).c_str(), rule.c_str());
    }
    printScope(texts);
    for (int box = 1; box <= 10; ++box)
        std::printf("factor %d: %s\n", box, describe(unitFactor(static_cast<Box>(box))).c_str());

    // Built once and handed to all three, so the same index means the same circuit in the method,
    // analysis, series and comparison lines.
    const std::vector<std::pair<std::string, BoxTexts>> circuits = circuitCases();
    printMethods(circuits);
    printAnalysis(circuits);
    printExact(circuits);
    printStudies();
    return 0;
}
