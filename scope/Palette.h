#pragma once

#include <QColor>
#include <QList>

// The colours of the oscilloscope's picture, and of the verdict that the
// analysis window writes on its light background.
namespace zorvek {

inline constexpr QColor kBackground(0, 0, 0);
inline constexpr QColor kGraticuleWhite(255, 255, 255);
inline constexpr QColor kTraceGreen(0, 255, 0);
// Apart from the green trace in hue and, for eyes that confuse red and
// green, in its blue; dashed, so that the trace shows between its dashes
// where the two lie on each other.
inline constexpr QColor kExactCurve(255, 96, 255);
inline const QList<qreal> kDashPattern = {3, 3};
inline constexpr QColor kWarningRed(255, 64, 64);
inline constexpr QColor kLegendText(224, 224, 224);
// Black at about two thirds: the curves beneath a box still show, dimmed.
inline constexpr QColor kBoxBackground(0, 0, 0, 176);
// Both at least 4.5:1 against the black background, the active one brighter.
inline constexpr QColor kCursorActive(96, 224, 255);
inline constexpr QColor kCursorIdle(56, 140, 176);

// At least 4.5:1 against white, and said in words beside.
inline constexpr QColor kVerdictStable(0, 112, 0);
inline constexpr QColor kVerdictUnstable(176, 0, 32);

} // namespace zorvek
