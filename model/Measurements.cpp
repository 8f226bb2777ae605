/*
 * Turns samples taken at equal time steps into peak, overshoot, rise and settling times, for a run
 * and for the exact response of the same circuit, and subtracts the two. Each signal goes through
 * its own Meter, which keeps running values rather than the samples: add() must see them in order
 * from sample 0, and result() is asked once they are in. The circuit's analysis supplies the
 * target that both sides are measured against, and an absent target turns into a gap instead of a
 * number. The exact response is produced and consumed piece by piece, so its memory does not grow
 * with the length of the run.
 */
#include "model/Measurements.h"

#include "model/ExactComparison.h"
#include "model/Extended.h"
#include "model/Signals.h"
#include "model/X87Control.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace zorvek {
namespace {

using std::fabs;
using std::isfinite;

// A step this small beside the response is the rounding of a steady state
// that is the initial value.
constexpr double kZeroStepShare = 1e-12;
// A pass of the steady state by less than this share of the step is the
// rounding of a long run, not an overshoot.
constexpr double kOvershootShare = 1e-9;
// The positions matter: result() asks for settling(0) as the 2 % time and settling(1) as the 5 %
// time.
constexpr std::array<double, 2> kBands = {0.02, 0.05};

// The exact response is followed this many samples at a time.
constexpr std::size_t kPiece = 4096;

StepMeasurements allMissing(MeasureGap gap)
{
    // One entry for each member of StepMeasurements. A member added there without an entry here
    // would be left with neither a value nor a gap, which breaks the rule that None goes with a
    // value.
    const Measure missing = Measure::missing(gap);
    return {missing, missing, missing, missing, missing, missing};
}

// One response's samples, taken one at a time in order: the peak, the first
// crossings of 10 % and 90 % of the step and, for each band, the last sample
// outside it with the one after, all in extended precision.
class Meter {
public:
    Meter(double steadyState, double h) : m_target(steadyState), m_h(h) {}

    void add(double sample)
    {
        // Counted before the finiteness test, so that a response whose first sample is not finite
        // still reads as Diverged and not as NoSamples.
        const std::size_t k = m_count++;
        if (!std::isfinite(sample))
            m_finite = false;
        // The flag is not set back, so after one bad sample the later ones change nothing but the
        // count.
        if (!m_finite)
            return;
        const Extended x(sample);
        if (k == 0) {
            m_initial = x;
            m_step = m_target - x;
            m_size = fabs(m_step);
            m_scale = std::max(fabs(x), fabs(m_target));
            m_falling = m_step < Extended();
        }
        // Positive towards the target whichever way the step goes: from 10 down to 4, a sample of
        // 3 gives 7, which is 1 beyond the step of 6.
        const Extended deviation = m_falling ? m_initial - x : x - m_initial;
        m_scale = std::max(m_scale, fabs(deviation));
        // The strict comparison keeps the first of equal peaks. Sample 0 starts the search with a
        // deviation of 0.
        if (k == 0 || deviation > m_peak) {
            m_peak = deviation;
            m_peakAt = k;
            m_peakSample = sample;
        }
        // Sets the time once, at the first sample to reach the level. The sample before was then
        // still below it, so the divisor is positive. With a step of 10, h = 0.1 and samples 0, 4,
        // 8, the 10 % level of 1 is met at 0 + 1 / 4 * 0.1 = 0.025.
        const auto crossing = [&](std::optional<Extended> &time, double share) {
            const Extended level = Extended(share) * m_size;
            if (time || deviation < level)
                return;
            // At k = 0 only a zero step reaches a level, and it is not measured.
            time = k == 0 ? Extended()
                          : timeOf(k - 1) +
                                (level - m_lastDeviation) / (deviation - m_lastDeviation) * (timeOf(k) - timeOf(k - 1));
        };
        crossing(m_rise10, 0.1);
        crossing(m_rise90, 0.9);
        const Extended distance = fabs(x - m_target);
        for (std::size_t band = 0; band < kBands.size(); ++band) {
            Outside &outside = m_outside[band];
            if (distance > Extended(kBands[band]) * m_size) {
                // Each later sample outside replaces the record, so the last one remains. The
                // sample stands in as its own successor until the next arrives; settling() returns
                // before reading it if none does.
                outside = {k, x, x};
            } else if (outside.at && *outside.at + 1 == k) {
                // Only the direct successor is kept, as the far end of the interpolation; samples
                // further inside the band leave the record alone.
                outside.next = x;
            }
        }
        // Has to follow the crossings, which read the deviation of the sample before.
        m_lastDeviation = deviation;
    }

    StepMeasurements result() const
    {
        if (m_count == 0)
            return allMissing(MeasureGap::NoSamples);
        if (!m_finite)
            return allMissing(MeasureGap::Diverged);
        // Also true when everything is 0. Past this point the step size is above 0, which the
        // divisions and settling() depend on. From 5 + 1e-13 to 5, the step of about 1e-13 is
        // under the limit of about 5e-12, so it counts as no step.
        if (m_size <= Extended(kZeroStepShare) * m_scale)
            return allMissing(MeasureGap::ZeroStep);
        StepMeasurements measured;
        measured.peak = Measure::of(m_peakSample);
        measured.peakTime = Measure::of(static_cast<double>(timeOf(m_peakAt)));
        // How far the peak lies beyond the target, negative if it falls short. A step from 0 to 10
        // with a peak of 12 gives 2, an overshoot of 20 %.
        const Extended pass = m_peak - m_size;
        measured.overshoot = pass > Extended(kOvershootShare) * m_size
                                 ? Measure::of(static_cast<double>(pass / m_size * Extended(100)))
                                 : Measure::missing(MeasureGap::NoOvershoot);
        // The 10 % time exists whenever the 90 % time does: its level is lower and add() tests it
        // first on the same sample.
        measured.riseTime = m_rise90 ? Measure::of(static_cast<double>(*m_rise90 - *m_rise10))
                                     : Measure::missing(MeasureGap::NotReached);
        measured.settling2 = settling(0);
        measured.settling5 = settling(1);
        return measured;
    }

private:
    // The last sample outside a band and the one after it.
    struct Outside {
        std::optional<std::size_t> at;
        Extended sample{};
        Extended next{};
    };

    // Sample k's time, as every reader of a run computes it.
    Extended timeOf(std::size_t k) const { return Extended(static_cast<double>(k) * m_h); }

    // To be called only once result() has ruled out a zero step; otherwise no sample need lie
    // outside the band and the record could be empty.
    Measure settling(std::size_t band) const
    {
        const Outside &outside = m_outside[band];
        // Sample 0 lies a whole step away, outside every band.
        if (*outside.at + 1 == m_count)
            return Measure::missing(MeasureGap::NotSettled);
        const Extended width = Extended(kBands[band]) * m_size;
        // The edge on the side where the outside sample lies, even if the next sample has crossed
        // the target. For a target of 10 and a step of 10, the 2 % band ends at 10.2. With 10.5 at
        // k = 7, then 10.1 and h = 0.1, the share is 0.3 / 0.4 = 0.75 and the time 0.775.
        const Extended edge = outside.sample > m_target ? m_target + width : m_target - width;
        const Extended share = (outside.sample - edge) / (outside.sample - outside.next);
        const std::size_t k = *outside.at;
        return Measure::of(static_cast<double>(timeOf(k) + share * (timeOf(k + 1) - timeOf(k))));
    }

    Extended m_target;
    double m_h;
    std::size_t m_count = 0;
    bool m_finite = true;
    Extended m_initial{};
    Extended m_step{};
    Extended m_size{};  // |step|
    Extended m_scale{}; // the largest of |x_0|, |x_inf| and the deviations
    bool m_falling = false;
    Extended m_peak{};
    std::size_t m_peakAt = 0;
    // The sample as it came in, not the deviation, so that the reported peak equals a stored value
    // exactly.
    double m_peakSample = 0;
    Extended m_lastDeviation{};
    std::optional<Extended> m_rise10;
    std::optional<Extended> m_rise90;
    std::array<Outside, kBands.size()> m_outside{};
};

// The state the response settles to, when every mode decays.
std::optional<CircuitState> settlingTarget(const CircuitAnalysis &analysis)
{
    if (!analysis.steadyState || !analysis.modes)
        return std::nullopt;
    // Written as a negation so that a NaN real part is refused along with zero and positive ones.
    if (std::ranges::any_of(*analysis.modes, [](const Mode &mode) { return !(mode.re < 0); }))
        return std::nullopt;
    return *analysis.steadyState;
}

std::optional<double> targetOf(const std::optional<CircuitState> &target, Signal signal)
{
    return target ? std::optional(signalOf(*target, signal)) : std::nullopt;
}

StateMeasurements measureExactAgainst(const CircuitParams &circuit, double step, std::size_t count,
                                      const std::optional<CircuitState> &target)
{
    // A steady state means that A is defined, which the exact response needs.
    Outcome<StreamedComparison> exact = StreamedComparison::of(circuit, step);
    // Either lack gives the same gap for all three variables.
    if (!target || !exact) {
        const StepMeasurements missing = allMissing(MeasureGap::NoSteadyState);
        return {missing, missing, missing};
    }
    // The order IL6, IL7, UC2 is shared by the meters, the buffers and the returned members.
    std::array<Meter, 3> meters{Meter(target->IL6, step), Meter(target->IL7, step), Meter(target->UC2, step)};
    std::array<std::vector<double>, 3> piece;
    for (std::vector<double> &values : piece)
        values.resize(std::min(count, kPiece));
    // 10000 samples are taken as 4096, 4096 and 1808. A count of 0 skips the loop, and the meters
    // report NoSamples.
    for (std::size_t done = 0; done < count;) {
        const std::size_t length = std::min(count - done, kPiece);
        const bool finite = exact.value->follow(length, piece[0].data(), piece[1].data(), piece[2].data());
        for (std::size_t i = 0; i < meters.size(); ++i)
            for (std::size_t k = 0; k < length; ++k)
                meters[i].add(piece[i][k]);
        done += length;
        // Beyond the 64-bit range it stays there: the meters have seen it.
        if (!finite)
            break;
    }
    return {meters[0].result(), meters[1].result(), meters[2].result()};
}

Measure differenceOf(const Measure &run, const Measure &exact)
{
    if (!run.value)
        return run;
    if (!exact.value)
        return exact;
    return Measure::of(static_cast<double>(Extended(*run.value) - Extended(*exact.value)));
}

StepMeasurements differenceOf(const StepMeasurements &run, const StepMeasurements &exact)
{
    // Positional: the entries must stay in the order in which StepMeasurements declares its
    // members.
    return {differenceOf(run.peak, exact.peak),           differenceOf(run.peakTime, exact.peakTime),
            differenceOf(run.overshoot, exact.overshoot), differenceOf(run.riseTime, exact.riseTime),
            differenceOf(run.settling2, exact.settling2), differenceOf(run.settling5, exact.settling5)};
}

Measure dampedPeriodOf(const Outcome<std::vector<Mode>> &modes)
{
    if (!modes || modes->empty())
        return Measure::missing(MeasureGap::NoModes);
    // Sorted by re, then im: a pair's upper member comes last of the modes
    // of the largest real part.
    const Mode &dominant = modes->back();
    // Also keeps the division below from a zero divisor. With im = 628.3 or -628.3 the period is
    // about 0.01 s.
    if (dominant.im == 0)
        return Measure::missing(MeasureGap::NotOscillatory);
    return Measure::of(2 * std::numbers::pi / std::fabs(dominant.im));
}

// The comparison with the run's side given.
MeasurementComparison compared(const CircuitAnalysis &analysis, StateMeasurements run, StateMeasurements exact)
{
    MeasurementComparison comparison;
    // The analysis's own result, not the settling target: it can hold a state while the measures
    // read NoSteadyState, because some mode does not decay.
    comparison.steadyState = analysis.steadyState;
    comparison.run = run;
    comparison.exact = exact;
    // Reads both sides, so it has to come after they are stored.
    for (const SignalInfo &info : kSignals)
        signalOf(comparison.difference, info.signal) =
            differenceOf(signalOf(comparison.run, info.signal), signalOf(comparison.exact, info.signal));
    comparison.dampedPeriod = dampedPeriodOf(analysis.modes);
    return comparison;
}

} // namespace

std::string_view measureGapName(MeasureGap gap)
{
    // Without a default label, a compiler can warn when a new gap has no case here.
    switch (gap) {
    case MeasureGap::None:
        break;
    case MeasureGap::NoSamples:
        return "no-samples";
    case MeasureGap::Diverged:
        return "diverged";
    case MeasureGap::NoSteadyState:
        return "no-steady-state";
    case MeasureGap::ZeroStep:
        return "zero-step";
    case MeasureGap::NoOvershoot:
        return "no-overshoot";
    case MeasureGap::NotReached:
        return "not-reached";
    case MeasureGap::NotSettled:
        return "not-settled";
    case MeasureGap::NotOscillatory:
        return "not-oscillatory";
    case MeasureGap::NoModes:
        return "no-modes";
    }
    return "";
}

std::string_view measureGapReason(MeasureGap gap)
{
    switch (gap) {
    case MeasureGap::None:
        break;
    case MeasureGap::NoSamples:
        return "the run holds no samples";
    case MeasureGap::Diverged:
        return "the response left the 64-bit range";
    case MeasureGap::NoSteadyState:
        return "the circuit has no steady state that the response settles to";
    case MeasureGap::ZeroStep:
        return "the steady state is the initial value: there is no step";
    case MeasureGap::NoOvershoot:
        return "the response does not pass the steady state";
    case MeasureGap::NotReached:
        return "the response does not reach 90 % of the step within the run";
    case MeasureGap::NotSettled:
        return "the response is outside the band at the end of the run";
    case MeasureGap::NotOscillatory:
        return "the dominant mode is real: the response does not oscillate";
    case MeasureGap::NoModes:
        return "the eigenvalues are not known";
    }
    return "";
}

StepMeasurements measureSamples(std::span<const double> samples, double step, std::optional<double> steadyState)
{
    const detail::DefaultX87Control control;
    // With neither samples nor a steady state, the lack of samples is the gap reported.
    if (!steadyState)
        return allMissing(samples.empty() ? MeasureGap::NoSamples : MeasureGap::NoSteadyState);
    Meter meter(*steadyState, step);
    for (const double sample : samples)
        meter.add(sample);
    return meter.result();
}

StateMeasurements measureExact(const CircuitParams &circuit, double step, std::size_t count)
{
    const detail::DefaultX87Control control;
    return measureExactAgainst(circuit, step, count, settlingTarget(analyseCircuit(circuit, step)));
}

MeasurementComparison measureRun(const Run &run)
{
    const detail::DefaultX87Control control;
    const CircuitAnalysis analysis = analyseCircuit(run.circuit, run.IntegrationStep);
    // Worked out once for both sides, so that their differences compare measurements against the
    // same levels.
    const std::optional<CircuitState> target = settlingTarget(analysis);
    StateMeasurements measured;
    for (const SignalInfo &info : kSignals)
        signalOf(measured, info.signal) =
            measureSamples(run.samples(info.signal), run.IntegrationStep, targetOf(target, info.signal));
    return compared(analysis, measured,
                    measureExactAgainst(run.circuit, run.IntegrationStep, run.sampleCount(), target));
}

MeasurementComparison measureDivergedRun(const CircuitParams &circuit, double step, std::size_t count)
{
    const detail::DefaultX87Control control;
    const CircuitAnalysis analysis = analyseCircuit(circuit, step);
    // Since the run's gap takes precedence, every difference reads Diverged too, while the exact
    // side and the damped period are still worked out.
    const StepMeasurements diverged = allMissing(MeasureGap::Diverged);
    return compared(analysis, {diverged, diverged, diverged},
                    measureExactAgainst(circuit, step, count, settlingTarget(analysis)));
}

} // namespace zorvek
