#include "model/Methods.h"

#include <limits>

namespace zorvek::detail {
namespace {

using Real = long double;

} // namespace

Real rayReach(Real (*growth)(std::complex<Real> z), std::complex<Real> lambda)
{
    const std::complex<Real> u = lambda / std::abs(lambda);
    // |R(z)| > 1 wherever |z| >= 8, so that the first crossing lies below 8;
    // the grid is far finer than any feature of R there, and bisection then
    // pins the crossing down.
    constexpr int kGrid = 4096;
    constexpr Real kReach = 8;
    Real stable = 0;
    for (int i = 1; i <= kGrid; ++i) {
        const Real t = kReach * i / kGrid;
        if (growth(t * u) > 0) {
            Real unstable = t;
            for (Real middle = (stable + unstable) / 2; middle > stable && middle < unstable;
                 middle = (stable + unstable) / 2)
                (growth(middle * u) > 0 ? unstable : stable) = middle;
            break;
        }
        stable = t;
    }
    return stable / std::abs(lambda);
}

Real eulerStableStep(std::complex<Real> lambda)
{
    const Real re = lambda.real(), im = lambda.imag();
    return re < 0 ? -2 * re / (re * re + im * im) : 0;
}

Real implicitStableStep(std::complex<Real> lambda)
{
    // |1 - h λ| >= 1, and |1 + h λ / 2| <= |1 - h λ / 2|, for every h > 0
    // exactly when re <= 0, and for no small h otherwise.
    return lambda.real() <= 0 ? std::numeric_limits<Real>::infinity() : 0;
}

std::complex<double> backwardEulerAmplification(std::complex<double> z) { return 1.0 / (1.0 - z); }

double backwardEulerGrowth(std::complex<double> z)
{
    const double denominator = std::norm(1.0 - z);
    return denominator == 0 ? std::numeric_limits<double>::infinity() : (1 - denominator) / denominator;
}

std::complex<double> trapezoidAmplification(std::complex<double> z) { return (1.0 + z / 2.0) / (1.0 - z / 2.0); }

double trapezoidGrowth(std::complex<double> z)
{
    const double denominator = std::norm(1.0 - z / 2.0);
    return denominator == 0 ? std::numeric_limits<double>::infinity() : 2 * z.real() / denominator;
}

} // namespace zorvek::detail
