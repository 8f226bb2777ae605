#pragma once

#include "scope/ScopeInputs.h"

// The oscilloscope's redraws, called by the main window's handlers with what
// its controls hold now. Each reads the solver's results afresh and draws on
// the oscilloscope's surface. Neither ever fails: a redraw that cannot write
// a label leaves it out.

// Black background, axes, ticks and labels.
void DrawGraticule(const zorvek::ScopeInputs &inputs);

// The selected signal's waveform; nothing unless the trace is ready.
void DrawTrace(const zorvek::ScopeInputs &inputs);
