/*
 * Builds fonts from ordered lists of family names, and recolours widgets through their own
 * palettes.
 */
#include "widgets/Fonts.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace zorvek {

QFont designFont(Face face, int pixelSize, bool bold)
{
    QFont font;
    switch (face) {
    // Qt tries the families in order, so a later name counts only where the earlier ones are not
    // installed.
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
    // Pixels, unlike points, do not grow with the screen's DPI; the size must be above zero.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setColours(QWidget *widget, QColor background, QColor text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    // Buttons fill with the button colour unless told otherwise.
    widget->setBackgroundRole(QPalette::Window);
    // Without this a plain child widget would not paint its Window colour and its parent's
    // background would show through.
    widget->setAutoFillBackground(true);
}

} // namespace zorvek
