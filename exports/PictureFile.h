#pragma once

#include "files/FilePath.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// A picture as a file: PNG, SVG or BMP, by the extension.
namespace zorvek {

enum class PictureFormat { Png, Svg, Bmp };

// The format the path's extension names (case aside), or nothing.
std::optional<PictureFormat> pictureFormatOf(const FilePath &path);

// Writes the picture through a SaveFile, so that a failure leaves an old file
// as it was. PNG and BMP take raster (PNG at its pixel ratio); SVG is drawn by
// paint, in logical pixels of the given size, so that lines stay lines and
// labels stay text, under the title of what it shows («Осциллограф»). The
// whole file is made in memory first. Throws FileCreateError;
// OutOfMemoryError when the raster is null or memory runs out while the
// picture is drawn or encoded; Error for a path without a known extension.
void savePicture(const FilePath &path, const QImage &raster, QSize logicalSize, const QString &title,
                 const std::function<void(QPainter &)> &paint);

} // namespace zorvek
