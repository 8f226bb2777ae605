#pragma once

#include "model/Analysis.h"
#include "model/CircuitParams.h"
#include "model/Transient.h"

#include <optional>

// Which circuit the samples in the arrays belong to, and, when first asked
// for, Euler's errors against the exact response and the exact response at
// the samples the oscilloscope shows. Nothing of the run's size is kept.
namespace zorvek {

class RunRecord {
public:
    // A run is about to overwrite the arrays: what they held is gone.
    void started();
    // The run of this circuit completed; its samples are in the arrays.
    void completed(const CircuitParams &circuit);

    // The circuit of the last completed run, while its samples are kept.
    const std::optional<CircuitParams> &circuit() const { return m_circuit; }

    // Euler's largest errors in the last completed run, computed once per
    // run. Nothing when there is no completed run.
    const Outcome<EulerErrors> *errors(const SimulationState &state);

    // The exact response at these samples (ascending) of the last completed
    // run, computed once per run and list of samples, with the errors.
    // Nothing when there is no completed run or the errors are none.
    const ExactCurve *exactCurve(const SimulationState &state, const std::vector<std::size_t> &samples);

private:
    void compare(const SimulationState &state, const std::vector<std::size_t> *samples);

    std::optional<CircuitParams> m_circuit;
    bool m_compared = false;
    Outcome<EulerErrors> m_errors;
    std::optional<ExactCurve> m_curve; // for the samples it holds
};

// The program's one record, beside simulationState().
RunRecord &lastRun();

} // namespace zorvek
