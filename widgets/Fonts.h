#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The faces and colours the windows are designed for, with the metric twins
// that Debian ships standing in where the original faces are missing.
namespace zorvek {

enum class Face { WindowSans, Arial, TimesNewRoman };

QFont designFont(Face face, int pixelSize, bool bold = false);

// A widget filled with its own background colour, its text in the other.
void setColours(QWidget *widget, QColor background, QColor text);

} // namespace zorvek
