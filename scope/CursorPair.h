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

// A left press at x: a press near a cursor takes it where it is, elsewhere
// the nearer one comes to the pointer; either becomes the active one.
// Returns the cursor taken, which a drag then moves.
int takeCursor(CursorPair &cursors, int x, int width);

// The other cursor becomes the active one.
void switchActiveCursor(CursorPair &cursors);

} // namespace zorvek
