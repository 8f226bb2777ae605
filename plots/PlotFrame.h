#pragma once

#include "plots/PlotAxis.h"
#include "plots/PlotStyle.h"
#include "scope/Palette.h"

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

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
// them, so that no box ever covers a curve or another box, and no text in
// them is cut: a box too wide for the column wraps its lines.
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
    // Texts each column may yet take, measured with the rows' but never
    // shown, so that the box keeps its width while its values change.
    std::vector<std::vector<QString>> reserved;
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
    // A strip above each pane for what lies beyond its vertical axis, its
    // name at the right of the pane's title; none without a name.
    QString band;
};

struct PlacedPane {
    QRectF area;
    PlotAxis x;
    PlotAxis y;
    QRectF band; // just above the area, as wide; empty without one
};

struct PlotLayout {
    std::vector<PlacedPane> panes;
    std::vector<QRectF> sideBoxes;           // each box's rectangle, in the plan's order
    std::vector<std::size_t> sideLinesShown; // of each box's lines, those that fit
    QRectF plotArea;                         // the panes with their labels and titles
    std::vector<QRectF> labels;              // texts placed within the panes, none over another
    std::vector<QRectF> markers;             // the points marked in the panes, which no label covers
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
// where it lies within bounds and clear of every marker and every label
// placed before, which it joins; none where no candidate is free.
std::optional<QRectF> placeLabel(PlotLayout &layout, QSizeF size, const std::vector<QPointF> &corners,
                                 const QRectF &bounds);

// A message on a white box at the top of the first pane, among the labels,
// in as many lines as the pane's width needs: what a picture says while it
// has nothing, or not everything, to show.
void paintPlotMessage(QPainter &painter, PlotLayout &layout, const QString &message);

// A text on a white box, its frame in the text's colour, at topLeft, a line
// for each '\n'; its size in the painter's font with labelSize.
QSizeF labelSize(const QFontMetricsF &metrics, const QString &text);
void paintLabel(QPainter &painter, const QRectF &area, const QString &text, QColor colour);

// The text in lines no wider than width, the later ones indented: broken
// after a comma where it can be, else at a space, else between letters.
QStringList wrappedText(const QFontMetricsF &metrics, const QString &text, qreal width);

// A pixel coordinate held within a few thousand pixels of the area, so that a
// value far beyond the axes never reaches the painter as a huge coordinate.
double clampedPixel(double pixel, double from, double to);

} // namespace zorvek
