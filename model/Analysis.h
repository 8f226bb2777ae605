#pragma once

#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/Transient.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What can be said of the circuit without integrating it: the state equation
// x' = A x + b, x = (IL6, IL7, UC2), its eigenvalues, its steady state, the
// step that explicit Euler tolerates, and the exact step response to measure
// a run against.
namespace zorvek {

// A box whose text could not be read. what() is the run's message; box()
// says which box it came from.
class BoxError : public Error {
public:
    // The failure of reading the box, with its message as shown.
    BoxError(Box box, const Error &cause) : Error(cause.what()), m_box(box), m_shown(cause.shownText()) {}
    Box box() const { return m_box; }
    std::string shownText() const override { return m_shown; }

private:
    Box m_box;
    std::string m_shown;
};

// A value that may not exist or may not be computable, with the reason.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string reason; // empty when there is a value

    static Outcome failed(std::string why) { return {std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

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

struct CircuitAnalysis {
    Outcome<StateEquation> equation;
    // Sorted by re, then im; empty when A is undefined or has no eigenvalues.
    Outcome<std::vector<Mode>> modes;
    // -A^-1 b, the state the response settles to (if it settles), A and V.
    Outcome<CircuitState> steadyState;
    // Explicit Euler is stable for h below this, s: the least -2 re / |lambda|^2.
    // None when some eigenvalue has re >= 0.
    Outcome<double> eulerStepLimit;
    double step = 0;     // the run's h, s
    bool stable = false; // h is below the limit
};

// Everything above for the circuit and a run's step h in s.
CircuitAnalysis analyseCircuit(const CircuitParams &circuit, double step);

// The exact step response from the zero state, x(t) = integral over [0, t]
// of e^(A s) b ds, at t in s; none when A is undefined or x(t) not finite.
Outcome<CircuitState> exactResponse(const CircuitParams &circuit, double time);

// The exact response at sample times k h of a run: at every sample, or at
// the chosen ones only.
struct ExactCurve {
    std::optional<std::vector<std::size_t>> at; // the samples k, ascending, repeats allowed; none: every one
    std::vector<double> IL6;                    // A, one value per sample held
    std::vector<double> IL7;                    // A
    std::vector<double> UC2;                    // V
};

// The largest |Euler - exact| of one variable over a run's samples.
struct LargestError {
    double max = 0; // A or V
    double at = 0;  // the sample's time, s
};

struct EulerErrors {
    LargestError IL6;
    LargestError IL7;
    LargestError UC2;
};

// Measures a completed run (samples 0 .. LastIndex, step IntegrationStep)
// against the exact response of the circuit it was run with. When curve is
// given, it receives the exact response at the samples its at names, or at
// every sample, sized to the run's, when at names none; otherwise nothing of
// the run's size is allocated. None when A is undefined, the exact response
// is not finite somewhere in the run, or at names a sample the run lacks.
Outcome<EulerErrors> compareWithExact(const CircuitParams &circuit, const SimulationState &run,
                                      ExactCurve *curve = nullptr);

} // namespace zorvek
