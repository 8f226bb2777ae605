#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// A few lines of text over the picture, in one or more columns, on a
// translucent background that leaves the curves beneath it visible: the
// legend, the cursors' readout and the note are all drawn as one.
namespace zorvek {

// A short stretch of a curve's line before the text, as the curve is drawn.
enum class Swatch { None, Solid, Dashed };

struct TextBoxLine {
    QString text;
    QColor colour;
    Swatch swatch = Swatch::None; // drawn in the line's colour
};

struct TextBox {
    std::vector<std::vector<TextBoxLine>> columns; // each column's lines, top down
    std::optional<QColor> border;                  // a one-pixel frame inside the box
    int paddingX = 6;                              // text inset from the left and right, px
    int paddingY = 3;                              // and from the top and bottom
};

// The box's size in the painter's font.
QSize textBoxSize(const QPainter &painter, const TextBox &box);

// Fills the box at topLeft with the translucent background, frames it and
// writes its lines.
void paintTextBox(QPainter &painter, QPoint topLeft, const TextBox &box);

} // namespace zorvek
