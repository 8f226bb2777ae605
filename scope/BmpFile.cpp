/*
 * Encodes an image as an uncompressed 24-bit BMP in memory and writes byte arrays to disk through
 * QSaveFile, which fills a temporary file and replaces the target only on commit. saveFile keeps
 * the order the steps need: open, write everything, commit. Each step throws FileCreateError when
 * it fails, and a failure before the commit leaves an old file untouched.
 */
#include "scope/BmpFile.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cerrno>
#include <cstdint>

namespace zorvek {
namespace {

constexpr qsizetype kFileHeaderSize = 14;
constexpr qsizetype kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre = 3780; // 96 dpi

// Low byte first, as BMP wants, whatever the machine's own order. Returns the place after the
// value, so that calls chain.
char *put16(char *at, std::uint16_t value)
{
    *at++ = static_cast<char>(value & 0xff);
    *at++ = static_cast<char>(value >> 8);
    return at;
}

char *put32(char *at, std::uint32_t value)
{
    // For example, 3780 is 0x0EC4 and is written as C4 0E 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        *at++ = static_cast<char>((value >> shift) & 0xff);
    return at;
}

} // namespace

void openForSave(QSaveFile &file, const QString &path)
{
    // Unbuffered: a failing write then shows in write() itself. A buffered
    // one can fail in the flush inside commit(), which renames regardless.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    // Qt words a directory in its own way; the system would say EISDIR.
    throw FileCreateError(path, QFileInfo(path).isDir() ? qt_error_string(EISDIR) : file.errorString());
}

void commitSave(QSaveFile &file, const QString &path)
{
    if (!file.commit())
        throw FileCreateError(path, file.errorString());
}

// Both texts replace %1 and %2 in one call of arg, so a path that itself contains "%2" stays as it
// is. The second text differs in passing the path through isolated().
FileCreateError::FileCreateError(const QString &path, const QString &reason)
    : Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason).toStdString()),
      m_shown(QStringLiteral("Cannot create file \"%1\". %2")
                  .arg(QString::fromStdString(isolated(path.toStdString())), reason)
                  .toStdString())
{}

QByteArray encodeBmp(const QImage &image)
{
    // Gives every pixel the 32-bit layout that the QRgb cast below relies on, whatever format the
    // image came in.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16, a width of 4
    // takes its 12. Computed in qsizetype so that a wide image does not overflow int.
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

    // Starts from the last scan line, to match the positive height in the header.
    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        char *pixel = at;
        for (int x = 0; x < width; ++x) {
            *pixel++ = static_cast<char>(qBlue(line[x]));
            *pixel++ = static_cast<char>(qGreen(line[x]));
            *pixel++ = static_cast<char>(qRed(line[x]));
        }
        // Steps by the padded size, not to where pixel stopped, so that the next row starts on its
        // 4-byte boundary.
        at += rowSize; // the padding stays zero
    }
    return bmp;
}

void writeAll(QSaveFile &file, const QString &path, const char *bytes, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(bytes, size);
        // A write may take only part of the bytes, and the loop goes on with the rest. Zero counts
        // as a failure too, or the loop would never end.
        if (written <= 0) {
            // Read before the cancelling, so that the reason is that of the failed write.
            const QString reason = file.errorString();
            file.cancelWriting();
            throw FileCreateError(path, reason);
        }
        bytes += written;
        size -= written;
    }
}

void saveBmp(const QImage &image, const QString &path) { saveFile(encodeBmp(image), path); }

void saveFile(const QByteArray &bytes, const QString &path)
{
    // If a step below throws, the object is destroyed without a commit and its temporary file is
    // discarded.
    QSaveFile file(path);
    openForSave(file, path);
    writeAll(file, path, bytes.constData(), bytes.size());
    commitSave(file, path);
}

} // namespace zorvek
