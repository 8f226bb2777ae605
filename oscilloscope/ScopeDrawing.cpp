#include "oscilloscope/ScopeDrawing.h"

#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/Transient.h"
#include "oscilloscope/Unit3.h"
#include "scope/Renderers.h"

#include <QPainter>

#include <algorithm>

namespace {

zorvek::DisplayScale scaleOf(const zorvek::ScopeInputs &inputs)
{
    return zorvek::makeDisplayScale(inputs.gainPosition, inputs.shiftPosition,
                                    inputs.signal.value_or(zorvek::Signal::IL6));
}

} // namespace

void DrawGraticule(const zorvek::ScopeInputs &inputs)
{
    if (!Form3)
        return;
    std::optional<long double> analysisTime;
    try {
        analysisTime = zorvek::readNumber(inputs.analysisTimeText, inputs.decimalSeparator);
    } catch (const zorvek::ConversionError &) {
        // No number, no time labels; the box's own handler reports it.
    }
    {
        QPainter painter(&Form3->surface());
        painter.setFont(Form3->font());
        zorvek::paintGraticule(painter, Form3->size(), scaleOf(inputs), analysisTime, inputs.decimalSeparator);
    }
    Form3->surfaceDrawn();
}

void DrawTrace(const zorvek::ScopeInputs &inputs)
{
    const zorvek::SimulationState &state = zorvek::simulationState();
    if (!Form3 || !state.TraceReady || !inputs.signal)
        return;
    const std::size_t length = std::min({state.IL6.size(), state.IL7.size(), state.UC2.size()});
    const zorvek::DisplayScale scale = scaleOf(inputs);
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
