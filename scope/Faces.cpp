/*
 * Turns a face into a font request whose family list Qt tries in order, so a missing first family
 * falls through to the next.
 */
#include "scope/Faces.h"

#include <QStringList>

namespace zorvek {

QFont designFont(Face face, int pixelSize, bool bold)
{
    QFont font;
    switch (face) {
    case Face::WindowSans:
        font.setFamilies(
            {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        break;
    case Face::Arial:
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        break;
    case Face::TimesNewRoman:
        font.setFamilies(
            {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        break;
    }
    // Pixels rather than points keep the size independent of the screen's DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace zorvek
