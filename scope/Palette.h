#pragma once

#include <QColor>

// The colours of the oscilloscope's picture, and of the verdict that the
// analysis window writes on its light background.
namespace zorvek {

inline constexpr QColor kBackground(0, 0, 0);
inline constexpr QColor kGraticuleWhite(255, 255, 255);
inline constexpr QColor kTraceGreen(0, 255, 0);
inline constexpr QColor kExactAmber(255, 191, 0);
inline constexpr QColor kWarningRed(255, 64, 64);
inline constexpr QColor kLegendText(224, 224, 224);
inline constexpr QColor kCursorActive(96, 224, 255);
inline constexpr QColor kCursorIdle(40, 120, 150);

// At least 4.5:1 against white, and said in words beside.
inline constexpr QColor kVerdictStable(0, 112, 0);
inline constexpr QColor kVerdictUnstable(176, 0, 32);

} // namespace zorvek
