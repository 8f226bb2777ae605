/*
 * Shows the oscilloscope window from a picture held in an image. Drawing code paints on that image
 * and calls surfaceDrawn, which asks for a repaint; paintEvent only copies the damaged part, so
 * uncovering the window needs no new drawing. Hiding the window from the program blacks the image,
 * and showing it places the window and, if the pixel ratio has changed, allocates a new image
 * first. A screenshot grabs the window, asks for a name in one reused save dialog and writes a
 * BMP.
 */
#include "scope/Unit3.h"

#include "app/Assets.h"
#include "app/ErrorBox.h"
#include "app/Fonts.h"
#include "app/FramePlacement.h"
#include "scope/BmpFile.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

// Null until the constructor runs; DrawGraticule and DrawTrace test it before drawing.
TForm3 *Form3 = nullptr;

namespace {

// Equal to kScopeClientSize in scope/ScopePicture.h but separate from it, so a change to one does
// not carry over.
constexpr QSize kClientSize(517, 323);
constexpr QSize kPreviewSize(160, 120);

// The save dialog, which refuses a name in a folder that does not exist
// rather than leaving that to the save.
class SavePictureDialog : public QFileDialog {
public:
    // Opens in the working folder, not wherever the toolkit last browsed.
    explicit SavePictureDialog(QWidget *parent) : QFileDialog(parent, QString(), QDir::currentPath())
    {
        // The dialog takes no ownership of the provider, hence a member.
        setIconProvider(&m_icons);
    }

    void accept() override
    {
        const QString chosen = selectedFiles().value(0);
        const QFileInfo file(chosen);
        // Only a non-empty name that is not a folder is checked here; the rest is left to
        // QFileDialog::accept. Returning without calling it keeps the dialog open for another
        // name.
        if (!chosen.isEmpty() && !file.isDir() && !file.absoluteDir().exists()) {
            QMessageBox::warning(
                this, windowTitle(),
                QStringLiteral("The folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(file.absolutePath())));
            return;
        }
        QFileDialog::accept();
    }

private:
    // Names a file's type by its extension alone: sniffing the contents would
    // block the window on a pipe or a device file in the folder shown.
    class ExtensionIcons : public QFileIconProvider {
    public:
        QIcon icon(const QFileInfo &info) const override
        {
            return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
        }
        QString type(const QFileInfo &info) const override
        {
            if (info.isDir())
                return QStringLiteral("Folder");
            return m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
        }

    private:
        QMimeDatabase m_types;
    };

    ExtensionIcons m_icons;
};

// A pane beside the file list showing the selected picture and its size.
void addPreviewPane(QFileDialog *dialog)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
    // The pane extends the grid of the toolkit's own dialog; a dialog laid out otherwise goes
    // without a preview.
    if (!grid)
        return;
    auto *pane = new QWidget(dialog);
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
    // columnCount() is one past the last column: with columns 0 to 2 the pane takes column 3,
    // across all rows.
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);

    QObject::connect(dialog, &QFileDialog::currentChanged, pane, [picture, size](const QString &path) {
        const QImage image(path);
        // A folder, or a file that cannot be read as a picture, clears the previous preview.
        if (image.isNull()) {
            picture->clear();
            size->clear();
            return;
        }
        // Four pixels less each way leave room for the frame: a 517 x 323 picture is fitted into
        // 156 x 116 and becomes 156 x 97.
        picture->setPixmap(QPixmap::fromImage(
            image.scaled(kPreviewSize - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        size->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    });
}

} // namespace

TForm3::TForm3(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint),
      m_placement(new zorvek::FramePlacement(this, [](const QRect &desktop, QSize frame) {
          // The desktop's top right corner: a desktop 1920 wide from 0 and a frame 520 wide give x
          // = 1400. QRect::right() would be one pixel short.
          return QPoint(desktop.left() + desktop.width() - frame.width(), desktop.top());
      }))
{
    Form3 = this;
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Осциллограф"));
    setFixedSize(kClientSize);
    setFont(zorvek::designFont(zorvek::Face::WindowSans, 11));
    zorvek::setColours(this, Qt::black, Qt::white);
    // paintEvent covers the whole client area with the surface.
    setAttribute(Qt::WA_OpaquePaintEvent);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // paintCursorNumbers avoids kScopePanelArea as the buttons' area, so moving this panel means
    // changing that too.
    Panel1->setGeometry(408, 8, 105, 65);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(3);
    zorvek::setColours(Panel1, Qt::black, Qt::white);

    const qreal ratio = devicePixelRatioF();
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(8, 8, 41, 49);
    SpeedButton1->setIconSize(QSize(32, 32));
    SpeedButton1->setIcon(zorvek::renderAsset(QStringLiteral("camera"), QSize(32, 32), ratio));
    SpeedButton1->setToolTip(QStringLiteral("СкринШот"));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);

    BitBtn1 = new QToolButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(56, 8, 41, 49);
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setIcon(zorvek::renderAsset(QStringLiteral("power"), QSize(24, 24), ratio));
    BitBtn1->setText(QStringLiteral("Выкл."));
    BitBtn1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BitBtn1->setToolTip(QStringLiteral("Спрятать осциллограф"));

    SavePictureDialog1 = createSaveDialog();

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(BitBtn1, &QToolButton::clicked, this, &TForm3::BitBtn1Click);

    allocateSurface();
}

QFileDialog *TForm3::createSaveDialog()
{
    auto *dialog = new SavePictureDialog(this);
    dialog->setObjectName(QStringLiteral("SavePictureDialog1"));
    // The preview pane needs the toolkit's own dialog, whose layout it extends, so this comes
    // before addPreviewPane.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("BMP-шки (*.bmp)"));
    dialog->setDefaultSuffix(QStringLiteral("bmp"));
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setSizeGripEnabled(true);
    dialog->selectFile(QStringLiteral("ScrShot.bmp"));
    addPreviewPane(dialog);
    return dialog;
}

void TForm3::allocateSurface()
{
    // At a ratio of 2 the image is 1034 x 646 pixels, and setting the ratio on it lets painters go
    // on using 517 x 323 coordinates. Whatever was drawn before is lost.
    const qreal ratio = devicePixelRatioF();
    m_surface = QImage(kClientSize * ratio, QImage::Format_RGB32);
    m_surface.setDevicePixelRatio(ratio);
    m_surface.fill(Qt::black);
}

void TForm3::showOscilloscope()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    show();
}

void TForm3::surfaceDrawn() { update(); }

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored;
    // position and picture are then left alone.
    if (event->spontaneous())
        return;
    if (m_surface.devicePixelRatio() != devicePixelRatioF())
        allocateSurface();
    FormShow();
}

void TForm3::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // What was drawn is gone with the window; the next redraw brings it back.
    if (!event->spontaneous())
        m_surface.fill(Qt::black);
}

void TForm3::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The source rectangle is in image pixels: at a ratio of 2, a damaged area of 20 x 20 at (10,
    // 10) is read from (20, 20) as 40 x 40.
    painter.drawImage(event->rect(), m_surface,
                      QRectF(QPointF(event->rect().topLeft()) * m_surface.devicePixelRatio(),
                             QSizeF(event->rect().size()) * m_surface.devicePixelRatio()));
}

void TForm3::FormShow() { m_placement->place(); }

void TForm3::BitBtn1Click() { hide(); }

void TForm3::SpeedButton1Click()
{
    zorvek::guarded([this] { TakeScreenshot(); });
}

QImage TForm3::screenshot()
{
    QImage shot(frameGeometry().size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    // grab() holds the window's contents without its frame, so the image, which has the frame's
    // size, keeps the white fill where they do not reach.
    painter.drawPixmap(0, 0, grab());
    return shot;
}

void TForm3::TakeScreenshot()
{
    // Taken before the dialog opens, so the dialog is never part of it.
    const QImage shot = screenshot();
    // Cancelling drops the shot without writing a file.
    if (SavePictureDialog1->exec() != QDialog::Accepted)
        return;
    const QString path = SavePictureDialog1->selectedFiles().value(0);
    // The dialog opens with the full path last confirmed.
    SavePictureDialog1->selectFile(path);
    zorvek::saveBmp(shot, path);
}
