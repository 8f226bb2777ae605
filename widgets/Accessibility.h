#pragma once

#include <QString>

class QWidget;

namespace zorvek {

// What a screen reader says of the control, in the window's language.
void describe(QWidget *control, const QString &name, const QString &description);

} // namespace zorvek
