/*
 * Draws an SVG from the program's resources over a filled background, at the pixel density asked
 * for.
 */
#include "widgets/Assets.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zorvek {

QPixmap renderAsset(const QString &name, QSize size, qreal devicePixelRatio, QColor background)
{
    return QPixmap::fromImage(renderAssetImage(name, size, devicePixelRatio, background));
}

QImage renderAssetImage(const QString &name, QSize size, qreal devicePixelRatio, QColor background)
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that painting is in logical units: 16×16 at ratio 2 is
    // 32×32 pixels, drawn through a 16×16 rectangle.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(background);
    QSvgRenderer renderer(QStringLiteral(":/assets/%1.svg").arg(name));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace zorvek
