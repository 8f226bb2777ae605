#include "model/RunRecord.h"

namespace zorvek {

void RunRecord::started()
{
    m_circuit.reset();
    m_compared = false;
    m_curve = ExactCurve();
    m_errors = Outcome<EulerErrors>();
}

void RunRecord::completed(const CircuitParams &circuit)
{
    started();
    m_circuit = circuit;
}

void RunRecord::compare(const SimulationState &state)
{
    if (m_compared || !m_circuit)
        return;
    m_errors = compareWithExact(*m_circuit, state, &m_curve);
    if (!m_errors)
        m_curve = ExactCurve();
    m_compared = true;
}

const ExactCurve *RunRecord::exactCurve(const SimulationState &state)
{
    compare(state);
    return m_compared && m_errors ? &m_curve : nullptr;
}

const Outcome<EulerErrors> *RunRecord::errors(const SimulationState &state)
{
    compare(state);
    return m_compared ? &m_errors : nullptr;
}

RunRecord &lastRun()
{
    static RunRecord record;
    return record;
}

} // namespace zorvek
