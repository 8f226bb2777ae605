/*
 * Keeps the oscilloscope's picture in an image that outside redraws paint, and shows it, describes
 * it to screen readers, copies it and saves it. surfaceDrawn records which inputs were drawn and
 * whether a trace was among them; speech, tooltips and exported drawings recompute the trace from
 * these and the runs, not from pixels. Menu toggles, keys and mouse change m_options and emit
 * optionsChanged without painting; the picture follows when a redraw paints the surface and calls
 * surfaceDrawn again. Hiding the window blanks the surface and clears the trace flag, so a redraw
 * has to follow the next show.
 */
#include "oscilloscope/Unit3.h"

#include "assets/Assets.h"
#include "exports/PictureFile.h"
#include "exports/SampleFile.h"
#include "files/BmpFile.h"
#include "model/Errors.h"
#include "model/Runs.h"
#include "scope/Faces.h"
#include "scope/ScopePicture.h"
#include "widgets/Accessibility.h"
#include "widgets/Colours.h"
#include "widgets/ErrorBox.h"
#include "widgets/FocusRing.h"
#include "widgets/FramePlacement.h"
#include "widgets/Keys.h"
#include "widgets/SaveFileDialog.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QShowEvent>
#include <QToolButton>
#include <QToolTip>

// Set by the constructor and null until then; DrawGraticule and DrawTrace do nothing while it is
// null.
TForm3 *Form3 = nullptr;

namespace {

constexpr QSize kClientSize = zorvek::kScopeClientSize;

} // namespace

TForm3::TForm3(QWidget *owner, zorvek::Runs &runs)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint),
      m_runs(runs), m_placement(new zorvek::FramePlacement(this, [](const QRect &desktop, QSize frame) {
          // Flush with the top right corner: on a desktop starting at x = 0 and 1920 wide, a frame
          // 600 wide goes to x = 1320.
          return QPoint(desktop.left() + desktop.width() - frame.width(), desktop.top());
      }))
{
    Form3 = this;
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Осциллограф"));
    // The surface is allocated for exactly this size, and the fixed size is why no resize handler
    // reallocates it.
    setFixedSize(kClientSize);
    setFont(zorvek::scopeFont());
    zorvek::setColours(this, Qt::black, Qt::white);
    // paintEvent covers the whole client area with the surface.
    setAttribute(Qt::WA_OpaquePaintEvent);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(zorvek::kScopePanelArea);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(3);
    zorvek::setColours(Panel1, Qt::black, Qt::white);

    // The icons are rendered for the pixel ratio in force at construction.
    const qreal ratio = devicePixelRatioF();
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(8, 8, 41, 49);
    SpeedButton1->setIconSize(QSize(32, 32));
    SpeedButton1->setIcon(zorvek::renderAsset(QStringLiteral("camera"), QSize(32, 32), ratio));
    SpeedButton1->setToolTip(QStringLiteral("СкринШот"));

    BitBtn1 = new QToolButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(56, 8, 41, 49);
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setIcon(zorvek::renderAsset(QStringLiteral("power"), QSize(24, 24), ratio));
    BitBtn1->setText(QStringLiteral("Выкл."));
    BitBtn1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BitBtn1->setToolTip(QStringLiteral("Спрятать осциллограф"));

    zorvek::describe(SpeedButton1, QStringLiteral("СкринШот"),
                     QStringLiteral("Сохранить картинку осциллографа в файл BMP"));
    zorvek::describe(BitBtn1, QStringLiteral("Выкл."), QStringLiteral("Спрятать осциллограф"));
    zorvek::describe(Panel1, QStringLiteral("Кнопки осциллографа"),
                     QStringLiteral("Снимок экрана и выключение осциллографа"));
    for (QToolButton *button : {SpeedButton1, BitBtn1}) {
        zorvek::pressOnEnter(button);
        new zorvek::FocusRing(button, zorvek::kFocusOnDark);
    }
    // The power key was the window's only stop: it still has the focus when
    // the window first opens.
    BitBtn1->setFocus();
    // The window needs a ring of its own, because showing the cursors makes the picture itself a
    // focus stop.
    new zorvek::FocusRing(this, zorvek::kFocusOnDark);
    zorvek::menuFromKeyboard(this);

    createContextMenu();

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(BitBtn1, &QToolButton::clicked, this, &TForm3::BitBtn1Click);

    // The surface has to exist before the first paint event. speak then gives the window its name
    // and description before any redraw has happened.
    allocateSurface();
    speak();
}

void TForm3::createContextMenu()
{
    m_contextMenu = new QMenu(this);
    m_exactSolution = m_contextMenu->addAction(QStringLiteral("Точное решение"));
    m_exactSolution->setCheckable(true);
    // toggled, unlike triggered, also fires when code sets the check mark, so m_options follows
    // the action whichever way it changes.
    connect(m_exactSolution, &QAction::toggled, this, [this](bool on) {
        m_options.exactSolution = on;
        emit optionsChanged();
    });
    m_analysis = m_contextMenu->addAction(QStringLiteral("Анализ цепи…"));
    connect(m_analysis, &QAction::triggered, this, &TForm3::analysisRequested);
    m_study = m_contextMenu->addAction(QStringLiteral("Исследование…"));
    connect(m_study, &QAction::triggered, this, &TForm3::studyRequested);
    m_contextMenu->addSeparator();
    m_legend = m_contextMenu->addAction(QStringLiteral("Легенда на картинке"));
    m_legend->setCheckable(true);
    connect(m_legend, &QAction::toggled, this, [this](bool on) {
        m_options.legend = on;
        emit optionsChanged();
    });
    m_cursors = m_contextMenu->addAction(QStringLiteral("Курсоры"));
    m_cursors->setCheckable(true);
    connect(m_cursors, &QAction::toggled, this, [this](bool on) {
        // Turning the cursors on starts them afresh at positions for the present width, and
        // turning them off forgets where they were. The empty optional is what the key and mouse
        // handlers test to leave events to the base class.
        m_options.cursors = on ? std::optional(zorvek::startingCursors(width())) : std::nullopt;
        // While the cursors are shown, the picture takes the arrow keys, and
        // a click or Tab brings them back from a button.
        setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
        // Taking away the focus policy does not take away a focus already held, so it is passed on
        // here; otherwise the arrow keys would keep coming to a picture without cursors.
        if (on)
            setFocus(Qt::OtherFocusReason);
        else if (hasFocus())
            focusNextChild();
        emit optionsChanged();
    });
    m_copyPicture = m_contextMenu->addAction(QStringLiteral("Копировать картинку"));
    m_copyPicture->setShortcut(QKeySequence::Copy);
    m_copyPicture->setShortcutContext(Qt::WindowShortcut);
    // The window holds it too, so that Ctrl+C works without the menu.
    addAction(m_copyPicture);
    connect(m_copyPicture, &QAction::triggered, this, &TForm3::copyPicture);
    m_savePictureFile = m_contextMenu->addAction(QStringLiteral("Сохранить картинку…"));
    // An exception should not cross Qt's signal delivery, so slots whose work can throw go through
    // guarded.
    connect(m_savePictureFile, &QAction::triggered, this, [this] { zorvek::guarded([this] { savePictureFile(); }); });
    m_saveSamples = m_contextMenu->addAction(QStringLiteral("Сохранить отсчёты (CSV)…"));
    connect(m_saveSamples, &QAction::triggered, this, [this] { zorvek::guarded([this] { saveSamples(); }); });
    // Only the samples of a completed run can be saved.
    const auto offerSamples = [this] { m_saveSamples->setEnabled(m_runs.completed() != nullptr); };
    // Checked once now and again whenever the menu is about to open, since runs complete or fail
    // in between. The connection keeps its own copy of the lambda, so the local may go out of
    // scope.
    offerSamples();
    connect(m_contextMenu, &QMenu::aboutToShow, this, offerSamples);
}

// To be called once painting on the surface is over. Both fields are set before speak, which reads
// them. A graticule redraw passes false, which keeps the trace out of speech, tooltips and
// exported drawings until DrawTrace has put it on top.
void TForm3::surfaceDrawn(const zorvek::ScopeInputs &inputs, bool traceShown)
{
    m_shownInputs = inputs;
    m_traceShown = traceShown;
    speak();
    update();
}

void TForm3::speak()
{
    const auto trace = m_traceShown ? zorvek::traceLayer(m_runs, m_shownInputs, {}, width()) : std::nullopt;
    // A null trace covers two cases: none was drawn, or the runs no longer yield one for the
    // remembered inputs.
    const zorvek::SpokenPicture spoken =
        zorvek::spokenPicture(m_shownInputs, m_options, trace ? &*trace : nullptr, width());
    // Qt tells a screen reader of each change.
    const QString name = QString::fromStdString(spoken.name);
    const QString description = QString::fromStdString(spoken.description);
    if (accessibleName() != name)
        setAccessibleName(name);
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

// Draws the picture anew instead of copying m_surface, which lets savePicture have it as drawing
// commands and not just pixels. The trace comes from the runs and options as they stand at the
// call, and is left out unless the last redraw showed one.
void TForm3::paintPicture(QPainter &painter) const
{
    painter.setFont(font());
    const auto trace = m_traceShown ? zorvek::traceLayer(m_runs, m_shownInputs, m_options, width()) : std::nullopt;
    zorvek::paintScopePicture(painter, size(), m_shownInputs, m_options, trace);
}

// The copy has the surface's device pixels: at a ratio of 2 it is twice the client size each way.
// Later redraws do not alter it, as QImage separates shared pixels on writing.
void TForm3::copyPicture() { QGuiApplication::clipboard()->setImage(m_surface); }

QFileDialog *TForm3::pictureFileDialog()
{
    // Built at the first save and then kept, so later saves reuse the same dialog.
    if (!m_pictureFileDialog) {
        m_pictureFileDialog =
            new zorvek::SaveFileDialog(this, QStringLiteral("Картинка PNG (*.png);;Картинка SVG (*.svg)"),
                                       QStringLiteral("png"), QStringLiteral("Oscilloscope.png"));
        m_pictureFileDialog->setObjectName(QStringLiteral("PictureDialog"));
    }
    return m_pictureFileDialog;
}

QFileDialog *TForm3::samplesDialog()
{
    if (!m_samplesDialog) {
        m_samplesDialog = new zorvek::SaveFileDialog(this, QStringLiteral("Отсчёты CSV (*.csv)"), QStringLiteral("csv"),
                                                     QStringLiteral("Samples.csv"));
        m_samplesDialog->setObjectName(QStringLiteral("SamplesDialog"));
    }
    return m_samplesDialog;
}

void TForm3::saveSamples()
{
    // A run that failed has overwritten some of the last completed run's samples.
    const zorvek::Run *run = m_runs.completed();
    // Tested before the dialog opens, so that nobody picks a file name for samples that cannot be
    // saved.
    if (!run)
        throw zorvek::NoSamplesToSaveError();
    const auto path = zorvek::askForPath(*samplesDialog());
    if (!path)
        return;

    // Application-modal: no run may resize the samples while they are written.
    QProgressDialog progress(QStringLiteral("Сохраняю отсчёты…"), QStringLiteral("Отмена"), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("Сохранить отсчёты"));
    progress.setWindowModality(Qt::ApplicationModal);
    // Qt puts the dialog up only when the work is expected to outlast this many milliseconds, so a
    // short save does not flash a window.
    progress.setMinimumDuration(300);
    zorvek::saveSamplesCsv(*path, *run, m_shownInputs.decimalSeparator,
                           [&progress](std::size_t done, std::size_t total) {
                               // The range is 0 to 0, which Qt shows as a busy indicator, until
                               // the first report brings the total.
                               progress.setMaximum(static_cast<int>(total));
                               progress.setValue(static_cast<int>(done));
                               // Lets a click on the cancel button arrive before wasCanceled is
                               // asked; the false that follows a cancel is the answer handed back
                               // to the writer.
                               QCoreApplication::processEvents();
                               return !progress.wasCanceled();
                           });
}

void TForm3::savePictureFile()
{
    const auto path = zorvek::askForPath(*pictureFileDialog());
    if (!path)
        return;
    // Sharing makes this copy cheap, and it keeps the pixels as they were when the path was chosen
    // even if a redraw paints m_surface later.
    const QImage shown = m_surface;
    zorvek::savePicture(*path, shown, size(), windowTitle(), [this](QPainter &painter) { paintPicture(painter); });
}

void TForm3::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard the menu opens in the middle of the picture.
    const QPoint at =
        event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center()) : event->globalPos();
    // popup returns at once instead of waiting for a choice; on the way it emits aboutToShow,
    // which refreshes the samples action.
    m_contextMenu->popup(at);
    event->accept();
}

QFileDialog *TForm3::screenshotDialog()
{
    // Made at the first screenshot: the dialog is slow to build, and most
    // sessions never take one.
    if (!SavePictureDialog1) {
        auto *dialog = new zorvek::SaveFileDialog(this, QStringLiteral("BMP-шки (*.bmp)"), QStringLiteral("bmp"),
                                                  QStringLiteral("ScrShot.bmp"));
        dialog->setObjectName(QStringLiteral("SavePictureDialog1"));
        dialog->addPicturePreview();
        // Stored only when the dialog is complete, so an exception on the way leaves the next call
        // to build it again.
        SavePictureDialog1 = dialog;
    }
    return SavePictureDialog1;
}

// Makes a black surface in device pixels and discards what was drawn. Setting the ratio lets
// painters keep to logical coordinates: at 1.5, a point painted at (10, 10) lands on pixel (15,
// 15).
void TForm3::allocateSurface()
{
    const qreal ratio = devicePixelRatioF();
    m_surface = QImage(kClientSize * ratio, QImage::Format_RGB32);
    m_surface.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, and the window can be painted before any redraw.
    m_surface.fill(Qt::black);
}

void TForm3::showOscilloscope()
{
    // A window already shown is only raised: its place and picture stay. A hidden one goes through
    // showEvent, which places it again.
    if (isVisible()) {
        zorvek::bringToFront(this);
        return;
    }
    show();
}

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored;
    // place and picture are then left alone.
    if (event->spontaneous())
        return;
    // The window may open on a screen with another pixel ratio than the surface was made for. The
    // new surface stays black until a redraw.
    if (m_surface.devicePixelRatio() != devicePixelRatioF())
        allocateSurface();
    FormShow();
}

void TForm3::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // What was drawn is gone with the window; the next redraw brings it back.
    if (!event->spontaneous()) {
        m_surface.fill(Qt::black);
        // The flag has to go with the pixels, or speech, tooltips and exported drawings would
        // still include a waveform that is no longer on screen. speak comes after it for the same
        // reason.
        m_traceShown = false;
        speak();
    }
}

void TForm3::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Copies just the exposed rectangle. The target is in logical units and the source in device
    // pixels: at a ratio of 2, a 30 by 40 area at (10, 20) is read from (20, 40), 60 by 80.
    painter.drawImage(event->rect(), m_surface,
                      QRectF(QPointF(event->rect().topLeft()) * m_surface.devicePixelRatio(),
                             QSizeF(event->rect().size()) * m_surface.devicePixelRatio()));
}

void TForm3::showColumnReadout(const QHelpEvent *event)
{
    // Qt passes a tooltip request that a child does not take up to its parent, so one over the
    // panel can arrive here; childAt then finds the child covering the picture, and no readout is
    // given.
    const auto trace =
        m_traceShown && !childAt(event->pos()) ? zorvek::traceLayer(m_runs, m_shownInputs, {}, width()) : std::nullopt;
    const auto text = trace
                          ? zorvek::columnReadout(event->pos().x() - zorvek::kTraceLeft, *trace, width(), m_shownInputs)
                          : std::nullopt;
    if (text)
        QToolTip::showText(event->globalPos(), QString::fromStdString(*text), this);
    else
        QToolTip::hideText();
}

// Tab is caught here because QWidget::event uses it to move the focus before keyPressEvent would
// see it.
bool TForm3::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        showColumnReadout(static_cast<QHelpEvent *>(event));
        return true;
    }
    // Tab goes from the first cursor to the second, and from there on to the
    // buttons; Shift+Tab back the same way.
    if (event->type() == QEvent::KeyPress && m_options.cursors) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held; both count as
        // backwards.
        const bool backwards = key->key() == Qt::Key_Backtab || key->modifiers() & Qt::ShiftModifier;
        // Switches only if a cursor is left in that direction. Tab with cursor 0 active goes to 1;
        // with 1 active the test fails and QWidget::event moves the focus on. Shift+Tab mirrors
        // this, leaving from cursor 0.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            m_options.cursors->active == (backwards ? 1 : 0)) {
            zorvek::switchActiveCursor(*m_options.cursors);
            emit optionsChanged();
            return true;
        }
    }
    return QWidget::event(event);
}

void TForm3::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Tab comes to the first cursor, Shift+Tab to the second.
    const int entered = event->reason() == Qt::TabFocusReason ? 0 : event->reason() == Qt::BacktabFocusReason ? 1 : -1;
    // Any other reason, such as a click or the setFocus when the cursors are turned on, gives -1
    // and keeps the active cursor.
    if (m_options.cursors && entered >= 0 && m_options.cursors->active != entered) {
        zorvek::switchActiveCursor(*m_options.cursors);
        emit optionsChanged();
    }
}

void TForm3::keyPressEvent(QKeyEvent *event)
{
    // Space switches the cursors, as it does in the study's plots.
    if (m_options.cursors && event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        zorvek::switchActiveCursor(*m_options.cursors);
        emit optionsChanged();
        return;
    }
    const int direction = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (!m_options.cursors || direction == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int step =
        direction * (event->modifiers() & Qt::ShiftModifier ? zorvek::kCursorLongStep : zorvek::kCursorStep);
    zorvek::CursorPair &cursors = *m_options.cursors;
    // The new column is the active cursor's present one plus the signed step. A redraw is asked
    // for only when moveCursor returns true.
    if (zorvek::moveCursor(cursors, cursors.active, cursors.columns.at(static_cast<std::size_t>(cursors.active)) + step,
                           width()))
        emit optionsChanged();
}

void TForm3::mousePressEvent(QMouseEvent *event)
{
    if (!m_options.cursors || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Away from both lines the press only gives the picture the focus.
    m_draggedCursor = zorvek::takeCursor(*m_options.cursors, event->position().toPoint().x());
    // A negative index means no line was taken, and mouseMoveEvent then drags nothing.
    if (m_draggedCursor >= 0)
        emit optionsChanged();
}

void TForm3::mouseMoveEvent(QMouseEvent *event)
{
    // The index alone is not enough: it outlives the cursors if they are turned off during a drag,
    // and the empty optional must not be dereferenced.
    if (m_options.cursors && m_draggedCursor >= 0 && event->buttons() & Qt::LeftButton) {
        // moveCursor takes a column counted from the trace's left edge, so kTraceLeft comes off
        // the window's x; takeCursor, at the press, gets the window's x unchanged.
        if (zorvek::moveCursor(*m_options.cursors, m_draggedCursor,
                               event->position().toPoint().x() - zorvek::kTraceLeft, width()))
            emit optionsChanged();
    } else {
        QWidget::mouseMoveEvent(event);
    }
}

void TForm3::mouseReleaseEvent(QMouseEvent *event)
{
    // Done whether or not the cursors are still shown, so no drag carries over to the next press.
    if (event->button() == Qt::LeftButton)
        m_draggedCursor = -1;
    QWidget::mouseReleaseEvent(event);
}

void TForm3::FormShow() { m_placement->place(); }

// Hides without destroying: Form3 and the options stay valid, while hideEvent blanks the picture.
void TForm3::BitBtn1Click() { hide(); }

void TForm3::SpeedButton1Click()
{
    zorvek::guarded([this] { TakeScreenshot(); });
}

// The image has the size of the whole frame, but grab yields only the client area, drawn at the
// top left. With a 600 by 400 client in a 608 by 430 frame, 8 columns on the right and 30 rows at
// the bottom stay white. The focus rings are kept out during the grab.
QImage TForm3::screenshot()
{
    QImage shot(frameGeometry().size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    zorvek::withoutFocusRings(this, [&] { painter.drawPixmap(0, 0, grab()); });
    return shot;
}

void TForm3::TakeScreenshot()
{
    // Taken before the dialog opens, so the dialog is never part of it.
    const QImage shot = screenshot();
    // A cancelled dialog gives no path, and the shot is simply dropped.
    if (const auto path = zorvek::askForPath(*screenshotDialog()))
        zorvek::saveBmp(shot, *path);
}
