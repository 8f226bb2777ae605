#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The integration methods a run can use, one row each: the names every
// window, report and the command line give it, how its step is formed, and
// what one step does to one mode of the circuit. Whatever depends on the
// method reads its row.
namespace zorvek {

// How the state equations x' = A x + b are integrated.
enum class Method {
    Euler,         // explicit: x_{k+1} = x_k + h (A x_k + b), the exercise's own
    BackwardEuler, // (I - h A) x_{k+1} = x_k + h b
    Trapezoid,     // (I - h A / 2) x_{k+1} = (I + h A / 2) x_k + h b
    RungeKutta4,   // the classical Runge-Kutta method of order four
    Heun,          // the explicit trapezoid: x_{k+1} = x_k + h/2 (f(x_k) + f(x_k + h f(x_k)))
};

// On the linear system every method steps as x_{k+1} = x_k + S (h A x_k + h b)
// with S a function of h A, and so on one mode x' = λ x as x_{k+1} = R(h λ) x_k
// with R(z) = 1 + z S(z).
struct StepForm {
    enum class Kind {
        // S = I + hA/2 (I + hA/3 (... (I + hA/n))), formed innermost first,
        // and S = I for n = 1: R is the Taylor polynomial of e^z of degree n.
        Taylor,
        // S = (I - hA/n)^-1: the new state's slope weighs 1/n of the step.
        Implicit,
    };
    Kind kind;
    int n;
};

// The rectangle of the plane of z that the region view shows at least: the
// region |R(z)| <= 1 near z = 0, a bounded one whole.
struct RegionExtent {
    double reFrom, reTo;
    double imFrom, imTo;
};

struct MethodInfo {
    Method method;
    std::string_view name;    // on the command line: "backward-euler"
    std::string_view shownAs; // in the windows, UTF-8: "неявный Эйлер"
    int order;                // of accuracy: a run's error shrinks as h^order
    StepForm step;
    // R(z).
    std::complex<double> (*amplification)(std::complex<double> z);
    // |R(z)|² - 1, negative inside the region, written so that it keeps its
    // digits near z = 0, where |R| is 1 to many places; infinite at a pole.
    double (*growth)(std::complex<double> z);
    // For one eigenvalue λ != 0 in 1/s, the supremum of the steps h in s
    // that keep |R(s λ)| <= 1 for every 0 < s <= h: infinite when every step
    // does, zero when none does.
    long double (*largestStableStep)(std::complex<long double> lambda);
    std::string_view formula; // R as the region view writes it, UTF-8
    RegionExtent region;
};

// What the rows point at.
namespace detail {

// R - 1 for e^z's Taylor polynomial of the degree: z (1 + z/2 (1 + z/3 (...
// (1 + z/degree)))), innermost first.
template <int Degree, typename Real>
std::complex<Real> taylorIncrement(std::complex<Real> z)
{
    if constexpr (Degree == 1) {
        return z;
    } else {
        std::complex<Real> nested = Real(1) + z / Real(Degree);
        for (int k = Degree - 1; k >= 2; --k)
            nested = Real(1) + z / Real(k) * nested;
        return z * nested;
    }
}

template <int Degree>
std::complex<double> taylorAmplification(std::complex<double> z)
{
    return 1.0 + taylorIncrement<Degree>(z);
}

// |R|² - 1 = 2 Re w + |w|² with w = R - 1, which has no 1 to cancel.
template <int Degree, typename Real = double>
Real taylorGrowth(std::complex<Real> z)
{
    const std::complex<Real> w = taylorIncrement<Degree>(z);
    return 2 * w.real() + std::norm(w);
}

// For one eigenvalue λ, by a method whose stable steps along the ray of λ
// start at 0: the first t > 0 at which growth(t u) turns positive, for
// u = λ / |λ|, over |λ|. growth is the method's |R|² - 1.
long double rayReach(long double (*growth)(std::complex<long double> z), std::complex<long double> lambda);

template <int Degree>
long double taylorStableStep(std::complex<long double> lambda)
{
    // The ray search ends at |z| = 8, within which the region of every degree
    // up to 11 lies.
    static_assert(Degree <= 11);
    // |R| grows from 1 at once into the right half-plane, and along the
    // imaginary axis where |R(iy)|² - 1 starts with a positive power of y:
    // for the degrees 1 and 2, 5 and 6, ...
    constexpr bool kHoldsTheAxis = Degree % 4 == 0 || Degree % 4 == 3;
    const long double re = lambda.real();
    return re < 0 || (re == 0 && kHoldsTheAxis) ? rayReach(&taylorGrowth<Degree, long double>, lambda) : 0;
}

// |1 + h λ| <= 1 for 0 < h <= -2 re / |λ|², in closed form.
long double eulerStableStep(std::complex<long double> lambda);

// Every step when re <= 0, none otherwise: the regions of the implicit
// methods hold the left half-plane.
long double implicitStableStep(std::complex<long double> lambda);

std::complex<double> backwardEulerAmplification(std::complex<double> z);
double backwardEulerGrowth(std::complex<double> z);
std::complex<double> trapezoidAmplification(std::complex<double> z);
double trapezoidGrowth(std::complex<double> z);

} // namespace detail

// In the order of Method.
inline constexpr std::array<MethodInfo, 5> kMethods = {{
    {
        .method = Method::Euler,
        .name = "euler",
        .shownAs = "явный Эйлер",
        .order = 1,
        .step = {StepForm::Kind::Taylor, 1},
        .amplification = detail::taylorAmplification<1>,
        .growth = detail::taylorGrowth<1>,
        .largestStableStep = detail::eulerStableStep,
        .formula = "R = 1 + z",
        .region = {-2, 0, -1, 1},
    },
    {
        .method = Method::BackwardEuler,
        .name = "backward-euler",
        .shownAs = "неявный Эйлер",
        .order = 1,
        .step = {StepForm::Kind::Implicit, 1},
        .amplification = detail::backwardEulerAmplification,
        .growth = detail::backwardEulerGrowth,
        .largestStableStep = detail::implicitStableStep,
        .formula = "R = 1/(1 − z)",
        .region = {0, 2, -1, 1},
    },
    {
        .method = Method::Trapezoid,
        .name = "trapezoid",
        .shownAs = "трапеций",
        .order = 2,
        .step = {StepForm::Kind::Implicit, 2},
        .amplification = detail::trapezoidAmplification,
        .growth = detail::trapezoidGrowth,
        .largestStableStep = detail::implicitStableStep,
        .formula = "R = (1 + z/2)/(1 − z/2)",
        .region = {-1, 1, -2, 2},
    },
    {
        .method = Method::RungeKutta4,
        .name = "rk4",
        .shownAs = "Рунге–Кутта 4",
        .order = 4,
        .step = {StepForm::Kind::Taylor, 4},
        .amplification = detail::taylorAmplification<4>,
        .growth = detail::taylorGrowth<4>,
        .largestStableStep = detail::taylorStableStep<4>,
        .formula = "R = 1 + z + z²/2 + z³/6 + z⁴/24",
        .region = {-2.8, 0.2, -2.9, 2.9},
    },
    {
        .method = Method::Heun,
        .name = "heun",
        .shownAs = "Эйлер–Коши",
        .order = 2,
        .step = {StepForm::Kind::Taylor, 2},
        .amplification = detail::taylorAmplification<2>,
        .growth = detail::taylorGrowth<2>,
        .largestStableStep = detail::taylorStableStep<2>,
        .formula = "R = 1 + z + z²/2",
        .region = {-2, 0, -1.75, 1.75},
    },
}};

namespace detail {

// Every row stands at its method's value, where methodInfo looks for it.
constexpr bool rowsInMethodOrder()
{
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        if (static_cast<std::size_t>(kMethods[i].method) != i)
            return false;
    }
    return true;
}
static_assert(rowsInMethodOrder());

} // namespace detail

constexpr const MethodInfo &methodInfo(Method method) { return kMethods[static_cast<std::size_t>(method)]; }

// Every method, in the table's order.
inline std::vector<Method> everyMethod()
{
    std::vector<Method> methods;
    methods.reserve(kMethods.size());
    for (const MethodInfo &info : kMethods)
        methods.push_back(info.method);
    return methods;
}

// The method of this command-line name, or none.
constexpr std::optional<Method> methodNamed(std::string_view name)
{
    for (const MethodInfo &info : kMethods) {
        if (info.name == name)
            return info.method;
    }
    return std::nullopt;
}

} // namespace zorvek
