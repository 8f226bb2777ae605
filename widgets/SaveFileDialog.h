#pragma once

#include "widgets/ExtensionIcons.h"

#include <QFileDialog>

#include <optional>

namespace zorvek {

// The program's save dialog: the toolkit's own (not the desktop's), opening
// in the working folder, asking before it overwrites a file, showing hidden
// files, and refusing a name in a folder that does not exist rather than
// leaving that to the save. It keeps what it last browsed while it lives.
class SaveFileDialog : public QFileDialog {
public:
    // nameFilter: as "BMP-шки (*.bmp)", or several parted by ";;", the
    // suffix then following the one chosen; defaultSuffix without the dot.
    SaveFileDialog(QWidget *parent, const QString &nameFilter, const QString &defaultSuffix, const QString &fileName);

    // Adds a pane beside the file list with the selected picture and its size.
    void addPicturePreview();

    void accept() override;

private:
    ExtensionIcons m_icons;
};

// The detail view's columns take the width of what they show, in any
// language, rather than cutting the size off.
void fitDetailColumns(QFileDialog &dialog);

// Runs the dialog: the path chosen, which the dialog opens with next time, or
// nothing when it was cancelled.
std::optional<QString> askForPath(QFileDialog &dialog);

} // namespace zorvek
