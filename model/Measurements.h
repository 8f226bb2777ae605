#pragma once

#include "model/Analysis.h"
#include "model/CircuitParams.h"
#include "model/Outcome.h"
#include "model/Run.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The classic measurements of a step response, of each state variable: its
// peak, overshoot, rise time and settling times, from a run's samples and
// from the exact response at the same times, side by side.
namespace zorvek {

// Why a measurement has no value.
enum class MeasureGap {
    None,           // it has one
    NoSamples,      // the run holds no samples
    Diverged,       // the run left the 64-bit range, or a sample is not finite
    NoSteadyState,  // A is undefined or singular, or a mode does not decay
    ZeroStep,       // the steady state is the initial value, within rounding
    NoOvershoot,    // the response does not pass the steady state
    NotReached,     // the response does not reach 90 % of the step within the run
    NotSettled,     // the run's last sample lies outside the band
    NotOscillatory, // the dominant mode is real
    NoModes,        // the eigenvalues are not known
};

// "no-samples", "diverged", "no-steady-state", "zero-step", "no-overshoot",
// "not-reached", "not-settled", "not-oscillatory", "no-modes"; "" for None.
std::string_view measureGapName(MeasureGap gap);

// The gap as an English sentence without its closing period:
// "the response does not pass the steady state"; "" for None.
std::string_view measureGapReason(MeasureGap gap);

// One measured quantity, or why there is none.
struct Measure {
    std::optional<double> value;
    MeasureGap gap = MeasureGap::None; // None exactly when there is a value

    static Measure of(double value) { return {value, MeasureGap::None}; }
    static Measure missing(MeasureGap gap) { return {std::nullopt, gap}; }
};

// One variable's response x_k at t_k = k h measured against its step
// s = x_inf - x_0, from sample 0 to the circuit's steady state. The
// deviation d_k = sign(s) (x_k - x_0) makes a falling response read as a
// rising one. Everything is missing, with the same gap, when the samples
// are not all finite, when there is no steady state to settle to, or when s
// is zero within rounding: |s| at most 10^-12 of the largest of |x_0|,
// |x_inf| and |x_k - x_0|.
struct StepMeasurements {
    // The sample of the largest d_k, the first of equals: its value, A or V,
    // and its time, s. Of a falling response, its lowest sample.
    Measure peak;
    Measure peakTime;
    // (d_peak - |s|) / |s| in %, when the peak passes x_inf by more than
    // 10^-9 |s|: less is the rounding of a long run, not a swing.
    Measure overshoot;
    // From the first time d reaches 10 % of |s| to the first time it reaches
    // 90 %, each linear between the samples around it, s.
    Measure riseTime;
    // The time the response enters the band |x - x_inf| <= 2 % (5 %) of |s|
    // for the last time, linear between the last sample outside it and the
    // next, s; missing when the last sample is outside.
    Measure settling2;
    Measure settling5;
};

// One of each variable, by their names.
struct StateMeasurements {
    StepMeasurements IL6;
    StepMeasurements IL7;
    StepMeasurements UC2;
};

// A run's measurements beside the exact response's at its samples' times.
struct MeasurementComparison {
    // x_inf, A and V, or why there is none.
    Outcome<CircuitState> steadyState;
    StateMeasurements run;
    StateMeasurements exact;
    // run - exact, each quantity where both have a value; otherwise the gap
    // of the run's, or of the exact one's when the run's has a value.
    StateMeasurements difference;
    // 2 pi / |Im lambda| of the dominant mode, the eigenvalue of the largest
    // real part, which decays the slowest, s: from the analysis's
    // eigenvalues, the same for the run and the exact response.
    Measure dampedPeriod;
};

// The samples of a response at k h, h in s, against the steady state x_inf,
// A or V; none given when the circuit has none to settle to.
StepMeasurements measureSamples(std::span<const double> samples, double step, std::optional<double> steadyState);

// The exact response of the circuit at k h, k = 0 .. count - 1, h in s, each
// variable against the circuit's steady state: compareWithExact's values.
StateMeasurements measureExact(const CircuitParams &circuit, double step, std::size_t count);

// The completed run's samples and the exact response of its circuit at
// their times, against the circuit's steady state.
MeasurementComparison measureRun(const Run &run);

// A run of the circuit with h in s over count samples that left the 64-bit
// range: its measurements missing as Diverged, the exact response's at the
// times it would have had.
MeasurementComparison measureDivergedRun(const CircuitParams &circuit, double step, std::size_t count);

} // namespace zorvek
