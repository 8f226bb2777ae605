#include "plots/PlotStyle.h"

#include "scope/Palette.h"

#include <QPainter>
#include <QPolygonF>

#include <array>

namespace zorvek {
namespace {

constexpr qreal kMarkerRadius = 3.5;

// The held runs' colours, the present run's blue and the exact curve's black
// left out; after six the colours come round again with other dashes.
constexpr std::array<QColor, 6> kHeldColours = {kOkabeOrange, kOkabeGreen,   kOkabeVermillion,
                                                kOkabePurple, kOkabeSkyBlue, kOkabeYellow};

QList<qreal> heldDashes(std::size_t index)
{
    switch (index % 4) {
    case 0:
        return {6, 2};
    case 1:
        return {1.5, 1.5};
    case 2:
        return {6, 2, 1.5, 2};
    default:
        return {10, 3};
    }
}

// By the method's row in kMethods: colours apart from the region view's
// vermillion points and black ink, and each with a line and marker of its own.
const auto kMethodStyles = std::to_array<CurveStyle>({
    {kOkabeOrange, {}, 1.5, Marker::Circle},
    {kOkabeBlue, {6, 2}, 1.5, Marker::Square},
    {kOkabeGreen, {1.5, 1.5}, 1.5, Marker::Triangle},
    {kOkabePurple, {6, 2, 1.5, 2}, 1.5, Marker::Diamond},
    {kOkabeSkyBlue, {10, 3}, 1.5, Marker::InvertedTriangle},
});
static_assert(std::tuple_size_v<decltype(kMethodStyles)> == kMethods.size(), "a style for each method");

} // namespace

CurveStyle presentRunStyle() { return {kOkabeBlue, {}, 2, Marker::None}; }

CurveStyle exactResponseStyle() { return {kOkabeBlack, {4, 3}, 1.5, Marker::None}; }

CurveStyle heldRunStyle(std::size_t index)
{
    return {kHeldColours[index % kHeldColours.size()], heldDashes(index), 1.5, Marker::None};
}

CurveStyle methodStyle(Method method) { return kMethodStyles[static_cast<std::size_t>(method)]; }

QPen penOf(const CurveStyle &style)
{
    QPen pen(style.colour, style.width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    if (!style.dashes.isEmpty())
        pen.setDashPattern(style.dashes);
    return pen;
}

void paintMarker(QPainter &painter, QPointF at, const CurveStyle &style)
{
    if (style.marker == Marker::None)
        return;
    painter.save();
    painter.setPen(QPen(style.colour, 1));
    painter.setBrush(style.colour);
    const qreal r = kMarkerRadius;
    switch (style.marker) {
    case Marker::Circle:
        painter.drawEllipse(at, r, r);
        break;
    case Marker::Square:
        painter.drawRect(QRectF(at - QPointF(r * 0.85, r * 0.85), QSizeF(1.7 * r, 1.7 * r)));
        break;
    case Marker::Triangle:
        painter.drawPolygon(
            QPolygonF({at + QPointF(0, -r * 1.15), at + QPointF(r, r * 0.75), at + QPointF(-r, r * 0.75)}));
        break;
    case Marker::InvertedTriangle:
        painter.drawPolygon(
            QPolygonF({at + QPointF(0, r * 1.15), at + QPointF(r, -r * 0.75), at + QPointF(-r, -r * 0.75)}));
        break;
    case Marker::Diamond:
        painter.drawPolygon(
            QPolygonF({at + QPointF(0, -r * 1.2), at + QPointF(r, 0), at + QPointF(0, r * 1.2), at + QPointF(-r, 0)}));
        break;
    case Marker::None:
        break;
    }
    painter.restore();
}

QRectF markerBounds(QPointF at)
{
    // The diamond's height, the tallest, with the pen's half width and a pixel.
    const qreal reach = 1.2 * kMarkerRadius + 1.5;
    return {at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)};
}

void paintSwatch(QPainter &painter, QPointF left, qreal length, const CurveStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(penOf(style));
    painter.drawLine(left, left + QPointF(length, 0));
    paintMarker(painter, left + QPointF(length / 2, 0), style);
    painter.restore();
}

} // namespace zorvek
