#include "model/MethodRun.h"

#include "model/LinearSteps.h"
#include "model/Transient.h"
#include "model/TransientSteps.h"

#include <utility>

namespace zorvek {
namespace {

// Samples 1 to count - 1 of a run by the method, count >= 2.
template <Method Kind>
void integrateLinear(Run &run, const CircuitParams &params, std::size_t count)
{
    const detail::LinearStep step = detail::linearStep(Kind, params, run.IntegrationStep);
    double x[3] = {run.IL6[0], run.IL7[0], run.UC2[0]};
    detail::followLinearSteps(step, x, count - 1, run.IL6.data() + 1, run.IL7.data() + 1, run.UC2.data() + 1);
}

// RunTransient into run, whose arrays move into the SimulationState it fills
// and back, whatever it meets.
void runTransientInto(Run &run, const ParameterSource &boxes)
{
    SimulationState state;
    static_cast<Run &>(state) = std::move(run);
    try {
        RunTransient(state, boxes);
    } catch (...) {
        run = std::move(static_cast<Run &>(state));
        throw;
    }
    run = std::move(static_cast<Run &>(state));
}

} // namespace

void runMethod(Run &run, const ParameterSource &boxes, Method method)
{
    // The boxes' reader, their order and the arrays' sizing are Euler's own.
    detail::RunSteps steps{readStoredValue, sampleCount, readCircuitParams, nullptr};
    switch (method) {
    case Method::Euler:
        runTransientInto(run, boxes);
        return;
    case Method::BackwardEuler:
        steps.integrate = integrateLinear<Method::BackwardEuler>;
        break;
    case Method::Trapezoid:
        steps.integrate = integrateLinear<Method::Trapezoid>;
        break;
    case Method::RungeKutta4:
        steps.integrate = integrateLinear<Method::RungeKutta4>;
        break;
    }
    detail::integrateBoxes(run, boxes, steps);
    run.method = method;
}

Run makeRun(const ParameterSource &boxes, Method method)
{
    Run run;
    runMethod(run, boxes, method);
    return run;
}

} // namespace zorvek
