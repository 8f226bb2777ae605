#pragma once

#include "model/CircuitParams.h"
#include "model/Methods.h"
#include "model/Signals.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One integration of the circuit: a value, owned by whoever made it.
namespace zorvek {

// Arrays longer than this are refused with RangeCheckError.
inline constexpr std::int64_t kMaxSamples = std::int64_t{1} << 28;

// What one integration produced from the boxes: the values it read, its step
// and time and the samples of each state variable. The fields keep the names
// the exercise gives the solver's results.
struct Run {
    Method method = Method::Euler;
    CircuitParams circuit;      // SI units
    double IntegrationStep = 0; // h, s
    double AnalysisTime = 0;    // T, s
    std::vector<double> IL6;    // current through L6, A; sample k at time k*h
    std::vector<double> IL7;    // current through L7, A
    std::vector<double> UC2;    // voltage across C2, V
    std::int32_t LastIndex = 0; // index of the last sample

    // Samples 0 .. LastIndex, or none when the arrays do not hold them all.
    std::size_t sampleCount() const;

    // The signal's samples 0 .. LastIndex.
    std::span<const double> samples(Signal signal) const
    {
        return std::span<const double>(signalOf(*this, signal)).first(sampleCount());
    }

    // Sample k's time, s: one double product, as every reader of the run
    // computes it.
    double timeOf(std::size_t k) const { return static_cast<double>(k) * IntegrationStep; }
};

// Frees the arrays, UC2 first, then IL7, then IL6.
void releaseSamples(Run &run);

} // namespace zorvek
