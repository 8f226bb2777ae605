#pragma once

#include "model/CircuitParams.h"
#include "model/Extended.h"
#include "model/Methods.h"
#include "model/Outcome.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What can be said of the circuit without integrating it: the state equation
// x' = A x + b, x = (IL6, IL7, UC2), its eigenvalues, its steady state, the
// steps that each method tolerates, and the exact step response to measure a
// run against.
namespace zorvek {

// One value of each state variable: A, A, V.
struct CircuitState {
    double IL6 = 0;
    double IL7 = 0;
    double UC2 = 0;
};

// What the analysis reads: the boxes a run reads, in a run's order.
struct AnalysisInputs {
    CircuitParams circuit;   // SI units
    double step = 0;         // h, s
    double analysisTime = 0; // T, s
    // N = round(10 T / h) as a run computes it, or the run's message.
    Outcome<std::int32_t> samples;
};

// Reads the ten boxes as a run does, with the same messages: Edit1, Edit2,
// the sample count (whose failure is kept, not thrown), then the element
// boxes. Throws BoxError for a box that is not a number or overflows.
AnalysisInputs readAnalysisInputs(const ParameterSource &boxes);

// The same into inputs, which keeps what was read before a failure.
void readAnalysisInputs(const ParameterSource &boxes, AnalysisInputs &inputs);

// x' = A x + b in SI units: A in 1/s, Ohm/H, 1/H and 1/F; b in A/s and V/s.
struct StateEquation {
    std::array<std::array<double, 3>, 3> A{};
    std::array<double, 3> b{};
};

// A, or why it is undefined (L6, L7 or C2 zero, or a quotient not finite).
Outcome<StateEquation> stateEquation(const CircuitParams &circuit);

// One eigenvalue of A, 1/s, and what it says of the response.
struct Mode {
    double re = 0; // 1/s
    double im = 0; // 1/s
    // -1/re, s; none when re = 0. Negative for a growing mode.
    std::optional<double> timeConstant;
    // |im| in rad/s and in Hz, for a mode of a complex pair only.
    std::optional<double> dampedFrequency;
    std::optional<double> dampedFrequencyHz;
};

// The steps for which a method keeps every mode of the circuit bounded: those
// h with |R(s lambda)| <= 1 for every 0 < s <= h and every eigenvalue
// lambda != 0 of A, R the method's amplification, each eigenvalue's as the
// method's row finds it (MethodInfo::largestStableStep). An eigenvalue within
// rounding of zero, or a real part within rounding of the imaginary axis,
// counts as lying there.
struct StepLimit {
    std::optional<double> step; // s: the supremum of those steps, when it is a number
    bool unbounded = false;     // every step is stable
    // Neither: no positive step is stable.

    // A run of step h in s is stable: h is positive and below the limit.
    bool admits(double h) const { return h > 0 && (unbounded || (step && h < *step)); }
};

// One limit per method, in kMethods' order.
using StepLimits = std::array<StepLimit, kMethods.size()>;

struct CircuitAnalysis {
    Outcome<StateEquation> equation;
    // Sorted by re, then im; empty when A is undefined or has no eigenvalues.
    Outcome<std::vector<Mode>> modes;
    // -A^-1 b, the state the response settles to (if it settles), A and V.
    Outcome<CircuitState> steadyState;
    // Each method's limit; none when A is undefined or its eigenvalues did
    // not converge.
    Outcome<StepLimits> stepLimits;
    // Explicit Euler's limit as a number, s: the least -2 re / |lambda|^2.
    // None when some eigenvalue has re >= 0, or when no eigenvalue limits
    // the step.
    Outcome<double> eulerStepLimit;
    double step = 0;     // the run's h, s
    bool stable = false; // |1 + h lambda| < 1 for every eigenvalue, h signed
};

// Everything above for the circuit and a run's step h in s.
CircuitAnalysis analyseCircuit(const CircuitParams &circuit, double step);

// The exact step response from the zero state, x(t) = integral over [0, t]
// of e^(A s) b ds, at t in s, each value the 64-bit one nearest it but for a
// few units in the last place of the largest value the response takes, stiff
// or not; none when A is undefined or x(t) not finite.
Outcome<CircuitState> exactResponse(const CircuitParams &circuit, double time);

// One step of the exact response from any state, x(t + h) = x(t) + D x(t) +
// gamma with D = e^(A h) - I and gamma = integral over [0, h] of e^(A s) b ds.
struct ExactStep {
    double D[3][3];
    double gamma[3];
    // The same in extended precision, for recurrences that keep the state in
    // it: where a fast mode dies within the step, D x nearly cancels x, and
    // the 64-bit D would move the sum by many units of its last place.
    Extended extendedD[3][3];
    Extended extendedGamma[3];
};

// The step for h in s, each entry as near as exactResponse; none when A is
// undefined.
Outcome<ExactStep> exactStep(const CircuitParams &circuit, double step);

// The exact response at t = k interval, interval in s, taken exactly, in
// extended precision, not stored, where a stretch of exact steps starts; A
// must be defined (exactStep succeeded).
std::array<Extended, 3> exactResponseExtended(const CircuitParams &circuit, std::size_t k, double interval);

} // namespace zorvek
