#pragma once

#include <QDialog>

namespace zorvek {
class FramePlacement;
}

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The about box: the program's name and version and a short help text.
// Modeless; it stays on top and keeps its place once shown.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *owner);

    // Shows the box, or brings it to the front when it is open.
    void showAbout();

    QLabel *Image1;
    QFrame *Panel1;
    QLabel *Label1, *Label2;
    QPlainTextEdit *Memo1;
    QPushButton *OKButton;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OKButtonClick();

    zorvek::FramePlacement *m_placement;
    bool m_placed = false;
};

extern TAboutBox *AboutBox;

namespace zorvek {

// The help text of the about box's memo.
QString aboutHelpText();

} // namespace zorvek
