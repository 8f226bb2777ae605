#include "oscilloscope/ScopeDrawing.h"

#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/RunRecord.h"
#include "model/Transient.h"
#include "oscilloscope/Unit3.h"
#include "scope/Renderers.h"

#include <QPainter>

#include <algorithm>

namespace {

// The corner note under the exact solution: Euler's largest error for the
// shown signal, and a warning when the step is too long for explicit Euler.
std::vector<zorvek::NoteLine> exactSolutionNote(zorvek::Signal signal, const zorvek::SimulationState &state,
                                                const std::string &separator)
{
    using zorvek::formatRounded;
    std::vector<zorvek::NoteLine> lines;
    const zorvek::Outcome<zorvek::EulerErrors> *errors = zorvek::lastRun().errors(state);
    if (errors && *errors) {
        const zorvek::LargestError &largest = signal == zorvek::Signal::IL7   ? (*errors)->IL7
                                              : signal == zorvek::Signal::UC2 ? (*errors)->UC2
                                                                              : (*errors)->IL6;
        const char *unit = signal == zorvek::Signal::UC2 ? " В" : " А";
        lines.push_back({"Погрешность Эйлера: " + formatRounded(largest.max, 4, separator) + unit, false});
    } else {
        lines.push_back({"Точное решение не определено", false});
    }
    if (const auto &circuit = zorvek::lastRun().circuit()) {
        const zorvek::CircuitAnalysis analysis = zorvek::analyseCircuit(*circuit, state.IntegrationStep);
        if (!analysis.eulerStepLimit) {
            lines.push_back({"Предела устойчивости нет: цепь неустойчива", true});
        } else if (state.IntegrationStep >= *analysis.eulerStepLimit) {
            lines.push_back({"Шаг выше предела устойчивости " +
                                 formatRounded(*analysis.eulerStepLimit / 1e-8, 6, separator) + " x 10^(-8) с",
                             true});
        }
    }
    return lines;
}

std::span<const double> signalSamples(zorvek::Signal signal, const std::vector<double> &il6,
                                      const std::vector<double> &il7, const std::vector<double> &uc2,
                                      std::size_t length)
{
    const std::vector<double> &samples = signal == zorvek::Signal::IL7   ? il7
                                         : signal == zorvek::Signal::UC2 ? uc2
                                                                         : il6;
    return {samples.data(), std::min(length, samples.size())};
}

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
    const bool exactSolution = Form3->options().exactSolution;
    {
        QPainter painter(&Form3->surface());
        if (exactSolution) {
            if (const zorvek::ExactCurve *exact = zorvek::lastRun().exactCurve(state))
                zorvek::paintExactCurve(painter, Form3->size(), scale,
                                        signalSamples(scale.signal, exact->IL6, exact->IL7, exact->UC2, length),
                                        state.LastIndex);
        }
        zorvek::paintTrace(painter, Form3->size(), scale,
                           signalSamples(scale.signal, state.IL6, state.IL7, state.UC2, length), state.LastIndex);
        if (exactSolution) {
            painter.setFont(Form3->font());
            zorvek::paintNote(painter, Form3->size(), exactSolutionNote(scale.signal, state, inputs.decimalSeparator));
        }
    }
    Form3->surfaceDrawn();
}
