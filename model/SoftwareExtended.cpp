#include "model/SoftwareExtended.h"

#include "model/Errors.h"
#include "model/Float80.h"
#include "model/NumberText.h"
#include "model/TransientSteps.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <mpfr.h>
#include <optional>
#include <string>

namespace zorvek::software {
namespace {

// Decimal text is read by MPFR, correctly rounded to x87's format; all the
// arithmetic is Float80's. In MPFR's terms, where a significand lies in
// [1/2, 1), finite x87 values lie below 2^16384 and the smallest denormal is
// 2^-16445.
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

// The decimal's nearest extended value, or nothing when the decimal is not
// all read or lies beyond the extended range.
std::optional<long double> readDecimal(const std::string &decimal)
{
    const X87Range range;
    mpfr_t value;
    mpfr_init2(value, kSignificandBits);
    char *end = nullptr;
    // MPFR has rounded to 64 bits; an x87 denormal keeps fewer, and the
    // ternary value lets the second rounding act as if it were the only one.
    mpfr_subnormalize(value, mpfr_strtofr(value, decimal.c_str(), &end, 10, MPFR_RNDN), MPFR_RNDN);
    std::optional<long double> read;
    if (end == decimal.c_str() + decimal.size() && !mpfr_inf_p(value))
        read = mpfr_get_ld(value, MPFR_RNDN); // exact: long double holds every x87 value
    mpfr_clear(value);
    return read;
}

Float80 readExtended(std::string_view text, std::string_view decimalSeparator)
{
    const std::optional<long double> read = readDecimal(detail::normalNumberText(text, decimalSeparator));
    if (!read)
        throw ConversionError(text);
    return Float80(*read);
}

Float80 unitFactorOf(Box box)
{
    static const std::array<Float80, kBoxes.size()> factors = [] {
        std::array<Float80, kBoxes.size()> read{};
        for (std::size_t i = 0; i < kBoxes.size(); ++i)
            read[i] = Float80(*readDecimal(std::string(kBoxes[i].factor)));
        return read;
    }();
    return factors[static_cast<std::size_t>(box) - 1];
}

// As zorvek::storeAsDouble: rounded once, to a double denormal where it is one.
double storeAsDouble(Float80 value)
{
    const auto stored = static_cast<double>(value);
    if (std::isinf(stored)) [[unlikely]]
        throw OverflowError();
    return stored;
}

Float80 divide(Float80 dividend, double divisor)
{
    if (divisor == 0)
        throw DivisionByZeroError();
    return dividend / Float80(divisor);
}

// The three lines of a step as the x87 path writes them, from the samples
// of the step before. A sample beyond the 64-bit range fails before it is
// stored, which leaves the arrays as the x87 path leaves them.
void integrateRun(Run &run, const CircuitParams &c, std::size_t count)
{
    const Float80 h(run.IntegrationStep);
    const Float80 R3(c.R3), R6(c.R6), E1(c.E1), I8(c.I8);
    double *const il6 = run.IL6.data();
    double *const il7 = run.IL7.data();
    double *const uc2 = run.UC2.data();

    // The first step divides at each line, so that a zero L6, L7 or C2 fails
    // where its line is met; later steps reuse the quotients.
    Float80 p(il6[0]), q(il7[0]), u(uc2[0]);
    il6[1] = storeAsDouble(divide(h, c.L6) * (u - p * R3) + p);
    il7[1] = storeAsDouble(divide(h, c.L7) * ((E1 - u) - q * R6) + q);
    uc2[1] = storeAsDouble(divide(h, c.C2) * ((q - p) - I8) + u);
    const Float80 hL6 = h / Float80(c.L6);
    const Float80 hL7 = h / Float80(c.L7);
    const Float80 hC2 = h / Float80(c.C2);

    // Each step's samples are loaded again from the doubles just stored.
    double storedIL6 = il6[1], storedIL7 = il7[1], storedUC2 = uc2[1];
    for (std::size_t k = 2; k < count; ++k) {
        p = Float80(storedIL6);
        q = Float80(storedIL7);
        u = Float80(storedUC2);
        storedIL6 = storeAsDouble(hL6 * (u - p * R3) + p);
        il6[k] = storedIL6;
        storedIL7 = storeAsDouble(hL7 * ((E1 - u) - q * R6) + q);
        il7[k] = storedIL7;
        storedUC2 = storeAsDouble(hC2 * ((q - p) - I8) + u);
        uc2[k] = storedUC2;
    }
}

} // namespace

long double readNumber(std::string_view text, std::string_view decimalSeparator)
{
    return static_cast<long double>(readExtended(text, decimalSeparator));
}

long double unitFactor(Box box) { return static_cast<long double>(unitFactorOf(box)); }

double readStoredValue(const ParameterSource &source, Box box)
{
    const Float80 number = readExtended(source.boxText(box), source.decimalSeparator());
    return storeAsDouble(number * unitFactorOf(box));
}

CircuitParams readCircuitParams(const ParameterSource &source)
{
    return detail::readCircuitParamsInOrder(source, readStoredValue, [](const ParameterSource &boxes, Box box) {
        readExtended(boxes.boxText(box), boxes.decimalSeparator());
    });
}

std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator)
{
    const Float80 step = readExtended(stepText, decimalSeparator);
    const Float80 analysisTime = readExtended(analysisTimeText, decimalSeparator);
    if (step < analysisTime)
        return std::string(analysisTimeText);
    return std::nullopt;
}

std::int32_t sampleCount(double analysisTime, double step)
{
    const Float80 span = Float80(10) * Float80(analysisTime);
    if (step == 0) {
        if (span == Float80())
            throw InvalidOperationError();
        throw DivisionByZeroError();
    }
    const Float80 rounded = nearbyint(span / Float80(step));
    const Float80 bound(kInt64Bound);
    if (!(rounded >= -bound && rounded < bound))
        throw InvalidOperationError();
    const auto wide = static_cast<std::int64_t>(rounded);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

void RunTransient(SimulationState &state, const ParameterSource &boxes)
{
    detail::integrateBoxes(state, boxes, {readStoredValue, sampleCount, readCircuitParams, integrateRun});
    state.TraceReady = true;
}

} // namespace zorvek::software
