#pragma once

#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

#include <optional>

namespace zorvek {

// The program's save dialog: the toolkit's own (not the desktop's), opening
// in the working folder, asking before it overwrites a file, showing hidden
// files, and refusing a name in a folder that does not exist rather than
// leaving that to the save. It keeps what it last browsed while it lives.
class SaveFileDialog : public QFileDialog {
public:
    // nameFilter: as "BMP-шки (*.bmp)"; defaultSuffix without the dot.
    SaveFileDialog(QWidget *parent, const QString &nameFilter, const QString &defaultSuffix, const QString &fileName);

    // Adds a pane beside the file list with the selected picture and its size.
    void addPicturePreview();

    void accept() override;

private:
    // Names a file's type by its extension alone: sniffing the contents would
    // block the window on a pipe or a device file in the folder shown.
    class ExtensionIcons : public QFileIconProvider {
    public:
        QIcon icon(const QFileInfo &info) const override;
        QString type(const QFileInfo &info) const override;

    private:
        QMimeDatabase m_types;
    };

    ExtensionIcons m_icons;
};

// Runs the dialog: the path chosen, which the dialog opens with next time, or
// nothing when it was cancelled.
std::optional<QString> askForPath(QFileDialog &dialog);

} // namespace zorvek
