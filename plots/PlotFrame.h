#pragma once

#include "plots/PlotAxis.h"
#include "plots/PlotStyle.h"
#include "scope/Palette.h"

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QFontMetricsF;
class QPainter;

// The frame that each of the study window's plots is drawn in: panes stacked
// one above another on a shared horizontal axis, each with its grid, ticks,
// labels and title, and the boxes of text in a column of their own beside
// them, so that no box ever covers a curve or another box.
namespace zorvek {

// The plots' font, in pixels, so that the window, a PNG, an SVG and the
// command line measure their texts alike.
QFont plotFont();

// A line of a box beside the plot: a curve's swatch, then cells of text in
// columns.
struct KeyRow {
    KeyRow(std::vector<QString> cells, std::optional<CurveStyle> swatch = std::nullopt, QColor colour = kPlotInk,
           bool heading = false)
        : cells(std::move(cells)), swatch(std::move(swatch)), colour(colour), heading(heading)
    {}

    std::vector<QString> cells;
    std::optional<CurveStyle> swatch;
    QColor colour = kPlotInk;
    bool heading = false; // bold
};

struct KeyBox {
    std::vector<KeyRow> rows;
};

// One axis as a plot is asked to show it: its range, scale and what it is.
struct AxisPlan {
    double low = 0;
    double high = 1;
    AxisScale scale = AxisScale::Linear;
    QString name;     // "t", "IL6", "Re z"
    std::string unit; // "с", "А", or none
};

struct PlotPlan {
    std::vector<AxisPlan> panes; // the vertical axes, top down
    AxisPlan x;
    std::vector<KeyBox> side; // top down in the column beside the panes
};

struct PlacedPane {
    QRectF area;
    PlotAxis x;
    PlotAxis y;
};

struct PlotLayout {
    std::vector<PlacedPane> panes;
    std::vector<QRectF> sideBoxes;          // each box's rectangle, in the plan's order
    std::vector<std::size_t> sideRowsShown; // of each box's rows, those that fit
    QRectF plotArea;                        // the panes with their labels and titles
    std::vector<QRectF> labels;             // texts placed within the panes, none over another
};

// The axis' title: its name, and the unit with the prefix its labels are in
// ("t, мс"); a quantity without a unit gets the power of ten instead ("Re z,
// × 10⁻³").
QString axisTitle(const AxisPlan &plan, const PlotAxis &axis);

// Where everything goes in a picture of this size, in the font's metrics.
PlotLayout layoutPlot(const QFontMetricsF &metrics, QSize size, const PlotPlan &plan,
                      std::string_view decimalSeparator);

// The white paper, each pane's grid, frame, ticks, labels and title, and the
// boxes beside the panes with as many of their rows as fit.
void paintPlotFrame(QPainter &painter, QSize size, const PlotPlan &plan, const PlotLayout &layout,
                    std::string_view decimalSeparator);

// A text of this size placed at the first of the candidate top-left corners
// where it lies within bounds and clear of every label placed before, which
// it joins; none where no candidate is free.
std::optional<QRectF> placeLabel(PlotLayout &layout, QSizeF size, const std::vector<QPointF> &corners,
                                 const QRectF &bounds);

// A message on a white box at the top of the first pane, among the labels:
// what a picture says while it has nothing, or not everything, to show.
void paintPlotMessage(QPainter &painter, PlotLayout &layout, const QString &message);

// A text on a white box, its frame in the text's colour, at topLeft; its size
// in the painter's font with labelSize.
QSizeF labelSize(const QFontMetricsF &metrics, const QString &text);
void paintLabel(QPainter &painter, const QRectF &area, const QString &text, QColor colour);

// A pixel coordinate held within a few thousand pixels of the area, so that a
// value far beyond the axes never reaches the painter as a huge coordinate.
double clampedPixel(double pixel, double from, double to);

} // namespace zorvek
