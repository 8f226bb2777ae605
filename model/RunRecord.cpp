#include "model/RunRecord.h"

namespace zorvek {

void RunRecord::started()
{
    m_circuit.reset();
    m_compared = false;
    m_errors = Outcome<EulerErrors>();
    m_curve.reset();
}

void RunRecord::completed(const CircuitParams &circuit)
{
    started();
    m_circuit = circuit;
}

void RunRecord::compare(const SimulationState &state, const std::vector<std::size_t> *samples)
{
    if (!m_circuit)
        return;
    // Errors that could not be had stay so, for any samples.
    if (m_compared && (!m_errors || !samples || (m_curve && *m_curve->at == *samples)))
        return;
    // A pass over the run gives the errors and, when asked for, the chosen
    // samples of the exact response together.
    ExactCurve curve;
    if (samples)
        curve.at = *samples;
    m_errors = compareWithExact(*m_circuit, state, samples ? &curve : nullptr);
    m_compared = true;
    if (samples && m_errors)
        m_curve = std::move(curve);
}

const Outcome<EulerErrors> *RunRecord::errors(const SimulationState &state)
{
    compare(state, nullptr);
    return m_compared ? &m_errors : nullptr;
}

const ExactCurve *RunRecord::exactCurve(const SimulationState &state, const std::vector<std::size_t> &samples)
{
    compare(state, &samples);
    return m_curve && *m_curve->at == samples ? &*m_curve : nullptr;
}

RunRecord &lastRun()
{
    static RunRecord record;
    return record;
}

} // namespace zorvek
