/*
 * Picks a picture's format from the path's extension, then writes it in that format. The format is
 * settled first, so an unknown extension throws before paint is called or a file is touched. PNG
 * and SVG become bytes handed to saveFile, while BMP passes the raster straight to saveBmp.
 */
#include "exports/PictureFile.h"

#include "exports/SvgPicture.h"
#include "files/BmpFile.h"
#include "files/SaveFile.h"
#include "model/Errors.h"

#include <QBuffer>

#include <new>
#include <string>

namespace zorvek {
namespace {

// Written into memory, an encoder or a painter fails only for want of it.
QByteArray pngOf(const QImage &raster)
{
    // Qt gives a null QImage when it cannot allocate the pixels, so null is reported as lack of
    // memory.
    if (raster.isNull())
        throw OutOfMemoryError();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!raster.save(&buffer, "PNG"))
        throw OutOfMemoryError();
    return bytes;
}

} // namespace

std::optional<PictureFormat> pictureFormatOf(const FilePath &path)
{
    const std::string &name = path.bytes();
    const std::size_t dot = name.rfind('.');
    // A '/' after the last dot puts that dot in a directory's name: "/a.b/plot" has no extension.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string suffix = name.substr(dot + 1);
    // Only A to Z are folded, so the result does not depend on the locale: "PNG" becomes "png".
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

void savePicture(const FilePath &path, const QImage &raster, QSize logicalSize, const QString &title,
                 const std::function<void(QPainter &)> &paint)
{
    const auto format = pictureFormatOf(path);
    if (!format)
        throw Error("Cannot tell the picture format of \"" + path.bytes() + "\": use .png, .svg or .bmp");
    try {
        // Only the chosen branch runs: paint is called for SVG alone, which leaves raster unused.
        if (*format == PictureFormat::Bmp)
            saveBmp(raster, path);
        else
            saveFile(*format == PictureFormat::Png ? pngOf(raster)
                                                   : svgPicture(logicalSize, title, QStringLiteral("Zorvek"), paint),
                     path);
    } catch (const std::bad_alloc &) {
        throw OutOfMemoryError();
    }
}

} // namespace zorvek
