#pragma once

#include "model/CircuitParams.h"
#include "model/Outcome.h"

#include <cstddef>
#include <vector>

// The circuit's exact step response at evenly spaced times: what the
// oscilloscope draws at its pixel columns, whatever the run's step.
namespace zorvek {

struct ExactSeries {
    double interval = 0;     // s between two values
    std::vector<double> IL6; // A, at k interval, k = 0 .. count - 1
    std::vector<double> IL7; // A
    std::vector<double> UC2; // V; a value beyond the 64-bit range is infinite
};

// The response from the zero state at k interval, k = 0 .. count - 1, a step
// of e^(A interval) between two times and the directly evaluated response
// every few, so that rounding cannot pile up; none when A is undefined.
Outcome<ExactSeries> exactSeries(const CircuitParams &circuit, double interval, std::size_t count);

} // namespace zorvek
