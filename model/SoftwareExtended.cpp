#include "model/SoftwareExtended.h"

#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/TransientSteps.h"

#include <cmath>
#include <cstdint>
#include <mpfr.h>

namespace zorvek::software {
namespace {

// x87's extended format in MPFR's terms, where a significand lies in [1/2, 1):
// finite values lie below 2^16384, the smallest denormal is 2^-16445.
constexpr mpfr_prec_t kSignificandBits = 64;
constexpr mpfr_exp_t kMaxExponent = 16384;
constexpr mpfr_exp_t kMinExponent = -16444;

// MPFR's exponent range belongs to the thread; x87's holds while one of these lives.
class X87Range {
public:
    X87Range() : m_min(mpfr_get_emin()), m_max(mpfr_get_emax())
    {
        mpfr_set_emin(kMinExponent);
        mpfr_set_emax(kMaxExponent);
    }
    ~X87Range()
    {
        mpfr_set_emin(m_min);
        mpfr_set_emax(m_max);
    }
    X87Range(const X87Range &) = delete;
    X87Range &operator=(const X87Range &) = delete;

private:
    mpfr_exp_t m_min;
    mpfr_exp_t m_max;
};

// One extended value, as an x87 register holds it.
class Extended {
public:
    Extended() { mpfr_init2(m_value, kSignificandBits); }
    explicit Extended(double value) : Extended() { set(value); }
    ~Extended() { mpfr_clear(m_value); }
    Extended(const Extended &) = delete;
    Extended &operator=(const Extended &) = delete;

    // Exact: every double is an extended value.
    void set(double value) { mpfr_set_d(m_value, value, MPFR_RNDN); }
    mpfr_ptr get() { return m_value; }
    mpfr_srcptr get() const { return m_value; }

private:
    mpfr_t m_value;
};

// MPFR has rounded the result to 64 bits; an x87 denormal keeps fewer, and
// the ternary value lets the second rounding act as if it were the only one.
void roundToExtended(Extended &result, int ternary) { mpfr_subnormalize(result.get(), ternary, MPFR_RNDN); }

void add(Extended &sum, const Extended &a, const Extended &b)
{
    roundToExtended(sum, mpfr_add(sum.get(), a.get(), b.get(), MPFR_RNDN));
}

void subtract(Extended &difference, const Extended &a, const Extended &b)
{
    roundToExtended(difference, mpfr_sub(difference.get(), a.get(), b.get(), MPFR_RNDN));
}

void multiply(Extended &product, const Extended &a, const Extended &b)
{
    roundToExtended(product, mpfr_mul(product.get(), a.get(), b.get(), MPFR_RNDN));
}

void divide(Extended &quotient, const Extended &dividend, double divisor)
{
    if (divisor == 0)
        throw DivisionByZeroError();
    roundToExtended(quotient, mpfr_div_d(quotient.get(), dividend.get(), divisor, MPFR_RNDN));
}

// As zorvek::storeAsDouble: rounded once, to a double denormal where it is one.
double storeAsDouble(const Extended &value)
{
    const double stored = mpfr_get_d(value.get(), MPFR_RNDN);
    if (std::isinf(stored))
        throw OverflowError();
    return stored;
}

void read(Extended &value, std::string_view text, std::string_view decimalSeparator)
{
    const std::string normal = detail::normalNumberText(text, decimalSeparator);
    char *end = nullptr;
    roundToExtended(value, mpfr_strtofr(value.get(), normal.c_str(), &end, 10, MPFR_RNDN));
    if (end != normal.c_str() + normal.size() || mpfr_inf_p(value.get()))
        throw ConversionError(text);
}

void setUnitFactor(Extended &factor, Box box)
{
    const std::string decimal(boxInfo(box).factor);
    roundToExtended(factor, mpfr_strtofr(factor.get(), decimal.c_str(), nullptr, 10, MPFR_RNDN));
}

// The three lines of a step, each evaluated as the x87 path writes it, from
// the samples of the step before.
class Step {
public:
    explicit Step(const CircuitParams &c) : m_r3(c.R3), m_r6(c.R6), m_e1(c.E1), m_i8(c.I8) {}

    void load(const Run &run, std::size_t k)
    {
        m_p.set(run.IL6[k]);
        m_q.set(run.IL7[k]);
        m_u.set(run.UC2[k]);
    }

    // h/L6 * (u - p*R3) + p
    double il6(const Extended &hL6)
    {
        multiply(m_t, m_p, m_r3);
        subtract(m_t, m_u, m_t);
        multiply(m_t, hL6, m_t);
        add(m_t, m_t, m_p);
        return storeAsDouble(m_t);
    }

    // h/L7 * ((E1 - u) - q*R6) + q
    double il7(const Extended &hL7)
    {
        subtract(m_t, m_e1, m_u);
        multiply(m_s, m_q, m_r6);
        subtract(m_t, m_t, m_s);
        multiply(m_t, hL7, m_t);
        add(m_t, m_t, m_q);
        return storeAsDouble(m_t);
    }

    // h/C2 * ((q - p) - I8) + u
    double uc2(const Extended &hC2)
    {
        subtract(m_t, m_q, m_p);
        subtract(m_t, m_t, m_i8);
        multiply(m_t, hC2, m_t);
        add(m_t, m_t, m_u);
        return storeAsDouble(m_t);
    }

private:
    const Extended m_r3, m_r6, m_e1, m_i8;
    Extended m_p, m_q, m_u; // the samples of the step before
    Extended m_t, m_s;      // intermediate results
};

// A sample beyond the 64-bit range fails before it is stored, which leaves
// the arrays as the x87 path leaves them.
void integrateRun(Run &run, const CircuitParams &c, std::size_t count)
{
    const X87Range range;
    const Extended h(run.IntegrationStep);
    Extended hL6, hL7, hC2;
    Step step(c);

    // The first step divides at each line, so that a zero L6, L7 or C2 fails
    // where its line is met; later steps reuse the quotients.
    step.load(run, 0);
    divide(hL6, h, c.L6);
    run.IL6[1] = step.il6(hL6);
    divide(hL7, h, c.L7);
    run.IL7[1] = step.il7(hL7);
    divide(hC2, h, c.C2);
    run.UC2[1] = step.uc2(hC2);

    for (std::size_t k = 2; k < count; ++k) {
        step.load(run, k - 1);
        run.IL6[k] = step.il6(hL6);
        run.IL7[k] = step.il7(hL7);
        run.UC2[k] = step.uc2(hC2);
    }
}

} // namespace

long double readNumber(std::string_view text, std::string_view decimalSeparator)
{
    const X87Range range;
    Extended value;
    read(value, text, decimalSeparator);
    return mpfr_get_ld(value.get(), MPFR_RNDN);
}

long double unitFactor(Box box)
{
    const X87Range range;
    Extended factor;
    setUnitFactor(factor, box);
    return mpfr_get_ld(factor.get(), MPFR_RNDN);
}

double readStoredValue(const ParameterSource &source, Box box)
{
    const X87Range range;
    Extended number;
    read(number, source.boxText(box), source.decimalSeparator());
    Extended factor;
    setUnitFactor(factor, box);
    multiply(number, number, factor);
    return storeAsDouble(number);
}

CircuitParams readCircuitParams(const ParameterSource &source)
{
    return detail::readCircuitParamsInOrder(source, readStoredValue, [](const ParameterSource &boxes, Box box) {
        readNumber(boxes.boxText(box), boxes.decimalSeparator());
    });
}

std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator)
{
    const X87Range range;
    Extended step;
    read(step, stepText, decimalSeparator);
    Extended analysisTime;
    read(analysisTime, analysisTimeText, decimalSeparator);
    if (mpfr_less_p(step.get(), analysisTime.get()))
        return std::string(analysisTimeText);
    return std::nullopt;
}

std::int32_t sampleCount(double analysisTime, double step)
{
    const X87Range range;
    Extended span;
    roundToExtended(span, mpfr_mul_ui(span.get(), Extended(analysisTime).get(), 10, MPFR_RNDN));
    if (step == 0) {
        if (mpfr_zero_p(span.get()))
            throw InvalidOperationError();
        throw DivisionByZeroError();
    }
    Extended rounded;
    divide(rounded, span, step);
    // An integer of at most 64 bits: exact, ties to even.
    mpfr_rint(rounded.get(), rounded.get(), MPFR_RNDN);
    if (mpfr_nan_p(rounded.get()) || mpfr_cmp_si_2exp(rounded.get(), -1, 63) < 0 ||
        mpfr_cmp_ui_2exp(rounded.get(), 1, 63) >= 0)
        throw InvalidOperationError();
    const auto wide = static_cast<std::int64_t>(mpfr_get_sj(rounded.get(), MPFR_RNDN));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

void RunTransient(SimulationState &state, const ParameterSource &boxes)
{
    detail::integrateBoxes(state, boxes, {readStoredValue, sampleCount, readCircuitParams, integrateRun});
    state.TraceReady = true;
}

} // namespace zorvek::software
