#include "model/Transient.h"

#include "model/Errors.h"
#include "model/NumberText.h"

#include <cmath>
#include <new>

namespace zorvek {
namespace {

void resizeSamples(std::vector<double> &samples, std::int32_t count)
{
    if (count < 0 || count >= kMaxSamples)
        throw RangeCheckError();
    try {
        samples.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc &) {
        throw OutOfMemoryError();
    } catch (const std::length_error &) {
        throw OutOfMemoryError();
    }
}

// Stores the samples of step k that precede the one which overflowed, then
// fails, as a store-by-store evaluation would.
[[noreturn]] void failAtOverflow(SimulationState &state, std::size_t k, double il6, double il7)
{
    if (!std::isinf(il6)) {
        state.IL6[k] = il6;
        if (!std::isinf(il7))
            state.IL7[k] = il7;
    }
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
        const auto nextIL6 = static_cast<double>(hL6 * (uk - pk * R3) + pk);
        const auto nextIL7 = static_cast<double>(hL7 * ((E1 - uk) - qk * R6) + qk);
        const auto nextUC2 = static_cast<double>(hC2 * ((qk - pk) - I8) + uk);
        if (std::isinf(nextIL6) || std::isinf(nextIL7) || std::isinf(nextUC2)) [[unlikely]]
            failAtOverflow(state, k, nextIL6, nextIL7);
        il6[k] = nextIL6;
        il7[k] = nextIL7;
        uc2[k] = nextUC2;
    }
}

} // namespace

SimulationState &simulationState()
{
    static SimulationState state;
    return state;
}

std::int32_t sampleCount(double analysisTime, double step)
{
    const long double span = 10.0L * analysisTime;
    if (step == 0) {
        if (span == 0)
            throw InvalidOperationError();
        throw DivisionByZeroError();
    }
    const long double rounded = std::nearbyint(span / step);
    if (!(rounded >= -0x1p63L && rounded < 0x1p63L))
        throw InvalidOperationError();
    const auto wide = static_cast<std::int64_t>(rounded);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

void RunTransient(SimulationState &state, const ParameterSource &boxes)
{
    state.IntegrationStep = readStoredValue(boxes, Box::Step);
    state.AnalysisTime = readStoredValue(boxes, Box::AnalysisTime);
    const std::int32_t n = sampleCount(state.AnalysisTime, state.IntegrationStep);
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

    const CircuitParams p = readCircuitParams(boxes);
    state.LastIndex = n - 1;

    const auto count = static_cast<std::size_t>(n);
    if (count >= 2) {
        firstStep(state, p, state.IntegrationStep);
        integrate(state, p, state.IntegrationStep, count);
    }
    state.TraceReady = true;
}

void releaseSamples(SimulationState &state)
{
    state.UC2 = std::vector<double>();
    state.IL7 = std::vector<double>();
    state.IL6 = std::vector<double>();
}

} // namespace zorvek
