#pragma once

class QAbstractButton;

namespace zorvek {

// Enter or Return on the focused button presses it, as Space does.
void pressOnEnter(QAbstractButton *button);

} // namespace zorvek
