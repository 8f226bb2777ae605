#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace zorvek {

// What paint draws on a painter, as an SVG document of the given size in
// logical pixels: shapes with the painter's pens and brushes, and each text
// that one drawText call writes on one line as one text element whose font
// names the font's families and a generic one, so that a viewer lays it out
// whole in a face it has. Where antialiasing is off, strokes of an odd
// width lie on the pixels the painter would fill. Throws OutOfMemoryError
// when the painting cannot begin or its document cannot be finished.
QByteArray svgPicture(QSize size, const QString &title, const QString &description,
                      const std::function<void(QPainter &)> &paint);

} // namespace zorvek
