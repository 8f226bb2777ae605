#pragma once

#include <QColor>
#include <QList>

#include <array>

// The colours of the oscilloscope's picture, of the verdict that the
// analysis window writes on its light background, and of the study window's
// plots.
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
// The same verdicts for a dark background: at least 4.5:1 against grey up
// to (64, 64, 64).
inline constexpr QColor kVerdictStableOnDark(96, 208, 96);
inline constexpr QColor kVerdictUnstableOnDark(255, 136, 136);

// WCAG's relative luminance of an opaque colour, 0 for black to 1 for white,
// and the contrast ratio of two, 1 to 21.
double relativeLuminance(QColor colour);
double contrastRatio(QColor a, QColor b);

// The verdict's colour that reads better on this background.
QColor verdictColour(bool stable, QColor background);

// The study window's plots: Okabe and Ito's eight colours, which eyes that
// confuse red and green still tell apart; each curve has a line style of its
// own besides.
inline constexpr QColor kOkabeBlack(0x00, 0x00, 0x00);
inline constexpr QColor kOkabeOrange(0xE6, 0x9F, 0x00);
inline constexpr QColor kOkabeSkyBlue(0x56, 0xB4, 0xE9);
inline constexpr QColor kOkabeGreen(0x00, 0x9E, 0x73);
inline constexpr QColor kOkabeYellow(0xF0, 0xE4, 0x42);
inline constexpr QColor kOkabeBlue(0x00, 0x72, 0xB2);
inline constexpr QColor kOkabeVermillion(0xD5, 0x5E, 0x00);
inline constexpr QColor kOkabePurple(0xCC, 0x79, 0xA7);
inline constexpr std::array<QColor, 8> kOkabeIto = {kOkabeBlack,  kOkabeOrange, kOkabeSkyBlue,    kOkabeGreen,
                                                    kOkabeYellow, kOkabeBlue,   kOkabeVermillion, kOkabePurple};

// Their paper: a white background, black text and frames, a light grid.
inline constexpr QColor kPlotBackground(255, 255, 255);
inline constexpr QColor kPlotInk(0, 0, 0);
inline constexpr QColor kPlotGrid(222, 222, 222);
inline constexpr QColor kPlotMinorGrid(240, 240, 240);
// The cursors and the zoom rectangle: grey, apart from every curve.
inline constexpr QColor kPlotCursor(96, 96, 96);

} // namespace zorvek
