/*
 * Renders a named SVG resource into a pixmap: 32×32 at ratio 1.5 has 48×48 device pixels, while
 * the painter still draws in logical ones.
 */
#include "app/Assets.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zorvek {

QPixmap renderAsset(const QString &name, QSize size, qreal devicePixelRatio, QColor background)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(background);
    QSvgRenderer renderer(QStringLiteral(":/assets/%1.svg").arg(name));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return pixmap;
}

} // namespace zorvek
