#include "scope/ScopePicture.h"

#include "model/Analysis.h"
#include "model/Errors.h"
#include "model/NumberText.h"
#include "scope/Palette.h"
#include "scope/TextBox.h"
#include "scope/Verdict.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace zorvek {
namespace {

constexpr int kPixelsPerDivision = 40;
constexpr const char *kNoTraceText = "Нет осциллограммы";

const std::string &boxTextOf(const ScopeInputs &inputs, Box box)
{
    return inputs.boxTexts[static_cast<std::size_t>(box) - 1];
}

std::string unitOf(Signal signal) { return std::string(signalInfo(signal).unit); }

std::string nameOf(Signal signal) { return std::string(signalInfo(signal).name); }

// What trace column c shows: its sample's time and value.
struct ColumnSample {
    double time = 0;
    double value = 0;
};

ColumnSample sampleAt(const TraceLayer &trace, int column, int width)
{
    const std::size_t index = traceSampleIndex(column, trace.run->LastIndex, width, trace.samples.size());
    return {trace.run->timeOf(index), trace.samples[index]};
}

// Euler's largest error for the shown signal, and a warning when the step is
// too long for explicit Euler.
std::vector<NoteLine> exactSolutionNote(Signal signal, Runs &runs, const std::string &separator)
{
    std::vector<NoteLine> lines;
    const Outcome<EulerErrors> *errors = runs.eulerErrors();
    if (errors && *errors) {
        lines.push_back(
            {"Погрешность Эйлера: " + formatWithPrefix(signalOf(**errors, signal).max, unitOf(signal), separator),
             false});
    } else {
        lines.push_back({"Точное решение не определено", false});
    }
    // The verdict the analysis window gives, its sentence parted at the colon
    // to fit the picture, and the limit in the step box's unit.
    if (const Run *run = runs.completed()) {
        const CircuitAnalysis analysis = analyseCircuit(run->circuit, run->IntegrationStep);
        const auto verdict = stabilityVerdict(analysis);
        if (verdict && !verdict->stable) {
            const std::size_t colon = verdict->sentence.find(": ");
            if (colon == std::string::npos) {
                lines.push_back({verdict->sentence, true});
            } else {
                lines.push_back({verdict->sentence.substr(0, colon + 1), true});
                lines.push_back({verdict->sentence.substr(colon + 2), true});
            }
            if (analysis.eulerStepLimit)
                lines.push_back(
                    {"Предел шага: " + formatWithPrefix(*analysis.eulerStepLimit / unitFactorAsDouble(Box::Step),
                                                        typesetUnit(boxUnit(Box::Step)), separator),
                     true});
        }
    }
    return lines;
}

std::vector<TextBoxLine> textLines(const std::vector<std::string> &lines, QColor colour)
{
    std::vector<TextBoxLine> written;
    written.reserve(lines.size());
    for (const std::string &line : lines)
        written.push_back({QString::fromStdString(line), colour});
    return written;
}

// Two columns: the elements, then the step, the time, the signal and the
// scale; in the top-left corner, right of the amplitude labels.
void paintLegend(QPainter &painter, const ScopeInputs &inputs)
{
    constexpr std::size_t kElementLines = 8;
    const std::vector<std::string> lines = legendLines(inputs);
    const auto split = lines.begin() + static_cast<std::ptrdiff_t>(std::min(kElementLines, lines.size()));
    TextBox legend;
    legend.border = kLegendText;
    legend.columns = {textLines({lines.begin(), split}, kLegendText), textLines({split, lines.end()}, kLegendText)};
    paintTextBox(painter, QPoint(44, 4), legend);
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
    TextBox readout;
    readout.border = kCursorIdle;
    readout.minimumTextWidth = painter.fontMetrics().horizontalAdvance(QString::fromUtf8(kNoTraceText));
    readout.columns = {textLines(lines, kLegendText)};
    const QSize size = textBoxSize(painter, readout);
    paintTextBox(painter, QPoint(44, client.height() - 6 - size.height()), readout);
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

std::optional<TraceLayer> traceLayer(Runs &runs, const ScopeInputs &inputs, const ScopeOptions &options, int width)
{
    const Run *run = runs.completed();
    if (!runs.state().TraceReady || !run || !inputs.signal)
        return std::nullopt;
    const Signal signal = *inputs.signal;
    TraceLayer layer;
    layer.run = run;
    layer.samples = run->samples(signal);
    if (options.exactSolution) {
        // Only the samples the columns show: a copy of the whole run would
        // double the memory a long one holds.
        if (const ExactCurve *exact = runs.exactCurve(traceColumnSamples(run->LastIndex, width, layer.samples.size())))
            layer.exact = std::span<const double>(signalOf(*exact, signal));
        layer.note = exactSolutionNote(signal, runs, inputs.decimalSeparator);
    }
    return layer;
}

std::vector<std::string> legendLines(const ScopeInputs &inputs)
{
    std::vector<std::string> lines;
    lines.reserve(kListingOrder.size() + 2);
    for (const Box box : kListingOrder) {
        const BoxInfo &info = boxInfo(box);
        lines.push_back(std::string(info.symbol) + " = " + boxTextOf(inputs, box) + " " + typesetUnit(info.unit));
    }
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    lines.push_back("Сигнал: " + std::string(signalInfo(signal).shownAs));
    const DisplayScale scale = makeDisplayScale(inputs.gainPosition, inputs.shiftPosition, signal);
    lines.push_back("Масштаб: " + formatWithPrefix(kPixelsPerDivision / static_cast<double>(scale.gain),
                                                   unitOf(signal) + "/дел", inputs.decimalSeparator));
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
    paintTrace(painter, client, scale, trace.samples, trace.run->LastIndex);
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
