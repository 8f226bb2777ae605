#pragma once

#include "model/Run.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace zorvek {

// The least and the largest of each block of a run's samples, so that a
// redraw of twenty million samples reads a few hundred thousand values.
struct RunEnvelope {
    static constexpr std::size_t kBlock = 256;
    // By signal; block b holds samples b kBlock .. (b + 1) kBlock - 1.
    std::array<std::vector<double>, 3> low;
    std::array<std::vector<double>, 3> high;
};

RunEnvelope envelopeOf(const Run &run);

// A run as the study shows it, with the envelope its redraws read.
struct ShownRun {
    Run run;
    RunEnvelope envelope;
};

// Made once and never changed, a run is shared by the present run and the
// runs held, and freed where the last of them lets it go.
using SharedRun = std::shared_ptr<const ShownRun>;

} // namespace zorvek
