#pragma once

#include "widgets/ExtensionIcons.h"

#include <QFileDialog>

namespace zorvek {

// The program's open dialog, a sibling of SaveFileDialog: the toolkit's own,
// opening in the working folder, for one existing file, showing hidden files.
// It keeps what it last browsed while it lives; askForPath runs it.
class OpenFileDialog : public QFileDialog {
public:
    // nameFilter: as "Значения Zorvek (*.zorvek)".
    OpenFileDialog(QWidget *parent, const QString &title, const QString &nameFilter);

private:
    ExtensionIcons m_icons;
};

} // namespace zorvek
