#pragma once

#include "model/CircuitParams.h"

#include <cstdint>
#include <vector>

// The transient solver: the circuit's step response from zero initial
// conditions by the explicit Euler method.
namespace zorvek {

// The solver's results, kept for the life of the program.
struct SimulationState {
    std::vector<double> IL6;    // current through L6, A; sample k at time k*h
    std::vector<double> IL7;    // current through L7, A
    std::vector<double> UC2;    // voltage across C2, V
    double IntegrationStep = 0; // h, s
    double AnalysisTime = 0;    // T, s
    std::int32_t LastIndex = 0; // index of the last sample after a run
    bool TraceReady = false;    // the arrays match what the boxes show
};

// The program's one instance.
SimulationState &simulationState();

// Arrays longer than this are refused with RangeCheckError.
inline constexpr std::int64_t kMaxSamples = std::int64_t{1} << 28;

// The number of samples of a run, round(10*T/h) in extended precision, ties
// to even, as a 64-bit integer whose low 32 bits are read as signed. Throws
// DivisionByZeroError for h = 0 with T != 0, InvalidOperationError for 0/0 or
// a quotient beyond the 64-bit integer range.
std::int32_t sampleCount(double analysisTime, double step);

// Reads the boxes and integrates
//   L6 dIL6/dt = UC2 - R3 IL6
//   L7 dIL7/dt = E1 - UC2 - R6 IL7
//   C2 dUC2/dt = IL7 - IL6 - I8
// with step h = Edit1 * 1e-8 s over 10 * T, T = Edit2 * 1e-3 s, into the
// state's arrays. A failure throws at the point it is met and leaves what was
// written before it; TraceReady is set only by a completed run.
void RunTransient(SimulationState &state, const ParameterSource &boxes);

// Frees the arrays, UC2 first, then IL7, then IL6.
void releaseSamples(SimulationState &state);

} // namespace zorvek
