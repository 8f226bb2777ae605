/*
 * Lays out lines of text in columns and paints them over the picture. textBoxSize and paintTextBox
 * both take their widths from columnWidths and their line height from the painter's font, so the
 * size a caller uses to place a box matches what is painted, provided that the font stays the same
 * between the two calls.
 */
#include "scope/TextBox.h"

#include "scope/Palette.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace zorvek {
namespace {

constexpr int kColumnGap = 8;
constexpr int kSwatchLength = 16;
constexpr int kSwatchGap = 4;

int lineWidth(const QFontMetrics &metrics, const TextBoxLine &line)
{
    // A swatch takes 16 + 4 = 20 pixels before the text; paintTextBox shifts the text by the same
    // amount.
    const int swatch = line.swatch == Swatch::None ? 0 : kSwatchLength + kSwatchGap;
    return swatch + metrics.horizontalAdvance(line.text);
}

std::vector<int> columnWidths(const QFontMetrics &metrics, const TextBox &box)
{
    std::vector<int> widths;
    for (const std::vector<TextBoxLine> &column : box.columns) {
        int width = 0;
        for (const TextBoxLine &line : column)
            width = std::max(width, lineWidth(metrics, line));
        widths.push_back(width);
    }
    return widths;
}

void drawSwatch(QPainter &painter, QPoint start, const TextBoxLine &line)
{
    QPen pen(line.colour, 1, Qt::SolidLine, Qt::FlatCap);
    if (line.swatch == Swatch::Dashed)
        pen.setDashPattern(kDashPattern);
    painter.setPen(pen);
    painter.drawLine(start, start + QPoint(kSwatchLength, 0));
}

} // namespace

QSize textBoxSize(const QPainter &painter, const TextBox &box)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const std::vector<int> widths = columnWidths(metrics, box);
    int width = 2 * box.paddingX;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // The gap stands only between columns: widths of 60 and 40 with a padding of 6 give 12 +
        // 60 + 8 + 40 = 120. The longest column sets the number of rows.
        width += widths[i] + (i > 0 ? kColumnGap : 0);
        rows = std::max(rows, box.columns[i].size());
    }
    return {width, static_cast<int>(rows) * metrics.height() + 2 * box.paddingY};
}

void paintTextBox(QPainter &painter, QPoint topLeft, const TextBox &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect area(topLeft, textBoxSize(painter, box));
    painter.fillRect(area, kBoxBackground);
    if (box.border) {
        painter.setPen(QPen(*box.border, 1));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so
        // shrinking it keeps the frame inside the filled area.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    const std::vector<int> widths = columnWidths(metrics, box);
    int x = area.left() + box.paddingX;
    for (std::size_t i = 0; i < box.columns.size(); ++i) {
        // drawText takes the baseline, hence the ascent.
        int y = area.top() + box.paddingY + metrics.ascent();
        for (const TextBoxLine &line : box.columns[i]) {
            int textX = x;
            if (line.swatch != Swatch::None) {
                drawSwatch(painter, QPoint(x, y - metrics.xHeight() / 2), line);
                textX += kSwatchLength + kSwatchGap;
            }
            // Set again for each line, since drawSwatch leaves its own pen, possibly dashed, in
            // the painter.
            painter.setPen(line.colour);
            painter.drawText(QPoint(textX, y), line.text);
            y += metrics.height();
        }
        x += widths[i] + kColumnGap;
    }
    painter.restore();
}

} // namespace zorvek
