// The transient solver against the loop it cannot beat and the memory traffic
// under both, the exact curve with Euler's error beside the run it measures,
// the software path against the x87 one, and the other methods and the step
// study beside Euler's run. Usage: bench_solver [rounds]
#include "bench/BenchHarness.h"
#include "model/CircuitParams.h"
#include "model/ExactComparison.h"
#include "model/MethodRun.h"
#include "model/Methods.h"
#include "model/SoftwareExtended.h"
#include "model/StepStudy.h"
#include "model/Transient.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace zorvek;
using namespace zorvek::bench;

namespace {

constexpr std::size_t kSamples = 1'000'000;

// A field of /proc/self/status in kB (KiB), or -1.
long statusKb(const char *field)
{
    std::FILE *file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    const std::size_t length = std::strlen(field);
    long value = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

// Restarts the high-water mark from the present resident size, so that
// whatever the loader touched before main is not taken for the run's peak.
void resetPeakMemory()
{
    if (std::FILE *file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

double megabytes(long kb) { return static_cast<double>(kb) * 1024.0 / 1e6; }

// The solver's three updates and nothing else: extended precision, the
// quotients hoisted, each result rounded to double as it is stored.
[[gnu::noinline]] void bareLoop(double *il6, double *il7, double *uc2, std::size_t count, const CircuitParams &c,
                                long double h)
{
    const long double hL6 = h / c.L6;
    const long double hL7 = h / c.L7;
    const long double hC2 = h / c.C2;
    const long double R3 = c.R3, R6 = c.R6, E1 = c.E1, I8 = c.I8;
    il6[0] = 0;
    il7[0] = 0;
    uc2[0] = 0;
    for (std::size_t k = 1; k < count; ++k) {
        const long double p = il6[k - 1], q = il7[k - 1], u = uc2[k - 1];
        il6[k] = static_cast<double>(hL6 * (u - p * R3) + p);
        il7[k] = static_cast<double>(hL7 * ((E1 - u) - q * R6) + q);
        uc2[k] = static_cast<double>(hC2 * ((q - p) - I8) + u);
    }
    doNotOptimize(uc2[count - 1]);
}

// A value the compiler cannot see, so the floor is plain stores and not a
// memset that may switch to non-temporal stores for large sizes.
volatile double g_fill = 1.0;

[[gnu::noinline]] void memoryFloor(double *il6, double *il7, double *uc2, std::size_t count)
{
    const double value = g_fill;
    std::fill_n(il6, count, value);
    std::fill_n(il7, count, value);
    std::fill_n(uc2, count, value);
    doNotOptimize(uc2[count - 1]);
}

bool sameSamples(const std::vector<double> &solver, const double *bare)
{
    // Bit for bit, so that a zero of the other sign also counts as a difference.
    const auto sameBits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    return solver.size() == kSamples && std::equal(solver.begin(), solver.end(), bare, sameBits);
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    const BoxTexts boxes;

    // First, while nothing else has allocated: a run on a fresh state, with its
    // page faults, and what it adds to the peak resident size. The first read
    // of the status file sets up the allocator and is not counted.
    statusKb("VmRSS");
    resetPeakMemory();
    const long baselineKb = statusKb("VmRSS");
    SimulationState state;
    const double firstRunMs = timeOnce([&] { RunTransient(state, boxes); });
    const long peakKb = statusKb("VmHWM");

    // One bare loop on fresh arrays, allocation included as in the run.
    const CircuitParams params = readCircuitParams(boxes);
    const long double h = readStoredValue(boxes, Box::Step);
    std::unique_ptr<double[]> fresh6, fresh7, fresh2;
    const double firstBareMs = timeOnce([&] {
        fresh6.reset(new double[kSamples]);
        fresh7.reset(new double[kSamples]);
        fresh2.reset(new double[kSamples]);
        bareLoop(fresh6.get(), fresh7.get(), fresh2.get(), kSamples, params, h);
    });

    // Then the steady state: the solver's arrays are already sized by the run
    // above, and each candidate writes arrays of its own.
    std::vector<double> bare6(kSamples), bare7(kSamples), bare2(kSamples);
    std::vector<double> floor6(kSamples), floor7(kSamples), floor2(kSamples);
    // As the oscilloscope asks for it: the errors over the whole run and the
    // exact response at the samples of its 497 columns, c * (N - 1) / 517.
    ExactCurve exactCurve;
    exactCurve.at.emplace();
    constexpr std::size_t kColumns = 496;
    constexpr std::size_t kClientWidth = 517;
    for (std::size_t c = 0; c <= kColumns; ++c)
        exactCurve.at->push_back(c * (kSamples - 1) / kClientWidth);
    bool exactComputed = true;
    const std::vector<Candidate> candidates{
        {"RunTransient",
         [&] {
             RunTransient(state, boxes);
             doNotOptimize(state.UC2.back());
         }},
        {"bare loop", [&] { bareLoop(bare6.data(), bare7.data(), bare2.data(), kSamples, params, h); }},
        {"memory floor", [&] { memoryFloor(floor6.data(), floor7.data(), floor2.data(), kSamples); }},
        {"exact+error",
         [&] {
             const Outcome<EulerErrors> errors = compareWithExact(params, state, &exactCurve);
             exactComputed = exactComputed && errors.value.has_value();
             doNotOptimize(exactCurve.UC2.back());
         }},
    };
    const std::vector<Timing> timings = runInterleaved(candidates, rounds);

    // The two paths on the same boxes, each into arrays of its own.
    SimulationState softwareState;
    const std::vector<Candidate> paths{
        {"x87",
         [&] {
             RunTransient(state, boxes);
             doNotOptimize(state.UC2.back());
         }},
        {"software",
         [&] {
             software::RunTransient(softwareState, boxes);
             doNotOptimize(softwareState.UC2.back());
         }},
    };
    const std::vector<Timing> pathTimings = runInterleaved(paths, rounds);

    // The step study of every method on its worker threads beside Euler's
    // run; then rk4's run beside Euler's, each into arrays already sized, in
    // a group of their own so that neither follows the study's load.
    std::array<Method, kMethods.size()> allMethods{};
    std::transform(kMethods.begin(), kMethods.end(), allMethods.begin(),
                   [](const MethodInfo &info) { return info.method; });
    bool studied = true;
    const std::vector<Candidate> study{
        {"RunTransient",
         [&] {
             RunTransient(state, boxes);
             doNotOptimize(state.UC2.back());
         }},
        {"study",
         [&] {
             const std::optional<StepStudy> done = studySteps(boxes, allMethods);
             studied = studied && done && done->methods.size() == allMethods.size();
         }},
    };
    const std::vector<Timing> studyTimings = runInterleaved(study, rounds);
    Run eulerRun, rk4Run;
    const std::vector<Candidate> methods{
        {"euler",
         [&] {
             runMethod(eulerRun, boxes, Method::Euler);
             doNotOptimize(eulerRun.UC2.back());
         }},
        {"rk4",
         [&] {
             runMethod(rk4Run, boxes, Method::RungeKutta4);
             doNotOptimize(rk4Run.UC2.back());
         }},
    };
    const std::vector<Timing> methodTimings = runInterleaved(methods, rounds);

    // The comparison means something only if both compute the same samples.
    if (!sameSamples(state.IL6, bare6.data()) || !sameSamples(state.IL7, bare7.data()) ||
        !sameSamples(state.UC2, bare2.data()) || !sameSamples(state.IL6, fresh6.get()) ||
        !sameSamples(state.IL7, fresh7.get()) || !sameSamples(state.UC2, fresh2.get())) {
        std::fprintf(stderr, "the bare loop's samples differ from RunTransient's\n");
        return 1;
    }
    if (!sameSamples(softwareState.IL6, state.IL6.data()) || !sameSamples(softwareState.IL7, state.IL7.data()) ||
        !sameSamples(softwareState.UC2, state.UC2.data())) {
        std::fprintf(stderr, "the software path's samples differ from the x87 path's\n");
        return 1;
    }

    if (!sameSamples(eulerRun.IL6, state.IL6.data()) || !sameSamples(eulerRun.UC2, state.UC2.data()) ||
        rk4Run.sampleCount() != kSamples || !studied) {
        std::fprintf(stderr, "the methods' runs or the study did not complete as RunTransient's\n");
        return 1;
    }
    if (!exactComputed || exactCurve.UC2.size() != kColumns + 1) {
        std::fprintf(stderr, "the exact curve of the default run could not be computed\n");
        return 1;
    }

    std::printf("samples per variable: %zu, rounds: %d\n", kSamples, rounds);
    if (baselineKb < 0 || peakKb < 0)
        std::printf("peak memory above baseline: unknown (no /proc/self/status)\n");
    else
        std::printf("peak memory above baseline: %.1f MB\n", megabytes(peakKb - baselineKb));
    std::printf("first RunTransient: %.3f ms\n", firstRunMs);
    std::printf("first bare loop: %.3f ms\n", firstBareMs);
    printRatio("first RunTransient", firstRunMs, "first bare loop", firstBareMs);
    printMedians(timings);
    printRatio(timings, "RunTransient", "bare loop");
    printRatio(timings, "bare loop", "memory floor");
    printRatio(timings, "RunTransient", "memory floor");
    printRatio(timings, "exact+error", "RunTransient");
    printMedians(pathTimings);
    printRatio(pathTimings, "software", "x87");
    printMedians(studyTimings);
    printRatio(studyTimings, "study", "RunTransient");
    printMedians(methodTimings);
    printRatio(methodTimings, "rk4", "euler");
    return 0;
}
