#include "model/MethodRun.h"

#include "model/LinearSteps.h"
#include "model/Transient.h"
#include "model/TransientSteps.h"
#include "model/X87Control.h"

#include <array>
#include <cstddef>
#include <utility>

namespace zorvek {
namespace {

// Samples 1 to count - 1 of a run by the method of kMethods' row, count >= 2.
template <std::size_t Row>
void integrateLinear(Run &run, const CircuitParams &params, std::size_t count)
{
    const detail::LinearStep step = detail::linearStep(kMethods[Row].method, params, run.IntegrationStep);
    double x[3] = {run.IL6[0], run.IL7[0], run.UC2[0]};
    detail::followLinearSteps(step, x, count - 1, run.IL6.data() + 1, run.IL7.data() + 1, run.UC2.data() + 1);
}

template <std::size_t... Row>
constexpr auto linearIntegrators(std::index_sequence<Row...>)
{
    return std::array{&integrateLinear<Row>...};
}

// One per row of kMethods, in its order.
constexpr auto kLinearIntegrators = linearIntegrators(std::make_index_sequence<kMethods.size()>());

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
    const detail::DefaultX87Control control;
    // Explicit Euler's runs are the exercise's own loop, bit for bit.
    if (method == Method::Euler) {
        runTransientInto(run, boxes);
        return;
    }
    // The boxes' reader, their order and the arrays' sizing are Euler's own.
    const detail::RunSteps steps{readStoredValue, sampleCount, readCircuitParams,
                                 kLinearIntegrators[static_cast<std::size_t>(method)]};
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
