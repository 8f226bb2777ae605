#include "scope/ScopePicture.h"

#include "model/Analysis.h"
#include "model/Errors.h"
#include "model/NumberText.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace zorvek {
namespace {

constexpr QColor kLegendText(224, 224, 224);
constexpr QColor kBackground(0, 0, 0);
constexpr QColor kCursorActive(96, 224, 255);
constexpr QColor kCursorIdle(40, 120, 150);
constexpr int kPixelsPerDivision = 40;
constexpr const char *kNoTraceText = "Нет осциллограммы";

const std::vector<double> &signalOf(Signal signal, const std::vector<double> &il6, const std::vector<double> &il7,
                                    const std::vector<double> &uc2)
{
    return signal == Signal::IL7 ? il7 : signal == Signal::UC2 ? uc2 : il6;
}

const std::string &boxTextOf(const ScopeInputs &inputs, Box box)
{
    return inputs.boxTexts[static_cast<std::size_t>(box) - 1];
}

const char *unitOf(Signal signal) { return signal == Signal::UC2 ? "В" : "А"; }

const char *nameOf(Signal signal) { return signal == Signal::IL7 ? "IL7" : signal == Signal::UC2 ? "UC2" : "IL6"; }

// What trace column c shows: its sample's time and value.
struct ColumnSample {
    double time = 0;
    double value = 0;
};

ColumnSample sampleAt(const TraceLayer &trace, int column, int width)
{
    const std::size_t index = traceSampleIndex(column, trace.lastIndex, width, trace.samples.size());
    return {static_cast<double>(index) * trace.step, trace.samples[index]};
}

// Euler's largest error for the shown signal, and a warning when the step is
// too long for explicit Euler.
std::vector<NoteLine> exactSolutionNote(Signal signal, const SimulationState &state, RunRecord &run,
                                        const std::string &separator)
{
    std::vector<NoteLine> lines;
    const Outcome<EulerErrors> *errors = run.errors(state);
    if (errors && *errors) {
        const LargestError &largest = signal == Signal::IL7   ? (*errors)->IL7
                                      : signal == Signal::UC2 ? (*errors)->UC2
                                                              : (*errors)->IL6;
        lines.push_back(
            {"Погрешность Эйлера: " + formatRounded(largest.max, 4, separator) + " " + unitOf(signal), false});
    } else {
        lines.push_back({"Точное решение не определено", false});
    }
    if (const auto &circuit = run.circuit()) {
        const CircuitAnalysis analysis = analyseCircuit(*circuit, state.IntegrationStep);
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

void paintLegend(QPainter &painter, const ScopeInputs &inputs)
{
    const std::vector<std::string> lines = legendLines(inputs);
    painter.save();
    const QFontMetrics metrics = painter.fontMetrics();
    // Two columns: the elements, then the step, the time, the signal and the
    // scale; in the top-left corner, right of the amplitude labels.
    const std::size_t split = 8;
    int firstWidth = 0;
    int secondWidth = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int width = metrics.horizontalAdvance(QString::fromStdString(lines[i]));
        (i < split ? firstWidth : secondWidth) = std::max(i < split ? firstWidth : secondWidth, width);
    }
    const int lineHeight = metrics.height();
    const int rows = static_cast<int>(std::max(split, lines.size() - split));
    const QRect box(44, 4, firstWidth + secondWidth + 20, rows * lineHeight + 6);
    painter.fillRect(box, kBackground);
    painter.setPen(QPen(kLegendText, 1));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int column = i < split ? 0 : 1;
        const int row = static_cast<int>(i < split ? i : i - split);
        painter.drawText(
            QPoint(box.left() + 6 + column * (firstWidth + 8), box.top() + 3 + row * lineHeight + metrics.ascent()),
            QString::fromStdString(lines[i]));
    }
    painter.restore();
}

// Dashed lines from the top of the graticule to its bottom, the active one
// brighter.
void paintCursorLines(QPainter &painter, QSize client, const CursorPair &cursors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 2; ++i) {
        painter.setPen(QPen(i == cursors.active ? kCursorActive : kCursorIdle, 1, Qt::DashLine, Qt::FlatCap));
        const int x = kTraceLeft + cursors.columns.at(static_cast<std::size_t>(i));
        painter.drawLine(QPoint(x, 3), QPoint(x, client.height() - 3));
    }
    painter.restore();
}

// In the bottom-left corner, right of the amplitude labels. The box is at
// least as wide as the no-trace line, so that a trace redraw covers the one
// its graticule redraw left.
void paintCursorReadout(QPainter &painter, QSize client, const std::vector<std::string> &lines)
{
    painter.save();
    const QFontMetrics metrics = painter.fontMetrics();
    int width = metrics.horizontalAdvance(QString::fromUtf8(kNoTraceText));
    for (const std::string &line : lines)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(line)));
    const int lineHeight = metrics.height();
    const int height = static_cast<int>(lines.size()) * lineHeight + 6;
    const QRect box(44, client.height() - 6 - height, width + 12, height);
    painter.fillRect(box, kBackground);
    painter.setPen(QPen(kCursorIdle, 1));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(kLegendText);
    int y = box.top() + 3 + metrics.ascent();
    for (const std::string &line : lines) {
        painter.drawText(QPoint(box.left() + 6, y), QString::fromStdString(line));
        y += lineHeight;
    }
    painter.restore();
}

} // namespace

ScopeInputs scopeInputsOf(const ParameterSource &boxes, int gainPosition, int shiftPosition,
                          std::optional<Signal> signal)
{
    ScopeInputs inputs;
    inputs.gainPosition = gainPosition;
    inputs.shiftPosition = shiftPosition;
    inputs.signal = signal;
    inputs.decimalSeparator = boxes.decimalSeparator();
    for (std::size_t i = 0; i < inputs.boxTexts.size(); ++i)
        inputs.boxTexts[i] = boxes.boxText(static_cast<Box>(i + 1));
    return inputs;
}

std::optional<TraceLayer> traceLayer(const SimulationState &state, RunRecord &run, const ScopeInputs &inputs,
                                     const ScopeOptions &options, int width)
{
    if (!state.TraceReady || !inputs.signal)
        return std::nullopt;
    const std::size_t length = std::min({state.IL6.size(), state.IL7.size(), state.UC2.size()});
    const Signal signal = *inputs.signal;
    TraceLayer layer;
    layer.samples = std::span<const double>(signalOf(signal, state.IL6, state.IL7, state.UC2).data(), length);
    layer.lastIndex = state.LastIndex;
    layer.step = state.IntegrationStep;
    if (options.exactSolution) {
        // Only the samples the columns show: a copy of the whole run would
        // double the memory a long one holds.
        if (const ExactCurve *exact = run.exactCurve(state, traceColumnSamples(state.LastIndex, width, length))) {
            const std::vector<double> &curve = signalOf(signal, exact->IL6, exact->IL7, exact->UC2);
            layer.exact = std::span<const double>(curve);
        }
        layer.note = exactSolutionNote(signal, state, run, inputs.decimalSeparator);
    }
    return layer;
}

std::vector<std::string> legendLines(const ScopeInputs &inputs)
{
    static constexpr Box kElements[] = {Box::E1, Box::L6, Box::R3, Box::C2, Box::R4, Box::L7, Box::R6, Box::I8};
    const auto line = [&](std::string_view name, Box box) {
        return std::string(name) + " = " + boxTextOf(inputs, box) + " " + std::string(boxUnit(box));
    };
    std::vector<std::string> lines;
    lines.reserve(std::size(kElements) + 4);
    for (const Box box : kElements)
        lines.push_back(line(boxName(box), box));
    lines.push_back(line("h", Box::Step));
    lines.push_back(line("T", Box::AnalysisTime));
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    lines.emplace_back(signal == Signal::IL7   ? "Сигнал: ток через L7"
                       : signal == Signal::UC2 ? "Сигнал: напряжение на C2"
                                               : "Сигнал: ток через L6");
    const DisplayScale scale = makeDisplayScale(inputs.gainPosition, inputs.shiftPosition, signal);
    lines.push_back(
        "Масштаб: " + formatRounded(kPixelsPerDivision / static_cast<double>(scale.gain), 4, inputs.decimalSeparator) +
        " " + unitOf(signal) + "/дел");
    return lines;
}

std::vector<std::string> cursorReadoutLines(const CursorPair &cursors, const TraceLayer *trace, int width,
                                            const ScopeInputs &inputs)
{
    if (!trace || trace->samples.empty())
        return {kNoTraceText};
    const std::string &separator = inputs.decimalSeparator;
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    const std::string name = nameOf(signal);
    const ColumnSample first = sampleAt(*trace, cursors.columns[0], width);
    const ColumnSample second = sampleAt(*trace, cursors.columns[1], width);
    const double interval = second.time - first.time;
    return {
        "t₁ = " + formatWithPrefix(first.time, "с", separator),
        "t₂ = " + formatWithPrefix(second.time, "с", separator),
        "Δt = " + formatWithPrefix(interval, "с", separator),
        "1/Δt = " + (interval == 0 ? std::string("—") : formatWithPrefix(1 / interval, "Гц", separator)),
        name + "(t₁) = " + formatWithPrefix(first.value, unitOf(signal), separator),
        name + "(t₂) = " + formatWithPrefix(second.value, unitOf(signal), separator),
        "Δ" + name + " = " + formatWithPrefix(second.value - first.value, unitOf(signal), separator),
    };
}

std::optional<std::string> columnReadout(int column, const TraceLayer &trace, int width, const ScopeInputs &inputs)
{
    if (column < 1 || column > traceColumns(width) || trace.samples.empty())
        return std::nullopt;
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    const ColumnSample sample = sampleAt(trace, column, width);
    return "t = " + formatWithPrefix(sample.time, "с", inputs.decimalSeparator) + "\n" + nameOf(signal) + " = " +
           formatWithPrefix(sample.value, unitOf(signal), inputs.decimalSeparator);
}

namespace {

// The graticule alone, its time labels from the analysis-time box.
void paintPlainGraticule(QPainter &painter, QSize client, const ScopeInputs &inputs)
{
    std::optional<long double> analysisTime;
    try {
        analysisTime = readNumber(boxTextOf(inputs, Box::AnalysisTime), inputs.decimalSeparator);
    } catch (const ConversionError &) {
        // No number, no time labels; the box's own handler reports it.
    }
    const DisplayScale scale =
        makeDisplayScale(inputs.gainPosition, inputs.shiftPosition, inputs.signal.value_or(Signal::IL6));
    paintGraticule(painter, client, scale, analysisTime, inputs.decimalSeparator);
}

} // namespace

void paintGraticuleLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options)
{
    paintPlainGraticule(painter, client, inputs);
    if (options.cursors)
        paintCursorLines(painter, client, *options.cursors);
    if (options.legend)
        paintLegend(painter, inputs);
    if (options.cursors)
        paintCursorReadout(painter, client, cursorReadoutLines(*options.cursors, nullptr, client.width(), inputs));
}

void paintTraceLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                     const TraceLayer &trace)
{
    const DisplayScale scale =
        makeDisplayScale(inputs.gainPosition, inputs.shiftPosition, inputs.signal.value_or(Signal::IL6));
    if (!trace.exact.empty())
        paintExactCurve(painter, client, scale, trace.exact);
    paintTrace(painter, client, scale, trace.samples, trace.lastIndex);
    // The lines lie over the trace but under the corner texts, which they
    // would otherwise cross.
    if (options.cursors)
        paintCursorLines(painter, client, *options.cursors);
    paintNote(painter, client, trace.note);
    if (options.legend)
        paintLegend(painter, inputs);
    if (options.cursors)
        paintCursorReadout(painter, client, cursorReadoutLines(*options.cursors, &trace, client.width(), inputs));
}

void paintScopePicture(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                       const std::optional<TraceLayer> &trace)
{
    if (!trace) {
        paintGraticuleLayer(painter, client, inputs, options);
        return;
    }
    // The trace layer paints everything drawn over the graticule again, so
    // the picture holds each of it once, as an SVG should.
    paintPlainGraticule(painter, client, inputs);
    paintTraceLayer(painter, client, inputs, options, *trace);
}

} // namespace zorvek
