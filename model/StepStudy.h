#pragma once

#include "model/Analysis.h"
#include "model/Boxes.h"
#include "model/Methods.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// How each method's error shrinks with its step, and where the method stops
// being stable: the runs of the boxes at their step doubled again and again,
// each measured against the circuit's exact response.
namespace zorvek {

// One number per state variable, where there is one.
struct SignalOrders {
    std::optional<double> IL6;
    std::optional<double> IL7;
    std::optional<double> UC2;
};

// One run of a method's ladder.
struct StudyRun {
    double step = 0;          // h_j = h 2^j, s
    std::int32_t samples = 0; // N_j = round(10 T / h_j)
    bool stable = false;      // h_j is below the method's limit, or it is unbounded
    // The run stopped on an arithmetic fault: it left the 64-bit range, or
    // its step made the matrix that an implicit method inverts singular.
    bool diverged = false;
    // The largest |x_k - x(k h_j)| over k < N_j of each variable, A and V;
    // none when the run diverged or the exact response leaves the 64-bit
    // range during it.
    std::optional<CircuitState> maxError;
};

struct MethodStudy {
    Method method = Method::Euler;
    StepLimit limit;
    std::vector<StudyRun> runs; // j = 0, 1, 2, ... while N_j >= 10
    // The least-squares slope of ln(error) against ln(h_j) over the stable
    // runs whose error lies between 1e-10 and 1e-1 of the variable's largest
    // exact magnitude over the run at the box's step; none where fewer than
    // two runs qualify.
    SignalOrders order;
};

struct StepStudy {
    std::vector<MethodStudy> methods; // in the order asked for
};

// Told on the caller's thread after each run of the study completes: the
// runs done, 1 to runsTotal, and runsTotal. Returns false to cancel.
using StudyProgress = std::function<bool(std::size_t runsDone, std::size_t runsTotal)>;

// For each method, the runs of the boxes with the step box's number times
// 2^j, j = 0, 1, 2, ... while the run has at least 10 samples: the run at
// the box's step first, each a run as makeRun makes it, Euler's by
// RunTransient. Their errors are measured sample by sample against the exact
// response as the runs are made, a piece at a time: no run fills arrays,
// Euler's samples being RunTransient's to the bit.
//
// The boxes are read on the caller's thread before anything starts, and
// throw as the run at the box's step would: a box, the sample count, then,
// when that run takes a step, DivisionByZeroError for a zero L6, L7 or C2
// (without a step the ladder is empty, and the limits are none). A run that
// diverges is reported as such, not thrown.
//
// The runs are shared out among worker threads; progress, when given, is
// called on the caller's thread after each. When it returns false, the runs
// under way finish, no other starts, and none is returned.
std::optional<StepStudy> studySteps(const ParameterSource &boxes, std::span<const Method> methods,
                                    const StudyProgress &progress = {});

} // namespace zorvek
