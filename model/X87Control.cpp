#include "model/X87Control.h"

#include "model/X87Path.h"

#if ZORVEK_X87_EXTENDED
#include <cstdint>
#include <xmmintrin.h>

namespace zorvek::detail {
namespace {

// Precision, rounding and the six exception masks; the rest of the word is
// reserved or, like the infinity control, ignored by every x87 since 1989.
constexpr std::uint16_t kX87Meaningful = 0x0f3f;
constexpr std::uint16_t kX87Default = 0x037f;
// The status word's six exception flags.
constexpr std::uint16_t kX87Flags = 0x003f;
// SSE's six exception flags, which a computation may raise in the doubles
// it stores.
constexpr unsigned kSseFlags = 0x003f;

std::uint16_t x87ControlWord()
{
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

std::uint16_t x87Flags()
{
    std::uint16_t word = 0;
    __asm__ volatile("fnstsw %0" : "=m"(word));
    return word & kX87Flags;
}

// The x87 unit's environment as fnstenv stores it in 32-bit protected form.
struct X87Environment {
    std::uint16_t control;
    std::uint16_t unused1;
    std::uint16_t status;
    std::uint16_t rest[11];
};

// The flags set to exactly these, as no single instruction sets them.
void setX87Flags(std::uint16_t flags)
{
    X87Environment environment{};
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    environment.status = static_cast<std::uint16_t>((environment.status & ~kX87Flags) | flags);
    __asm__ volatile("fldenv %0" : : "m"(environment));
}

} // namespace

// Reading the control word and the flags costs a few cycles, saving and
// loading the whole environment a hundred or more, and every number read
// from a table of a million rows comes through here: under the default word
// only the flags are kept, and given back only if the computation raised
// others.
DefaultX87Control::DefaultX87Control() : m_x87Flags(x87Flags()), m_sseCaller(_mm_getcsr())
{
    if ((x87ControlWord() & kX87Meaningful) == (kX87Default & kX87Meaningful))
        return;
    m_savedEnvironment = true;
    std::fegetenv(&m_caller);
    std::fesetenv(FE_DFL_ENV);
}

DefaultX87Control::~DefaultX87Control()
{
    if (m_savedEnvironment) {
        std::fesetenv(&m_caller);
        return;
    }
    const std::uint16_t flags = x87Flags();
    if (flags != m_x87Flags) {
        if (m_x87Flags == 0)
            __asm__ volatile("fnclex");
        else
            setX87Flags(m_x87Flags);
    }
    if ((_mm_getcsr() & kSseFlags) != (m_sseCaller & kSseFlags))
        _mm_setcsr(m_sseCaller);
}

} // namespace zorvek::detail
#else
namespace zorvek::detail {

// The software path computes with integers: no control word to set.
DefaultX87Control::DefaultX87Control() = default;
DefaultX87Control::~DefaultX87Control() = default;

} // namespace zorvek::detail
#endif
