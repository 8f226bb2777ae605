/*
 * Composes the oscilloscope's picture, and its wording for readouts and screen readers, from plain
 * values: inputs, options and an optional trace layer. A caller collects the inputs with
 * scopeInputsOf, asks traceLayer what the completed run has to show, and hands both to a paint
 * function. These leave everything above the graticule to paintOverGraticule, which draws curves,
 * cursor lines, corner boxes and cursor numbers in that order. No state is kept here; a trace
 * layer points into its Runs, so it is good only while they stay as they were.
 */
#include "scope/ScopePicture.h"

#include "model/Analysis.h"
#include "model/Errors.h"
#include "model/Methods.h"
#include "model/NumberText.h"
#include "scope/Palette.h"
#include "scope/TextBox.h"
#include "texts/Verdict.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace zorvek {
namespace {

constexpr int kPixelsPerDivision = 40;
constexpr const char *kNoTraceText = "Нет осциллограммы";

// Box values start at 1 while the array starts at 0, so the value 1 reads boxTexts[0], Edit1's
// text, and 10 reads the last. scopeInputsOf fills the array by the same rule.
const std::string &boxTextOf(const ScopeInputs &inputs, Box box)
{
    return inputs.boxTexts[static_cast<std::size_t>(box) - 1];
}

std::string unitOf(Signal signal) { return std::string(signalInfo(signal).unit); }

std::string nameOf(Signal signal) { return std::string(signalInfo(signal).name); }

// With no signal selected the scale is IL6's: the graticule and the legend are drawn without a
// trace too and still need one.
DisplayScale scaleOf(const ScopeInputs &inputs)
{
    return makeDisplayScale(inputs.gainPosition, inputs.shiftPosition, inputs.signal.value_or(Signal::IL6));
}

// "Масштаб: 40 мА/дел": the units one division of the graticule spans.
std::string scaleLine(const ScopeInputs &inputs)
{
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    // Gain is in pixels per unit of the signal, so 40 pixels at 1000 pixels per ampere span 40 /
    // 1000 = 0.04 A, written as 40 мА/дел.
    return "Масштаб: " + formatWithPrefix(kPixelsPerDivision / static_cast<double>(scaleOf(inputs).gain),
                                          unitOf(signal) + "/дел", inputs.decimalSeparator);
}

// What trace column c shows: its sample's time and value.
struct ColumnSample {
    double time = 0;
    double value = 0;
};

// Finds the run's sample shown in a column, so readouts give a computed sample and its own time,
// not a value interpolated between samples. The samples must not be empty; the callers test that
// first.
ColumnSample sampleAt(const TraceLayer &trace, int column, int width)
{
    const std::size_t index = traceSampleIndex(column, trace.run->LastIndex, width, trace.samples.size());
    return {trace.run->timeOf(index), trace.samples[index]};
}

// Euler's largest error for the shown signal, and the analysis's verdict
// when it finds the run unstable.
std::vector<NoteLine> exactSolutionNote(Signal signal, Runs &runs, const std::string &separator)
{
    std::vector<NoteLine> lines;
    const Run *run = runs.completed();
    // The exercise's run is Euler's; another method's, from the command line,
    // is named.
    const bool euler = !run || run->method == Method::Euler;
    const std::string method = run ? std::string(methodInfo(run->method).shownAs) : std::string();
    const Outcome<EulerErrors> *errors = runs.eulerErrors();
    // There may be no errors at all or a failed outcome; either way the note says that the exact
    // solution is undefined instead of giving a figure.
    if (errors && *errors) {
        lines.push_back({(euler ? std::string("Погрешность Эйлера: ") : "Погрешность (" + method + "): ") +
                             formatWithPrefix(signalOf(**errors, signal).max, unitOf(signal), separator),
                         false});
    } else {
        lines.push_back({"Точное решение не определено", false});
    }
    if (run && !euler) {
        const CircuitAnalysis analysis = analyseCircuit(run->circuit, run->IntegrationStep);
        // The limits are indexed by the method's enumerator value. Without limits the note says
        // nothing about stability.
        if (analysis.stepLimits &&
            !(*analysis.stepLimits)[static_cast<std::size_t>(run->method)].admits(run->IntegrationStep)) {
            lines.push_back({"Шаг больше предела устойчивости", true});
            lines.push_back({"метода «" + method + "»: расчёт неустойчив.", true});
        }
        // What follows gives Euler's step limit, so another method's note ends here.
        return lines;
    }
    // The sentence the analysis window writes, parted at the colon to fit
    // the picture, and the limit in the step box's unit, with the digits
    // that tell it from the run's step.
    if (run) {
        const CircuitAnalysis analysis = analyseCircuit(run->circuit, run->IntegrationStep);
        const auto verdict = stabilityVerdict(analysis);
        if (verdict && !verdict->stable) {
            // A sentence "A: b" is cut into "A:" and "b": the colon stays on the first line and
            // the space after it is dropped. Without a colon the sentence stays whole.
            const std::size_t colon = verdict->sentence.find(": ");
            if (colon == std::string::npos) {
                lines.push_back({verdict->sentence, true});
            } else {
                lines.push_back({verdict->sentence.substr(0, colon + 1), true});
                lines.push_back({verdict->sentence.substr(colon + 2), true});
            }
            if (analysis.eulerStepLimit) {
                const double stepUnit = unitFactorAsDouble(Box::Step);
                const std::string unit = typesetUnit(boxUnit(Box::Step));
                // Limit and step are both divided by the box's unit: with a unit of 1e-6, a limit
                // of 5e-5 becomes 50. The digits are chosen from the pair, since a limit of 50 and
                // a step of 50.01 would look equal if both were rounded to two digits.
                const double limit = *analysis.eulerStepLimit / stepUnit;
                lines.push_back({"Предел шага: " +
                                     formatWithPrefix(limit, unit, separator,
                                                      digitsToTellApart(limit, run->IntegrationStep / stepUnit, unit)),
                                 true});
            }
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

// Two columns: the elements, then the step, the time, the signal, the scale
// and the curves drawn, by their colours.
TextBox legendBox(const ScopeInputs &inputs, const TraceLayer *trace)
{
    constexpr std::size_t kElementLines = 8;
    const std::vector<std::string> lines = legendLines(inputs);
    // Ten boxes, the signal and the scale make 12 lines: 8 go left and 4 right. The min keeps the
    // split inside a shorter list.
    const auto split = lines.begin() + static_cast<std::ptrdiff_t>(std::min(kElementLines, lines.size()));
    TextBox legend;
    legend.border = kLegendText;
    legend.columns = {textLines({lines.begin(), split}, kLegendText), textLines({split, lines.end()}, kLegendText)};
    // The curves' names follow the text of the second column, which was created above even if it
    // is empty, so columns[1] is valid.
    if (trace)
        legend.columns[1].push_back({trace->run->method == Method::Euler
                                         ? QStringLiteral("Эйлер")
                                         : QString::fromUtf8(methodInfo(trace->run->method).shownAs),
                                     kTraceGreen, Swatch::Solid});
    if (trace && !trace->exact.empty())
        legend.columns[1].push_back({QStringLiteral("точное решение"), kExactCurve, Swatch::Dashed});
    return legend;
}

TextBox readoutBox(const CursorPair &cursors, const TraceLayer *trace, QSize client, const ScopeInputs &inputs)
{
    TextBox readout;
    readout.border = kCursorIdle;
    readout.columns = {textLines(cursorReadoutLines(cursors, trace, client.width(), inputs), kLegendText)};
    if (trace) {
        const std::vector<std::string> exact = cursorExactLines(cursors, *trace, client.width(), inputs);
        // An empty second column would still widen the box by the gap between columns, so it is
        // added only when it has lines.
        if (!exact.empty())
            readout.columns.push_back(textLines(exact, kExactCurve));
    }
    return readout;
}

TextBox noteBox(const std::vector<NoteLine> &lines)
{
    TextBox note;
    note.paddingX = 4;
    note.paddingY = 2;
    // The loop writes to columns[0], so the one column is created first. No border is set, which
    // leaves the note without a frame.
    note.columns.emplace_back();
    for (const NoteLine &line : lines)
        note.columns[0].push_back({QString::fromStdString(line.text), line.warning ? kWarningRed : kExactCurve});
    return note;
}

QColor cursorColour(const CursorPair &cursors, int i) { return i == cursors.active ? kCursorActive : kCursorIdle; }

// Cursor columns count from the trace's left edge; the offset turns them into the picture's x.
int cursorX(const CursorPair &cursors, int i) { return kTraceLeft + cursors.columns.at(static_cast<std::size_t>(i)); }

// Dashed lines from the top of the graticule to its bottom, the active one
// brighter.
void paintCursorLines(QPainter &painter, QSize client, const CursorPair &cursors)
{
    // Pen and hint are put back at the end, so what is painted next keeps the caller's settings.
    // Without antialiasing the one-pixel lines stay sharp.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 2; ++i) {
        painter.setPen(QPen(cursorColour(cursors, i), 1, Qt::DashLine, Qt::FlatCap));
        painter.drawLine(QPoint(cursorX(cursors, i), 3), QPoint(cursorX(cursors, i), client.height() - 3));
    }
    painter.restore();
}

// Each line's number beside it, right of it or left at the right edge: at
// its top, or else at its bottom, or beside the first box it meets, where
// no box or the window's buttons hide it.
void paintCursorNumbers(QPainter &painter, QSize client, const CursorPair &cursors, const std::vector<QRect> &boxes)
{
    const QFontMetrics metrics = painter.fontMetrics();
    std::vector<QRect> hiding = boxes;
    // The buttons' area can hide a number but offers no places of its own; the candidates below
    // come from the boxes alone.
    hiding.push_back(kScopePanelArea);
    for (int i = 0; i < 2; ++i) {
        const QString number = QString::number(i + 1);
        const QSize size(metrics.horizontalAdvance(number), metrics.height());
        const int x = cursorX(cursors, i);
        // In a client 517 wide with a digit 6 wide, a line at x = 400 has its number at 403; at x
        // = 510 the right side would reach 519, so the number goes left to 502.
        const int left = x + 3 + size.width() < client.width() ? x + 3 : x - 2 - size.width();
        // Places are tried in this order: the top, the bottom, then just below and just above each
        // box. The first one clear of the hiding areas and within the client's height is taken.
        std::vector<int> tops = {4, client.height() - 6 - size.height()};
        for (const QRect &box : boxes) {
            tops.push_back(box.bottom() + 2);
            tops.push_back(box.top() - 2 - size.height());
        }
        // If no candidate is clear, the number is drawn at the top anyway instead of being left
        // out.
        QRect place(QPoint(left, tops.front()), size);
        for (const int top : tops) {
            const QRect candidate(QPoint(left, top), size);
            const bool hidden = std::any_of(hiding.begin(), hiding.end(),
                                            [&candidate](const QRect &area) { return area.intersects(candidate); });
            if (!hidden && top >= 0 && candidate.bottom() < client.height()) {
                place = candidate;
                break;
            }
        }
        painter.setPen(cursorColour(cursors, i));
        painter.drawText(QPoint(place.left(), place.top() + metrics.ascent()), number);
    }
}

// The graticule alone, its time labels from the analysis-time box.
void paintPlainGraticule(QPainter &painter, QSize client, const ScopeInputs &inputs)
{
    std::optional<long double> analysisTime;
    try {
        analysisTime = readNumber(boxTextOf(inputs, Box::AnalysisTime), inputs.decimalSeparator);
    } catch (const ConversionError &) {
        // No number, no time labels; the box's own handler reports it.
    }
    paintGraticule(painter, client, scaleOf(inputs), analysisTime, inputs.decimalSeparator);
}

// Everything over the graticule: the trace and the exact response when
// given, the cursors, then the boxes in the corners that hide least of them.
void paintOverGraticule(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                        const TraceLayer *trace)
{
    const DisplayScale scale = scaleOf(inputs);
    PictureContent content;
    content.axisY = makeGraticule(client.width(), client.height(), scale).axisY;
    if (trace) {
        paintTrace(painter, client, scale, trace->samples, trace->run->LastIndex);
        // A curve is both painted and recorded by its rows; one that was only painted would not
        // count when the boxes are placed.
        content.curves.push_back(traceRows(client, scale, trace->samples, trace->run->LastIndex));
        if (!trace->exact.empty()) {
            paintExactCurve(painter, client, scale, trace->exact);
            content.curves.push_back(columnRows(client, scale, trace->exact));
        }
    }
    // The lines lie under the boxes, which they would otherwise cross.
    if (options.cursors)
        paintCursorLines(painter, client, *options.cursors);

    std::vector<TextBox> boxes;
    std::vector<CornerBox> corners;
    // Sizes are measured with the painter that will draw the boxes, so its font must not change in
    // between, and before the box is moved away. The two lists grow together, because places[i]
    // below is taken as the place of boxes[i].
    const auto add = [&](TextBox box, Corner preferred) {
        corners.push_back({textBoxSize(painter, box), preferred});
        boxes.push_back(std::move(box));
    };
    if (options.legend)
        add(legendBox(inputs, trace), Corner::TopLeft);
    if (options.cursors)
        add(readoutBox(*options.cursors, trace, client, inputs), Corner::BottomLeft);
    if (trace && !trace->note.empty())
        add(noteBox(trace->note), Corner::BottomRight);
    const std::vector<QRect> places = placeCornerBoxes(client, corners, content);
    for (std::size_t i = 0; i < places.size(); ++i)
        paintTextBox(painter, places[i].topLeft(), boxes[i]);
    // The numbers come last because they dodge the boxes, whose rectangles are known only after
    // placing.
    if (options.cursors)
        paintCursorNumbers(painter, client, *options.cursors, places);
}

// Engaged cursors count as on. With nothing on, paintTraceLayer keeps the graticule already there
// and adds the trace alone.
bool anythingOver(const ScopeOptions &options) { return options.exactSolution || options.legend || options.cursors; }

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
    // Without a selected signal there is no layer, although the scale and the legend then fall
    // back to IL6.
    if (!runs.state().TraceReady || !run || !inputs.signal)
        return std::nullopt;
    const Signal signal = *inputs.signal;
    TraceLayer layer;
    layer.run = run;
    layer.samples = run->samples(signal);
    const int columns = traceColumns(width);
    if (options.exactSolution && columns > 0) {
        // At the columns' own times rather than their samples', so that the
        // curve is smooth however long the step; the owner keeps it for
        // the run and the width, and a redraw only reads it.
        const double interval = static_cast<double>(run->LastIndex) * run->IntegrationStep / width;
        // One point more than there are columns, as the series starts at column 0. A null series
        // leaves layer.exact empty, which drops the dashed curve, its legend entry and the
        // cursors' second column; the note is still written.
        if (const ExactSeries *exact = runs.exactSeries(interval, static_cast<std::size_t>(columns) + 1))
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
        const std::string &text = boxTextOf(inputs, box);
        std::string line(info.symbol);
        try {
            // Called only to learn whether it throws; the number is dropped, so the legend shows
            // the text exactly as typed.
            readNumber(text, inputs.decimalSeparator);
            line.append(" = ").append(text).append(" ").append(typesetUnit(info.unit));
        } catch (const ConversionError &) {
            // An empty text counts as blank too, since all_of over nothing is true. Blank texts
            // are not quoted, because quotes around spaces would show nothing to read.
            const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
            if (blank)
                line.append(": не число");
            else
                line.append(": «").append(text).append("» — не число");
        }
        lines.push_back(std::move(line));
    }
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    lines.push_back("Сигнал: " + std::string(signalInfo(signal).shownAs));
    lines.push_back(scaleLine(inputs));
    return lines;
}

SpokenPicture spokenPicture(const ScopeInputs &inputs, const ScopeOptions &options, const TraceLayer *trace, int width)
{
    const SignalInfo &signal = signalInfo(inputs.signal.value_or(Signal::IL6));
    SpokenPicture spoken;
    spoken.name = "Осциллограф: " + std::string(signal.name) + ", " + std::string(signal.shownAs);
    spoken.description = scaleLine(inputs) + ". " + (trace ? "Осциллограмма показана" : kNoTraceText);
    if (options.cursors) {
        spoken.description += ". Курсоры";
        // The first readout line follows a colon and the later ones a semicolon: "Курсоры: t₁ = …;
        // t₂ = …".
        const char *separator = ": ";
        for (const std::string &line : cursorReadoutLines(*options.cursors, trace, width, inputs)) {
            spoken.description.append(separator).append(line);
            separator = "; ";
        }
    }
    return spoken;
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
    // Signed: with cursor 1 at 3 ms and cursor 2 at 1 ms it is −2 ms, and 1/Δt is −500 Hz. It is
    // zero when both columns show the same sample, and a dash then replaces the division.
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

std::vector<std::string> cursorExactLines(const CursorPair &cursors, const TraceLayer &trace, int width,
                                          const ScopeInputs &inputs)
{
    if (trace.exact.empty() || trace.samples.empty())
        return {};
    const std::string &separator = inputs.decimalSeparator;
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    const std::string unit = unitOf(signal);
    std::vector<std::string> values;
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string at = i == 0 ? "(t₁)" : "(t₂)";
        // The exact value is computed at the sample's own time, not read from trace.exact, whose
        // points lie at the columns' times; otherwise the shift between the two times would count
        // as error.
        const ColumnSample sample = sampleAt(trace, cursors.columns.at(i), width);
        const Outcome<CircuitState> exact = exactResponse(trace.run->circuit, sample.time);
        // A failed response leaves this empty, and both the value and the error are then shown as
        // a dash.
        const std::optional<double> value =
            exact ? std::optional<double>(signalOf(*exact, signal)) : std::optional<double>();
        values.push_back("точное" + at + " = " + (value ? formatWithPrefix(*value, unit, separator) : "—"));
        // Computed minus exact: 20.5 mA against 20 mA is an error of 0.5 mA, so a positive error
        // means that the run lies above the exact response.
        errors.push_back("погрешность" + at + " = " +
                         (value ? formatWithPrefix(sample.value - *value, unit, separator) : "—"));
    }
    return {values[0], values[1], errors[0], errors[1]};
}

std::optional<std::string> columnReadout(int column, const TraceLayer &trace, int width, const ScopeInputs &inputs)
{
    // Columns run from 1 up to and including traceColumns(width); column 0 gives no readout.
    if (column < 1 || column > traceColumns(width) || trace.samples.empty())
        return std::nullopt;
    const Signal signal = inputs.signal.value_or(Signal::IL6);
    const ColumnSample sample = sampleAt(trace, column, width);
    return "t = " + formatWithPrefix(sample.time, "с", inputs.decimalSeparator) + "\n" + nameOf(signal) + " = " +
           formatWithPrefix(sample.value, unitOf(signal), inputs.decimalSeparator);
}

void paintGraticuleLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options)
{
    paintPlainGraticule(painter, client, inputs);
    // A null trace skips the curves and the note and makes the cursors' readout say that there is
    // no trace.
    paintOverGraticule(painter, client, inputs, options, nullptr);
}

void paintTraceLayer(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                     const TraceLayer &trace)
{
    // The graticule layer's boxes stood where no trace was yet; with the
    // trace they may go elsewhere, so the picture is painted afresh.
    if (anythingOver(options))
        paintPlainGraticule(painter, client, inputs);
    // With no option on, this draws over the graticule already on the painter's device, so
    // paintGraticuleLayer has to come first.
    paintOverGraticule(painter, client, inputs, options, &trace);
}

void paintScopePicture(QPainter &painter, QSize client, const ScopeInputs &inputs, const ScopeOptions &options,
                       const std::optional<TraceLayer> &trace)
{
    // Each thing once, as an SVG should hold it.
    paintPlainGraticule(painter, client, inputs);
    // Calling the two layer functions instead would paint the graticule and the boxes twice
    // whenever an option is on.
    paintOverGraticule(painter, client, inputs, options, trace ? &*trace : nullptr);
}

} // namespace zorvek
