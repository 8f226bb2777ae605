#include "scope/Renderers.h"

#include "model/NumberText.h"
#include "scope/Palette.h"
#include "scope/TextBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <algorithm>
#include <vector>

namespace zorvek {
namespace {

// Text with its top-left corner at the point, on an opaque cell of the
// background colour.
void writeLabel(QPainter &painter, QPoint topLeft, long double value, std::string_view decimalSeparator)
{
    const QString text = QString::fromStdString(formatGeneral(value, decimalSeparator));
    painter.drawText(topLeft + QPoint(0, painter.fontMetrics().ascent()), text);
}

} // namespace

void paintGraticule(QPainter &painter, QSize client, const DisplayScale &scale, std::optional<long double> analysisTime,
                    std::string_view decimalSeparator)
{
    const Graticule g = makeGraticule(client.width(), client.height(), scale);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(0, 0, g.width, g.height), kBackground);

    // A flat cap ends each line at its end point without covering it; the
    // width spreads to both sides, so a horizontal line at y covers rows
    // y - 1 and y, a vertical one at x columns x - 1 and x.
    painter.setPen(QPen(kGraticuleWhite, 2, Qt::SolidLine, Qt::FlatCap));
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(kBackground);

    painter.drawLine(QPoint(20, g.top), QPoint(20, g.bottom));
    painter.drawLine(QPoint(20, g.axisY), QPoint(g.right, g.axisY));

    // A label that cannot be computed is left out rather than failing the
    // redraw (no analysis time, or a value beyond 64 bits); its tick stays.
    for (int i = 1; i <= g.timeTicks; ++i) {
        const int x = g.timeTickX(i);
        painter.drawLine(QPoint(x, g.axisY - 10), QPoint(x, g.axisY + 10));
        if (const auto label = g.timeLabel(i, analysisTime))
            writeLabel(painter, QPoint(x, g.axisY + 20), *label, decimalSeparator);
    }

    for (int j = g.firstAmplitudeTick; j <= g.lastAmplitudeTick; ++j) {
        const int y = g.amplitudeTickY(j);
        painter.drawLine(QPoint(10, y), QPoint(30, y));
        if (const auto label = g.amplitudeLabel(j))
            writeLabel(painter, QPoint(2, y + 5), *label, decimalSeparator);
    }
    painter.restore();
}

namespace {

// A polyline through one point per column, from column 0 on.
void drawWaveform(QPainter &painter, const QPolygon &points, QColor colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // With a flat cap each segment leaves out its end point, which the next
    // one starts on. A rising segment is the exception: Qt draws its end and
    // leaves out its start, so the start point is set on its own. The last
    // point lies at x = width, outside the client, either way.
    painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawPolyline(points);
    painter.drawPoint(points[0]);
    painter.restore();
}

} // namespace

void paintTrace(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> samples,
                std::int32_t lastIndex)
{
    const int width = std::min(client.width(), kMaxClientSide);
    const int columns = width - kTraceLeft;
    if (samples.empty() || columns < 1)
        return;

    // One lookup per column, so the cost follows the width, not the run.
    QPolygon points(columns + 1);
    points[0] = QPoint(kTraceLeft, traceY(samples[0], client.height(), scale));
    for (int c = 1; c <= columns; ++c) {
        const std::size_t index = traceSampleIndex(c, lastIndex, width, samples.size());
        points[c] = QPoint(kTraceLeft + c, traceY(samples[index], client.height(), scale));
    }
    drawWaveform(painter, points, kTraceGreen);
}

void paintExactCurve(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> atColumns)
{
    const int columns = traceColumns(client.width());
    if (columns < 1 || atColumns.empty())
        return;
    const auto shown = static_cast<int>(std::min(atColumns.size(), static_cast<std::size_t>(columns) + 1));
    QPolygon points(shown);
    for (int c = 0; c < shown; ++c)
        points[c] = QPoint(kTraceLeft + c, traceY(atColumns[static_cast<std::size_t>(c)], client.height(), scale));
    drawWaveform(painter, points, kExactAmber);
}

void paintNote(QPainter &painter, QSize client, const std::vector<NoteLine> &lines)
{
    if (lines.empty())
        return;
    TextBox note;
    note.paddingX = 4;
    note.paddingY = 2;
    note.columns.emplace_back();
    for (const NoteLine &line : lines)
        note.columns[0].push_back({QString::fromStdString(line.text), line.warning ? kWarningRed : kExactAmber});
    // In the bottom-right corner, clear of the axes' labels and the panel.
    const QSize size = textBoxSize(painter, note);
    paintTextBox(painter, QPoint(client.width() - size.width() - 4, client.height() - size.height() - 6), note);
}

} // namespace zorvek
