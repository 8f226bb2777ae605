#include "model/Transient.h"

#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/TransientSteps.h"
#include "model/X87Control.h"
#include "model/X87Path.h"

#include <cmath>

namespace zorvek {

#if ZORVEK_X87_EXTENDED
namespace {

// Step k has stored all three samples and one is infinite. Puts back the
// earlier values of the infinite one and of those after it, so that the arrays
// hold what a store-by-store evaluation would have left, then fails.
[[noreturn]] void failAtOverflow(Run &run, std::size_t k, double earlierIL6, double earlierIL7, double earlierUC2)
{
    if (std::isinf(run.IL6[k])) {
        run.IL6[k] = earlierIL6;
        run.IL7[k] = earlierIL7;
    } else if (std::isinf(run.IL7[k])) {
        run.IL7[k] = earlierIL7;
    }
    run.UC2[k] = earlierUC2;
    throw OverflowError();
}

long double divide(long double dividend, double divisor)
{
    if (divisor == 0)
        throw DivisionByZeroError();
    return dividend / divisor;
}

// The first step, line by line with each division done in place, so that a
// zero L6, L7 or C2 fails exactly where its line is met.
void firstStep(Run &run, const CircuitParams &c, long double h)
{
    const long double p = run.IL6[0], q = run.IL7[0], u = run.UC2[0];
    run.IL6[1] = storeAsDouble(divide(h, c.L6) * (u - p * c.R3) + p);
    run.IL7[1] = storeAsDouble(divide(h, c.L7) * ((c.E1 - u) - q * c.R6) + q);
    run.UC2[1] = storeAsDouble(divide(h, c.C2) * ((q - p) - c.I8) + u);
}

// Steps 2 to count - 1, each from the samples of the step before.
void integrate(Run &run, const CircuitParams &p, long double h, std::size_t count)
{
    // The divisions are the same at every step; each line is otherwise
    // evaluated in extended precision in the order written.
    const long double hL6 = h / p.L6;
    const long double hL7 = h / p.L7;
    const long double hC2 = h / p.C2;
    const long double R3 = p.R3, R6 = p.R6, E1 = p.E1, I8 = p.I8;
    double *const il6 = run.IL6.data();
    double *const il7 = run.IL7.data();
    double *const uc2 = run.UC2.data();
    for (std::size_t k = 2; k < count; ++k) {
        const long double pk = il6[k - 1];
        const long double qk = il7[k - 1];
        const long double uk = uc2[k - 1];
        // Kept for a failing step to put back.
        const double earlierIL6 = il6[k], earlierIL7 = il7[k], earlierUC2 = uc2[k];
        // Stored straight into the arrays: this store and the next step's
        // reload, which round each sample, are all that lies between steps.
        il6[k] = static_cast<double>(hL6 * (uk - pk * R3) + pk);
        il7[k] = static_cast<double>(hL7 * ((E1 - uk) - qk * R6) + qk);
        uc2[k] = static_cast<double>(hC2 * ((qk - pk) - I8) + uk);
        // Makes the check read the samples back from the arrays. Otherwise the
        // compiler rounds the last one through the stack for it and stores
        // that copy, a second store and reload between steps.
        asm("" ::: "memory");
        if (std::isinf(il6[k]) || std::isinf(il7[k]) || std::isinf(uc2[k])) [[unlikely]]
            failAtOverflow(run, k, earlierIL6, earlierIL7, earlierUC2);
    }
}

void integrateRun(Run &run, const CircuitParams &p, std::size_t count)
{
    firstStep(run, p, run.IntegrationStep);
    integrate(run, p, run.IntegrationStep, count);
}

} // namespace

std::int32_t sampleCount(double analysisTime, double step)
{
    const detail::DefaultX87Control control;
    const long double span = 10.0L * analysisTime;
    if (step == 0) {
        if (span == 0)
            throw InvalidOperationError();
        throw DivisionByZeroError();
    }
    const long double rounded = std::nearbyint(span / step);
    if (!(rounded >= -kInt64Bound && rounded < kInt64Bound))
        throw InvalidOperationError();
    const auto wide = static_cast<std::int64_t>(rounded);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

void RunTransient(SimulationState &state, const ParameterSource &boxes)
{
    const detail::DefaultX87Control control;
    detail::integrateBoxes(state, boxes, {readStoredValue, sampleCount, readCircuitParams, integrateRun});
    state.TraceReady = true;
}
#endif

} // namespace zorvek
