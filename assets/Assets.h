#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

namespace zorvek {

// One of our pictures (":/assets/<name>.svg"), rendered at its design size
// in logical pixels and sharp at the given pixel ratio.
QPixmap renderAsset(const QString &name, QSize size, qreal devicePixelRatio, QColor background = Qt::transparent);

// The same as an image, which may be rendered on any thread.
QImage renderAssetImage(const QString &name, QSize size, qreal devicePixelRatio, QColor background = Qt::transparent);

// The same drawn as vectors into target on any painter, so that a PDF keeps
// its lines as lines and its labels as text.
void paintAsset(QPainter &painter, const QString &name, const QRectF &target);

} // namespace zorvek
