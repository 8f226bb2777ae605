/*
 * Measures contrast from linearised sRGB channels and uses it to choose between a verdict's two
 * shades for a given background.
 */
#include "scope/Palette.h"

#include <algorithm>
#include <cmath>

namespace zorvek {

double relativeLuminance(QColor colour)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrastRatio(QColor a, QColor b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The lighter colour goes on top, so argument order does not matter; 0.05 keeps the division
    // by black finite: white on black gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor verdictColour(bool stable, QColor background)
{
    const QColor light = stable ? kVerdictStable : kVerdictUnstable;
    const QColor dark = stable ? kVerdictStableOnDark : kVerdictUnstableOnDark;
    return contrastRatio(light, background) >= contrastRatio(dark, background) ? light : dark;
}

} // namespace zorvek
