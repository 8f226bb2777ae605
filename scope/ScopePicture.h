#pragma once

#include "model/Run.h"
#include "model/Runs.h"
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

// What a picture's trace layer shows of a run: its signal's samples, and
// the exact response at the columns' samples with its note when it is on.
struct TraceLayer {
    const Run *run = nullptr;
    std::span<const double> samples; // the shown signal's
    std::span<const double> exact;   // the exact response at the columns' samples, when it is shown
    std::vector<NoteLine> note;      // the corner note, when the exact response is shown
};

// What a redraw reads: the sliders' positions and the checked signal as
// given, the boxes' texts and separator from boxes.
ScopeInputs scopeInputsOf(const ParameterSource &boxes, int gainPosition, int shiftPosition,
                          std::optional<Signal> signal);

// What the current run shows for these inputs and options in a client area
// of this width, or nothing when its trace is not ready, it is no completed
// run or no signal is selected. The layer points into runs.
std::optional<TraceLayer> traceLayer(Runs &runs, const ScopeInputs &inputs, const ScopeOptions &options, int width);

// The legend: the ten boxes as typed with their units, the signal, and the
// scale in units per division, in the inputs' separator.
std::vector<std::string> legendLines(const ScopeInputs &inputs);

// What the cursors' readout says, for a client width: each cursor's time and
// the shown signal's value there, read from the samples its column shows,
// their differences and 1/Δt, with SI prefixes in the inputs' separator.
// Without a trace (nullptr), one line saying that there is none.
std::vector<std::string> cursorReadoutLines(const CursorPair &cursors, const TraceLayer *trace, int width,
                                            const ScopeInputs &inputs);

// The time and the shown signal's value at trace column c, as the tooltip
// under the mouse gives them ("t = 1,234 мс\nIL6 = 20,77 мА"), or nothing
// outside the trace's columns.
std::optional<std::string> columnReadout(int column, const TraceLayer &trace, int width, const ScopeInputs &inputs);

// The graticule, and the legend over it when it is on; the cursors, when
// they are on, with a readout that says there is no trace yet.
void paintGraticuleLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options);

// The exact response, the trace over it and the note, then the legend again
// so that no trace crosses it; the cursors and their readout, when on, last.
void paintTraceLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                     const TraceLayer &trace);

// Both layers: what the window shows after a graticule redraw and, when a
// trace is given, a trace redraw.
void paintScopePicture(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                       const std::optional<TraceLayer> &trace);

} // namespace zorvek
