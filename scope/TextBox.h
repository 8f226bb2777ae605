#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// A few lines of text on the picture's background, in one or more columns:
// the legend, the cursors' readout and the note are all drawn as one.
namespace zorvek {

struct TextBoxLine {
    QString text;
    QColor colour;
};

struct TextBox {
    std::vector<std::vector<TextBoxLine>> columns; // each column's lines, top down
    std::optional<QColor> border;                  // a one-pixel frame inside the box
    int paddingX = 6;                              // text inset from the left and right, px
    int paddingY = 3;                              // and from the top and bottom
    int minimumTextWidth = 0;                      // the first column is at least this wide, px
};

// The box's size in the painter's font.
QSize textBoxSize(const QPainter &painter, const TextBox &box);

// Fills the box at topLeft with the background, frames it and writes its lines.
void paintTextBox(QPainter &painter, QPoint topLeft, const TextBox &box);

} // namespace zorvek
