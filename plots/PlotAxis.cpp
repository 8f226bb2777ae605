/*
 * Maps a quantity's range to pixels and back on a linear or logarithmic scale, and chooses and
 * labels the ticks. The conversions run through position(), so one linear interpolation serves
 * both scales. Zooming, panning and resizing leave the axis as it is and return a new one. Linear
 * labels are divided by prefixFactor(), so whoever shows them has to show prefix() or that factor
 * too.
 */
#include "plots/PlotAxis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zorvek {
namespace {

// A little slack for ticks that fall on the range's ends through rounding.
constexpr double kSlack = 1e-9;

// SI prefixes a factor of 1000 apart, from 10⁻⁹ to 10¹²; kUnprefixed is the index of the empty
// one, so the two must change together.
constexpr std::array<std::string_view, 8> kPrefixes = {"н", "мк", "м", "", "к", "М", "Г", "Т"};
constexpr int kUnprefixed = 3;

std::string withTrueMinus(std::string_view text, std::string_view decimalSeparator)
{
    std::string written;
    for (const char c : text) {
        if (c == '-')
            written += "\u2212";
        else if (c == '.')
            written += decimalSeparator;
        else
            written += c;
    }
    return written;
}

// value with decimals digits after the separator; no "-0".
std::string fixed(double value, int decimals, std::string_view decimalSeparator)
{
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    std::string text(buffer.data(), written.ptr);
    // A small negative value may round to zero: -0.004 with two decimals comes out as "-0.00" and
    // loses its sign here.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return withTrueMinus(text, decimalSeparator);
}

// The index in kPrefixes that brings magnitude to between 1 and 1000, held to the table's ends.
// 2.5e-5 has the exponent -5, (-5 + 9) / 3 rounds down to 1, "мк", and it reads 25. Zero, NaN and
// infinity get no prefix.
int prefixGroup(double magnitude)
{
    if (!(magnitude > 0) || !std::isfinite(magnitude))
        return kUnprefixed;
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude) + kSlack));
    const int group = static_cast<int>(std::floor((exponent + 9) / 3.0));
    return std::clamp(group, 0, static_cast<int>(kPrefixes.size()) - 1);
}

} // namespace

// Rounds the raw step up: a span of 0.9 in 4 gives 0.225, or 2.25 times 0.1, and so 0.5. A zero or
// non-finite span gives 1, so the result can be divided by.
double niceStep(double span, int count)
{
    const double raw = std::fabs(span) / std::max(count, 1);
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    const double factor = normal <= 1 + kSlack ? 1 : normal <= 2 + kSlack ? 2 : normal <= 5 + kSlack ? 5 : 10;
    return factor * magnitude;
}

std::string powerOfTen(int exponent)
{
    static constexpr std::array<std::string_view, 10> kDigits = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string text = "10";
    if (exponent < 0)
        text += "⁻";
    for (const char digit : std::to_string(std::abs(exponent)))
        text += kDigits[static_cast<std::size_t>(digit - '0')];
    return text;
}

PlotAxis::PlotAxis(double low, double high, AxisScale scale, double from, double to)
    : m_low(low), m_high(high), m_scale(scale), m_from(from), m_to(to)
{}

// The margin is 5 % of the span at each end, counted in decades on a logarithmic axis: 1e-6 to
// 1e-2 gains 0.2 decades each side. A single value gets half a decade each way, or 10 % of itself
// on a linear axis, or 1 around zero.
PlotAxis PlotAxis::fitting(double least, double most, AxisScale scale, double from, double to)
{
    if (scale == AxisScale::Logarithmic) {
        const double decades = std::log10(most / least);
        const double margin = decades > 0 ? 0.05 * decades : 0.5;
        return {least / std::pow(10.0, margin), most * std::pow(10.0, margin), scale, from, to};
    }
    const double span = most - least;
    if (span > 0)
        return {least - 0.05 * span, most + 0.05 * span, scale, from, to};
    const double half = least != 0 ? 0.1 * std::fabs(least) : 1;
    return {least - half, least + half, scale, from, to};
}

double PlotAxis::position(double value) const { return m_scale == AxisScale::Logarithmic ? std::log10(value) : value; }

double PlotAxis::pixelOf(double value) const
{
    const double low = position(m_low);
    return m_from + (position(value) - low) / (position(m_high) - low) * (m_to - m_from);
}

// The inverse of pixelOf; pixels beyond the axis' ends extrapolate, which pannedBy needs.
double PlotAxis::valueAt(double pixel) const
{
    const double low = position(m_low);
    const double at = low + (pixel - m_from) / (m_to - m_from) * (position(m_high) - low);
    return m_scale == AxisScale::Logarithmic ? std::pow(10.0, at) : at;
}

// Scales each end's distance from the anchor: a linear 0 to 10 zoomed by 0.5 about 4 shows 2 to 7.
PlotAxis PlotAxis::zoomedAbout(double pixel, double factor) const
{
    const double anchor = position(valueAt(pixel));
    const auto moved = [&](double value) {
        const double at = anchor + (position(value) - anchor) * factor;
        return m_scale == AxisScale::Logarithmic ? std::pow(10.0, at) : at;
    };
    return {moved(m_low), moved(m_high), m_scale, m_from, m_to};
}

PlotAxis PlotAxis::pannedBy(double pixels) const
{
    return {valueAt(m_from - pixels), valueAt(m_to - pixels), m_scale, m_from, m_to};
}

PlotAxis PlotAxis::between(double first, double second) const
{
    const double a = valueAt(first), b = valueAt(second);
    return {std::min(a, b), std::max(a, b), m_scale, m_from, m_to};
}

PlotAxis PlotAxis::onPixels(double from, double to) const { return {m_low, m_high, m_scale, from, to}; }

std::string_view PlotAxis::prefix() const
{
    return kPrefixes[static_cast<std::size_t>(prefixGroup(std::max(std::fabs(m_low), std::fabs(m_high))))];
}

double PlotAxis::prefixFactor() const
{
    return std::pow(10.0, 3 * (prefixGroup(std::max(std::fabs(m_low), std::fabs(m_high))) - kUnprefixed));
}

std::vector<AxisTick> PlotAxis::ticks(int maxMajor, std::string_view decimalSeparator) const
{
    std::vector<AxisTick> ticks;
    if (!(m_low < m_high && std::isfinite(m_low) && std::isfinite(m_high)))
        return ticks;
    if (m_scale == AxisScale::Linear) {
        const double step = niceStep(m_high - m_low, maxMajor);
        const double factor = prefixFactor();
        // The decimals the step needs in the prefixed unit: 0.5 takes one, 20 none. The slack
        // keeps a step of 0.1 from getting two through rounding.
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step / factor) - kSlack)));
        const double span = m_high - m_low;
        // Multiplying a whole k by the step keeps rounding errors from adding up along the axis.
        for (double k = std::ceil(m_low / step - kSlack); k * step <= m_high + kSlack * span; ++k) {
            const double value = k * step;
            ticks.push_back({value, true, fixed(value / factor, decimals, decimalSeparator)});
        }
        return ticks;
    }
    // A range no logarithmic axis can show has no ticks.
    if (!(m_low > 0))
        return ticks;
    const int first = static_cast<int>(std::ceil(std::log10(m_low) - kSlack));
    const int last = static_cast<int>(std::floor(std::log10(m_high) + kSlack));
    const int decades = last - first + 1;
    int every = 1;
    // Takes the first interval that leaves at most maxMajor labels: 12 decades with room for 5 get
    // every fifth.
    for (const int candidate : {1, 2, 5, 10, 20, 50, 100}) {
        every = candidate;
        if ((decades + candidate - 1) / candidate <= std::max(maxMajor, 1))
            break;
    }
    const bool fewDecades = std::log10(m_high / m_low) <= 6;
    // Starts a decade early for the minor ticks below the first whole decade: from 3e-7, those at
    // 3e-7 to 9e-7.
    for (int exponent = first - 1; exponent <= last; ++exponent) {
        const double decade = std::pow(10.0, exponent);
        // Labels fall on multiples of every, not counted from first, so they keep to the same
        // decades when the range moves.
        if (exponent >= first && exponent % every == 0)
            ticks.push_back({decade, true, powerOfTen(exponent)});
        for (int multiple = 2; fewDecades && multiple <= 9; ++multiple) {
            const double value = multiple * decade;
            if (value >= m_low * (1 - kSlack) && value <= m_high * (1 + kSlack))
                ticks.push_back({value, false, {}});
        }
    }
    std::sort(ticks.begin(), ticks.end(), [](const AxisTick &a, const AxisTick &b) { return a.value < b.value; });
    return ticks;
}

} // namespace zorvek
