#pragma once

#include "scope/ScopeInputs.h"

#include <QImage>
#include <QWidget>

namespace zorvek {
class FramePlacement;
class Runs;
} // namespace zorvek

class QAction;
class QFileDialog;
class QFrame;
class QHelpEvent;
class QMenu;
class QPainter;
class QToolButton;

// The oscilloscope window. It places itself, hides on request, moves the
// cursors and saves its picture and the run's samples; the main window's
// handlers draw on its surface. The run it shows it reads from the owner of
// the runs it is handed.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    // runs: the owner of the run whose trace the window shows.
    TForm3(QWidget *owner, zorvek::Runs &runs);

    zorvek::Runs &runs() const { return m_runs; }

    // What the main window's oscilloscope button does: show the window, or
    // bring it to the front where it stands.
    void showOscilloscope();

    // The drawing surface: the client area in logical pixels, held at the
    // window's pixel ratio. Call surfaceDrawn() after painting on it, with
    // the inputs it was painted from and whether the trace is on it now.
    QImage &surface() { return m_surface; }
    void surfaceDrawn(const zorvek::ScopeInputs &inputs, bool traceShown);

    // Paints what the surface shows, from the inputs it was last painted
    // from, on any painter: the same painting as the screen's.
    void paintPicture(QPainter &painter) const;

    // The screenshot bitmap: the window's outer size, white, with the client
    // area as it shows now copied to its top-left.
    QImage screenshot();

    // What the picture shows beyond the graticule and the trace.
    const zorvek::ScopeOptions &options() const { return m_options; }

    // The context menu: right click on the picture, or the menu key.
    QMenu *contextMenu() const { return m_contextMenu; }
    QAction *exactSolutionAction() const { return m_exactSolution; }
    QAction *analysisAction() const { return m_analysis; }
    QAction *studyAction() const { return m_study; }
    QAction *legendAction() const { return m_legend; }
    QAction *cursorsAction() const { return m_cursors; }
    QAction *copyPictureAction() const { return m_copyPicture; }
    QAction *savePictureFileAction() const { return m_savePictureFile; }
    QAction *saveSamplesAction() const { return m_saveSamples; }

    // The picture's save dialog, PNG or SVG, and the samples', CSV, each made
    // when first asked for.
    QFileDialog *pictureFileDialog();
    QFileDialog *samplesDialog();

    QFrame *Panel1;
    QToolButton *SpeedButton1;
    QToolButton *BitBtn1;
    // The screenshot's save dialog, made when first asked for.
    QFileDialog *screenshotDialog();
    QFileDialog *SavePictureDialog1 = nullptr;

signals:
    // An option changed: the picture is to be drawn again.
    void optionsChanged();
    // "Анализ цепи…" was chosen.
    void analysisRequested();
    // "Исследование…" was chosen.
    void studyRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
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
    // Names the picture for a screen reader after what it shows now.
    void speak();

    void createContextMenu();
    void copyPicture();
    void savePictureFile();
    void saveSamples();
    void showColumnReadout(const QHelpEvent *event);

    zorvek::Runs &m_runs;
    QImage m_surface;
    zorvek::FramePlacement *m_placement;
    zorvek::ScopeOptions m_options;
    QMenu *m_contextMenu = nullptr;
    QAction *m_exactSolution = nullptr;
    QAction *m_analysis = nullptr;
    QAction *m_study = nullptr;
    QAction *m_legend = nullptr;
    QAction *m_cursors = nullptr;
    int m_draggedCursor = -1; // the cursor the left button holds, or -1
    QAction *m_copyPicture = nullptr;
    QAction *m_savePictureFile = nullptr;
    QAction *m_saveSamples = nullptr;
    QFileDialog *m_pictureFileDialog = nullptr;
    QFileDialog *m_samplesDialog = nullptr;
    zorvek::ScopeInputs m_shownInputs;
    bool m_traceShown = false;
};

extern TForm3 *Form3;
