#include "documents/DocumentError.h"

namespace zorvek {

DocumentError::DocumentError(const QString &pattern, const QString &path, const QString &fault)
    : Error(pattern.arg(path, fault).toStdString()),
      m_shown(pattern.arg(QString::fromStdString(isolated(path.toStdString())), fault).toStdString())
{}

QString quotedText(const QString &text)
{
    return QStringLiteral("«%1»").arg(QString::fromStdString(isolated(text.toStdString())));
}

} // namespace zorvek
