#pragma once

#include <QFont>

// The faces the windows and the oscilloscope's picture are designed for, with
// the metric twins that Debian ships standing in where the originals are
// missing.
namespace zorvek {

enum class Face { WindowSans, Arial, TimesNewRoman };

QFont designFont(Face face, int pixelSize, bool bold = false);

// The oscilloscope's font, in which its labels are written.
inline QFont scopeFont() { return designFont(Face::WindowSans, 11); }

} // namespace zorvek
