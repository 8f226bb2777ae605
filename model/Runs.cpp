#include "model/Runs.h"

#include "model/MethodRun.h"

#include <utility>

namespace zorvek {

void Runs::integrate(const ParameterSource &boxes, Method method)
{
    // The arrays are about to be overwritten: what they held is gone.
    m_completed = false;
    forgetComparison();
    if (method == Method::Euler) {
        RunTransient(m_state, boxes);
    } else {
        runMethod(m_state, boxes, method);
        m_state.TraceReady = true;
    }
    m_completed = true;
}

void Runs::forgetComparison()
{
    m_compared = false;
    m_errors = Outcome<EulerErrors>();
    m_curve.reset();
}

void Runs::compare(const std::vector<std::size_t> *samples)
{
    if (!m_completed)
        return;
    // Errors that could not be had stay so, for any samples.
    if (m_compared && (!m_errors || !samples || (m_curve && *m_curve->at == *samples)))
        return;
    // A pass over the run gives the errors and, when asked for, the chosen
    // samples of the exact response together.
    ExactCurve curve;
    if (samples)
        curve.at = *samples;
    m_errors = compareWithExact(m_state.circuit, m_state, samples ? &curve : nullptr);
    m_compared = true;
    if (samples && m_errors)
        m_curve = std::move(curve);
}

const Outcome<EulerErrors> *Runs::eulerErrors()
{
    compare(nullptr);
    return m_compared ? &m_errors : nullptr;
}

const ExactCurve *Runs::exactCurve(const std::vector<std::size_t> &samples)
{
    compare(&samples);
    return m_curve && *m_curve->at == samples ? &*m_curve : nullptr;
}

void Runs::release()
{
    m_completed = false;
    forgetComparison();
    releaseSamples(m_state);
}

} // namespace zorvek
