/*
 * Samples the exact response at evenly spaced times. The state is carried in extended precision
 * from one time to the next, and is periodically replaced by a directly evaluated one. Values are
 * rounded to double only as they are stored, so that rounding never feeds back into the
 * recurrence.
 */
#include "model/ExactSeries.h"

#include "model/Analysis.h"
#include "model/Extended.h"
#include "model/X87Control.h"

#include <array>

namespace zorvek {
namespace {

// Each value this many steps from the last directly evaluated one at most.
constexpr std::size_t kAnchorInterval = 32;

} // namespace

Outcome<ExactSeries> exactSeries(const CircuitParams &circuit, double interval, std::size_t count)
{
    const detail::DefaultX87Control control;
    const Outcome<ExactStep> oneStep = exactStep(circuit, interval);
    if (!oneStep)
        return Outcome<ExactSeries>::failed(oneStep.reason);
    const ExactStep &step = *oneStep;
    ExactSeries series;
    series.interval = interval;
    series.IL6.resize(count);
    series.IL7.resize(count);
    series.UC2.resize(count);
    std::array<Extended, 3> x{};
    for (std::size_t k = 0; k < count; ++k) {
        // Samples 32, 64 and so on are evaluated directly, so sample 63 is 31 steps from its
        // anchor; sample 0 is the zero state.
        if (k % kAnchorInterval == 0) {
            x = k == 0 ? std::array<Extended, 3>{} : exactResponseExtended(circuit, k, interval);
        } else {
            // Every row needs the previous state whole; without the copy, row 1 would read the
            // x[0] just updated.
            const std::array<Extended, 3> last = x;
            for (std::size_t row = 0; row < 3; ++row) {
                const Extended(&D)[3] = step.extendedD[row];
                x[row] = last[row] + (((D[0] * last[0] + D[1] * last[1]) + D[2] * last[2]) + step.extendedGamma[row]);
            }
        }
        series.IL6[k] = static_cast<double>(x[0]);
        series.IL7[k] = static_cast<double>(x[1]);
        series.UC2[k] = static_cast<double>(x[2]);
    }
    return {std::move(series), {}};
}

} // namespace zorvek
