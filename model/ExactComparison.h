#pragma once

#include "model/Analysis.h"
#include "model/CircuitParams.h"
#include "model/Extended.h"
#include "model/Outcome.h"
#include "model/Run.h"

#include <cstddef>
#include <optional>
#include <vector>

// A run measured against the circuit's exact step response, sample by
// sample, in one pass that keeps nothing of the run's size unless asked.
namespace zorvek {

// The exact response at sample times k h of a run: at every sample, or at
// the chosen ones only.
struct ExactCurve {
    std::optional<std::vector<std::size_t>> at; // the samples k, ascending, repeats allowed; none: every one
    std::vector<double> IL6;                    // A, one value per sample held
    std::vector<double> IL7;                    // A
    std::vector<double> UC2;                    // V
};

// The largest |Euler - exact| of one variable over a run's samples.
struct LargestError {
    double max = 0; // A or V
    double at = 0;  // the sample's time, s
};

struct EulerErrors {
    LargestError IL6;
    LargestError IL7;
    LargestError UC2;
};

// Measures a completed run (samples 0 .. LastIndex, step IntegrationStep)
// against the exact response of the circuit, normally the one it was run
// with. When curve is given, it receives the exact response at the samples
// its at names, or at every sample, sized to the run's, when at names none;
// otherwise nothing of the run's size is allocated. None when A is
// undefined, the exact response is not finite somewhere in the run, or at
// names a sample the run lacks.
Outcome<EulerErrors> compareWithExact(const CircuitParams &circuit, const Run &run, ExactCurve *curve = nullptr);

// A run measured against the exact response a piece of samples at a time,
// as the run is made: the same exact values and the same largest errors as
// compareWithExact, keeping nothing of the run's size.
class StreamedComparison {
public:
    // From sample 0 of a run of the circuit with h in s, keeping the largest
    // magnitude of the exact response too when asked; none when A is
    // undefined.
    static Outcome<StreamedComparison> of(const CircuitParams &circuit, double step, bool keepMagnitude = false);

    // Measures the next count samples of the run, il6[0 .. count), il7 and
    // uc2; with null pointers, follows the exact response alone. False once
    // the exact response lies beyond the 64-bit range in them.
    bool measure(std::size_t count, const double *il6, const double *il7, const double *uc2);

    // The exact response at the next count samples, the same values as
    // compareWithExact's curve, into il6[0 .. count), il7 and uc2. False
    // once it lies beyond the 64-bit range in them.
    bool follow(std::size_t count, double *il6, double *il7, double *uc2);

    // The largest |run - exact| of each variable over the samples measured.
    CircuitState largestErrors() const;
    // The largest |exact| of each variable over the samples followed, when kept.
    CircuitState largestMagnitudes() const;

private:
    StreamedComparison(const CircuitParams &circuit, const ExactStep &step, double h, bool keepMagnitude);

    // The next count samples a stretch's piece at a time: piece(done, length,
    // startsStretch) for samples done .. done + length of them, m_x at the
    // one before the piece or at its first when it starts a stretch.
    template <typename Piece>
    bool walk(std::size_t count, Piece piece);

    CircuitParams m_circuit;
    ExactStep m_step;
    double m_h;
    bool m_keepMagnitude;
    std::size_t m_next = 0;       // the next sample's index
    Extended m_x[3] = {};         // the exact state of the one before it
    Extended m_largest[3] = {};   // |run - exact|
    Extended m_magnitude[3] = {}; // |exact|
};

} // namespace zorvek
