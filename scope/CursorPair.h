#pragma once

#include <array>

// The oscilloscope's two measuring cursors and how the mouse and the keys
// move them, in trace columns c (x = c + 21, c = 1..width-21) of a client
// area of the given width.
namespace zorvek {

struct CursorPair {
    std::array<int, 2> columns{};
    int active = 0; // 0 or 1, the one the keys move
};

// The cursors' starting places for a client width: a third and two thirds
// of the trace's columns.
CursorPair startingCursors(int width);

// The trace column nearest to column, where a cursor can stand.
int cursorColumn(int column, int width);

// Puts cursor index (0 or 1) on the nearest column to column; whether it moved.
bool moveCursor(CursorPair &cursors, int index, int column, int width);

// A press within this many pixels of a cursor's line takes it.
inline constexpr int kCursorGrabDistance = 4;

// A left press at x: one within kCursorGrabDistance of a cursor's line takes
// the nearer such cursor where it is and makes it the active one; elsewhere
// nothing moves, so that a click only gives the picture the focus. Returns
// the cursor taken, which a drag then moves, or -1.
int takeCursor(CursorPair &cursors, int x);

// How far an arrow key moves the active cursor, in columns: one, ten with Shift.
inline constexpr int kCursorStep = 1;
inline constexpr int kCursorLongStep = 10;

// The other cursor becomes the active one.
void switchActiveCursor(CursorPair &cursors);

} // namespace zorvek
