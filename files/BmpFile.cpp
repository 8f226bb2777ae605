/*
 * Builds a BMP file in memory from a QImage and hands the bytes to saveFile. The buffer gets its
 * final size first, and one write position then moves through it: the put helpers fill both
 * headers field by field, and the pixel rows follow. The header fields must add up to exactly the
 * 54 bytes that offset counts, or the rows start in the wrong place.
 */
#include "files/BmpFile.h"

#include "files/SaveFile.h"
#include "model/Errors.h"

#include <QImage>

#include <cstdint>

namespace zorvek {
namespace {

constexpr qsizetype kFileHeaderSize = 14;
constexpr qsizetype kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre = 3780; // 96 dpi

char *put16(char *at, std::uint16_t value)
{
    *at++ = static_cast<char>(value & 0xff);
    *at++ = static_cast<char>(value >> 8);
    return at;
}

// Low byte first whatever the host's byte order: 3780, 0xEC4, becomes C4 0E 00 00. Returns the
// position after the field, so that calls follow on.
char *put32(char *at, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        *at++ = static_cast<char>((value >> shift) & 0xff);
    return at;
}

} // namespace

QByteArray encodeBmp(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        throw OutOfMemoryError();
    const int width = rgb.width();
    const int height = rgb.height();
    // Rounded up to a multiple of 4: a width of 5 gives 15 bytes, and 18 / 4 * 4 = 16.
    const qsizetype rowSize = (qsizetype{width} * 3 + 3) / 4 * 4;
    const qsizetype pixelBytes = rowSize * height;
    const qsizetype offset = kFileHeaderSize + kInfoHeaderSize;

    QByteArray bmp(offset + pixelBytes, '\0');
    char *at = bmp.data();
    *at++ = 'B';
    *at++ = 'M';
    at = put32(at, static_cast<std::uint32_t>(bmp.size()));
    at = put32(at, 0); // two reserved words
    at = put32(at, static_cast<std::uint32_t>(offset));

    at = put32(at, static_cast<std::uint32_t>(kInfoHeaderSize));
    at = put32(at, static_cast<std::uint32_t>(width));
    at = put32(at, static_cast<std::uint32_t>(height)); // positive: bottom row first
    at = put16(at, 1);                                  // planes
    at = put16(at, 24);                                 // bits per pixel
    at = put32(at, 0);                                  // BI_RGB, uncompressed
    at = put32(at, static_cast<std::uint32_t>(pixelBytes));
    at = put32(at, kPixelsPerMetre);
    at = put32(at, kPixelsPerMetre);
    at = put32(at, 0); // colours used
    at = put32(at, 0); // important colours

    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        char *pixel = at;
        for (int x = 0; x < width; ++x) {
            *pixel++ = static_cast<char>(qBlue(line[x]));
            *pixel++ = static_cast<char>(qGreen(line[x]));
            *pixel++ = static_cast<char>(qRed(line[x]));
        }
        // Steps from the row's start, not from pixel, which stops short of the padding.
        at += rowSize; // the padding stays zero
    }
    return bmp;
}

void saveBmp(const QImage &image, const FilePath &path) { saveFile(encodeBmp(image), path); }

} // namespace zorvek
