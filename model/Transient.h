#pragma once

#include "model/CircuitParams.h"
#include "model/Run.h"

#include <cstdint>

// The transient solver: the circuit's step response from zero initial
// conditions by the explicit Euler method, under the names the exercise
// gives it.
namespace zorvek {

// The solver's results: the current run's arrays, step and time and the index
// of its last sample, and whether they match what the boxes show.
struct SimulationState : Run {
    bool TraceReady = false;
};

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
// state's arrays, keeping the element values it read. A failure throws at the
// point it is met and leaves what was written before it; TraceReady is set
// only by a completed run.
void RunTransient(SimulationState &state, const ParameterSource &boxes);

} // namespace zorvek
