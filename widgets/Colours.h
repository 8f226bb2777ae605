#pragma once

#include <QColor>

class QWidget;

// The colours the windows are designed for; their faces are in scope/Faces.
namespace zorvek {

// The keyboard focus's frame, at least 3:1 against what it lies on: yellow
// on the black window and panels; a blue on the schematic's white, silver
// and black and on the cream panel.
inline constexpr QColor kFocusOnDark(255, 255, 0);
inline constexpr QColor kFocusOnLight(0, 100, 160);

// A widget filled with its own background colour, its text in the other.
void setColours(QWidget *widget, QColor background, QColor text);

} // namespace zorvek
