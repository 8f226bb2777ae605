#pragma once

#include "scope/DisplayScale.h"

#include <QSize>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class QPainter;

// The oscilloscope's two drawings, on any painter, in the client area's
// logical pixels (x to the right, y downward).
namespace zorvek {

// Black background, the axes, the ticks and their labels. analysisTime is
// the analysis-time box's number as typed (ms), or nothing when the box holds
// no number: the time ticks are then drawn without labels. Labels are written
// in the painter's font with the given decimal separator.
void paintGraticule(QPainter &painter, QSize client, const DisplayScale &scale, std::optional<long double> analysisTime,
                    std::string_view decimalSeparator);

// The selected signal's waveform, one sample per pixel column. samples holds
// at least the shortest of the run's arrays; an index never leaves it.
void paintTrace(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> samples,
                std::int32_t lastIndex);

} // namespace zorvek
