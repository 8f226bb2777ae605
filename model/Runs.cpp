/*
 * Fills one simulation state and derives two results from it on first request, the errors and the
 * exact series. The completed flag gates both. A new run or a release drops them before the
 * samples change, so neither outlives its run.
 */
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
        // RunTransient sets this flag itself.
        m_state.TraceReady = true;
    }
    m_completed = true;
}

void Runs::forgetComparison()
{
    m_compared = false;
    m_errors = Outcome<EulerErrors>();
    m_series.reset();
}

const Outcome<EulerErrors> *Runs::eulerErrors()
{
    if (!m_completed)
        return nullptr;
    if (!m_compared) {
        m_errors = compareWithExact(m_state.circuit, m_state);
        m_compared = true;
    }
    return &m_errors;
}

const ExactSeries *Runs::exactSeries(double interval, std::size_t count)
{
    if (!m_completed)
        return nullptr;
    const bool held = m_series && *m_series && (*m_series)->interval == interval && (*m_series)->IL6.size() == count;
    // A held failure is returned as nullptr for any interval and count, without another try, until
    // forgetComparison() clears it.
    if (!held && !(m_series && !*m_series))
        m_series = zorvek::exactSeries(m_state.circuit, interval, count);
    return *m_series ? &**m_series : nullptr;
}

void Runs::release()
{
    m_completed = false;
    forgetComparison();
    releaseSamples(m_state);
}

} // namespace zorvek
