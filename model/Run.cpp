/*
 * Counts the samples that all three arrays hold, and frees those arrays, after which the count is
 * 0.
 */
#include "model/Run.h"

namespace zorvek {

std::size_t Run::sampleCount() const
{
    const auto count = static_cast<std::size_t>(LastIndex) + 1;
    if (LastIndex < 0 || IL6.size() < count || IL7.size() < count || UC2.size() < count)
        return 0;
    return count;
}

void releaseSamples(Run &run)
{
    // Assigning a new vector gives the memory back, whereas clear() would keep the capacity.
    run.UC2 = std::vector<double>();
    run.IL7 = std::vector<double>();
    run.IL6 = std::vector<double>();
}

} // namespace zorvek
