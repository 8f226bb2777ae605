#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace zorvek {

// Names a file's type in the file dialogs by its extension alone: sniffing
// the contents would block the window on a pipe or a device file in the
// folder shown.
class ExtensionIcons : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    QMimeDatabase m_types;
};

} // namespace zorvek
