#pragma once

#include <QFont>

// The faces the windows are designed for, with the metric twins that Debian
// ships standing in where the originals are missing.
namespace zorvek {

enum class Face { WindowSans, Arial, TimesNewRoman };

QFont designFont(Face face, int pixelSize, bool bold = false);

} // namespace zorvek
