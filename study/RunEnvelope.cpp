/*
 * Cuts each signal's samples into blocks of kBlock and keeps the least and the largest of each,
 * two values in place of 256.
 */
#include "study/RunEnvelope.h"

#include <algorithm>
#include <span>

namespace zorvek {

RunEnvelope envelopeOf(const Run &run)
{
    constexpr std::size_t kBlock = RunEnvelope::kBlock;
    RunEnvelope envelope;
    for (const SignalInfo &info : kSignals) {
        const std::span<const double> samples = run.samples(info.signal);
        const auto signal = static_cast<std::size_t>(info.signal);
        std::vector<double> &low = envelope.low[signal];
        std::vector<double> &high = envelope.high[signal];
        // Whole blocks only: 1000 samples give 3 blocks, and the last 232 stand in none of them.
        const std::size_t blocks = samples.size() / kBlock;
        low.resize(blocks);
        high.resize(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            const auto block = samples.subspan(b * kBlock, kBlock);
            const auto [least, most] = std::minmax_element(block.begin(), block.end());
            low[b] = *least;
            high[b] = *most;
        }
    }
    return envelope;
}

} // namespace zorvek
