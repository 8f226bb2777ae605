#pragma once

class QAbstractButton;
class QWidget;

namespace zorvek {

// Enter or Return on the focused button presses it, as Space does.
void pressOnEnter(QAbstractButton *button);

// The menu key and Shift+F10 anywhere in the window ask the control with the
// focus for its context menu as the keyboard does, which the controls that
// have none pass up to the window. Some platforms send that request for the
// menu key themselves; the menu then open takes the key press.
void menuFromKeyboard(QWidget *window);

} // namespace zorvek
