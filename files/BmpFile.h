#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace zorvek {

// An uncompressed Windows BMP: 14-byte file header, 40-byte information
// header, 24 bits per pixel, rows bottom-up padded to 4 bytes.
QByteArray encodeBmp(const QImage &image);

// Writes the picture to path through a temporary file, so that a failure
// never leaves a partial file where an old one was. Throws FileCreateError.
void saveBmp(const QImage &image, const QString &path);

} // namespace zorvek
