/*
 * Draws a circuit's response over time as curves in stacked panes, and gives the same data as a
 * cursor table and as CSV text. A ResponsePicture carries all the input: responsePlan turns it
 * into panes and side boxes, layoutPlot places them, and paintResponse then paints frame, runs,
 * exact curve, cursors and message in that order. Runs are found by sample index through
 * samplesWithin, while the exact response comes from exactResponseAt on an even grid of times.
 * fitResponse changes the picture's ranges and so has to run before painting if the view is to
 * follow new curves. The PlotLayout is shared by the painting steps, and each label placed joins
 * it so that later ones keep clear.
 */
#include "plots/ResponsePlot.h"

#include "model/Boxes.h"
#include "model/NumberText.h"
#include "plots/CsvText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvek {
namespace {

// Starting value of the searches for a least and a largest: low begins at plus and high at minus
// infinity, so a search that met nothing ends with low > high, which valueRange tests for.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Directly evaluated every so many exact steps.
constexpr std::size_t kExactRestart = 64;

QString number(double value, std::string_view unit, std::string_view separator)
{
    return QString::fromStdString(formatWithPrefix(value, unit, separator));
}

// A value of the unit in each form the one formatter writes: every prefix
// with one to three digits before the separator, and powers of ten of one
// to three digits either way, all with a minus; what a cell of it may take.
std::vector<QString> valueForms(std::string_view unit, std::string_view separator)
{
    std::vector<QString> forms;
    // One value a decade, so each prefix is met with one, two and three digits: exponents 0, 1 and
    // 2 give -8.888888, -88.88888 and -888.8888.
    for (int exponent = -16; exponent <= 16; ++exponent)
        forms.push_back(number(-8.888888 * std::pow(10.0, exponent), unit, separator));
    // Beyond the prefixes: exponents of two and three digits of either sign, then the texts for
    // values that are not finite, which a diverging run can bring into a cell.
    for (const double value : {-8.888888e-99, -8.888888e99, -8.888888e-300, -8.888888e300,
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        forms.push_back(number(value, unit, separator));
    return forms;
}

QString nameOf(Signal signal) { return QString::fromUtf8(signalInfo(signal).name); }

// The enumerator's value is the index into the envelope's low and high and into the picture's
// values, so those arrays must keep the order of Signal.
std::size_t index(Signal signal) { return static_cast<std::size_t>(signal); }

// The samples k0 .. k1 of the signal: their least and largest, whole blocks
// read from the envelope.
std::array<double, 2> extremes(std::span<const double> samples, const RunEnvelope *envelope, Signal signal,
                               std::size_t k0, std::size_t k1)
{
    // Needs k0 <= k1 < samples.size(). The envelope may be null or shorter than the run; what it
    // does not cover is read sample by sample.
    constexpr std::size_t kBlock = RunEnvelope::kBlock;
    double low = kInfinity, high = -kInfinity;
    for (std::size_t k = k0; k <= k1;) {
        const std::size_t block = k / kBlock;
        // A block counts only if it begins at k and ends by k1, or values outside the range would
        // leak in. Were a block 4 samples long, 3 .. 12 would read sample 3, blocks 1 and 2
        // (samples 4 to 11), then sample 12.
        if (envelope && k % kBlock == 0 && k + kBlock - 1 <= k1 && block < envelope->low[index(signal)].size()) {
            low = std::min(low, envelope->low[index(signal)][block]);
            high = std::max(high, envelope->high[index(signal)][block]);
            k += kBlock;
        } else {
            // With the running value as first argument, min and max keep it when the sample is
            // NaN, so NaN samples are passed over.
            low = std::min(low, samples[k]);
            high = std::max(high, samples[k]);
            ++k;
        }
    }
    return {low, high};
}

// The samples whose times lie in [t0, t1], as first and last index; none
// when no sample does.
std::optional<std::array<std::size_t, 2>> samplesWithin(const Run &run, double t0, double t1)
{
    const std::size_t count = run.sampleCount();
    if (count == 0)
        return std::nullopt;
    const double h = run.IntegrationStep;
    // A zero step cannot be divided by: the samples all count as lying at t = 0, so the answer is
    // the whole run or nothing.
    if (h == 0)
        return t0 <= 0 && 0 <= t1 ? std::optional(std::array<std::size_t, 2>{0, count - 1}) : std::nullopt;
    // Times become fractional sample indices, put in order since a negative step turns them round:
    // h = -0.5 with [-2, -0.75] gives 4 and 1.5, so a = 1.5, b = 4 and the samples are 2 to 4.
    const double a = std::min(t0 / h, t1 / h), b = std::max(t0 / h, t1 / h);
    const auto last = static_cast<double>(count - 1);
    if (b < 0 || a > last)
        return std::nullopt;
    const double first = std::ceil(std::max(a, 0.0)), end = std::floor(std::min(b, last));
    // An interval that falls between two samples holds none: a = 2.2 and b = 2.8 give first = 3
    // and end = 2.
    if (first > end)
        return std::nullopt;
    return std::array<std::size_t, 2>{static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

// A run's value at time t, between its two samples about t; none beyond it.
std::optional<double> valueAt(const Run &run, Signal signal, double time)
{
    const std::span<const double> samples = run.samples(signal);
    if (samples.empty())
        return std::nullopt;
    const double h = run.IntegrationStep;
    if (h == 0)
        return time == 0 ? std::optional(samples[0]) : std::nullopt;
    const double u = time / h;
    const auto last = static_cast<double>(samples.size() - 1);
    // Put as a negation so that a NaN is refused too, before u is converted to an index.
    if (!(u >= 0 && u <= last))
        return std::nullopt;
    const auto k = static_cast<std::size_t>(std::floor(u));
    // A time right on the last sample has no next sample to interpolate towards.
    if (k + 1 >= samples.size())
        return samples[k];
    // Linear between neighbours: with h = 0.5 and time 1.25, u is 2.5, so the value lies halfway
    // between samples 2 and 3.
    const double fraction = u - static_cast<double>(k);
    return samples[k] + fraction * (samples[k + 1] - samples[k]);
}

QPointF pointOf(const PlacedPane &pane, double time, double value)
{
    // Both coordinates are bounded but may still lie outside the pane; the clip set in
    // paintResponse hides that part.
    return {clampedPixel(pane.x.pixelOf(time), pane.area.left(), pane.area.right()),
            clampedPixel(pane.y.pixelOf(value), pane.area.top(), pane.area.bottom())};
}

// One point a sample where they are few; where many share a column, a
// stroke from their least to their largest in each column.
void paintRun(QPainter &painter, const PlacedPane &pane, const ResponseCurve &curve, Signal signal)
{
    const Run &run = *curve.run;
    const std::span<const double> samples = run.samples(signal);
    const double t0 = std::min(pane.x.low(), pane.x.high()), t1 = std::max(pane.x.low(), pane.x.high());
    const double h = run.IntegrationStep;
    // One sample beyond each end, so that the line reaches the frame.
    const double reach = std::fabs(h);
    const auto within = samplesWithin(run, t0 - reach, t1 + reach);
    if (!within)
        return;
    const auto [k0, k1] = *within;
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::ceil(pane.area.width())));
    QPolygonF line;
    // The other branch gives two points a column, so up to about that many samples are drawn as
    // they are. In a pane 600 px wide, k1 - k0 up to 1200 takes this way.
    if (k1 - k0 <= 2 * columns) {
        for (std::size_t k = k0; k <= k1; ++k)
            line << pointOf(pane, run.timeOf(k), samples[k]);
    } else {
        for (std::size_t c = 0; c < columns; ++c) {
            const double a = pane.x.valueAt(pane.area.left() + static_cast<double>(c));
            const double b = pane.x.valueAt(pane.area.left() + static_cast<double>(c) + 1);
            // The axis may run backwards, hence the ordering of a and b. Both ends are included,
            // so a sample right on the border of two columns counts in both.
            const auto column = samplesWithin(run, std::min(a, b), std::max(a, b));
            // A column without samples adds no points, and the line runs straight across it to the
            // next one that has some.
            if (!column)
                continue;
            const auto [low, high] = extremes(samples, curve.envelope, signal, (*column)[0], (*column)[1]);
            const double x = pane.area.left() + static_cast<double>(c) + 0.5;
            // Two points at the column's centre make its vertical stroke, and the polyline joins
            // it to the next column's. Only y is taken from pointOf, so the time passed to it does
            // not matter.
            line << QPointF(x, pointOf(pane, a, low).y()) << QPointF(x, pointOf(pane, a, high).y());
        }
    }
    painter.setPen(penOf(curve.style));
    painter.drawPolyline(line);
}

// At each pixel column's own time, whatever the runs' steps.
void paintExact(QPainter &painter, const PlacedPane &pane, const CircuitParams &circuit, Signal signal)
{
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::ceil(pane.area.width())));
    const double start = pane.x.valueAt(pane.area.left());
    // Signed, so a reversed axis gives a negative interval. One point more than there are columns
    // is asked for, to have one at both edges of the pane.
    const double interval = (pane.x.valueAt(pane.area.right()) - start) / static_cast<double>(columns);
    const std::vector<CircuitState> exact = exactResponseAt(circuit, start, interval, columns + 1);
    painter.setPen(penOf(exactResponseStyle()));
    QPolygonF line;
    for (std::size_t c = 0; c < exact.size(); ++c) {
        const double value = signalOf(exact[c], signal);
        // The line is broken here: what has been gathered is drawn and a new piece begins after
        // the gap, so no NaN or infinite coordinate reaches the painter.
        if (!std::isfinite(value)) {
            painter.drawPolyline(line);
            line.clear();
            continue;
        }
        line << QPointF(pane.area.left() + static_cast<double>(c),
                        clampedPixel(pane.y.pixelOf(value), pane.area.top(), pane.area.bottom()));
    }
    painter.drawPolyline(line);
}

void paintCursors(QPainter &painter, PlotLayout &layout, const ResponsePicture &picture)
{
    // Needs picture.cursors to be set and at least one pane in the layout; paintResponse checks
    // the first and responsePlan provides for the second.
    const QFontMetricsF metrics(painter.font());
    for (int i = 0; i < 2; ++i) {
        const double time = (*picture.cursors)[static_cast<std::size_t>(i)];
        const bool active = i == picture.activeCursor;
        QPen pen(kPlotCursor, active ? 1.5 : 1, active ? Qt::SolidLine : Qt::DashLine, Qt::FlatCap);
        for (const PlacedPane &pane : layout.panes) {
            const double x = pane.x.pixelOf(time);
            // A cursor outside the time range has no line, rather than one stuck to the frame.
            if (x < pane.area.left() || x > pane.area.right())
                continue;
            painter.setPen(pen);
            painter.drawLine(QPointF(x, pane.area.top()), QPointF(x, pane.area.bottom()));
        }
        const PlacedPane &first = layout.panes.front();
        const double x = first.x.pixelOf(time);
        const QString text = QString::number(i + 1);
        const QSizeF size = labelSize(metrics, text);
        // Tried in this order: right of the line, left of it, then the same two one label lower.
        // Two cursors at the same time thus get 1 on the right and 2 on the left, and a label too
        // near the right edge moves to the left.
        const std::vector<QPointF> corners = {{x + 3, first.area.top() + 3},
                                              {x - 3 - size.width(), first.area.top() + 3},
                                              {x + 3, first.area.top() + 6 + size.height()},
                                              {x - 3 - size.width(), first.area.top() + 6 + size.height()}};
        if (const auto place = placeLabel(layout, size, corners, first.area.adjusted(1, 1, -1, -1)))
            paintLabel(painter, *place, text, kPlotCursor);
    }
}

} // namespace

std::vector<CircuitState> exactResponseAt(const CircuitParams &circuit, double start, double interval,
                                          std::size_t count)
{
    // One step matrix serves the whole grid because its interval is constant. If it cannot be had,
    // the result is empty rather than count values long, so callers go by its size.
    const Outcome<ExactStep> step = exactStep(circuit, interval);
    if (!step)
        return {};
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<CircuitState> values;
    values.reserve(count);
    double x[3] = {0, 0, 0};
    for (std::size_t k = 0; k < count; ++k) {
        // Points 0, 64, 128 and so on are evaluated directly, so rounding errors build up over 63
        // steps at most. A direct evaluation that fails puts NaN in the state, which the steps
        // carry on until the next restart.
        if (k % kExactRestart == 0) {
            const Outcome<CircuitState> direct = exactResponse(circuit, start + static_cast<double>(k) * interval);
            x[0] = direct ? direct->IL6 : kNaN;
            x[1] = direct ? direct->IL7 : kNaN;
            x[2] = direct ? direct->UC2 : kNaN;
        } else {
            double next[3];
            for (int row = 0; row < 3; ++row) {
                // The step is x + D·x + gamma: D gives the change of the state, and x itself is
                // added apart. The result goes to next, since every row needs the old values of
                // all three.
                next[row] = x[row] + step->gamma[row];
                for (int column = 0; column < 3; ++column)
                    next[row] += step->D[row][column] * x[column];
            }
            std::copy(std::begin(next), std::end(next), std::begin(x));
        }
        values.push_back({x[0], x[1], x[2]});
    }
    return values;
}

std::size_t nearestSample(const Run &run, double time)
{
    const std::size_t count = run.sampleCount();
    // Index 0 also comes back for a run without samples, so a caller has to check for that before
    // reading the sample.
    if (count == 0 || run.IntegrationStep == 0)
        return 0;
    // With h = 0.5, time 1.3 gives 2.6 and so sample 3. Times before or after the run give its
    // first or last sample; clamping comes before the conversion, which is undefined for a double
    // out of range.
    const double k = std::round(time / run.IntegrationStep);
    return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(count - 1)));
}

std::optional<std::array<double, 2>> valueRange(const ResponsePicture &picture, Signal signal)
{
    double low = kInfinity, high = -kInfinity;
    const double t0 = std::min(picture.time[0], picture.time[1]), t1 = std::max(picture.time[0], picture.time[1]);
    for (const ResponseCurve &curve : picture.curves) {
        if (const auto within = samplesWithin(*curve.run, t0, t1)) {
            const auto [a, b] =
                extremes(curve.run->samples(signal), curve.envelope, signal, (*within)[0], (*within)[1]);
            low = std::min(low, a);
            high = std::max(high, b);
        }
    }
    if (picture.exact) {
        // 512 points with both ends included make 511 intervals, hence the division by kPoints -
        // 1.
        constexpr std::size_t kPoints = 512;
        for (const CircuitState &state :
             exactResponseAt(*picture.exact, t0, (t1 - t0) / static_cast<double>(kPoints - 1), kPoints)) {
            const double value = signalOf(state, signal);
            // Values of the exact response that are not finite are left out, whereas an infinite
            // sample of a run makes the whole range none below.
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    // The negated comparison catches the untouched infinities of a search that found nothing. A
    // constant curve, with low equal to high, still gives a range.
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high))
        return std::nullopt;
    return std::array<double, 2>{low, high};
}

void fitResponse(ResponsePicture &picture)
{
    // The time range comes first, because valueRange below looks only at what lies within
    // picture.time.
    double t0 = kInfinity, t1 = -kInfinity;
    for (const ResponseCurve &curve : picture.curves) {
        const std::size_t count = curve.run->sampleCount();
        if (count == 0)
            continue;
        const double end = curve.run->timeOf(count - 1);
        // Zero is always within the range, whichever way a run goes: an end of -2 gives [-2, 0].
        t0 = std::min({t0, 0.0, end});
        t1 = std::max({t1, 0.0, end});
    }
    // With no samples, or with runs that all end at 0, the picture keeps the time range it had.
    if (t0 < t1)
        picture.time = {t0, t1};
    // Every signal is fitted, shown or not, so one shown later has its range already. A signal
    // without finite values keeps its old one.
    for (const SignalInfo &info : kSignals) {
        if (const auto range = valueRange(picture, info.signal)) {
            // Only the fitted axis' low and high are used here; the axes that are drawn come from
            // layoutPlot.
            const PlotAxis fitted = PlotAxis::fitting((*range)[0], (*range)[1], AxisScale::Linear, 0, 1);
            picture.values[index(info.signal)] = {fitted.low(), fitted.high()};
        }
    }
}

std::vector<QString> runLabels(const std::vector<const Run *> &runs, std::string_view decimalSeparator)
{
    struct Attribute {
        const char *name;
        const char *unit;
        double (*of)(const Run &);
    };
    static constexpr Attribute kAttributes[] = {
        {"h", "с", [](const Run &r) { return r.IntegrationStep; }},
        {"T", "с", [](const Run &r) { return r.AnalysisTime; }},
        {"E1", "В", [](const Run &r) { return r.circuit.E1; }},
        {"L6", "Гн", [](const Run &r) { return r.circuit.L6; }},
        {"R3", "Ом", [](const Run &r) { return r.circuit.R3; }},
        {"C2", "Ф", [](const Run &r) { return r.circuit.C2; }},
        {"L7", "Гн", [](const Run &r) { return r.circuit.L7; }},
        {"R6", "Ом", [](const Run &r) { return r.circuit.R6; }},
        {"I8", "А", [](const Run &r) { return r.circuit.I8; }},
    };
    std::vector<QString> labels;
    for (const Run *run : runs) {
        QString label = QString::fromUtf8(methodInfo(run->method).shownAs);
        for (const Attribute &attribute : kAttributes) {
            // Compared exactly, with every run of the list. If the runs are not all equal in an
            // attribute, each differs from some other, so it stands in all labels or in none:
            // steps of 1, 1 and 2 ms put h in all three.
            const bool differs = std::any_of(
                runs.begin(), runs.end(), [&](const Run *other) { return attribute.of(*other) != attribute.of(*run); });
            // A single run differs from nothing and would show its method alone, so it gets its
            // step. This relies on h being the first row of kAttributes.
            const bool alone = runs.size() == 1 && attribute.of == kAttributes[0].of;
            if (differs || alone)
                label += QStringLiteral(", %1 = %2")
                             .arg(QString::fromUtf8(attribute.name),
                                  number(attribute.of(*run), attribute.unit, decimalSeparator));
        }
        labels.push_back(label);
    }
    return labels;
}

KeyBox responseKey(const ResponsePicture &picture)
{
    KeyBox key;
    for (const ResponseCurve &curve : picture.curves)
        key.rows.push_back({{curve.name + QStringLiteral(": ") + curve.label}, curve.style});
    if (picture.exact)
        key.rows.push_back({{QStringLiteral("точное решение")}, exactResponseStyle()});
    return key;
}

KeyBox cursorReadout(const ResponsePicture &picture)
{
    KeyBox readout;
    if (!picture.cursors)
        return readout;
    const std::string &separator = picture.decimalSeparator;
    const auto [t1, t2] = *picture.cursors;
    // Signed: with cursor 2 before cursor 1 both Δt and 1/Δt are negative, and at the same time
    // 1/Δt is shown as a dash.
    const double interval = t2 - t1;
    readout.rows.push_back({{QStringLiteral("Курсоры"), QStringLiteral("1"), QStringLiteral("2")}, {}, kPlotInk, true});
    readout.rows.push_back({{QStringLiteral("t"), number(t1, "с", separator), number(t2, "с", separator)}});
    readout.rows.push_back({{QStringLiteral("Δt"), number(interval, "с", separator)}});
    readout.rows.push_back(
        {{QStringLiteral("1/Δt"), interval == 0 ? QStringLiteral("—") : number(1 / interval, "Гц", separator)}});
    // Its width stays as the cursors move, whatever their values.
    std::vector<std::string> units = {"с", "Гц"};
    for (const Signal signal : picture.shown)
        units.emplace_back(signalInfo(signal).unit);
    // Each form is reserved in both value columns. The first cell is empty, so the column of names
    // is sized by the rows themselves.
    for (const std::string &unit : units)
        for (const QString &form : valueForms(unit, separator))
            readout.reserved.push_back({QString(), form, form});
    for (const Signal signal : picture.shown) {
        const std::string unit(signalInfo(signal).unit);
        readout.rows.push_back({{nameOf(signal)}, {}, kPlotInk, true});
        if (picture.exact) {
            KeyRow row{{QStringLiteral("точное")}, exactResponseStyle()};
            for (const double time : {t1, t2}) {
                // Taken at the cursor's own time and for the picture's circuit, unlike the error
                // rows below.
                const Outcome<CircuitState> exact = exactResponse(*picture.exact, time);
                row.cells.push_back(exact ? number(signalOf(*exact, signal), unit, separator) : QStringLiteral("—"));
            }
            readout.rows.push_back(row);
        }
        for (const ResponseCurve &curve : picture.curves) {
            const std::span<const double> samples = curve.run->samples(signal);
            // Without this check nearestSample would give 0 and samples[0] would be read from an
            // empty span.
            if (samples.empty())
                continue;
            KeyRow values{{curve.name}, curve.style};
            KeyRow errors{{QStringLiteral("  − точное")}};
            for (const double time : {t1, t2}) {
                const std::size_t k = nearestSample(*curve.run, time);
                values.cells.push_back(number(samples[k], unit, separator));
                // The error is taken at the sample's own time and for the run's own circuit, so
                // the distance from cursor to sample does not count as error. With h = 0.5 and the
                // cursor at 1.3, sample 3 is compared with the exact value at its time, 1.5, and
                // the row need not equal the difference of the two rows shown above it.
                const Outcome<CircuitState> exact = exactResponse(curve.run->circuit, curve.run->timeOf(k));
                errors.cells.push_back(exact ? number(samples[k] - signalOf(*exact, signal), unit, separator)
                                             : QStringLiteral("—"));
            }
            readout.rows.push_back(values);
            readout.rows.push_back(errors);
        }
    }
    return readout;
}

PlotPlan responsePlan(const ResponsePicture &picture)
{
    PlotPlan plan;
    plan.x = {picture.time[0], picture.time[1], AxisScale::Linear, QStringLiteral("t"), "с"};
    for (const Signal signal : picture.shown) {
        const auto &range = picture.values[index(signal)];
        plan.panes.push_back(
            {range[0], range[1], AxisScale::Linear, nameOf(signal), std::string(signalInfo(signal).unit)});
    }
    // With no signal shown one unnamed pane remains, since the cursors and the message are drawn
    // in the first pane.
    if (plan.panes.empty())
        plan.panes.push_back({-1, 1, AxisScale::Linear, QString(), {}});
    plan.side.push_back(responseKey(picture));
    if (picture.cursors)
        plan.side.push_back(cursorReadout(picture));
    return plan;
}

PlotLayout paintResponse(QPainter &painter, QSize size, const ResponsePicture &picture)
{
    painter.save();
    painter.setFont(plotFont());
    const PlotPlan plan = responsePlan(picture);
    PlotLayout layout = layoutPlot(QFontMetricsF(painter.font()), size, plan, picture.decimalSeparator);
    paintPlotFrame(painter, size, plan, layout, picture.decimalSeparator);
    // Pane i belongs to shown[i]. The pane that stands in when nothing is shown has no signal, and
    // the loop then does not run.
    for (std::size_t i = 0; i < picture.shown.size() && i < layout.panes.size(); ++i) {
        const PlacedPane &pane = layout.panes[i];
        painter.save();
        // The clip keeps curves off the labels and the neighbouring panes, and spares the frame's
        // left and top lines. The restore at the end of the loop lifts it before the cursors are
        // drawn.
        painter.setClipRect(pane.area.adjusted(1, 1, 0, 0));
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The held runs under the present one, the exact response over all.
        for (auto curve = picture.curves.rbegin(); curve != picture.curves.rend(); ++curve)
            paintRun(painter, pane, *curve, picture.shown[i]);
        if (picture.exact)
            paintExact(painter, pane, *picture.exact, picture.shown[i]);
        painter.restore();
    }
    if (picture.cursors)
        paintCursors(painter, layout, picture);
    // Placed after the cursors' labels, which are in the layout by now, so that the message can
    // keep clear of them.
    paintPlotMessage(painter, layout, picture.message);
    painter.restore();
    return layout;
}

std::string responseCsv(const ResponsePicture &picture, int columns)
{
    const std::string &separator = picture.decimalSeparator;
    const char field = csvFieldSeparator(separator);
    std::string text = "t (s)";
    // The header's order, by signal with exact first and then the curves, must match the loops
    // that write the rows.
    for (const Signal signal : picture.shown) {
        const SignalInfo &info = signalInfo(signal);
        const std::string unit = " (" + std::string(info.siUnit) + ")";
        if (picture.exact)
            text += field + std::string(info.name) + " exact" + unit;
        for (const ResponseCurve &curve : picture.curves)
            text += field + std::string(info.name) + " " + curve.column + unit;
    }
    text += '\n';
    // At least two rows, or the division by count - 1 would be by zero. Five rows over 0 to 2 s
    // give a step of 0.5 s.
    const int count = std::max(columns, 2);
    const double start = picture.time[0];
    const double interval = (picture.time[1] - start) / (count - 1);
    std::vector<CircuitState> exact;
    if (picture.exact)
        exact = exactResponseAt(*picture.exact, start, interval, static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        // The last row takes the end of the range itself, free of the rounding in start + c *
        // interval.
        const double time = c + 1 == count ? picture.time[1] : start + c * interval;
        appendCsvNumber(text, time, separator);
        for (const Signal signal : picture.shown) {
            if (picture.exact) {
                // The separator is written even where no value follows, so a missing value leaves
                // an empty cell and later columns stay under their headings.
                text += field;
                if (static_cast<std::size_t>(c) < exact.size())
                    appendCsvNumber(text, signalOf(exact[static_cast<std::size_t>(c)], signal), separator);
            }
            for (const ResponseCurve &curve : picture.curves) {
                text += field;
                // Interpolated at the row's time, whereas the cursor table shows the nearest
                // sample; beyond the run's end the cell stays empty.
                if (const auto value = valueAt(*curve.run, signal, time))
                    appendCsvNumber(text, *value, separator);
            }
        }
        text += '\n';
    }
    return text;
}

} // namespace zorvek
