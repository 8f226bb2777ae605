#pragma once

#include "model/Run.h"
#include "model/Runs.h"
#include "scope/CornerLayout.h"
#include "scope/Renderers.h"
#include "scope/ScopeInputs.h"

#include <QSize>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QPainter;

// One picture of the oscilloscope, whatever it is painted on: the window's
// surface, an SVG, a file from the command line. It is painted in two layers,
// as the window's redraws paint it: the graticule, then the trace.
namespace zorvek {

// The oscilloscope window's client area, in logical pixels.
inline constexpr QSize kScopeClientSize(517, 323);

// One line of the note in the picture's corner, UTF-8; a warning is red.
struct NoteLine {
    std::string text;
    bool warning = false;
};

// What a picture's trace layer shows of a run: its signal's samples, and
// the exact response at the columns' times with its note when it is on.
struct TraceLayer {
    const Run *run = nullptr;
    std::span<const double> samples; // the shown signal's
    // The exact response at column c's time, c LastIndex h / width, columns
    // 0, 1, ..., when it is shown.
    std::span<const double> exact;
    std::vector<NoteLine> note; // the corner note, when the exact response is shown
};

// What a redraw reads: the sliders' positions and the checked signal as
// given, the boxes' texts and separator from boxes.
ScopeInputs scopeInputsOf(const ParameterSource &boxes, int gainPosition, int shiftPosition,
                          std::optional<Signal> signal);

// What the current run shows for these inputs and options in a client area
// of this width, or nothing when its trace is not ready, it is no completed
// run or no signal is selected. The layer points into runs.
std::optional<TraceLayer> traceLayer(Runs &runs, const ScopeInputs &inputs, const ScopeOptions &options, int width);

// The legend: the ten boxes as typed with their units, a box that holds no
// number marked so ("h: не число"), the signal, and the scale per division.
std::vector<std::string> legendLines(const ScopeInputs &inputs);

// What a screen reader says of the picture: its name gives the signal shown,
// its description the scale per division, whether the trace is shown (trace
// nullptr: it is not) and, while the cursors are on, their readout.
struct SpokenPicture {
    std::string name;
    std::string description;
};
SpokenPicture spokenPicture(const ScopeInputs &inputs, const ScopeOptions &options, const TraceLayer *trace, int width);

// What the cursors' readout says, for a client width: each cursor's time and
// the shown signal's value there, read from the samples its column shows,
// their differences and 1/Δt. Without a trace (nullptr), one line saying
// that there is none.
std::vector<std::string> cursorReadoutLines(const CursorPair &cursors, const TraceLayer *trace, int width,
                                            const ScopeInputs &inputs);

// The readout's second column while the exact response is shown: its value
// at each cursor's sample time and Euler's error there (Euler − exact);
// none without it.
std::vector<std::string> cursorExactLines(const CursorPair &cursors, const TraceLayer &trace, int width,
                                          const ScopeInputs &inputs);

// The time and the shown signal's value at trace column c, as the tooltip
// under the mouse gives them ("t = 1,234 мс\nIL6 = 20,77 мА"), or nothing
// outside the trace's columns.
std::optional<std::string> columnReadout(int column, const TraceLayer &trace, int width, const ScopeInputs &inputs);

// The graticule, with what is switched on over it that needs no trace: the
// cursors, the legend and a readout that says there is no trace yet.
void paintGraticuleLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options);

// The trace, and with anything switched on the whole picture again over a
// fresh graticule, its boxes placed anew for the trace: the exact response
// dashed over the trace, the cursors, then the legend, the readout and the
// note, each in a corner of its own.
void paintTraceLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                     const TraceLayer &trace);

// Both layers: what the window shows after a graticule redraw and, when a
// trace is given, a trace redraw.
void paintScopePicture(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                       const std::optional<TraceLayer> &trace);

} // namespace zorvek
