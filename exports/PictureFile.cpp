#include "exports/PictureFile.h"

#include "files/BmpFile.h"
#include "files/SaveFile.h"
#include "model/Errors.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include <new>
#include <string>

namespace zorvek {
namespace {

// Written into memory, an encoder or a painter fails only for want of it.
QByteArray pngOf(const QImage &raster)
{
    if (raster.isNull())
        throw OutOfMemoryError();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!raster.save(&buffer, "PNG"))
        throw OutOfMemoryError();
    return bytes;
}

QByteArray svgOf(QSize logicalSize, const std::function<void(QPainter &)> &paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    // Its size is written in millimetres: at 96 dots per inch, as
    // browsers and drawing programs count, a pixel stays a pixel.
    svg.setResolution(96);
    svg.setSize(logicalSize);
    svg.setViewBox(QRect(QPoint(0, 0), logicalSize));
    svg.setTitle(QStringLiteral("Осциллограф"));
    svg.setDescription(QStringLiteral("Zorvek"));
    QPainter painter;
    if (!painter.begin(&svg))
        throw OutOfMemoryError();
    paint(painter);
    // The generator writes the whole document when the painting ends.
    if (!painter.end())
        throw OutOfMemoryError();
    return bytes;
}

} // namespace

std::optional<PictureFormat> pictureFormatOf(const FilePath &path)
{
    const std::string &name = path.bytes();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string suffix = name.substr(dot + 1);
    for (char &c : suffix)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (suffix == "png")
        return PictureFormat::Png;
    if (suffix == "svg")
        return PictureFormat::Svg;
    if (suffix == "bmp")
        return PictureFormat::Bmp;
    return std::nullopt;
}

void savePicture(const FilePath &path, const QImage &raster, QSize logicalSize,
                 const std::function<void(QPainter &)> &paint)
{
    const auto format = pictureFormatOf(path);
    if (!format)
        throw Error("Cannot tell the picture format of \"" + path.bytes() + "\": use .png, .svg or .bmp");
    try {
        if (*format == PictureFormat::Bmp)
            saveBmp(raster, path);
        else
            saveFile(*format == PictureFormat::Png ? pngOf(raster) : svgOf(logicalSize, paint), path);
    } catch (const std::bad_alloc &) {
        throw OutOfMemoryError();
    }
}

} // namespace zorvek
