/*
 * Places, moves and picks the two cursors; starting places and moves are both held to column 1 or
 * above, even when the client has no trace columns.
 */
#include "scope/CursorPair.h"

#include "scope/DisplayScale.h"

#include <algorithm>
#include <cstdlib>

namespace zorvek {

CursorPair startingCursors(int width)
{
    const int columns = traceColumns(width);
    CursorPair cursors;
    // Width 321 has 300 columns, giving 100 and 200.
    cursors.columns = {std::max(columns / 3, 1), std::max(2 * columns / 3, 1)};
    return cursors;
}

// The inner max keeps clamp's upper bound from falling below its lower one, which would be
// undefined behaviour.
int cursorColumn(int column, int width) { return std::clamp(column, 1, std::max(traceColumns(width), 1)); }

bool moveCursor(CursorPair &cursors, int index, int column, int width)
{
    // at() throws on the -1 that takeCursor returns for a miss.
    int &shown = cursors.columns.at(static_cast<std::size_t>(index));
    column = cursorColumn(column, width);
    if (column == shown)
        return false;
    shown = column;
    return true;
}

int takeCursor(CursorPair &cursors, int x)
{
    const int first = std::abs(kTraceLeft + cursors.columns[0] - x);
    const int second = std::abs(kTraceLeft + cursors.columns[1] - x);
    if (std::min(first, second) > kCursorGrabDistance)
        return -1;
    cursors.active = first <= second ? 0 : 1;
    return cursors.active;
}

void switchActiveCursor(CursorPair &cursors) { cursors.active = 1 - cursors.active; }

} // namespace zorvek
