/*
 * A file dialog set up in its constructor to pick one existing file, with a second filter that
 * lets any name through.
 */
#include "widgets/OpenFileDialog.h"

#include "widgets/SaveFileDialog.h"

namespace zorvek {

OpenFileDialog::OpenFileDialog(QWidget *parent, const QString &title, const QString &nameFilter)
    : QFileDialog(parent, title, QDir::currentPath())
{
    setIconProvider(&m_icons);
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilters({nameFilter, QStringLiteral("Все файлы (*)")});
    // Adds to the filter already set, so its other flags stay.
    setFilter(filter() | QDir::Hidden);
    setSizeGripEnabled(true);
    fitDetailColumns(*this);
}

} // namespace zorvek
