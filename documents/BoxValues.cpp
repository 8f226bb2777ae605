/*
 * Fills chosen boxes with stored texts and swaps separators by plain text replacement.
 */
#include "documents/BoxValues.h"

namespace zorvek {

void BoxValues::applyTo(BoxTexts &boxes) const
{
    for (const BoxInfo &info : kBoxes)
        if (const auto &text = (*this)[info.box])
            boxes[info.box] = *text;
}

std::string withSeparator(std::string_view text, std::string_view from, std::string_view to)
{
    // An empty from would match everywhere without moving at, and the loop below would never end.
    if (from.empty() || from == to)
        return std::string(text);
    std::string written;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, from.size()) == from) {
            written += to;
            at += from.size();
        } else {
            written += text[at++];
        }
    }
    return written;
}

} // namespace zorvek
