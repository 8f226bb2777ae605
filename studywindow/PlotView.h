#pragma once

#include "plots/PlotFrame.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// One plot of the study window: it paints with a plain painter function and
// turns the mouse and the keys into zooms, pans and cursor moves of the pane
// under the pointer, which the window applies to its own ranges.
namespace zorvek {

class PlotView : public QWidget {
    Q_OBJECT

public:
    // Paints the plot on any painter at a size, and says where it put it.
    using Painter = std::function<PlotLayout(QPainter &, QSize)>;

    explicit PlotView(QWidget *parent);

    void setPainter(Painter painter);

    // Where the last painting put everything.
    const PlotLayout &lastLayout() const { return m_layout; }
    // The axes as they will be painted next, so that a drag's next move
    // starts from them before the plot is painted again: x in every pane,
    // y in the one given.
    void moveAxes(std::size_t pane, const PlotAxis &x, const PlotAxis &y);

    // The plot as the screen shows it, at this pixel ratio, painted afresh.
    QImage picture(qreal ratio) const;
    // Paints the plot at the widget's size on another surface.
    void paintOn(QPainter &painter) const;

    // The pane under the point, or none.
    std::optional<std::size_t> paneAt(QPointF at) const;

    // Answers whether a left press at the point takes a cursor, which the
    // drag then moves; unset where the plot has none.
    std::function<bool(QPointF)> takeCursor;

signals:
    void zoomed(std::size_t pane, QPointF at, double factor);
    void boxed(std::size_t pane, QRectF area);
    void panned(std::size_t pane, QPointF by);
    void cursorDragged(QPointF at);
    // The arrow keys and Space while the plot has the focus.
    void cursorKey(int key, Qt::KeyboardModifiers modifiers);
    void menuRequested(QPoint globalAt);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    enum class Drag { None, Box, Pan, Cursor };

    Painter m_painter;
    PlotLayout m_layout;
    Drag m_drag = Drag::None;
    std::size_t m_dragPane = 0;
    QPointF m_pressedAt;
    QPointF m_lastAt;
    bool m_moved = false;
};

} // namespace zorvek
