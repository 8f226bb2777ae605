/*
 * Paints the oscilloscope's picture straight onto the oscilloscope window's surface in two
 * separate redraws, the graticule and the trace. Both rebuild the display scale from the main
 * window's controls at each call, paint, and then have the window show the result through
 * surfaceDrawn. The solver's arrays are read in place and nothing is kept between calls.
 */
#include "scope/ScopeDrawing.h"

#include "app/Unit1.h"
#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/Transient.h"
#include "scope/Renderers.h"
#include "scope/Unit3.h"

#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>

namespace {

zorvek::Signal selectedSignal()
{
    if (Form1->RadioButton2->isChecked())
        return zorvek::Signal::IL7;
    if (Form1->RadioButton3->isChecked())
        return zorvek::Signal::UC2;
    // Also the answer when no button is checked, so the graticule still has a scale; DrawTrace
    // asks anySignalChecked first and then draws nothing.
    return zorvek::Signal::IL6;
}

zorvek::DisplayScale currentScale()
{
    return zorvek::makeDisplayScale(Form1->TrackBar1->value(), Form1->TrackBar2->value(), selectedSignal());
}

bool anySignalChecked()
{
    return Form1->RadioButton1->isChecked() || Form1->RadioButton2->isChecked() || Form1->RadioButton3->isChecked();
}

} // namespace

void DrawGraticule()
{
    if (!Form1 || !Form3)
        return;
    std::optional<long double> analysisTime;
    try {
        analysisTime = zorvek::readNumber(Form1->boxText(zorvek::Box::AnalysisTime), Form1->decimalSeparator());
    } catch (const zorvek::ConversionError &) {
        // No number, no time labels; the box's own handler reports it.
    }
    {
        QPainter painter(&Form3->surface());
        // A painter on an image starts with a default font, not the window's.
        painter.setFont(Form3->font());
        zorvek::paintGraticule(painter, Form3->size(), currentScale(), analysisTime, Form1->decimalSeparator());
    }
    Form3->surfaceDrawn();
}

void DrawTrace()
{
    const zorvek::SimulationState &state = zorvek::simulationState();
    if (!Form1 || !Form3 || !state.TraceReady || !anySignalChecked())
        return;
    // The shortest of the three arrays bounds the span whichever signal is shown: sizes 1001, 1001
    // and 1000 give 1000 samples.
    const std::size_t length = std::min({state.IL6.size(), state.IL7.size(), state.UC2.size()});
    const zorvek::DisplayScale scale = currentScale();
    const std::vector<double> &samples = scale.signal == zorvek::Signal::IL7   ? state.IL7
                                         : scale.signal == zorvek::Signal::UC2 ? state.UC2
                                                                               : state.IL6;
    {
        QPainter painter(&Form3->surface());
        zorvek::paintTrace(painter, Form3->size(), scale, std::span<const double>(samples.data(), length),
                           state.LastIndex);
    }
    Form3->surfaceDrawn();
}
