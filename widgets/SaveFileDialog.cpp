/*
 * Sets up Qt's own file dialog for saving, with an optional picture preview, and holds helpers
 * that work on any QFileDialog. The constructor sets the options and keeps the default suffix in
 * step with the chosen filter; accept checks the folder before the base class does its own checks.
 * askForPath runs a dialog and puts the confirmed path back as its selection.
 */
#include "widgets/SaveFileDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace zorvek {
namespace {

constexpr QSize kPreviewSize(160, 120);

} // namespace

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &nameFilter, const QString &defaultSuffix,
                               const QString &fileName)
    : QFileDialog(parent, QString(), QDir::currentPath())
{
    setIconProvider(&m_icons);
    // Comes before the layout and the tree view are looked up, since those exist only in Qt's own
    // dialog, not in a native one.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(nameFilter);
    setDefaultSuffix(defaultSuffix);
    setFilter(filter() | QDir::Hidden);
    setSizeGripEnabled(true);
    selectFile(fileName);
    fitDetailColumns(*this);
    // Where there are several filters, the suffix follows the one chosen.
    connect(this, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        // For "BMP-шки (*.bmp)" star is 8 and end is 14, so the three characters from 11 on give
        // "bmp". A filter such as "(*)" has no match and leaves the suffix as it was.
        const qsizetype star = filter.indexOf(QLatin1String("(*."));
        const qsizetype end = filter.indexOf(QLatin1Char(')'), star);
        if (star >= 0 && end > star)
            setDefaultSuffix(filter.mid(star + 3, end - star - 3));
    });
}

void SaveFileDialog::addPicturePreview()
{
    // Without a grid layout there is nowhere to put the pane, and the dialog stays as it is.
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid)
        return;
    auto *pane = new QWidget(this);
    auto *column = new QVBoxLayout(pane);
    auto *picture = new QLabel(pane);
    picture->setObjectName(QStringLiteral("previewPicture"));
    picture->setFixedSize(kPreviewSize);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *size = new QLabel(pane);
    size->setObjectName(QStringLiteral("previewSize"));
    size->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    column->addWidget(size);
    column->addStretch();
    // The column count is one past the last column, so the pane lands to the right of everything
    // and spans all the rows.
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);

    // With the pane as context the connection ends when the pane goes, and the captured labels
    // with it.
    connect(this, &QFileDialog::currentChanged, pane, [picture, size](const QString &path) {
        const QImage image(path);
        if (image.isNull()) {
            picture->clear();
            size->clear();
            return;
        }
        // The picture is fitted into 156 by 116, inside the label's frame: one of 1560 x 580 is
        // shown at 156 x 58, while the text gives its full size.
        picture->setPixmap(QPixmap::fromImage(
            image.scaled(kPreviewSize - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        size->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    });
}

void SaveFileDialog::accept()
{
    const QString chosen = selectedFiles().value(0);
    const QFileInfo file(chosen);
    // An empty selection or a folder goes straight to the base class. Returning after the warning
    // keeps the dialog open, so the name can be corrected.
    if (!chosen.isEmpty() && !file.isDir() && !file.absoluteDir().exists()) {
        QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("The folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(file.absolutePath())));
        return;
    }
    QFileDialog::accept();
}

void fitDetailColumns(QFileDialog &dialog)
{
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        // Starts at 1 so that the first column keeps its own resize mode.
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

std::optional<QString> askForPath(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString path = dialog.selectedFiles().value(0);
    // The dialog opens with the full path last confirmed.
    dialog.selectFile(path);
    return path;
}

} // namespace zorvek
