#pragma once

// References for the model's numbers in far more bits than it computes with:
// MPFR numbers of 384 bits under a small value type, the circuit's equation
// from its stored element values exactly, and its exact response by scaling
// and squaring, which at this precision keeps more digits than any stiff
// circuit's squarings lose.

#include "model/CircuitParams.h"

#include <mpfr.h>

#include <array>
#include <cmath>

namespace zorvek::reference {

class Big {
public:
    static constexpr mpfr_prec_t kBits = 384;

    Big()
    {
        mpfr_init2(m_value, kBits);
        mpfr_set_zero(m_value, 1);
    }
    Big(double value) // NOLINT(google-explicit-constructor): doubles are exact
    {
        mpfr_init2(m_value, kBits);
        mpfr_set_d(m_value, value, MPFR_RNDN);
    }
    Big(const Big &other)
    {
        mpfr_init2(m_value, kBits);
        mpfr_set(m_value, other.m_value, MPFR_RNDN);
    }
    Big &operator=(const Big &other)
    {
        mpfr_set(m_value, other.m_value, MPFR_RNDN);
        return *this;
    }
    ~Big() { mpfr_clear(m_value); }

    friend Big operator+(const Big &a, const Big &b) { return apply(mpfr_add, a, b); }
    friend Big operator-(const Big &a, const Big &b) { return apply(mpfr_sub, a, b); }
    friend Big operator*(const Big &a, const Big &b) { return apply(mpfr_mul, a, b); }
    friend Big operator/(const Big &a, const Big &b) { return apply(mpfr_div, a, b); }
    friend Big operator-(const Big &a)
    {
        Big result;
        mpfr_neg(result.m_value, a.m_value, MPFR_RNDN);
        return result;
    }
    friend Big abs(const Big &a)
    {
        Big result;
        mpfr_abs(result.m_value, a.m_value, MPFR_RNDN);
        return result;
    }
    // a 2^exponent, exactly.
    friend Big scaled(const Big &a, long exponent)
    {
        Big result;
        mpfr_mul_2si(result.m_value, a.m_value, exponent, MPFR_RNDN);
        return result;
    }
    friend bool operator<(const Big &a, const Big &b) { return mpfr_less_p(a.m_value, b.m_value) != 0; }

    // The nearest double.
    double toDouble() const { return mpfr_get_d(m_value, MPFR_RNDN); }

private:
    using Operation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
    static Big apply(Operation operation, const Big &a, const Big &b)
    {
        Big result;
        operation(result.m_value, a.m_value, b.m_value, MPFR_RNDN);
        return result;
    }

    mpfr_t m_value;
};

using Vector = std::array<Big, 3>;
using Matrix = std::array<Vector, 3>;

// x' = A x + b of the circuit, from its stored values.
struct System {
    Matrix A;
    Vector b;
};

inline System systemOf(const CircuitParams &c)
{
    const Big one(1.0), L6(c.L6), L7(c.L7), C2(c.C2);
    System s;
    s.A = {{{-Big(c.R3) / L6, Big(), one / L6}, {Big(), -Big(c.R6) / L7, -one / L7}, {-one / C2, one / C2, Big()}}};
    s.b = {Big(), Big(c.E1) / L7, -Big(c.I8) / C2};
    return s;
}

// e^(A t) and the response from zero, the integral over [0, t] of e^(A s) b ds.
struct Propagation {
    Matrix exponential;
    Vector response;
};

// From e^(M t), M = [[A, b], [0, 0]]: M t halved until its norm is below
// 2^-10, the Taylor series to 48 terms, then squared back.
inline Propagation propagate(const System &s, double time)
{
    using Block = std::array<std::array<Big, 4>, 4>;
    Block m;
    double norm = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        double row = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            m[i][j] = (j < 3 ? s.A[i][j] : s.b[i]) * Big(time);
            row += std::fabs(m[i][j].toDouble());
        }
        norm = std::max(norm, row);
    }
    int squarings = 0;
    for (; norm > 0x1p-10; norm /= 2)
        ++squarings;
    for (auto &row : m)
        for (Big &entry : row)
            entry = scaled(entry, -squarings);
    const auto product = [](const Block &a, const Block &b) {
        Block p;
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t k = 0; k < 4; ++k)
                    p[i][j] = p[i][j] + a[i][k] * b[k][j];
        return p;
    };
    Block e, term;
    for (std::size_t i = 0; i < 4; ++i)
        e[i][i] = term[i][i] = Big(1.0);
    for (int k = 1; k <= 48; ++k) {
        term = product(term, m);
        for (auto &row : term)
            for (Big &entry : row)
                entry = entry / Big(k);
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                e[i][j] = e[i][j] + term[i][j];
    }
    for (int k = 0; k < squarings; ++k)
        e = product(e, e);
    Propagation result;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            result.exponential[i][j] = e[i][j];
        result.response[i] = e[i][3];
    }
    return result;
}

// The unit in the last place of a double of this magnitude.
inline double ulpOf(double magnitude)
{
    return magnitude == 0 ? 0x1p-1074 : std::ldexp(1.0, std::ilogb(magnitude) - 52);
}

} // namespace zorvek::reference
