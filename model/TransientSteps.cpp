#include "model/TransientSteps.h"

#include "model/Errors.h"

#include <algorithm>
#include <new>
#include <stdexcept>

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

void detail::integrateBoxes(Run &run, const ParameterSource &boxes, const RunSteps &steps)
{
    run.method = Method::Euler;
    run.IntegrationStep = steps.readStoredValue(boxes, Box::Step);
    run.AnalysisTime = steps.readStoredValue(boxes, Box::AnalysisTime);
    const std::int32_t n = steps.sampleCount(run.AnalysisTime, run.IntegrationStep);
    // An empty run would have no sample 0; refuse it before anything moves.
    if (n == 0)
        throw NoSamplesError();
    run.LastIndex = n;

    resizeSamples(run.IL6, n);
    resizeSamples(run.IL7, n);
    resizeSamples(run.UC2, n);
    run.IL6[0] = 0;
    run.IL7[0] = 0;
    run.UC2[0] = 0;

    run.circuit = steps.readCircuitParams(boxes);
    run.LastIndex = n - 1;

    const auto count = static_cast<std::size_t>(n);
    if (count >= 2)
        steps.integrate(run, run.circuit, count);
}

} // namespace zorvek
