#include "exports/PictureFile.h"

#include "files/BmpFile.h"
#include "files/SaveFile.h"
#include "model/Errors.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QSvgGenerator>

namespace zorvek {

std::optional<PictureFormat> pictureFormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return PictureFormat::Png;
    if (suffix == QLatin1String("svg"))
        return PictureFormat::Svg;
    if (suffix == QLatin1String("bmp"))
        return PictureFormat::Bmp;
    return std::nullopt;
}

void savePicture(const QString &path, const QImage &raster, QSize logicalSize,
                 const std::function<void(QPainter &)> &paint)
{
    const auto format = pictureFormatOf(path);
    if (!format)
        throw Error(
            QStringLiteral("Cannot tell the picture format of \"%1\": use .png, .svg or .bmp").arg(path).toStdString());
    if (*format == PictureFormat::Bmp) {
        saveBmp(raster, path);
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (*format == PictureFormat::Png) {
        raster.save(&buffer, "PNG");
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        // Its size is written in millimetres: at 96 dots per inch, as
        // browsers and drawing programs count, a pixel stays a pixel.
        svg.setResolution(96);
        svg.setSize(logicalSize);
        svg.setViewBox(QRect(QPoint(0, 0), logicalSize));
        svg.setTitle(QStringLiteral("Осциллограф"));
        svg.setDescription(QStringLiteral("Zorvek"));
        QPainter painter(&svg);
        paint(painter);
    }
    buffer.close();
    saveFile(bytes, path);
}

} // namespace zorvek
