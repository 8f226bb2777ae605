#pragma once

#include "scope/DisplayScale.h"

#include <QImage>
#include <QWidget>

namespace zorvek {
class FramePlacement;
}

class QAction;
class QFileDialog;
class QFrame;
class QMenu;
class QToolButton;

// The oscilloscope window. It only places itself, hides on request and saves
// its picture; the main window's handlers draw on its surface.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(QWidget *owner);

    // What the main window's oscilloscope button does: show the window, or
    // bring it to the front where it stands.
    void showOscilloscope();

    // The drawing surface: the client area in logical pixels, held at the
    // window's pixel ratio. Call surfaceDrawn() after painting on it.
    QImage &surface() { return m_surface; }
    void surfaceDrawn();

    // The screenshot bitmap: the window's outer size, white, with the client
    // area as it shows now copied to its top-left.
    QImage screenshot();

    // What the picture shows beyond the graticule and the trace.
    const zorvek::ScopeOptions &options() const { return m_options; }

    // The context menu: right click on the picture, or the menu key.
    QMenu *contextMenu() const { return m_contextMenu; }
    QAction *exactSolutionAction() const { return m_exactSolution; }
    QAction *analysisAction() const { return m_analysis; }

    QFrame *Panel1;
    QToolButton *SpeedButton1;
    QToolButton *BitBtn1;
    // The screenshot's save dialog, made when first asked for.
    QFileDialog *savePictureDialog();
    QFileDialog *SavePictureDialog1 = nullptr;

signals:
    // An option changed: the picture is to be drawn again.
    void optionsChanged();
    // "Анализ цепи…" was chosen.
    void analysisRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormShow();
    void SpeedButton1Click();
    void BitBtn1Click();
    void TakeScreenshot();

    void allocateSurface();

    void createContextMenu();

    QImage m_surface;
    zorvek::FramePlacement *m_placement;
    zorvek::ScopeOptions m_options;
    QMenu *m_contextMenu = nullptr;
    QAction *m_exactSolution = nullptr;
    QAction *m_analysis = nullptr;
};

extern TForm3 *Form3;
