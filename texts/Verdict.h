#pragma once

#include "model/Analysis.h"

#include <optional>
#include <string>

// What the analysis says of the present step, in the one sentence that the
// analysis window and the oscilloscope's note both write.
namespace zorvek {

struct StabilityVerdict {
    std::string sentence; // UTF-8, the verdict in words: never told by colour alone
    bool stable = false;  // the analysis's stable, which colours it
};

// Nothing when the circuit has no eigenvalues to judge the step by.
std::optional<StabilityVerdict> stabilityVerdict(const CircuitAnalysis &analysis);

} // namespace zorvek
