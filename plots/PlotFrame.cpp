#include "plots/PlotFrame.h"

#include "scope/Faces.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zorvek {
namespace {

constexpr qreal kOuterMargin = 6;
constexpr qreal kTickLength = 4;
constexpr qreal kPaneGap = 6;
constexpr qreal kSideGap = 10;
constexpr qreal kSideShare = 0.4; // of the width, at most
constexpr qreal kBoxPaddingX = 6;
constexpr qreal kBoxPaddingY = 4;
constexpr qreal kCellGap = 8;
constexpr qreal kSwatchLength = 24;
constexpr qreal kSwatchGap = 6;
constexpr qreal kBoxGap = 8;
// Pixels per major tick, at least.
constexpr qreal kXTickSpacing = 70;
constexpr qreal kYTickSpacing = 36;

int majorTicks(qreal pixels, qreal spacing) { return std::max(2, static_cast<int>(pixels / spacing)); }

std::vector<qreal> columnWidths(const QFontMetricsF &metrics, const KeyBox &box)
{
    std::vector<qreal> widths;
    for (const KeyRow &row : box.rows) {
        if (widths.size() < row.cells.size())
            widths.resize(row.cells.size(), 0);
        for (std::size_t i = 0; i < row.cells.size(); ++i)
            widths[i] = std::max(widths[i], metrics.horizontalAdvance(row.cells[i]) * (row.heading ? 1.1 : 1.0));
    }
    return widths;
}

bool hasSwatch(const KeyBox &box)
{
    return std::any_of(box.rows.begin(), box.rows.end(), [](const KeyRow &row) { return row.swatch.has_value(); });
}

qreal boxWidth(const QFontMetricsF &metrics, const KeyBox &box)
{
    qreal width = 2 * kBoxPaddingX + (hasSwatch(box) ? kSwatchLength + kSwatchGap : 0);
    const std::vector<qreal> widths = columnWidths(metrics, box);
    for (std::size_t i = 0; i < widths.size(); ++i)
        width += widths[i] + (i > 0 ? kCellGap : 0);
    return std::ceil(width);
}

PlotAxis verticalAxis(const AxisPlan &plan, qreal top, qreal bottom)
{
    return {plan.low, plan.high, plan.scale, bottom, top};
}

void paintBox(QPainter &painter, const KeyBox &box, const QRectF &area, std::size_t rowsShown)
{
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, kPlotBackground);
    painter.setPen(QPen(kPlotInk, 1));
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    const std::vector<qreal> widths = columnWidths(metrics, box);
    const qreal swatch = hasSwatch(box) ? kSwatchLength + kSwatchGap : 0;
    // The first column gives way when the box is narrower than its texts.
    qreal others = 0;
    for (std::size_t i = 1; i < widths.size(); ++i)
        others += widths[i] + kCellGap;
    const qreal firstWidth =
        widths.empty() ? 0 : std::max<qreal>(area.width() - 2 * kBoxPaddingX - swatch - others, 20);
    qreal y = area.top() + kBoxPaddingY;
    for (std::size_t r = 0; r < rowsShown && r < box.rows.size(); ++r) {
        const KeyRow &row = box.rows[r];
        const bool last = r + 1 == rowsShown && rowsShown < box.rows.size();
        QFont font = painter.font();
        font.setBold(row.heading);
        painter.setFont(font);
        const qreal baseline = y + metrics.ascent();
        qreal x = area.left() + kBoxPaddingX;
        if (row.swatch && !last)
            paintSwatch(painter, QPointF(x, y + metrics.height() / 2), kSwatchLength, *row.swatch);
        x += swatch;
        painter.setPen(row.colour);
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const qreal width = i == 0 ? firstWidth : widths[i];
            const QString text = last ? (i == 0 ? QStringLiteral("…") : QString())
                                      : QFontMetricsF(font).elidedText(row.cells[i], Qt::ElideRight, width + 1);
            painter.drawText(QPointF(x, baseline), text);
            x += width + kCellGap;
        }
        font.setBold(false);
        painter.setFont(font);
        y += metrics.height();
    }
    painter.restore();
}

} // namespace

QFont plotFont() { return designFont(Face::WindowSans, 12); }

QString axisTitle(const AxisPlan &plan, const PlotAxis &axis)
{
    if (plan.scale == AxisScale::Logarithmic || axis.prefixFactor() == 1)
        return plan.unit.empty() ? plan.name : plan.name + QStringLiteral(", ") + QString::fromStdString(plan.unit);
    if (plan.unit.empty()) {
        const int exponent = static_cast<int>(std::lround(std::log10(axis.prefixFactor())));
        return plan.name + QStringLiteral(", × ") + QString::fromStdString(powerOfTen(exponent));
    }
    return plan.name + QStringLiteral(", ") + QString::fromUtf8(axis.prefix()) + QString::fromStdString(plan.unit);
}

double clampedPixel(double pixel, double from, double to)
{
    constexpr double kReach = 4000;
    const double low = std::min(from, to) - kReach, high = std::max(from, to) + kReach;
    if (std::isnan(pixel))
        return low;
    return std::clamp(pixel, low, high);
}

PlotLayout layoutPlot(const QFontMetricsF &metrics, QSize size, const PlotPlan &plan, std::string_view decimalSeparator)
{
    PlotLayout layout;
    const qreal line = metrics.height();
    const qreal width = size.width(), height = size.height();

    // The column beside the panes, as wide as its widest box allows.
    qreal side = 0;
    for (const KeyBox &box : plan.side)
        side = std::max(side, boxWidth(metrics, box));
    side = std::min(side, std::floor(kSideShare * width));
    const qreal plotRight = width - kOuterMargin - (side > 0 ? side + kSideGap : 0);
    qreal boxTop = kOuterMargin;
    for (const KeyBox &box : plan.side) {
        const qreal room = height - kOuterMargin - boxTop - 2 * kBoxPaddingY;
        const auto fit = static_cast<std::size_t>(std::max<qreal>(0, std::floor(room / line)));
        const std::size_t rows = std::min(box.rows.size(), fit);
        const QRectF area(plotRight + kSideGap, boxTop, side, static_cast<qreal>(rows) * line + 2 * kBoxPaddingY);
        layout.sideBoxes.push_back(rows > 0 ? area : QRectF(area.topLeft(), QSizeF(side, 0)));
        layout.sideRowsShown.push_back(rows);
        boxTop += rows > 0 ? area.height() + kBoxGap : 0;
    }

    // Each pane has its title above it; the lowest has the horizontal
    // labels and title below it.
    const std::size_t count = std::max<std::size_t>(plan.panes.size(), 1);
    const qreal titles = static_cast<qreal>(count) * (line + 2);
    const qreal below = kTickLength + line + 2 + line + kOuterMargin;
    const qreal paneHeight = std::max<qreal>(
        10, std::floor((height - kOuterMargin - below - titles - static_cast<qreal>(count - 1) * kPaneGap) /
                       static_cast<qreal>(count)));
    std::vector<std::pair<qreal, qreal>> rows; // each pane's top and bottom
    qreal top = kOuterMargin;
    for (std::size_t i = 0; i < count; ++i) {
        top += line + 2;
        rows.emplace_back(top, top + paneHeight);
        top += paneHeight + kPaneGap;
    }

    // The left margin takes the widest label of any pane.
    qreal labels = 0;
    for (std::size_t i = 0; i < plan.panes.size(); ++i) {
        const PlotAxis y = verticalAxis(plan.panes[i], rows[i].first, rows[i].second);
        for (const AxisTick &tick : y.ticks(majorTicks(paneHeight, kYTickSpacing), decimalSeparator))
            if (tick.major)
                labels = std::max(labels, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    }
    const qreal left = std::ceil(kOuterMargin + labels + kTickLength + 3);
    const qreal right = std::max(left + 20, plotRight - metrics.horizontalAdvance(QStringLiteral("0000")) / 2);
    for (std::size_t i = 0; i < plan.panes.size(); ++i) {
        const QRectF area(QPointF(left, rows[i].first), QPointF(right, rows[i].second));
        layout.panes.push_back({area, PlotAxis(plan.x.low, plan.x.high, plan.x.scale, left, right),
                                verticalAxis(plan.panes[i], rows[i].first, rows[i].second)});
    }
    layout.plotArea = QRectF(QPointF(0, 0), QPointF(plotRight, height));
    return layout;
}

void paintPlotFrame(QPainter &painter, QSize size, const PlotPlan &plan, const PlotLayout &layout,
                    std::string_view decimalSeparator)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(QPoint(0, 0), size), kPlotBackground);
    const QFontMetricsF metrics(painter.font());
    for (std::size_t i = 0; i < layout.panes.size(); ++i) {
        const PlacedPane &pane = layout.panes[i];
        const QRectF &area = pane.area;
        const bool lowest = i + 1 == layout.panes.size();
        const std::vector<AxisTick> xTicks = pane.x.ticks(majorTicks(area.width(), kXTickSpacing), decimalSeparator);
        const std::vector<AxisTick> yTicks = pane.y.ticks(majorTicks(area.height(), kYTickSpacing), decimalSeparator);

        // The grid, minor lines first.
        for (const bool major : {false, true}) {
            painter.setPen(QPen(major ? kPlotGrid : kPlotMinorGrid, 1));
            for (const AxisTick &tick : xTicks)
                if (tick.major == major) {
                    const qreal x = std::round(pane.x.pixelOf(tick.value));
                    if (x > area.left() && x < area.right())
                        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
                }
            for (const AxisTick &tick : yTicks)
                if (tick.major == major) {
                    const qreal y = std::round(pane.y.pixelOf(tick.value));
                    if (y > area.top() && y < area.bottom())
                        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
                }
        }
        painter.setPen(QPen(kPlotInk, 1));
        painter.drawRect(area);

        // The vertical labels, each centred on its tick where it clears the one below.
        qreal lastTop = area.bottom() + metrics.height();
        for (const AxisTick &tick : yTicks) {
            const qreal y = std::round(pane.y.pixelOf(tick.value));
            if (y < area.top() - 0.5 || y > area.bottom() + 0.5)
                continue;
            painter.drawLine(QPointF(area.left() - (tick.major ? kTickLength : kTickLength / 2), y),
                             QPointF(area.left(), y));
            if (!tick.major)
                continue;
            const QString text = QString::fromStdString(tick.label);
            const qreal top = y - metrics.height() / 2;
            if (top + metrics.height() > lastTop)
                continue;
            painter.drawText(
                QPointF(area.left() - kTickLength - 3 - metrics.horizontalAdvance(text), top + metrics.ascent()), text);
            lastTop = top;
        }
        // The horizontal ones under the lowest pane, apart from one another.
        qreal lastRight = -1e9;
        for (const AxisTick &tick : xTicks) {
            const qreal x = std::round(pane.x.pixelOf(tick.value));
            if (x < area.left() - 0.5 || x > area.right() + 0.5)
                continue;
            painter.drawLine(QPointF(x, area.bottom()),
                             QPointF(x, area.bottom() + (tick.major ? kTickLength : kTickLength / 2)));
            if (!lowest || !tick.major)
                continue;
            const QString text = QString::fromStdString(tick.label);
            const qreal textWidth = metrics.horizontalAdvance(text);
            const qreal textLeft = x - textWidth / 2;
            if (textLeft < lastRight + 8)
                continue;
            painter.drawText(QPointF(textLeft, area.bottom() + kTickLength + metrics.ascent()), text);
            lastRight = textLeft + textWidth;
        }
        painter.drawText(QPointF(area.left(), area.top() - 2 - metrics.descent()), axisTitle(plan.panes[i], pane.y));
        if (lowest) {
            const QString title = axisTitle(plan.x, pane.x);
            painter.drawText(QPointF(area.right() - metrics.horizontalAdvance(title),
                                     area.bottom() + kTickLength + 2 + metrics.height() + metrics.ascent()),
                             title);
        }
    }
    for (std::size_t i = 0; i < plan.side.size() && i < layout.sideBoxes.size(); ++i)
        if (layout.sideRowsShown[i] > 0)
            paintBox(painter, plan.side[i], layout.sideBoxes[i], layout.sideRowsShown[i]);
    painter.restore();
}

std::optional<QRectF> placeLabel(PlotLayout &layout, QSizeF size, const std::vector<QPointF> &corners,
                                 const QRectF &bounds)
{
    for (const QPointF &corner : corners) {
        const QRectF candidate(corner, size);
        if (!bounds.contains(candidate))
            continue;
        if (std::any_of(layout.labels.begin(), layout.labels.end(),
                        [&candidate](const QRectF &taken) { return taken.intersects(candidate); }))
            continue;
        layout.labels.push_back(candidate);
        return candidate;
    }
    return std::nullopt;
}

QSizeF labelSize(const QFontMetricsF &metrics, const QString &text)
{
    return {std::ceil(metrics.horizontalAdvance(text)) + 8, std::ceil(metrics.height()) + 4};
}

void paintLabel(QPainter &painter, const QRectF &area, const QString &text, QColor colour)
{
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, kPlotBackground);
    painter.setPen(QPen(colour, 1));
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.drawText(QPointF(area.left() + 4, area.top() + 2 + metrics.ascent()), text);
    painter.restore();
}

void paintPlotMessage(QPainter &painter, PlotLayout &layout, const QString &message)
{
    if (message.isEmpty() || layout.panes.empty())
        return;
    const QRectF &area = layout.panes.front().area;
    const QFontMetricsF metrics(painter.font());
    const QString shown = metrics.elidedText(message, Qt::ElideRight, std::max<qreal>(area.width() - 20, 20));
    const QSizeF size = labelSize(metrics, shown);
    const qreal x = area.center().x() - size.width() / 2;
    const std::vector<QPointF> corners = {
        {x, area.top() + 6}, {x, area.center().y() - size.height() / 2}, {x, area.bottom() - 6 - size.height()}};
    if (const auto place = placeLabel(layout, size, corners, area.adjusted(1, 1, -1, -1)))
        paintLabel(painter, *place, shown, kPlotInk);
}

} // namespace zorvek
