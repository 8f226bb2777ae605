#include "scope/Renderers.h"

#include "model/NumberText.h"
#include "scope/Palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <algorithm>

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

std::vector<int> traceRows(QSize client, const DisplayScale &scale, std::span<const double> samples,
                           std::int32_t lastIndex)
{
    const int width = std::min(client.width(), kMaxClientSide);
    const int columns = width - kTraceLeft;
    if (samples.empty() || columns < 1)
        return {};
    // One lookup per column, so the cost follows the width, not the run.
    std::vector<int> rows(static_cast<std::size_t>(columns) + 1);
    rows[0] = traceY(samples[0], client.height(), scale);
    for (int c = 1; c <= columns; ++c)
        rows[static_cast<std::size_t>(c)] =
            traceY(samples[traceSampleIndex(c, lastIndex, width, samples.size())], client.height(), scale);
    return rows;
}

std::vector<int> columnRows(QSize client, const DisplayScale &scale, std::span<const double> atColumns)
{
    const auto shown = std::min(atColumns.size(), static_cast<std::size_t>(traceColumns(client.width())) + 1);
    std::vector<int> rows(traceColumns(client.width()) < 1 ? 0 : shown);
    for (std::size_t c = 0; c < rows.size(); ++c)
        rows[c] = traceY(atColumns[c], client.height(), scale);
    return rows;
}

namespace {

QPolygon polylineOf(const std::vector<int> &rows)
{
    QPolygon points(static_cast<int>(rows.size()));
    for (std::size_t c = 0; c < rows.size(); ++c)
        points[static_cast<int>(c)] = QPoint(kTraceLeft + static_cast<int>(c), rows[c]);
    return points;
}

} // namespace

void paintTrace(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> samples,
                std::int32_t lastIndex)
{
    const std::vector<int> rows = traceRows(client, scale, samples, lastIndex);
    if (rows.empty())
        return;
    // With a flat cap each segment leaves out its end point, which the next
    // one starts on. A rising segment is the exception: Qt draws its end and
    // leaves out its start, so the start point is set on its own. The last
    // point lies at x = width, outside the client, either way.
    const QPolygon points = polylineOf(rows);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kTraceGreen, 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawPolyline(points);
    painter.drawPoint(points[0]);
    painter.restore();
}

void paintExactCurve(QPainter &painter, QSize client, const DisplayScale &scale, std::span<const double> atColumns)
{
    const std::vector<int> rows = columnRows(client, scale, atColumns);
    if (rows.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(kExactCurve, 1, Qt::SolidLine, Qt::FlatCap);
    pen.setDashPattern(kDashPattern);
    // A gap first, so that the trace's start on the axis shows.
    pen.setDashOffset(kDashPattern.front());
    painter.setPen(pen);
    painter.drawPolyline(polylineOf(rows));
    painter.restore();
}

} // namespace zorvek
