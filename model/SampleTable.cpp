#include "model/SampleTable.h"

#include "model/Errors.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace zorvek {
namespace {

// The longest shortest number, "-2.2250738585072014e-308": a sign, 17
// digits, the point and a three-digit exponent with its sign.
constexpr std::size_t kMaxNumberChars = 24;

// Writes the value at at, which has room for it, as the shortest text that
// reads back to the same double, with the user's separator for the point, and
// returns its end. It does not read the locale.
char *putNumber(char *at, double value, std::string_view decimalSeparator)
{
    char *const end = std::to_chars(at, at + kMaxNumberChars, value).ptr;
    char *const point = std::find(at, end, '.');
    if (point == end)
        return end;
    const auto fraction = static_cast<std::size_t>(end - point - 1);
    std::memmove(point + decimalSeparator.size(), point + 1, fraction);
    std::memcpy(point, decimalSeparator.data(), decimalSeparator.size());
    return point + decimalSeparator.size() + fraction;
}

} // namespace

SampleTable::SampleTable(const Run &run, std::string_view decimalSeparator)
    : m_run(run), m_decimalSeparator(decimalSeparator), m_fieldSeparator(decimalSeparator == "," ? ';' : ',')
{
    if (run.sampleCount() == 0)
        throw NoSamplesToSaveError();
    if (decimalSeparator.empty() || decimalSeparator.find(m_fieldSeparator) != std::string_view::npos ||
        decimalSeparator.find('\n') != std::string_view::npos)
        throw std::invalid_argument("the decimal separator cannot separate the fields");
}

std::size_t SampleTable::maxRowBytes() const
{
    const std::size_t number = kMaxNumberChars - 1 + m_decimalSeparator.size();
    return 4 * number + 3 + 1;
}

void SampleTable::appendHeader(std::string &text) const
{
    text += "t (s)";
    for (const SignalInfo &signal : kSignals) {
        text += m_fieldSeparator;
        text += signal.name;
        text += " (";
        text += signal.siUnit;
        text += ')';
    }
    text += '\n';
}

void SampleTable::appendRows(std::string &text, std::size_t first, std::size_t last) const
{
    if (first > last || last > rowCount())
        throw std::out_of_range("rows beyond the table");
    const std::size_t start = text.size();
    text.resize(start + (last - first) * maxRowBytes());
    char *at = text.data() + start;
    for (std::size_t k = first; k < last; ++k) {
        at = putNumber(at, m_run.timeOf(k), m_decimalSeparator);
        *at++ = m_fieldSeparator;
        at = putNumber(at, m_run.IL6[k], m_decimalSeparator);
        *at++ = m_fieldSeparator;
        at = putNumber(at, m_run.IL7[k], m_decimalSeparator);
        *at++ = m_fieldSeparator;
        at = putNumber(at, m_run.UC2[k], m_decimalSeparator);
        *at++ = '\n';
    }
    text.resize(static_cast<std::size_t>(at - text.data()));
}

} // namespace zorvek
