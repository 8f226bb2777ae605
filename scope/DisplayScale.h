#pragma once

#include "model/Signals.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the oscilloscope maps samples to pixels, derived afresh from the main
// window's sliders and radio buttons at every redraw.
namespace zorvek {

// A slider of the main window that the oscilloscope's picture follows.
struct SliderRange {
    int minimum;
    int maximum;
    int initial;      // its position when the window opens
    int tickInterval; // between the ticks drawn below it
};

// The gain slider, TrackBar1, and the Y-shift slider, TrackBar2 (its middle
// position is no shift).
inline constexpr SliderRange kGainSlider{1, 2000, 1000, 100};
inline constexpr SliderRange kShiftSlider{0, 100, 50, 10};

struct DisplayScale {
    float gain = 1000; // pixels per ampere, or per volt for UC2
    int shift = 0;     // pixels the axis moves down
    Signal signal = Signal::IL6;
};

// gainPosition: the gain slider's; shiftPosition: the shift slider's.
DisplayScale makeDisplayScale(int gainPosition, int shiftPosition, Signal signal);

// The graticule's arithmetic for one client size, in the client's pixels
// (y downward): where the axes and ticks go and what the labels read.
struct Graticule {
    int width = 0;
    int height = 0;
    int top = 3;
    int bottom = 0; // height - 3
    int right = 0;  // width - 3
    int mid = 0;    // halfway between top and bottom, truncated
    int axisY = 0;  // y0: mid moved down by the shift
    float gain = 1000;
    int shift = 0;
    int timeTicks = 0;          // time ticks are i = 1..timeTicks, left to right
    int firstAmplitudeTick = 0; // amplitude ticks are j = first..last, upward,
    int lastAmplitudeTick = -1; // j = 0 at the bottom when unshifted

    int timeTickX(int i) const { return 40 * i + 20; }
    int amplitudeTickY(int j) const { return 2 * axisY - 40 * j - shift - 1; }

    // Tick i's label for an analysis time in ms, or nothing when there is no
    // analysis time or the label's integer part lies beyond 64 bits.
    std::optional<long double> timeLabel(int i, std::optional<long double> analysisTime) const;

    // Tick j's label in amperes (volts for UC2), or nothing when its integer
    // part lies beyond 64 bits.
    std::optional<long double> amplitudeLabel(int j) const;
};

// No window is larger; the limit keeps every coordinate's arithmetic in int.
inline constexpr int kMaxClientSide = 1 << 24;

// Sizes beyond kMaxClientSide are taken as it, negative ones as 0.
Graticule makeGraticule(int width, int height, const DisplayScale &scale);

// The trace stays within this many pixels of the client's origin.
inline constexpr int kTraceFarOff = 1'000'000;

// Trace column c lies at x = kTraceLeft + c; column 0 at the graticule's left edge.
inline constexpr int kTraceLeft = 21;

// The trace's last column for a client width, width-21; 0 when it has none.
int traceColumns(int width);

// The sample that trace column c (1..width-21) shows, always inside a span of
// sampleCount samples; 0 for an empty span.
std::size_t traceSampleIndex(int column, std::int32_t lastIndex, int width, std::size_t sampleCount);

// The samples that columns 0..width-21 show, in order, column 0 the first
// sample; none when the trace has no columns or the span no samples.
std::vector<std::size_t> traceColumnSamples(std::int32_t lastIndex, int width, std::size_t sampleCount);

// A sample's row, clamped to +-kTraceFarOff; NaN lies below the picture.
int traceY(double sample, int height, const DisplayScale &scale);

} // namespace zorvek
