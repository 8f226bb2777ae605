#include "model/Transient.h"

#include "model/Errors.h"
#include "model/ExtendedPaths.h"
#include "model/NumberText.h"
#include "model/X87Path.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zorvek {

void detail::resizeSamples(std::vector<double> &samples, std::int32_t count)
{
    if (count < 0 || count >= kMaxSamples)
        throw RangeCheckError();
    const auto size = static_cast<std::size_t>(count);
    try {
        if (size > samples.capacity() || size < samples.capacity() / 2) {
            // A new array of exactly the run's size, so that a run far
            // smaller than the last hands the memory back, and a larger one
            // takes no more than it needs. The samples it keeps are copied.
            std::vector<double> resized(size);
            std::copy_n(samples.begin(), std::min(size, samples.size()), resized.begin());
            samples.swap(resized);
        } else {
            samples.resize(size);
        }
    } catch (const std::bad_alloc &) {
        throw OutOfMemoryError();
    } catch (const std::length_error &) {
        throw OutOfMemoryError();
    }
}

void detail::runTransient(SimulationState &state, const ParameterSource &boxes, const RunSteps &steps)
{
    state.IntegrationStep = steps.readStoredValue(boxes, Box::Step);
    state.AnalysisTime = steps.readStoredValue(boxes, Box::AnalysisTime);
    const std::int32_t n = steps.sampleCount(state.AnalysisTime, state.IntegrationStep);
    // An empty run would have no sample 0; refuse it before anything moves.
    if (n == 0)
        throw NoSamplesError();
    state.LastIndex = n;

    resizeSamples(state.IL6, n);
    resizeSamples(state.IL7, n);
    resizeSamples(state.UC2, n);
    state.IL6[0] = 0;
    state.IL7[0] = 0;
    state.UC2[0] = 0;

    const CircuitParams p = steps.readCircuitParams(boxes);
    state.LastIndex = n - 1;

    const auto count = static_cast<std::size_t>(n);
    if (count >= 2)
        steps.integrate(state, p, count);
    state.TraceReady = true;
}

SimulationState &simulationState()
{
    static SimulationState state;
    return state;
}

void releaseSamples(SimulationState &state)
{
    state.UC2 = std::vector<double>();
    state.IL7 = std::vector<double>();
    state.IL6 = std::vector<double>();
}

#if ZORVEK_X87_EXTENDED
namespace {

// Step k has stored all three samples and one is infinite. Puts back the
// earlier values of the infinite one and of those after it, so that the arrays
// hold what a store-by-store evaluation would have left, then fails.
[[noreturn]] void failAtOverflow(SimulationState &state, std::size_t k, double earlierIL6, double earlierIL7,
                                 double earlierUC2)
{
    if (std::isinf(state.IL6[k])) {
        state.IL6[k] = earlierIL6;
        state.IL7[k] = earlierIL7;
    } else if (std::isinf(state.IL7[k])) {
        state.IL7[k] = earlierIL7;
    }
    state.UC2[k] = earlierUC2;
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
void firstStep(SimulationState &state, const CircuitParams &c, long double h)
{
    const long double p = state.IL6[0], q = state.IL7[0], u = state.UC2[0];
    state.IL6[1] = storeAsDouble(divide(h, c.L6) * (u - p * c.R3) + p);
    state.IL7[1] = storeAsDouble(divide(h, c.L7) * ((c.E1 - u) - q * c.R6) + q);
    state.UC2[1] = storeAsDouble(divide(h, c.C2) * ((q - p) - c.I8) + u);
}

// Steps 2 to count - 1, each from the samples of the step before.
void integrate(SimulationState &state, const CircuitParams &p, long double h, std::size_t count)
{
    // The divisions are the same at every step; each line is otherwise
    // evaluated in extended precision in the order written.
    const long double hL6 = h / p.L6;
    const long double hL7 = h / p.L7;
    const long double hC2 = h / p.C2;
    const long double R3 = p.R3, R6 = p.R6, E1 = p.E1, I8 = p.I8;
    double *const il6 = state.IL6.data();
    double *const il7 = state.IL7.data();
    double *const uc2 = state.UC2.data();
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
            failAtOverflow(state, k, earlierIL6, earlierIL7, earlierUC2);
    }
}

void integrateRun(SimulationState &state, const CircuitParams &p, std::size_t count)
{
    firstStep(state, p, state.IntegrationStep);
    integrate(state, p, state.IntegrationStep, count);
}

} // namespace

std::int32_t sampleCount(double analysisTime, double step)
{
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
    detail::runTransient(state, boxes, {readStoredValue, sampleCount, readCircuitParams, integrateRun});
}
#endif

} // namespace zorvek
