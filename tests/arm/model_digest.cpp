// Prints one line per case of the model on seeded cases: runs, directed runs
// whose steps move the samples by as much as they are, sample counts, the
// reader and the oscilloscope's labels and rows, each as what it gave or as a
// 64-bit hash of what it stored.
// Built for x86-64, where the model computes with x87 long double, and for
// 64-bit ARM, where it computes in software; the two outputs must agree line
// by line.
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/Signals.h"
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
    void add(const void *data, std::size_t size)
    {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_value ^= bytes[i];
            m_value *= 1099511628211u;
        }
    }
    template <typename T>
    void addValue(T value)
    {
        add(&value, sizeof value);
    }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 14695981039346656037u;
};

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
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    int exponent = 0;
    const long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
    if (scaled != std::floor(scaled))
        return "more than 64 significant bits";
    char text[64];
    std::snprintf(text, sizeof text, "%s0x%016" PRIx64 "p%d", value < 0 ? "-" : "", static_cast<std::uint64_t>(scaled),
                  exponent - 64);
    return text;
}

std::string describe(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, bits);
    return text;
}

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
    const long double significand = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
    hash.addValue(std::isfinite(value) ? static_cast<std::uint64_t>(significand) : std::isnan(value) ? 1 : 2);
    hash.addValue(exponent);
    hash.addValue(std::signbit(value));
}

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
            std::optional<long double> analysisTime;
            try {
                analysisTime = readNumber(texts[i].text, texts[i].separator);
            } catch (const Error &) {
            }
            for (const int width : kWidths) {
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
        RunTransient(state, boxes);
        for (const SignalInfo &info : kSignals) {
            Hash hash;
            const std::span<const double> samples = state.samples(info.signal);
            for (const std::size_t k : traceColumnSamples(state.LastIndex, 517, samples.size())) {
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
                written += (label ? formatGeneral(*label, ",") : std::string("-")) + " ";
            }
            std::printf("labels written %s at %d: %s\n", std::string(info.name).c_str(), gain, written.c_str());
        }
    }
}

} // namespace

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
            const auto m = static_cast<double>(static_cast<std::int64_t>(draw.bits() >> 11) - (std::int64_t{1} << 52));
            return std::ldexp(m, draw.between(-1100, 1000));
        };
        const double analysisTime = randomDouble();
        const double step = i % 4 == 0 ? std::ldexp(analysisTime, -draw.between(0, 66)) : randomDouble();
        std::printf("count %s %s: %s\n", describe(analysisTime).c_str(), describe(step).c_str(),
                    outcomeOf([&] { return std::to_string(sampleCount(analysisTime, step)); }).c_str());
    }

    const std::vector<cases::NumberCase> texts = cases::numberCases(19'870'304, 1000);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const cases::NumberCase &c = texts[i];
        BoxTexts boxes;
        boxes.separator = c.separator;
        const auto box = static_cast<Box>(1 + i % 10);
        boxes[box] = c.text;
        const cases::NumberCase &before = texts[i == 0 ? texts.size() - 1 : i - 1];
        const std::string rule = before.separator != c.separator ? "-" : outcomeOf([&] {
            const auto replacement = stepTimeRule(before.text, c.text, c.separator);
            return replacement ? "change" : "keep";
        });
        std::printf("read %zu: %s, stored %s, rule %s\n", i,
                    outcomeOf([&] { return describe(readNumber(c.text, c.separator)); }).c_str(),
                    outcomeOf([&] { return describe(readStoredValue(boxes, box)); }).c_str(), rule.c_str());
    }
    printScope(texts);
    for (int box = 1; box <= 10; ++box)
        std::printf("factor %d: %s\n", box, describe(unitFactor(static_cast<Box>(box))).c_str());
    return 0;
}
