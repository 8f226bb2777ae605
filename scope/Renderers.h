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

// The rows the trace passes through at columns 0 .. width - 21 (x = 21 + c):
// each column's sample, samples[0] at column 0; none without samples.
std::vector<int> traceRows(QSize client, const DisplayScale &scale, std::span<const double> samples,
                           std::int32_t lastIndex);

// The rows of values given at columns 0, 1, ..., as many as the columns hold.
std::vector<int> columnRows(QSize client, const DisplayScale &scale, std::span<const double> atColumns);

// The selected signal's waveform, one sample per pixel column. samples holds
// at least the shortest of the run's arrays; an index never leaves it.
void paintTrace(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> samples,
                std::int32_t lastIndex);

// The exact response in the same scale as the trace, dashed in a colour of
// its own over it, so that both show where they lie on each other.
// atColumns holds its value at each column's time, column 0 first.
void paintExactCurve(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> atColumns);

} // namespace zorvek
