#pragma once

// The oscilloscope's redraws, called by the main window's handlers. Each
// reads the main window's sliders, radio buttons and analysis-time box and
// the solver's results afresh, and draws on the oscilloscope's surface.
// Neither ever fails: a redraw that cannot write a label leaves it out.

// Black background, axes, ticks and labels.
void DrawGraticule();

// The selected signal's waveform; nothing unless the trace is ready.
void DrawTrace();
