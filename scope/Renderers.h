#pragma once

#include "scope/DisplayScale.h"

#include <QSize>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

// The oscilloscope's drawings, on any painter, in the client area's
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

// The exact response in the same scale and columns as the trace, in a colour
// of its own; drawn before the trace, which lies over it. atColumns holds its
// value at the sample each column shows (traceColumnSamples), column 0 first.
void paintExactCurve(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> atColumns);

// One line of a note in the picture's corner, UTF-8; a warning is red.
struct NoteLine {
    std::string text;
    bool warning = false;
};

// A few lines on black in the bottom-right corner, in the painter's font.
void paintNote(QPainter &painter, QSize client, const std::vector<NoteLine> &lines);

} // namespace zorvek
