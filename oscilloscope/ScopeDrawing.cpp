/*
 * Paints the graticule layer and then the trace layer onto Form3's image, each time handing the
 * window the inputs drawn so that it can describe and repaint the same picture.
 */
#include "oscilloscope/ScopeDrawing.h"

#include "oscilloscope/Unit3.h"
#include "scope/ScopePicture.h"

#include <QPainter>

void DrawGraticule(const zorvek::ScopeInputs &inputs)
{
    if (!Form3)
        return;
    {
        QPainter painter(&Form3->surface());
        painter.setFont(Form3->font());
        zorvek::paintGraticuleLayer(painter, Form3->size(), inputs, Form3->options());
    }
    Form3->surfaceDrawn(inputs, false);
}

void DrawTrace(const zorvek::ScopeInputs &inputs)
{
    if (!Form3)
        return;
    // With no trace to draw, the surface and the window's remembered inputs stay untouched.
    const auto trace = zorvek::traceLayer(Form3->runs(), inputs, Form3->options(), Form3->width());
    if (!trace)
        return;
    {
        QPainter painter(&Form3->surface());
        painter.setFont(Form3->font());
        zorvek::paintTraceLayer(painter, Form3->size(), inputs, Form3->options(), *trace);
    }
    Form3->surfaceDrawn(inputs, true);
}
