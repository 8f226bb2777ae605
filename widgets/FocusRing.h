#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace zorvek {

// A frame two logical pixels wide that shows which control has the keyboard
// focus: outside a child control, in the space around it, and inside the
// edge of a window that takes the focus itself. A pixel of white or black
// beside it, whichever it stands out from, keeps it apart from anything
// drawn next to it. It shows only once the
// keyboard is at work there, having moved the focus or typed into the
// control, so that a window opens and a click lands as they always looked.
class FocusRing : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 2;
    static constexpr int kHalo = 1;

    // colour: one that stands out against what surrounds the control.
    FocusRing(QWidget *control, QColor colour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    void follow();

    QWidget *m_control;
    QColor m_colour;
    bool m_keyboard = false;
};

// Runs the action with every focus ring of the window hidden: a picture of
// the window, not of where the keyboard is.
void withoutFocusRings(QWidget *window, const std::function<void()> &action);

} // namespace zorvek
