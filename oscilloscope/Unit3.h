#pragma once

#include <QImage>
#include <QWidget>

namespace zorvek {
class FramePlacement;
}

class QFileDialog;
class QFrame;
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

    QFrame *Panel1;
    QToolButton *SpeedButton1;
    QToolButton *BitBtn1;
    // The screenshot's save dialog, made when first asked for.
    QFileDialog *savePictureDialog();
    QFileDialog *SavePictureDialog1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormShow();
    void SpeedButton1Click();
    void BitBtn1Click();
    void TakeScreenshot();

    void allocateSurface();

    QImage m_surface;
    zorvek::FramePlacement *m_placement;
};

extern TForm3 *Form3;
