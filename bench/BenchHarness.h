#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A small timing harness. Candidates run interleaved, round-robin, so that a
// change of clock speed or of machine load falls on all of them alike; each is
// reported by its median, which one slow round does not move.
namespace zorvek::bench {

using Clock = std::chrono::steady_clock;

// Makes the optimiser assume that the value is read, and memory with it.
template <typename T>
inline void doNotOptimize(const T &value)
{
    asm volatile("" : : "r,m"(value) : "memory");
}

// Milliseconds taken by one call of run.
template <typename Run>
double timeOnce(Run &&run)
{
    const auto start = Clock::now();
    run();
    const auto stop = Clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

struct Candidate {
    std::string name;
    std::function<void()> run;
};

struct Timing {
    std::string name;
    double medianMs = 0;
    double minMs = 0;
    double maxMs = 0;
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// Runs every candidate once per round for warmupRounds untimed rounds, then
// for rounds timed ones. Each round starts one candidate further on, so that
// none always follows the same neighbour. Timings come in the given order.
inline std::vector<Timing> runInterleaved(const std::vector<Candidate> &candidates, int rounds, int warmupRounds = 1)
{
    const std::size_t count = candidates.size();
    for (int round = 0; round < warmupRounds; ++round) {
        for (const Candidate &candidate : candidates)
            candidate.run();
    }
    std::vector<std::vector<double>> samples(count);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t which = (static_cast<std::size_t>(round) + i) % count;
            samples[which].push_back(timeOnce(candidates[which].run));
        }
    }
    std::vector<Timing> timings;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [least, most] = std::minmax_element(samples[i].begin(), samples[i].end());
        timings.push_back({candidates[i].name, median(samples[i]), rounds > 0 ? *least : 0, rounds > 0 ? *most : 0});
    }
    return timings;
}

inline const Timing &timingOf(const std::vector<Timing> &timings, const std::string &name)
{
    for (const Timing &timing : timings) {
        if (timing.name == name)
            return timing;
    }
    throw std::invalid_argument("no timing named " + name);
}

// "NAME: median X ms" for each, then the range of each, to judge the noise.
inline void printMedians(const std::vector<Timing> &timings)
{
    for (const Timing &timing : timings)
        std::printf("%s: median %.3f ms\n", timing.name.c_str(), timing.medianMs);
    for (const Timing &timing : timings)
        std::printf("%s: min %.3f ms, max %.3f ms\n", timing.name.c_str(), timing.minMs, timing.maxMs);
}

// "ratio A/B: X"
inline void printRatio(const std::string &numerator, double numeratorMs, const std::string &denominator,
                       double denominatorMs)
{
    std::printf("ratio %s/%s: %.3f\n", numerator.c_str(), denominator.c_str(), numeratorMs / denominatorMs);
}

inline void printRatio(const std::vector<Timing> &timings, const std::string &numerator, const std::string &denominator)
{
    printRatio(numerator, timingOf(timings, numerator).medianMs, denominator, timingOf(timings, denominator).medianMs);
}

} // namespace zorvek::bench
