#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The integration methods a run can use, as every window, report and the
// command line name them.
namespace zorvek {

// How the state equations x' = A x + b are integrated.
enum class Method {
    Euler,         // explicit: x_{k+1} = x_k + h (A x_k + b), the exercise's own
    BackwardEuler, // (I - h A) x_{k+1} = x_k + h b
    Trapezoid,     // (I - h A / 2) x_{k+1} = (I + h A / 2) x_k + h b
    RungeKutta4,   // the classical Runge-Kutta method of order four
};

struct MethodInfo {
    Method method;
    std::string_view name;    // on the command line: "backward-euler"
    std::string_view shownAs; // in the windows, UTF-8: "неявный Эйлер"
};

// In the order of Method.
inline constexpr std::array<MethodInfo, 4> kMethods = {{
    {Method::Euler, "euler", "явный Эйлер"},
    {Method::BackwardEuler, "backward-euler", "неявный Эйлер"},
    {Method::Trapezoid, "trapezoid", "трапеций"},
    {Method::RungeKutta4, "rk4", "Рунге–Кутта 4"},
}};

constexpr const MethodInfo &methodInfo(Method method) { return kMethods[static_cast<std::size_t>(method)]; }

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
