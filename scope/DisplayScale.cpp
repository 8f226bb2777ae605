#include "scope/DisplayScale.h"

#include "model/Extended.h"
#include "model/NumberText.h"

#include <algorithm>
#include <cmath>

// The arithmetic is the model's extended precision, so that the labels and
// the trace's rows are x87's on every machine.
namespace zorvek {
namespace {

int clientSide(int side) { return std::clamp(side, 0, kMaxClientSide); }

// An extended value truncated toward zero as a 64-bit integer, or nothing
// when it has none (NaN, or beyond the range).
std::optional<std::int64_t> truncated(Extended value)
{
    using std::trunc;
    const Extended whole = trunc(value);
    const Extended bound(kInt64Bound);
    if (!(whole >= -bound && whole < bound))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

} // namespace

DisplayScale makeDisplayScale(int gainPosition, int shiftPosition, Signal signal)
{
    DisplayScale scale;
    scale.gain = static_cast<float>(gainPosition);
    if (signal == Signal::UC2)
        scale.gain = static_cast<float>(Extended(scale.gain) / Extended(100));
    scale.shift = (shiftPosition - 50) * 4;
    scale.signal = signal;
    return scale;
}

Graticule makeGraticule(int width, int height, const DisplayScale &scale)
{
    Graticule g;
    g.width = clientSide(width);
    g.height = clientSide(height);
    g.bottom = g.height - 3;
    g.right = g.width - 3;
    // The halving is a real division, truncated after the top is added.
    g.mid = static_cast<int>(std::trunc((g.bottom - g.top) / 2.0 + g.top));
    g.gain = scale.gain;
    g.shift = scale.shift;
    g.axisY = g.mid + g.shift;
    // Integer division truncates toward zero, as the real quotients are.
    g.timeTicks = g.width / 40;
    g.firstAmplitudeTick = (g.top - g.bottom) / 40;
    g.lastAmplitudeTick = (g.bottom - g.top) / 20;
    return g;
}

std::optional<long double> Graticule::timeLabel(int i, std::optional<long double> analysisTime) const
{
    if (!analysisTime || width <= 0)
        return std::nullopt;
    const auto tenths = truncated(Extended(*analysisTime) * Extended(400 * (i + 1)) / Extended(width));
    if (!tenths)
        return std::nullopt;
    return static_cast<long double>(Extended(*tenths) / Extended(10));
}

std::optional<long double> Graticule::amplitudeLabel(int j) const
{
    // The nearest extended value to 0.025, as the literal 0.025L is on x87.
    const Extended fortieth = Extended(1) / Extended(40);
    const auto hundredths =
        truncated((Extended(shift - axisY) + (Extended(j) + fortieth) * Extended(40)) * Extended(100) / Extended(gain));
    if (!hundredths)
        return std::nullopt;
    return static_cast<long double>(Extended(*hundredths) / Extended(100));
}

int traceColumns(int width) { return std::max(clientSide(width) - kTraceLeft, 0); }

std::size_t traceSampleIndex(int column, std::int32_t lastIndex, int width, std::size_t sampleCount)
{
    width = clientSide(width);
    if (width == 0 || sampleCount == 0)
        return 0;
    // The product needs 64 bits; integer division truncates as the real one.
    const std::int64_t index = std::int64_t{column} * lastIndex / width;
    // A failed run can leave lastIndex beyond the arrays, or negative.
    if (index <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(index), sampleCount - 1);
}

std::vector<std::size_t> traceColumnSamples(std::int32_t lastIndex, int width, std::size_t sampleCount)
{
    const int columns = traceColumns(width);
    if (columns < 1 || sampleCount == 0)
        return {};
    std::vector<std::size_t> samples(static_cast<std::size_t>(columns) + 1);
    for (int c = 1; c <= columns; ++c)
        samples[static_cast<std::size_t>(c)] = traceSampleIndex(c, lastIndex, width, sampleCount);
    return samples;
}

int traceY(double sample, int height, const DisplayScale &scale)
{
    using std::isnan;
    using std::trunc;
    const Extended y = trunc(Extended(clientSide(height)) / Extended(2) + Extended(sample) * Extended(scale.gain)) +
                       Extended(scale.shift);
    // Beyond kTraceFarOff nothing visible changes, and NaN has no side.
    const Extended farOff(kTraceFarOff);
    if (isnan(y) || y > farOff)
        return kTraceFarOff;
    if (y < -farOff)
        return -kTraceFarOff;
    return static_cast<int>(static_cast<std::int64_t>(y));
}

} // namespace zorvek
