/*
 * Builds box captions and default texts from kBoxes, copies a source's texts, and ties a reading
 * failure to its box.
 */
#include "model/Boxes.h"

#include <utility>

namespace zorvek {

std::string boxCaption(Box box) { return std::string(boxName(box)) + ", " + std::string(boxUnit(box)); }

std::string defaultBoxText(Box box, std::string_view decimalSeparator)
{
    // With "." as separator, "0,2" becomes "0.2"; a separator of several bytes also fits.
    std::string written;
    for (const char c : defaultBoxText(box)) {
        if (c == ',')
            written += decimalSeparator;
        else
            written += c;
    }
    return written;
}

BoxTexts::BoxTexts()
{
    for (const BoxInfo &info : kBoxes)
        texts[index(info.box)] = info.defaultText;
}

BoxTexts BoxTexts::copyOf(const ParameterSource &source)
{
    BoxTexts copy;
    for (const BoxInfo &info : kBoxes)
        copy[info.box] = source.boxText(info.box);
    copy.separator = source.decimalSeparator();
    return copy;
}

// The cause's dynamic type is tested here because only its message, shown text and this flag are
// kept.
BoxError::BoxError(Box box, std::string text, const Error &cause)
    : Error(cause.what()), m_box(box), m_text(std::move(text)),
      m_notANumber(dynamic_cast<const ConversionError *>(&cause) != nullptr), m_shown(cause.shownText())
{}

} // namespace zorvek
