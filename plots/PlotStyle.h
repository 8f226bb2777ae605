#pragma once

#include "model/Methods.h"

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>

class QPainter;

// How each curve of the study window's plots is drawn: a colour of the
// Okabe–Ito set, a line style and a marker, so that no curve is told from
// another by its colour alone.
namespace zorvek {

enum class Marker { None, Circle, Square, Triangle, Diamond, InvertedTriangle };

struct CurveStyle {
    QColor colour;
    QList<qreal> dashes; // in pen widths; empty for a solid line
    qreal width = 1.5;   // px
    Marker marker = Marker::None;
};

// The response view: the run being studied, the exact response over it, and
// the held runs in the order they were held (index 0, 1, ...); no two alike.
CurveStyle presentRunStyle();
CurveStyle exactResponseStyle();
CurveStyle heldRunStyle(std::size_t index);

// The error and region views: one per method, by its row in kMethods.
CurveStyle methodStyle(Method method);

QPen penOf(const CurveStyle &style);

// The style's marker centred at at, filled in its colour, about 7 px across.
void paintMarker(QPainter &painter, QPointF at, const CurveStyle &style);

// What any marker centred at at covers, its pen and antialiasing included.
QRectF markerBounds(QPointF at);

// A short stretch of the curve's line, its marker in the middle: what the
// key shows before a curve's name.
void paintSwatch(QPainter &painter, QPointF left, qreal length, const CurveStyle &style);

} // namespace zorvek
