#pragma once

#include <QColor>

class QWidget;

// The colours the windows are designed for; their faces are in scope/Faces.
namespace zorvek {

// A widget filled with its own background colour, its text in the other.
void setColours(QWidget *widget, QColor background, QColor text);

} // namespace zorvek
