#pragma once

#include "model/Analysis.h"
#include "model/Run.h"
#include "model/Signals.h"
#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"
#include "study/RunEnvelope.h"

#include <QSize>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

// The study window's response view: runs, the exact response and two
// cursors on real axes, one pane per state variable shown.
namespace zorvek {

// A run as the view draws it; the pointers stay valid while the picture is
// painted.
struct ResponseCurve {
    const Run *run = nullptr;
    const RunEnvelope *envelope = nullptr;
    CurveStyle style;
    QString name;       // short, for the readout: "текущий", "№1"
    QString label;      // what the key says of it
    std::string column; // its CSV column after the signal, ASCII: "euler", "held 1 rk4"
};

struct ResponsePicture {
    std::vector<Signal> shown;          // the panes, top down
    std::vector<ResponseCurve> curves;  // the present run first, then the held ones
    std::optional<CircuitParams> exact; // the circuit whose exact response is drawn
    std::array<double, 2> time{0, 1};   // s, the horizontal axis' range
    std::array<std::array<double, 2>, 3> values{{{-1, 1}, {-1, 1}, {-1, 1}}}; // by signal, A or V
    std::optional<std::array<double, 2>> cursors;                             // their times, s
    int activeCursor = 0;
    std::string decimalSeparator = ",";
    QString message; // said in the panes instead of the curves, when not empty
};

// The time range over every curve's run, and each signal's values over the
// curves and the exact response within it, with a margin.
void fitResponse(ResponsePicture &picture);

// The values of each signal in the time range: over the curves' samples and
// the exact response's; none when nothing lies there.
std::optional<std::array<double, 2>> valueRange(const ResponsePicture &picture, Signal signal);

// The exact response at start + k interval, k = 0 .. count - 1: one exact step
// from each time to the next, evaluated afresh every few so that rounding
// cannot pile up; empty when A is undefined.
std::vector<CircuitState> exactResponseAt(const CircuitParams &circuit, double start, double interval,
                                          std::size_t count);

// The index of the run's sample nearest to time t, s, within the run.
std::size_t nearestSample(const Run &run, double time);

// What each run is called in the key: its method, and each value in which
// the runs differ (step, analysis time, an element), through the one
// formatter; the step too when there is a single run.
std::vector<QString> runLabels(const std::vector<const Run *> &runs, std::string_view decimalSeparator);

// The key: each curve by its line and its label, the exact response last.
KeyBox responseKey(const ResponsePicture &picture);

// The cursors' readout: their times, Δt and 1/Δt, and for each shown signal
// every curve's value at each cursor with a run's difference to the exact
// response at its sample.
KeyBox cursorReadout(const ResponsePicture &picture);

PlotPlan responsePlan(const ResponsePicture &picture);

// The whole view on any painter: the frame, the curves clipped to their
// panes, the exact response over them at one value a pixel column, the
// cursors, the key and the readout. Returns where it put everything.
PlotLayout paintResponse(QPainter &painter, QSize size, const ResponsePicture &picture);

// What the view shows as CSV: at each of columns times across the time
// range, evenly from its start to its end, the exact response and each
// curve's value, a run's between its two samples about the time as its line
// is drawn (empty beyond the run), for each shown signal.
std::string responseCsv(const ResponsePicture &picture, int columns);

} // namespace zorvek
