#pragma once

#include "model/ExactComparison.h"
#include "model/ExactSeries.h"
#include "model/Outcome.h"
#include "model/Transient.h"

#include <optional>
#include <vector>

// The runs the program holds. main() makes the one owner and hands it to the
// windows and to the command line; nothing else keeps a run.
namespace zorvek {

class Runs {
public:
    // The current run under the exercise's names, with TraceReady: what the
    // run key fills and the oscilloscope's trace shows.
    SimulationState &state() { return m_state; }
    const SimulationState &state() const { return m_state; }

    // A run of the boxes by the method into the current run: RunTransient
    // for Euler, runMethod for the others, with TraceReady set once it
    // completes. A run that fails leaves no completed run, and the state as
    // the failure left it.
    void integrate(const ParameterSource &boxes, Method method = Method::Euler);

    // The last completed run while its samples are kept, or nullptr.
    const Run *completed() const { return m_completed ? &m_state : nullptr; }

    // The largest errors of the completed run, whichever its method,
    // measured once per run; nullptr without one.
    const Outcome<EulerErrors> *eulerErrors();

    // The exact response of the completed run's circuit at k interval, k = 0
    // .. count - 1: the oscilloscope's columns. Kept for the interval and
    // count last asked for until the next run, so that a redraw only reads
    // it; nullptr without a completed run or when A is undefined.
    const ExactSeries *exactSeries(double interval, std::size_t count);

    // Frees the arrays, UC2 first, then IL7, then IL6: the program's end.
    void release();

private:
    void forgetComparison();

    SimulationState m_state;
    bool m_completed = false;
    bool m_compared = false;
    Outcome<EulerErrors> m_errors;
    std::optional<Outcome<ExactSeries>> m_series; // for the interval and count it holds
};

} // namespace zorvek
