#pragma once

#include "files/FilePath.h"

#include <QByteArray>

class QImage;

namespace zorvek {

// An uncompressed Windows BMP: 14-byte file header, 40-byte information
// header, 24 bits per pixel, rows bottom-up padded to 4 bytes. Throws
// OutOfMemoryError for a null image, which is what an image that could not be
// allocated is.
QByteArray encodeBmp(const QImage &image);

// Writes the picture to path through a SaveFile, so that a failure never
// leaves a partial file where an old one was. Throws FileCreateError.
void saveBmp(const QImage &image, const FilePath &path);

} // namespace zorvek
