/*
 * Lays out and paints what surrounds a plot's curves: stacked panes with grid, ticks and titles,
 * the key boxes beside them, and labels placed where they cover nothing. layoutPlot measures the
 * plan and returns a PlotLayout, which paintPlotFrame then draws with the same plan. Both go
 * through boxLines and PlotAxis::ticks with the same inputs, so what is painted fits the room that
 * was measured; this needs the layout's metrics to be those of the painter's font. The layout is
 * also the shared record of occupied places: markers have to be entered before placeLabel runs,
 * and each label placed is added for the next.
 */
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
constexpr qreal kSideShare = 0.45; // of the width, at most
constexpr qreal kBoxPaddingX = 6;
constexpr qreal kBoxPaddingY = 4;
constexpr qreal kCellGap = 8;
constexpr qreal kSwatchLength = 24;
constexpr qreal kSwatchGap = 6;
constexpr qreal kBoxGap = 8;
// Pixels per major tick, at least.
constexpr qreal kXTickSpacing = 70;
constexpr qreal kYTickSpacing = 36;

// 300 pixels at 70 a tick give 4; a very small pane still asks for 2.
int majorTicks(qreal pixels, qreal spacing) { return std::max(2, static_cast<int>(pixels / spacing)); }

// A bold heading's texts, measured in the regular face, are at most this much wider.
constexpr qreal kBoldWidth = 1.15;
constexpr qreal kWrapIndent = 12;
constexpr qreal kBandHeight = 17;

qreal textWidth(const QFontMetricsF &metrics, const QString &text, bool bold)
{
    return metrics.horizontalAdvance(text) * (bold ? kBoldWidth : 1.0);
}

// Breaks text greedily: at the last ", " that fits, else at the last space, else inside a word.
// The first line has the full width, the later ones kWrapIndent less, for the indent the caller
// may give them. A line takes at least one character, so the loop ends however narrow the width
// is.
QStringList wrapped(const QFontMetricsF &metrics, const QString &text, qreal width, bool bold)
{
    QStringList lines;
    QString rest = text;
    qreal room = width;
    while (rest.size() > 1 && textWidth(metrics, rest, bold) > room) {
        qsizetype cut = 0;
        for (const QString &mark : {QStringLiteral(", "), QStringLiteral(" ")}) {
            // The line keeps the comma and leaves the space.
            for (qsizetype at = rest.indexOf(mark, 1); at > 0; at = rest.indexOf(mark, at + 1)) {
                // For ", " this length takes in the comma, for " " it stops before the space: "a,
                // b" has its mark at 1 and is cut after 2 characters, and skip then drops the
                // space.
                const qsizetype length = at + mark.size() - 1;
                if (textWidth(metrics, rest.left(length), bold) > room)
                    break;
                // A cut that would leave a line of blanks only does not count.
                if (!rest.left(length).trimmed().isEmpty())
                    cut = length;
            }
            // A comma that fits wins over a later space, so lists break between their items.
            if (cut > 0)
                break;
        }
        qsizetype skip = 1;
        // No mark fits, so the word itself is cut and no character is dropped. The cut stops one
        // short of the end, which leaves something for the next line.
        if (cut == 0) {
            skip = 0;
            cut = 1;
            while (cut + 1 < rest.size() && textWidth(metrics, rest.left(cut + 1), bold) <= room)
                ++cut;
        }
        lines << rest.left(cut);
        rest = rest.mid(cut + skip);
        room = width - kWrapIndent;
    }
    lines << rest;
    return lines;
}

// Each column's width over the box's rows and the texts it reserves.
std::vector<qreal> columnWidths(const QFontMetricsF &metrics, const KeyBox &box)
{
    // Rows may differ in their number of cells, so the list grows to the longest of them. Reserved
    // texts only widen the columns; boxLines makes no lines of them.
    std::vector<qreal> widths;
    const auto measure = [&](const std::vector<QString> &cells, bool bold) {
        if (widths.size() < cells.size())
            widths.resize(cells.size(), 0);
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], textWidth(metrics, cells[i], bold));
    };
    for (const KeyRow &row : box.rows)
        measure(row.cells, row.heading);
    for (const std::vector<QString> &cells : box.reserved)
        measure(cells, false);
    return widths;
}

bool hasSwatch(const KeyBox &box)
{
    return std::any_of(box.rows.begin(), box.rows.end(), [](const KeyRow &row) { return row.swatch.has_value(); });
}

// One row with a swatch moves the texts of all rows right by 24 + 6 pixels, so that they stay in
// line.
qreal swatchWidth(const KeyBox &box) { return hasSwatch(box) ? kSwatchLength + kSwatchGap : 0; }

// Where a box's columns start and how wide they are together, all of them
// and those after the first.
struct Columns {
    std::vector<qreal> starts;
    qreal all = 0;
    qreal others = 0;
};

// Widths of 40, 30 and 20 with gaps of 8 start at 0, 48 and 86; all is 106, without the gap after
// the last column, and others is 106 - 48 = 58. A box without cells gets zeros.
Columns columnsOf(const QFontMetricsF &metrics, const KeyBox &box)
{
    Columns columns;
    for (const qreal width : columnWidths(metrics, box)) {
        columns.starts.push_back(columns.all);
        columns.all += width + kCellGap;
    }
    columns.all = std::max<qreal>(0, columns.all - kCellGap);
    columns.others = columns.starts.size() > 1 ? columns.all - columns.starts[1] : 0;
    return columns;
}

// A line of a box: the row it shows, whether it is the row's first, which
// carries the swatch, and its texts at their offsets from the text's left.
struct BoxLine {
    std::size_t row = 0;
    bool first = true;
    std::vector<std::pair<qreal, QString>> texts;
};

// The box's rows as lines in a box this wide. The cells stand in columns
// where they fit side by side; else a row's first cell takes a line of its
// own, wrapped if need be, and the others follow on the line below in
// columns, or where even those do not fit, each on a line of its own.
std::vector<BoxLine> boxLines(const QFontMetricsF &metrics, const KeyBox &box, qreal width)
{
    const qreal inner = width - 2 * kBoxPaddingX - swatchWidth(box);
    const Columns columns = columnsOf(metrics, box);
    // Decided once for the whole box, so that its rows are all broken up in the same way.
    const bool side = columns.all <= inner, below = kWrapIndent + columns.others <= inner;
    std::vector<BoxLine> lines;
    for (std::size_t r = 0; r < box.rows.size(); ++r) {
        const KeyRow &row = box.rows[r];
        // A row without cells still takes a line, which keeps its height and its swatch.
        if (side || row.cells.empty()) {
            BoxLine line{r, true, {}};
            for (std::size_t i = 0; i < row.cells.size(); ++i)
                line.texts.emplace_back(columns.starts[i], row.cells[i]);
            lines.push_back(line);
            continue;
        }
        // Adds one cell as one or more lines. Those after the first start kWrapIndent further
        // right, the room that wrapped() has already taken off their width; only the row's very
        // first line may carry the swatch.
        const auto addWrapped = [&](const QString &text, qreal indent, bool first) {
            const QStringList parts = wrapped(metrics, text, inner - indent, row.heading);
            for (qsizetype k = 0; k < parts.size(); ++k)
                lines.push_back({r, first && k == 0, {{indent + (k > 0 ? kWrapIndent : 0), parts[k]}}});
        };
        addWrapped(row.cells.front(), 0, true);
        if (row.cells.size() < 2)
            continue;
        if (below) {
            BoxLine line{r, false, {}};
            // Shifts the columns left so that the second one starts at the indent: with starts of
            // 0, 48 and 86 the third stands at 12 + 86 - 48 = 50. The row has two cells at least
            // here, so starts[1] exists.
            for (std::size_t i = 1; i < row.cells.size(); ++i)
                line.texts.emplace_back(kWrapIndent + columns.starts[i] - columns.starts[1], row.cells[i]);
            lines.push_back(line);
        } else {
            for (std::size_t i = 1; i < row.cells.size(); ++i)
                addWrapped(row.cells[i], kWrapIndent, false);
        }
    }
    return lines;
}

// As wide as the box's lines need, at most maxWidth; the columns' reserved
// widths held while they fit, the whole width once the cells stand one a line.
qreal boxWidth(const QFontMetricsF &metrics, const KeyBox &box, qreal maxWidth)
{
    // Follows the same three cases as boxLines, so the width returned leads to the arrangement it
    // was measured for. A new way to arrange cells has to be added in both.
    const qreal frame = 2 * kBoxPaddingX + swatchWidth(box);
    const qreal inner = maxWidth - frame;
    const Columns columns = columnsOf(metrics, box);
    if (columns.all <= inner)
        return std::ceil(columns.all + frame);
    if (kWrapIndent + columns.others > inner)
        return maxWidth;
    // The others fit below the first cell, so the box shrinks to its longest line. The breaks hold
    // at the smaller width: the lines still fit, and no more text fits on them than before.
    qreal widest = kWrapIndent + columns.others;
    for (const BoxLine &line : boxLines(metrics, box, maxWidth))
        for (const auto &[offset, text] : line.texts)
            widest = std::max(widest, offset + textWidth(metrics, text, box.rows[line.row].heading));
    return std::min(maxWidth, std::ceil(widest + frame));
}

// Pixels grow downward, so bottom is given as the axis' start and larger values come out higher.
PlotAxis verticalAxis(const AxisPlan &plan, qreal top, qreal bottom)
{
    return {plan.low, plan.high, plan.scale, bottom, top};
}

// Draws at most linesShown lines of the box into area. The lines are worked out again from the
// area's width, so area must be the one layoutPlot made for this box, or the breaks and the count
// would no longer match.
void paintBox(QPainter &painter, const KeyBox &box, const QRectF &area, std::size_t linesShown)
{
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, kPlotBackground);
    painter.setPen(QPen(kPlotInk, 1));
    // Half a pixel inward, so that the one-pixel outline stays inside the area.
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    const std::vector<BoxLine> lines = boxLines(metrics, box, area.width());
    const qreal left = area.left() + kBoxPaddingX;
    qreal y = area.top() + kBoxPaddingY;
    for (std::size_t l = 0; l < linesShown && l < lines.size(); ++l) {
        const BoxLine &line = lines[l];
        const KeyRow &row = box.rows[line.row];
        const qreal baseline = y + metrics.ascent();
        y += metrics.height();
        // The last line that fits says that more follow.
        if (l + 1 == linesShown && linesShown < lines.size()) {
            painter.setPen(kPlotInk);
            painter.drawText(QPointF(left + swatchWidth(box), baseline), QStringLiteral("…"));
            break;
        }
        if (row.swatch && line.first)
            paintSwatch(painter, QPointF(left, baseline - metrics.ascent() + metrics.height() / 2), kSwatchLength,
                        *row.swatch);
        // Bold is set for this row alone and taken back below, since the next row starts from the
        // painter's current font.
        QFont font = painter.font();
        font.setBold(row.heading);
        painter.setFont(font);
        painter.setPen(row.colour);
        for (const auto &[offset, text] : line.texts)
            painter.drawText(QPointF(left + swatchWidth(box) + offset, baseline), text);
        font.setBold(false);
        painter.setFont(font);
    }
    painter.restore();
}

} // namespace

QFont plotFont() { return designFont(Face::WindowSans, 12); }

// The lines after the first are broken kWrapIndent narrower but come back without an indent;
// setting them in is up to the caller.
QStringList wrappedText(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    return wrapped(metrics, text, width, false);
}

// The title has to name whatever factor the tick labels were divided by. Logarithmic labels are
// whole powers of ten and are not divided, so their axis shows the bare unit, as does a linear one
// with a factor of 1.
QString axisTitle(const AxisPlan &plan, const PlotAxis &axis)
{
    if (plan.scale == AxisScale::Logarithmic || axis.prefixFactor() == 1)
        return plan.unit.empty() ? plan.name : plan.name + QStringLiteral(", ") + QString::fromStdString(plan.unit);
    // A prefix needs a unit to stand before, so a plain number gets its factor as a power: labels
    // in thousands give "× 10³". The logarithm is rounded because it may come out slightly off a
    // whole number.
    if (plan.unit.empty()) {
        const int exponent = static_cast<int>(std::lround(std::log10(axis.prefixFactor())));
        return plan.name + QStringLiteral(", × ") + QString::fromStdString(powerOfTen(exponent));
    }
    return plan.name + QStringLiteral(", ") + QString::fromUtf8(axis.prefix()) + QString::fromStdString(plan.unit);
}

// Keeps a coordinate within 4000 pixels of the axis' ends, so that far or infinite points reach
// the painter as moderate numbers still off the pane. For an axis from 500 to 100 the limits are
// -3900 and 4500. NaN is tested first, since std::clamp would pass it through.
double clampedPixel(double pixel, double from, double to)
{
    constexpr double kReach = 4000;
    const double low = std::min(from, to) - kReach, high = std::max(from, to) + kReach;
    if (std::isnan(pixel))
        return low;
    return std::clamp(pixel, low, high);
}

// The order matters: the side column's width fixes where the plot ends, the height left after
// titles and bands fixes the panes, and only then are the vertical ticks known, whose widest label
// sets the left margin.
PlotLayout layoutPlot(const QFontMetricsF &metrics, QSize size, const PlotPlan &plan, std::string_view decimalSeparator)
{
    PlotLayout layout;
    const qreal line = metrics.height();
    const qreal width = size.width(), height = size.height();

    // The column beside the panes, as wide as its widest box needs, within its share.
    const qreal share = std::floor(kSideShare * width);
    qreal side = 0;
    for (const KeyBox &box : plan.side)
        side = std::max(side, boxWidth(metrics, box, share));
    // Without side boxes, or with only zero-width ones, the plot takes the gap's room as well.
    const qreal plotRight = width - kOuterMargin - (side > 0 ? side + kSideGap : 0);
    qreal boxTop = kOuterMargin;
    for (const KeyBox &box : plan.side) {
        // What is left below the boxes already placed. It may be negative, which the next line
        // turns into no lines at all.
        const qreal room = height - kOuterMargin - boxTop - 2 * kBoxPaddingY;
        const auto fit = static_cast<std::size_t>(std::max<qreal>(0, std::floor(room / line)));
        const std::size_t lines = std::min(boxLines(metrics, box, side).size(), fit);
        const QRectF area(plotRight + kSideGap, boxTop, side, static_cast<qreal>(lines) * line + 2 * kBoxPaddingY);
        // A box without room still gets an entry, of no height and with 0 lines, so both lists
        // keep the same indices as plan.side.
        layout.sideBoxes.push_back(lines > 0 ? area : QRectF(area.topLeft(), QSizeF(side, 0)));
        layout.sideLinesShown.push_back(lines);
        boxTop += lines > 0 ? area.height() + kBoxGap : 0;
    }

    // Each pane has its title above it, and its band between the two; the
    // lowest has the horizontal labels and title below it.
    const std::size_t count = std::max<std::size_t>(plan.panes.size(), 1);
    const qreal band = plan.band.isEmpty() ? 0 : kBandHeight;
    const qreal titles = static_cast<qreal>(count) * (line + 2 + band);
    // Tick marks, their labels and the axis title under the lowest pane; paintPlotFrame places
    // those texts by the same distances, so a change here needs one there.
    const qreal below = kTickLength + line + 2 + line + kOuterMargin;
    // With a height of 400, lines of 15 and two panes without a band: 400 - 6 - 42 - 34 - 6 = 312,
    // so 156 each. The minimum of 10 keeps an axis its length in a tiny window, where the panes
    // may then run past the lower edge.
    const qreal paneHeight = std::max<qreal>(
        10, std::floor((height - kOuterMargin - below - titles - static_cast<qreal>(count - 1) * kPaneGap) /
                       static_cast<qreal>(count)));
    std::vector<std::pair<qreal, qreal>> rows; // each pane's top and bottom
    qreal top = kOuterMargin;
    for (std::size_t i = 0; i < count; ++i) {
        // In that example the panes span 23 to 179 and 202 to 358, and the 42 below the second end
        // at 400.
        top += line + 2 + band;
        rows.emplace_back(top, top + paneHeight);
        top += paneHeight + kPaneGap;
    }

    // The left margin takes the widest label of any pane.
    qreal labels = 0;
    for (std::size_t i = 0; i < plan.panes.size(); ++i) {
        // Uses the tick spacing and pane height that paintPlotFrame uses, so the labels measured
        // are the ones drawn; other ticks could have wider labels than the margin holds.
        const PlotAxis y = verticalAxis(plan.panes[i], rows[i].first, rows[i].second);
        for (const AxisTick &tick : y.ticks(majorTicks(paneHeight, kYTickSpacing), decimalSeparator))
            if (tick.major)
                labels = std::max(labels, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    }
    const qreal left = std::ceil(kOuterMargin + labels + kTickLength + 3);
    // A label centred on the right end reaches half its width beyond the pane, so half of four
    // digits is kept free there. The plot keeps at least 20 pixels of width even if that runs into
    // the side column.
    const qreal right = std::max(left + 20, plotRight - metrics.horizontalAdvance(QStringLiteral("0000")) / 2);
    for (std::size_t i = 0; i < plan.panes.size(); ++i) {
        const QRectF area(QPointF(left, rows[i].first), QPointF(right, rows[i].second));
        // The strip sits directly on the pane's upper edge; an empty one tells paintPlotFrame that
        // there is no band.
        const QRectF strip = band > 0 ? QRectF(left, rows[i].first - band, right - left, band) : QRectF();
        // The panes share one horizontal range on the same pixels, so a value stands at the same x
        // in each of them.
        layout.panes.push_back({area, PlotAxis(plan.x.low, plan.x.high, plan.x.scale, left, right),
                                verticalAxis(plan.panes[i], rows[i].first, rows[i].second), strip});
    }
    layout.plotArea = QRectF(QPointF(0, 0), QPointF(plotRight, height));
    return layout;
}

// Paints from the background up: grid, pane outline, band, ticks and titles, then the side boxes.
// It fills the whole size first, so it has to run before curves and labels are drawn. plan must be
// the one layout was made from, as pane i takes its title from plan.panes[i].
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
                    // Rounded to a whole pixel for a sharp line. Lines on the pane's edge are left
                    // out, where the outline is drawn anyway.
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
        if (!pane.band.isEmpty()) {
            painter.fillRect(pane.band, kPlotMinorGrid);
            painter.setPen(QPen(kPlotGrid, 1));
            // The major vertical lines run on through the band, so that what stands in it can be
            // read against the horizontal axis.
            for (const AxisTick &tick : xTicks) {
                const qreal x = std::round(pane.x.pixelOf(tick.value));
                if (tick.major && x > area.left() && x < area.right())
                    painter.drawLine(QPointF(x, pane.band.top()), QPointF(x, pane.band.bottom()));
            }
            painter.setPen(QPen(kPlotInk, 1));
            painter.drawRect(pane.band);
        }

        // The vertical labels, each centred on its tick where it clears the one below.
        qreal lastTop = area.bottom() + metrics.height();
        // The ticks come in rising order, so the labels are placed from the bottom up and lastTop
        // is the upper edge of the last one drawn.
        for (const AxisTick &tick : yTicks) {
            const qreal y = std::round(pane.y.pixelOf(tick.value));
            // Half a pixel of tolerance, because y is rounded and may land just outside a pane
            // whose edge is not on a whole pixel.
            if (y < area.top() - 0.5 || y > area.bottom() + 0.5)
                continue;
            painter.drawLine(QPointF(area.left() - (tick.major ? kTickLength : kTickLength / 2), y),
                             QPointF(area.left(), y));
            if (!tick.major)
                continue;
            const QString text = QString::fromStdString(tick.label);
            const qreal top = y - metrics.height() / 2;
            // The tick mark stays, only its label is dropped. With labels 15 high and ticks 10
            // apart, every second one is drawn.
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
            // Upper panes get the tick marks alone, as the labels under the lowest one serve them
            // all.
            if (!lowest || !tick.major)
                continue;
            const QString text = QString::fromStdString(tick.label);
            const qreal textWidth = metrics.horizontalAdvance(text);
            const qreal textLeft = x - textWidth / 2;
            // Left to right, at least 8 pixels apart; a label left out does not move lastRight, so
            // the next one is compared with the last one drawn.
            if (textLeft < lastRight + 8)
                continue;
            painter.drawText(QPointF(textLeft, area.bottom() + kTickLength + metrics.ascent()), text);
            lastRight = textLeft + textWidth;
        }
        // The title stands above the band where there is one, in the line that layoutPlot added
        // over each pane.
        const qreal titleBaseline = (pane.band.isEmpty() ? area.top() : pane.band.top()) - 2 - metrics.descent();
        const QString paneTitle = axisTitle(plan.panes[i], pane.y);
        painter.drawText(QPointF(area.left(), titleBaseline), paneTitle);
        // The band's name over its right end, where runs go beyond the axis,
        // while the title leaves room for it.
        const qreal nameWidth = metrics.horizontalAdvance(plan.band);
        if (!pane.band.isEmpty() &&
            area.left() + metrics.horizontalAdvance(paneTitle) + 2 * kCellGap + nameWidth <= area.right())
            painter.drawText(QPointF(area.right() - nameWidth, titleBaseline), plan.band);
        if (lowest) {
            const QString title = axisTitle(plan.x, pane.x);
            painter.drawText(QPointF(area.right() - metrics.horizontalAdvance(title),
                                     area.bottom() + kTickLength + 2 + metrics.height() + metrics.ascent()),
                             title);
        }
    }
    for (std::size_t i = 0; i < plan.side.size() && i < layout.sideBoxes.size(); ++i)
        if (layout.sideLinesShown[i] > 0)
            paintBox(painter, plan.side[i], layout.sideBoxes[i], layout.sideLinesShown[i]);
    painter.restore();
}

// Tries the corners, each a label's top left, in the caller's order of preference and takes the
// first whose rectangle lies wholly within bounds and overlaps no label or marker. Without one the
// result is empty and the layout unchanged, so the caller has to do without the label.
std::optional<QRectF> placeLabel(PlotLayout &layout, QSizeF size, const std::vector<QPointF> &corners,
                                 const QRectF &bounds)
{
    for (const QPointF &corner : corners) {
        const QRectF candidate(corner, size);
        if (!bounds.contains(candidate))
            continue;
        const auto taken = [&candidate](const QRectF &other) { return other.intersects(candidate); };
        if (std::any_of(layout.labels.begin(), layout.labels.end(), taken) ||
            std::any_of(layout.markers.begin(), layout.markers.end(), taken))
            continue;
        // Entered at once, so that later labels keep clear of this one.
        layout.labels.push_back(candidate);
        return candidate;
    }
    return std::nullopt;
}

// Adds the padding that paintLabel draws with: 4 pixels left and right, 2 above and below. Two
// lines of 15, the wider 50.3, need 59 by 34. An empty text still counts as one line.
QSizeF labelSize(const QFontMetricsF &metrics, const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qreal widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return {std::ceil(widest) + 8, std::ceil(static_cast<qreal>(lines.size()) * metrics.height()) + 4};
}

// Expects an area sized by labelSize for the same text and font. The background is filled first,
// so grid and curves do not show through the words.
void paintLabel(QPainter &painter, const QRectF &area, const QString &text, QColor colour)
{
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, kPlotBackground);
    painter.setPen(QPen(colour, 1));
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    qreal baseline = area.top() + 2 + metrics.ascent();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        painter.drawText(QPointF(area.left() + 4, baseline), line);
        baseline += metrics.height();
    }
    painter.restore();
}

// Wraps the message to the first pane, leaving 20 pixels for the label's padding and the pane's
// edges, and centres it. It takes a place in the layout like any label, so ones placed later avoid
// it; if no height is free, nothing is painted.
void paintPlotMessage(QPainter &painter, PlotLayout &layout, const QString &message)
{
    if (message.isEmpty() || layout.panes.empty())
        return;
    const QRectF &area = layout.panes.front().area;
    const QFontMetricsF metrics(painter.font());
    const QString shown = wrappedText(metrics, message, std::max<qreal>(area.width() - 20, 20)).join(QLatin1Char('\n'));
    const QSizeF size = labelSize(metrics, shown);
    const qreal x = area.center().x() - size.width() / 2;
    // Near the top, else lower down, clear of what is marked.
    std::vector<QPointF> corners;
    // One candidate per line height, from 6 pixels below the top down to the last that still fits
    // in the pane.
    for (qreal y = area.top() + 6; y + size.height() <= area.bottom() - 1; y += metrics.height())
        corners.emplace_back(x, y);
    if (const auto place = placeLabel(layout, size, corners, area.adjusted(1, 1, -1, -1)))
        paintLabel(painter, *place, shown, kPlotInk);
}

} // namespace zorvek
