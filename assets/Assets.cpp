/*
 * Draws named SVG resources, with paintAsset doing the drawing for both raster forms: the pixmap
 * is made from the image, and the image from a painter on it.
 */
#include "assets/Assets.h"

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
    // Set before painting, so that the target stays in logical pixels: 32×32 at ratio 2 fills
    // 64×64.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(background);
    QPainter painter(&image);
    paintAsset(painter, name, QRectF(QPointF(0, 0), size));
    return image;
}

void paintAsset(QPainter &painter, const QString &name, const QRectF &target)
{
    QSvgRenderer renderer(QStringLiteral(":/assets/%1.svg").arg(name));
    renderer.render(&painter, target);
}

} // namespace zorvek
