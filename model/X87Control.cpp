#include "model/X87Control.h"

#include "model/X87Path.h"

#if ZORVEK_X87_EXTENDED
#include <fpu_control.h>

namespace zorvek::detail {
namespace {

// Precision, rounding and the six exception masks; the rest of the word is
// reserved or, like the infinity control, ignored by every x87 since 1989.
constexpr fpu_control_t kMeaningfulBits = 0x0f3f;

} // namespace

DefaultX87Control::DefaultX87Control()
{
    std::fegetenv(&m_caller);
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    if ((word & kMeaningfulBits) != (_FPU_DEFAULT & kMeaningfulBits))
        std::fesetenv(FE_DFL_ENV);
}

DefaultX87Control::~DefaultX87Control() { std::fesetenv(&m_caller); }

} // namespace zorvek::detail
#else
namespace zorvek::detail {

// The software path computes with integers: no control word to set.
DefaultX87Control::DefaultX87Control() = default;
DefaultX87Control::~DefaultX87Control() = default;

} // namespace zorvek::detail
#endif
