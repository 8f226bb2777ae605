#pragma once

#include "model/Analysis.h"
#include "model/CircuitParams.h"
#include "model/Transient.h"

#include <optional>

// Which circuit the samples in the arrays belong to, and, when first asked
// for, the exact response at each of them with Euler's error against it.
namespace zorvek {

class RunRecord {
public:
    // A run is about to overwrite the arrays: what they held is gone.
    void started();
    // The run of this circuit completed; its samples are in the arrays.
    void completed(const CircuitParams &circuit);

    // The circuit of the last completed run, while its samples are kept.
    const std::optional<CircuitParams> &circuit() const { return m_circuit; }

    // The exact response at every sample of the last completed run, and
    // Euler's largest errors against it, computed once per run. Nothing when
    // there is no completed run.
    const ExactCurve *exactCurve(const SimulationState &state);
    const Outcome<EulerErrors> *errors(const SimulationState &state);

private:
    void compare(const SimulationState &state);

    std::optional<CircuitParams> m_circuit;
    bool m_compared = false;
    ExactCurve m_curve;
    Outcome<EulerErrors> m_errors;
};

// The program's one record, beside simulationState().
RunRecord &lastRun();

} // namespace zorvek
