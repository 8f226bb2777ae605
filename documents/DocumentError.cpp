#include "documents/DocumentError.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvek {
namespace {

// The pattern with its %1 and %2 put in, in one pass so that neither brings
// placeholders of its own: the name as its bytes are, the fault as UTF-8.
std::string filled(const QString &pattern, std::string_view name, const QString &fault)
{
    const std::string text = pattern.toStdString();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            if (text[++i] == '1')
                out.append(name);
            else
                out.append(fault.toStdString());
        } else {
            out += text[i];
        }
    }
    return out;
}

// An open file, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int fd) : m_fd(fd) {}
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    ~OpenFile() { ::close(m_fd); }

private:
    int m_fd;
};

// Read at a time from a pipe, or from a file that does not tell its size.
constexpr qsizetype kReadPiece = qsizetype{64} << 10;

} // namespace

DocumentError::DocumentError(const QString &pattern, const FilePath &path, const QString &fault)
    : Error(filled(pattern, path.bytes(), fault)), m_shown(filled(pattern, isolated(path.bytes()), fault))
{}

QByteArray readDocument(const FilePath &path, const QString &pattern, Pipes pipes)
{
    const auto refused = [&path, &pattern](const QString &fault) { return DocumentError(pattern, path, fault); };
    const auto failed = [&refused](int error) { return refused(qt_error_string(error)); };
    const auto tooLarge = [&refused] {
        return refused(QStringLiteral("файл больше %1 МиБ").arg(kMaxDocumentSize >> 20));
    };
    const char *name = path.bytes().c_str();
    // A pipe the user named waits for its writer at open, as any tool's
    // does; anything else opens at once, and a device or a refused pipe
    // goes unread.
    struct stat status {};
    const bool namedPipe = pipes == Pipes::Read && ::stat(name, &status) == 0 && S_ISFIFO(status.st_mode);
    int fd = -1;
    do
        fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | (namedPipe ? 0 : O_NONBLOCK));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw failed(errno);
    const OpenFile file(fd);
    if (::fstat(fd, &status) != 0)
        throw failed(errno);
    if (S_ISDIR(status.st_mode))
        throw failed(EISDIR);
    const bool regular = S_ISREG(status.st_mode);
    if (!regular && !(pipes == Pipes::Read && S_ISFIFO(status.st_mode)))
        throw refused(QStringLiteral("это не обычный файл"));
    if (status.st_size > kMaxDocumentSize)
        throw tooLarge();
    // A pipe opened without waiting, one that took the name's place since
    // it was looked at, waits for its data as a named one does.
    if (!regular && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        throw failed(errno);

    // One byte beyond the limit tells a file that grew, or a pipe that goes
    // on, from one that ends there.
    QByteArray bytes;
    bytes.reserve(regular ? static_cast<qsizetype>(status.st_size) + 1 : kReadPiece);
    for (;;) {
        const qsizetype at = bytes.size();
        const qsizetype room = bytes.capacity() - at;
        const qsizetype wanted = std::min(room > 0 ? room : kReadPiece, kMaxDocumentSize + 1 - at);
        bytes.resize(at + wanted);
        const ssize_t got = ::read(fd, bytes.data() + at, static_cast<std::size_t>(wanted));
        const int error = errno;
        bytes.resize(at + std::max<qsizetype>(got, 0));
        if (got < 0 && error == EINTR)
            continue;
        if (got < 0)
            throw failed(error);
        if (got == 0)
            return bytes;
        if (bytes.size() > kMaxDocumentSize)
            throw tooLarge();
    }
}

QString excerpt(const QString &text)
{
    qsizetype end = 0;
    for (qsizetype characters = 0; end < text.size(); ++characters) {
        if (characters == kExcerptLength)
            return text.first(end) + QStringLiteral("…");
        // A character beyond the first plane takes two units, kept together.
        end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
    }
    return text;
}

QString quotedText(const QString &text)
{
    return QStringLiteral("«%1»").arg(QString::fromStdString(isolated(excerpt(text).toStdString())));
}

} // namespace zorvek
