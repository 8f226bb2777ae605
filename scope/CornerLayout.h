#pragma once

#include <QRect>
#include <QSize>

#include <vector>

// Where the picture's boxes of text go: each in a corner of its own, none
// over another, covering as little of the curves as the corners allow.
namespace zorvek {

// The panel of the oscilloscope window's buttons over its picture, in the
// client's pixels: no box goes under it.
inline constexpr QRect kScopePanelArea(408, 8, 105, 65);

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

struct CornerBox {
    QSize size;
    Corner preferred; // where it goes when the corners cover the curves alike
};

// What the boxes should leave visible, in the client's pixels: each curve's
// row at columns 0, 1, ... (x = kTraceLeft + c), a column covering the rows
// from its row to the one before it as the polyline does, and the time axis's
// row, which carries the time labels below it.
struct PictureContent {
    std::vector<std::vector<int>> curves;
    int axisY = 0;
};

// The corners' rectangles for boxes of these sizes, in the order given: clear
// of the amplitude labels on the left and of the window's buttons, top right.
// Of the ways to give each box a corner, the one whose boxes overlap least,
// then cover the fewest curve pixels, then the least of the time axis and its
// labels, then stand nearest their own corners: along the same edge first.
std::vector<QRect> placeCornerBoxes(QSize client, const std::vector<CornerBox> &boxes, const PictureContent &content);

// The curve pixels a rectangle covers.
int coveredCurvePixels(const QRect &area, const PictureContent &content);

} // namespace zorvek
