/*
 * Paints one plot through the function it is given and remembers the layout that function returns.
 * Mouse and key events are matched against that layout to find the pane they mean, then sent out
 * as signals; the view changes no range itself. A press picks the kind of drag, moves feed it and
 * the release ends it, with m_pressedAt, m_lastAt and m_moved carrying the state between them.
 * Until the first paint there are no panes, so zooms and pans do nothing.
 */
#include "studywindow/PlotView.h"

#include "scope/Palette.h"
#include "widgets/Colours.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace zorvek {
namespace {

// One notch of the wheel, and a plus or minus key, zoom by this much.
constexpr double kZoomStep = 0.8;
// A drag shorter than this is a click.
constexpr double kClickReach = 4;
// The focus frame's width, in logical pixels.
constexpr int kFocusWidth = 2;

} // namespace

PlotView::PlotView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent() has to cover the whole widget, even when
    // no painter is set.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive only while a button is held, which is all the drags need.
    setMouseTracking(false);
    setMinimumSize(240, 180);
}

void PlotView::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

QImage PlotView::picture(qreal ratio) const
{
    // The image is sized in device pixels: a widget of 240 by 180 at ratio 2 gives 480 by 360,
    // while painting still uses the widget's coordinates.
    QImage image(size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kPlotBackground);
    QPainter painter(&image);
    // The layout from this painting is dropped, so taking a picture does not disturb the one the
    // mouse is matched against.
    paintOn(painter);
    return image;
}

void PlotView::paintOn(QPainter &painter) const
{
    if (m_painter)
        m_painter(painter, size());
}

void PlotView::moveAxes(std::size_t pane, const PlotAxis &x, const PlotAxis &y)
{
    for (PlacedPane &placed : m_layout.panes)
        placed.x = x;
    if (pane < m_layout.panes.size())
        m_layout.panes[pane].y = y;
}

std::optional<std::size_t> PlotView::paneAt(QPointF at) const
{
    for (std::size_t i = 0; i < m_layout.panes.size(); ++i)
        if (m_layout.panes[i].area.contains(at))
            return i;
    return std::nullopt;
}

void PlotView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_painter)
        m_layout = m_painter(painter, size());
    else
        painter.fillRect(rect(), kPlotBackground);
    if (m_drag == Drag::Box) {
        painter.setPen(QPen(kPlotCursor, 1, Qt::DashLine));
        painter.setBrush(QColor(0, 114, 178, 30));
        painter.drawRect(QRectF(m_pressedAt, m_lastAt).normalized());
    }
    if (hasFocus()) {
        // On the white paper whatever the palette: a frame of its own colour.
        const QRectF edge =
            QRectF(rect()).adjusted(kFocusWidth / 2.0, kFocusWidth / 2.0, -kFocusWidth / 2.0, -kFocusWidth / 2.0);
        painter.setPen(QPen(kFocusOnLight, kFocusWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(edge);
    }
}

void PlotView::wheelEvent(QWheelEvent *event)
{
    const QPointF at = event->position();
    const auto pane = paneAt(at);
    // Qt counts 120 units to a notch; a fine wheel sending 60 gives half a notch and a factor of
    // 0.8 to the power 0.5, about 0.89.
    const double notches = event->angleDelta().y() / 120.0;
    if (!pane || notches == 0) {
        event->ignore();
        return;
    }
    emit zoomed(*pane, at, std::pow(kZoomStep, notches));
    event->accept();
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    m_pressedAt = m_lastAt = at;
    m_moved = false;
    const auto pane = paneAt(at);
    // The cursor is asked first, because a left press on it would otherwise start a zoom box in
    // the same pane.
    if (event->button() == Qt::LeftButton && takeCursor && takeCursor(at)) {
        m_drag = Drag::Cursor;
    } else if (pane && event->button() == Qt::LeftButton) {
        m_drag = Drag::Box;
        m_dragPane = *pane;
    } else if (pane && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        m_drag = Drag::Pan;
        m_dragPane = *pane;
    } else {
        QWidget::mousePressEvent(event);
    }
}

void PlotView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // Once set it stays set, so a drag that returns to where it began is still a drag and not a
    // click.
    m_moved = m_moved || (at - m_pressedAt).manhattanLength() >= kClickReach;
    switch (m_drag) {
    case Drag::Cursor:
        emit cursorDragged(at);
        break;
    case Drag::Box:
        m_lastAt = at;
        update();
        break;
    case Drag::Pan:
        if (m_moved) {
            // Sends the shift since the last signal, not since the press. m_lastAt waits at the
            // press until the drag counts as one, so the first signal carries the whole way.
            emit panned(m_dragPane, at - m_lastAt);
            m_lastAt = at;
        }
        break;
    case Drag::None:
        QWidget::mouseMoveEvent(event);
        break;
    }
}

void PlotView::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = m_drag;
    // Cleared before the signals go out, so that a repaint they cause no longer shows the dashed
    // box.
    m_drag = Drag::None;
    if (drag == Drag::Box) {
        update();
        if (m_moved)
            emit boxed(m_dragPane, QRectF(m_pressedAt, event->position()).normalized());
    } else if (drag == Drag::Pan && !m_moved && event->button() == Qt::RightButton) {
        // Opened on release, because at the press it is not yet known whether the right button
        // will pan.
        emit menuRequested(event->globalPosition().toPoint());
    }
    QWidget::mouseReleaseEvent(event);
}

void PlotView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Space:
        emit cursorKey(event->key(), event->modifiers());
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        // About the middle of the first pane, for those without a mouse.
        if (!m_layout.panes.empty())
            emit zoomed(0, m_layout.panes.front().area.center(),
                        event->key() == Qt::Key_Minus ? 1 / kZoomStep : kZoomStep);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PlotView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard; the mouse's right button pans, and a right click
    // without a drag opens the menu on release.
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit menuRequested(mapToGlobal(rect().center()));
    else if (!paneAt(event->pos()))
        emit menuRequested(event->globalPos());
    event->accept();
}

} // namespace zorvek
