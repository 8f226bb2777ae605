#pragma once

#include "model/ExactComparison.h"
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

    // The exact response at these samples (ascending) of the completed run,
    // measured once per run and list of samples, with the errors; nullptr
    // without a completed run or when the errors are none.
    const ExactCurve *exactCurve(const std::vector<std::size_t> &samples);

    // Frees the arrays, UC2 first, then IL7, then IL6: the program's end.
    void release();

private:
    // Measures the completed run once; with samples, keeps the exact
    // response there too.
    void compare(const std::vector<std::size_t> *samples);
    void forgetComparison();

    SimulationState m_state;
    bool m_completed = false;
    bool m_compared = false;
    Outcome<EulerErrors> m_errors;
    std::optional<ExactCurve> m_curve; // for the samples it holds
};

} // namespace zorvek
