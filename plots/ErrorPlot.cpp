/*
 * Draws a study's errors against the step on logarithmic axes, with a pane planned for each shown
 * signal, and writes the same runs out as a table, a sheet or CSV text. The picture carries the
 * state between the calls: fitErrors stores the step and error ranges in it and paintErrors reads
 * them back as its axes, so the ranges have to be set before painting. Painting makes two passes
 * over one layout: curves and markers first, which leave the markers' bounds there, then the
 * labels, which look for places around them. The tables read the runs directly and need no ranges.
 */
#include "plots/ErrorPlot.h"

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

// Start value of the searches for a least and a greatest: while nothing has been included, least
// stays above greatest, which is how an empty range is told.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// How far above the largest stable error an unstable run still counts in
// the fitted range; those beyond it stand in the band above the pane.
constexpr double kUnstableReach = 1e3;

const QString kBandName = QStringLiteral("расходится");

QString number(double value, std::string_view unit, std::string_view separator, int digits = kUsualDigits)
{
    return QString::fromStdString(formatWithPrefix(value, unit, separator, digits));
}

QString methodName(Method method) { return QString::fromUtf8(methodInfo(method).shownAs); }

// The method's entry in the study, or null when there is no study or the method is not in it;
// callers skip the method then. The pointer leads into the picture's study and must not outlive
// it.
const MethodStudy *studyOf(const ErrorPicture &picture, Method method)
{
    if (!picture.study)
        return nullptr;
    for (const MethodStudy &entry : picture.study->methods)
        if (entry.method == method)
            return &entry;
    return nullptr;
}

// The run's error if a logarithmic axis can show it. Zero has no place on such an axis, and NaN
// fails the comparison with zero, so both come back empty, as does a diverged run.
std::optional<double> errorOf(const StudyRun &run, Signal signal)
{
    if (run.diverged || !run.maxError)
        return std::nullopt;
    const double error = signalOf(*run.maxError, signal);
    return error > 0 && std::isfinite(error) ? std::optional(error) : std::nullopt;
}

// A limit with the digits that tell it from the box's step, which the key
// writes beside it.
QString limitText(const StepLimit &limit, double boxStep, std::string_view separator)
{
    // A limit has three forms: a step, no bound at all, or no stable step. The step is looked at
    // first, and the flag decides only when there is none.
    if (limit.step)
        return QStringLiteral("предел шага: ") +
               number(*limit.step, "с", separator, digitsToTellApart(*limit.step, boxStep, "с"));
    return limit.unbounded ? QStringLiteral("предела шага нет") : QStringLiteral("устойчивого шага нет");
}

// The box's step with the digits that tell it from every limit drawn.
int boxStepDigits(const ErrorPicture &picture)
{
    // Starts from the usual count and grows to the most that a single limit asks for, so one text
    // of the box's step serves beside them all.
    int digits = kUsualDigits;
    for (const Method method : picture.methods)
        if (const MethodStudy *entry = studyOf(picture, method); entry && entry->limit.step)
            digits = std::max(digits, digitsToTellApart(picture.boxStep, *entry->limit.step, "с"));
    return digits;
}

// Whether the run stands in the band above the pane rather than at its
// error: it diverged, or it is unstable with an error above the axis.
bool beyondAxis(const StudyRun &run, const std::optional<double> &error, const PlotAxis &y)
{
    // A stable run above the axis is not sent to the band. An unstable one without a plottable
    // error is, having no height in the pane. The test uses the axis as laid out, so zooming can
    // move an unstable run between pane and band.
    return run.diverged || (!run.stable && (!error || *error > y.high()));
}

// Whether a run of the methods drawn may stand in the band: the band is
// there whatever the zoom, so that the panes keep their place.
bool hasBand(const ErrorPicture &picture)
{
    // Looks at stability alone, not at errors or axes, so the key and the plan, which both ask
    // here, agree on whether there is a band.
    return std::any_of(picture.methods.begin(), picture.methods.end(), [&picture](Method method) {
        const MethodStudy *entry = studyOf(picture, method);
        return entry && std::any_of(entry->runs.begin(), entry->runs.end(),
                                    [](const StudyRun &run) { return run.diverged || !run.stable; });
    });
}

// Markers of several methods at one step in the band stand side by side about it.
constexpr double kBandSpread = 12;

// Through the pane and its band.
void paintVertical(QPainter &painter, const PlacedPane &pane, double step, const QPen &pen)
{
    const double x = pane.x.pixelOf(step);
    // A line on the pane's edge is left out too, since it would cover the frame.
    if (x <= pane.area.left() || x >= pane.area.right())
        return;
    painter.setPen(pen);
    const double top = pane.band.isEmpty() ? pane.area.top() : pane.band.top();
    painter.drawLine(QPointF(x, top), QPointF(x, pane.area.bottom()));
}

// A label left or right of the line at x, near the top or the bottom of the area.
void labelLine(QPainter &painter, PlotLayout &layout, const QRectF &area, double x, const QString &text, QColor colour,
               bool atTop)
{
    if (x <= area.left() || x >= area.right())
        return;
    const QSizeF size = labelSize(QFontMetricsF(painter.font()), text);
    // Down (or up) the line, row by row, until one is clear of the markers.
    std::vector<QPointF> corners;
    // With an area 206 high and a label 18 high, (206 - 6) / (18 + 2) gives 10 rows. A pane too
    // low for one row still offers one, and placeLabel then has the say.
    const int rows = static_cast<int>(std::max(1.0, (area.height() - 6) / (size.height() + 2)));
    for (int row = 0; row < rows; ++row) {
        const double y = atTop ? area.top() + 3 + row * (size.height() + 2)
                               : area.bottom() - 3 - size.height() - row * (size.height() + 2);
        // The right side of the line comes before the left in each row, so the label changes sides
        // before it moves a row away.
        corners.emplace_back(x + 3, y);
        corners.emplace_back(x - 3 - size.width(), y);
    }
    if (const auto place = placeLabel(layout, size, corners, area.adjusted(1, 1, -1, -1)))
        paintLabel(painter, *place, text, colour);
}

// One decade of slope 1, as large as the pane allows, in a corner free of labels.
void paintSlopeTriangle(QPainter &painter, PlotLayout &layout, const PlacedPane &pane)
{
    // On a logarithmic axis a decade has the same length wherever it is measured, so 1 and 10
    // serve even when the axis shows neither.
    const double perDecadeX = std::fabs(pane.x.pixelOf(10) - pane.x.pixelOf(1));
    const double perDecadeY = std::fabs(pane.y.pixelOf(10) - pane.y.pixelOf(1));
    // Written as negations so that NaN is refused along with zero; both lengths are divisors
    // below.
    if (!(perDecadeX > 0) || !(perDecadeY > 0))
        return;
    double decades = 1;
    // One factor shrinks both legs, which keeps the slope at 1 although the axes' scales differ.
    // In a pane 400 by 300 with decades of 100 and 50 pixels, the limits are 0.88 and 2.4, so the
    // legs become 88 by 44.
    decades = std::min({decades, 0.22 * pane.area.width() / perDecadeX, 0.4 * pane.area.height() / perDecadeY});
    const QSizeF legs(decades * perDecadeX, decades * perDecadeY);
    const QFontMetricsF metrics(painter.font());
    const QString text = QStringLiteral("наклон 1");
    const double textWidth = metrics.horizontalAdvance(text);
    // Room for the legs or the text, whichever is wider, with 3 pixels at each side; in height 3
    // above the legs, 4 between legs and text, and 1 below.
    const QSizeF box(std::max(legs.width(), textWidth) + 6, legs.height() + metrics.height() + 8);
    const QRectF inner = pane.area.adjusted(8, 8, -8, -8);
    const std::vector<QPointF> corners = {{inner.right() - box.width(), inner.bottom() - box.height()},
                                          {inner.left(), inner.top()},
                                          {inner.right() - box.width(), inner.top()},
                                          {inner.left(), inner.bottom() - box.height()}};
    // The bottom right is offered first. If none of the four corners is granted, the pane goes
    // without a triangle.
    const auto place = placeLabel(layout, box, corners, inner);
    if (!place)
        return;
    // The right angle sits at the bottom right, so the long side rises to the right: the error
    // grows by the same factor as the step.
    const QPointF bottomRight(place->right() - 3, place->top() + 3 + legs.height());
    const QPointF bottomLeft = bottomRight - QPointF(legs.width(), 0);
    const QPointF topRight = bottomRight - QPointF(0, legs.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kPlotInk, 1));
    painter.drawPolygon(QPolygonF({bottomLeft, bottomRight, topRight}));
    // The text ends flush with the right angle, so a text wider than the legs runs out to the
    // left, where the box has room for it. drawText wants the baseline, hence the ascent.
    painter.drawText(QPointF(bottomRight.x() - textWidth, bottomRight.y() + 4 + metrics.ascent()), text);
    painter.restore();
}

} // namespace

// The gap is consulted only when there is no order. OrderGap::None then leads to the general text
// without a reason.
QString orderText(const std::optional<double> &order, std::string_view decimalSeparator, OrderGap gap)
{
    if (!order) {
        switch (gap) {
        case OrderGap::None:
            break;
        case OrderGap::NoResponse:
            return QStringLiteral("порядок не определён: отклика нет");
        case OrderGap::Diverged:
            return QStringLiteral("порядок не определён: расчёты расходятся");
        case OrderGap::NoiseFloor:
            return QStringLiteral("порядок не определён: погрешность на уровне округления");
        case OrderGap::TooFewRuns:
            return QStringLiteral("порядок не определён: мало сходящихся расчётов");
        case OrderGap::Unsettled:
            return QStringLiteral("порядок не определён: наклоны не установились");
        }
        return QStringLiteral("порядок не определён");
    }
    // Two decimals: 1.9964 becomes 2 and 3.987 becomes 3.99. An order of -0.004 rounds to minus
    // zero, which the next line turns into plain zero so that no sign is shown.
    const double rounded = std::round(*order * 100) / 100;
    return QStringLiteral("порядок ") + number(rounded == 0 ? 0.0 : rounded, "", decimalSeparator);
}

// Sets the step range common to the panes and an error range for each signal, shown or not, so
// that a change in the signals shown needs no new fit. A range for which there is nothing to fit
// keeps the value it had.
void fitErrors(ErrorPicture &picture)
{
    double least = kInfinity, most = -kInfinity;
    const auto includeStep = [&](double step) {
        if (step > 0 && std::isfinite(step)) {
            least = std::min(least, step);
            most = std::max(most, step);
        }
    };
    includeStep(picture.boxStep);
    for (const Method method : picture.methods)
        if (const MethodStudy *entry = studyOf(picture, method)) {
            // Diverged runs count as well, since they stand in the band at their step.
            for (const StudyRun &run : entry->runs)
                includeStep(run.step);
            if (entry->limit.step && *entry->limit.step > 0)
                includeStep(*entry->limit.step);
        }
    if (least <= most) {
        // Two decades at least, so that two of them are labelled.
        const double middle = std::sqrt(least * most);
        // The middle is the geometric mean, the centre on a logarithmic axis. Steps from 1e-6 to
        // 4e-6 have it at 2e-6 and widen to 2e-7 and 2e-5; a range already wider than two decades
        // is left alone.
        least = std::min(least, middle / 10);
        most = std::max(most, middle * 10);
        const PlotAxis fitted = PlotAxis::fitting(least, most, AxisScale::Logarithmic, 0, 1);
        picture.steps = {fitted.low(), fitted.high()};
    }
    for (const SignalInfo &info : kSignals) {
        double low = kInfinity, high = -kInfinity;
        // Kept apart from the stable errors, because how far these may stretch the range depends
        // on the largest stable one, known only after the loop.
        std::vector<double> unstable;
        for (const Method method : picture.methods)
            if (const MethodStudy *entry = studyOf(picture, method))
                for (const StudyRun &run : entry->runs)
                    if (const auto error = errorOf(run, info.signal)) {
                        if (run.stable) {
                            low = std::min(low, *error);
                            high = std::max(high, *error);
                        } else {
                            unstable.push_back(*error);
                        }
                    }
        // Without a stable error there is no measure for the unstable ones, so the signal's range
        // is left as it was.
        if (!(low <= high))
            continue;
        // Ascending order lets the refitting loop below manage in one pass: each error taken in
        // raises the top, and the next larger one is held against the raised top.
        std::sort(unstable.begin(), unstable.end());
        // Taken before the unstable errors raise the top, so that they cannot pull one another in.
        // A largest stable error of 1e-3 gives a reach of 1: an unstable 0.5 counts here, a 20
        // does not.
        const double reach = kUnstableReach * high;
        for (const double error : unstable)
            if (error <= reach)
                high = std::max(high, error);
        // An unstable run that the margin would take in counts too, so that
        // each stands clear of the pane's top or in the band.
        PlotAxis fitted = PlotAxis::fitting(low, high, AxisScale::Logarithmic, 0, 1);
        for (const double error : unstable)
            if (error > high && error <= fitted.high()) {
                // Raising the top moves the margin up too, so the axis has to be fitted again
                // before the next error is tested.
                high = error;
                fitted = PlotAxis::fitting(low, high, AxisScale::Logarithmic, 0, 1);
            }
        picture.errors[static_cast<std::size_t>(info.signal)] = {fitted.low(), fitted.high()};
    }
}

// A method gets its row even when the study has no entry for it; only the indented row with its
// limit is left out then. The band's row appears on the same condition as the band itself.
KeyBox errorKey(const ErrorPicture &picture)
{
    KeyBox key;
    for (const Method method : picture.methods) {
        const MethodStudy *entry = studyOf(picture, method);
        key.rows.push_back({{methodName(method)}, methodStyle(method)});
        if (entry)
            key.rows.push_back(
                {{QStringLiteral("  ") + limitText(entry->limit, picture.boxStep, picture.decimalSeparator)}});
    }
    key.rows.push_back({{QStringLiteral("шаг в поле: ") +
                         number(picture.boxStep, "с", picture.decimalSeparator, boxStepDigits(picture))},
                        CurveStyle{kPlotInk, {}, 1, Marker::None}});
    if (hasBand(picture))
        key.rows.push_back({{kBandName + QStringLiteral(": погрешность за краем шкалы")}});
    return key;
}

// The ranges are taken from the picture as they stand, fitted or zoomed. The layout returned holds
// the panes' places and the bounds of the markers drawn, and the painter gets back the state it
// came with.
PlotLayout paintErrors(QPainter &painter, QSize size, const ErrorPicture &picture)
{
    painter.save();
    painter.setFont(plotFont());
    PlotPlan plan;
    plan.x = {picture.steps[0], picture.steps[1], AxisScale::Logarithmic, QStringLiteral("h"), "с"};
    for (const Signal signal : picture.shown) {
        const auto &range = picture.errors[static_cast<std::size_t>(signal)];
        plan.panes.push_back({range[0], range[1], AxisScale::Logarithmic,
                              QStringLiteral("погрешность ") + QString::fromUtf8(signalInfo(signal).name),
                              std::string(signalInfo(signal).unit)});
    }
    // With no signal shown, a stand-by pane still gives the frame and the message a place. The
    // loops below also stop at the number of signals shown, so nothing is plotted in it.
    if (plan.panes.empty())
        plan.panes.push_back({1e-9, 1, AxisScale::Logarithmic, QString(), {}});
    plan.side.push_back(errorKey(picture));
    if (hasBand(picture))
        plan.band = kBandName;
    PlotLayout layout = layoutPlot(QFontMetricsF(painter.font()), size, plan, picture.decimalSeparator);
    paintPlotFrame(painter, size, plan, layout, picture.decimalSeparator);

    for (std::size_t i = 0; i < picture.shown.size() && i < layout.panes.size(); ++i) {
        const PlacedPane &pane = layout.panes[i];
        const Signal signal = picture.shown[i];
        const QRectF &area = pane.area;
        // The clip spans band and pane in one piece, so that the vertical lines run through both.
        // One pixel is held back at the left and the top to spare the frame.
        const QRectF visible =
            (pane.band.isEmpty() ? area : QRectF(pane.band.topLeft(), area.bottomRight())).adjusted(1, 1, 0, 0);
        painter.save();
        painter.setClipRect(visible);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The vertical lines come first, so that curves and markers lie over them.
        paintVertical(painter, pane, picture.boxStep, QPen(kPlotInk, 1));
        for (const Method method : picture.methods)
            if (const MethodStudy *entry = studyOf(picture, method); entry && entry->limit.step) {
                QPen pen(methodStyle(method).colour, 1.5, Qt::DashDotLine, Qt::FlatCap);
                paintVertical(painter, pane, *entry->limit.step, pen);
            }
        // Draws a marker and notes its bounds for the label search. One outside the visible part
        // is clipped away, so it must not keep labels off the place.
        const auto mark = [&](QPointF at, const CurveStyle &style) {
            paintMarker(painter, at, style);
            if (visible.contains(at))
                layout.markers.push_back(markerBounds(at));
        };
        // Collected over all methods before any is drawn, since the place of each depends on how
        // many share its step.
        std::vector<std::pair<double, CurveStyle>> beyond; // the band's, by step
        for (const Method method : picture.methods) {
            const MethodStudy *entry = studyOf(picture, method);
            if (!entry)
                continue;
            const CurveStyle style = methodStyle(method);
            QPolygonF line;
            std::vector<QPointF> markers;
            // Ends the current piece of the curve. Called at each run that has no point in the
            // pane, it leaves a gap there instead of joining the neighbours across it.
            const auto flush = [&] {
                painter.setPen(penOf(style));
                painter.drawPolyline(line);
                line.clear();
            };
            for (const StudyRun &run : entry->runs) {
                const auto error = errorOf(run, signal);
                // Tested before the missing error, because a diverged run has no error and would
                // otherwise be dropped instead of going to the band.
                if (!pane.band.isEmpty() && beyondAxis(run, error, pane.y)) {
                    flush();
                    beyond.emplace_back(run.step, style);
                    continue;
                }
                if (!error) {
                    flush();
                    continue;
                }
                const QPointF at(clampedPixel(pane.x.pixelOf(run.step), area.left(), area.right()),
                                 clampedPixel(pane.y.pixelOf(*error), area.top(), area.bottom()));
                line << at;
                markers.push_back(at);
            }
            flush();
            // Drawn after the method's whole line, so that the markers lie on top; a point between
            // two gaps shows as a marker alone.
            for (const QPointF &at : markers)
                mark(at, style);
        }
        for (std::size_t k = 0; k < beyond.size(); ++k) {
            const double step = beyond[k].first;
            // Steps are compared exactly: only runs with the very same step form a group.
            const auto same = [step](const auto &other) { return other.first == step; };
            const auto before = std::count_if(beyond.begin(), beyond.begin() + static_cast<std::ptrdiff_t>(k), same);
            const auto all = std::count_if(beyond.begin(), beyond.end(), same);
            // A group at the pane's end moves in so that all of it shows.
            const double half = static_cast<double>(all - 1) / 2 * kBandSpread, reach = half + kBandSpread / 2;
            double centre = clampedPixel(pane.x.pixelOf(step), area.left(), area.right());
            // A group whose step is outside the pane stays outside and is clipped, rather than
            // being pulled to the edge. The width test also keeps the clamp's lower bound below
            // its upper one.
            if (centre >= area.left() && centre <= area.right() && area.width() > 2 * reach)
                centre = std::clamp(centre, area.left() + reach, area.right() - reach);
            const double x = centre - half + static_cast<double>(before) * kBandSpread;
            mark(QPointF(x, pane.band.center().y()), beyond[k].second);
        }
        painter.restore();
    }

    // The texts, the lowest pane's first so that the limits' values stand
    // near the top of the first.
    const QFontMetricsF metrics(painter.font());
    if (!layout.panes.empty()) {
        const PlacedPane &lowest = layout.panes.back();
        // The box's step is written from the bottom up and the limits from the top down, so in a
        // single pane they start from opposite ends.
        labelLine(painter, layout, lowest.area, lowest.x.pixelOf(picture.boxStep),
                  QStringLiteral("шаг в поле ") +
                      number(picture.boxStep, "с", picture.decimalSeparator, boxStepDigits(picture)),
                  kPlotInk, false);
        const PlacedPane &first = layout.panes.front();
        for (const Method method : picture.methods)
            if (const MethodStudy *entry = studyOf(picture, method); entry && entry->limit.step)
                labelLine(painter, layout, first.area, first.x.pixelOf(*entry->limit.step),
                          number(*entry->limit.step, "с", picture.decimalSeparator,
                                 digitsToTellApart(*entry->limit.step, picture.boxStep, "с")),
                          methodStyle(method).colour, true);
    }
    for (std::size_t i = 0; i < picture.shown.size() && i < layout.panes.size(); ++i) {
        const PlacedPane &pane = layout.panes[i];
        for (const Method method : picture.methods) {
            const MethodStudy *entry = studyOf(picture, method);
            if (!entry)
                continue;
            // Beside the line's end at the shortest step it was drawn to.
            std::optional<QPointF> end;
            // The first match ends the search, so the runs have to be listed from the shortest
            // step up. Runs above the axis are passed over, as their points are not in the pane.
            for (const StudyRun &run : entry->runs)
                if (const auto error = errorOf(run, picture.shown[i]); error && *error <= pane.y.high()) {
                    end = QPointF(pane.x.pixelOf(run.step), pane.y.pixelOf(*error));
                    break;
                }
            // Without a point in the pane there is nothing to write the order beside, so the label
            // is left out.
            if (!end)
                continue;
            const QString text = orderText(signalOf(entry->order, picture.shown[i]), picture.decimalSeparator,
                                           entry->fit[static_cast<std::size_t>(picture.shown[i])].gap);
            const QSizeF size = labelSize(metrics, text);
            // Nearest the line's end first, then farther above and below it.
            std::vector<QPointF> corners;
            for (int row = 0; row <= 8; ++row)
                for (const int side : {1, -1}) {
                    // For a label 18 high, row 0 gives -9, which centres it on the line's end; row
                    // 1 gives 11 below and -29 above. Row 0 is the same for both sides, hence the
                    // break after it.
                    const double dy = side * row * (size.height() + 2) - size.height() / 2;
                    corners.push_back(*end + QPointF(8, dy));
                    corners.push_back(*end + QPointF(-size.width() - 8, dy));
                    if (row == 0)
                        break;
                }
            if (const auto place = placeLabel(layout, size, corners, pane.area.adjusted(1, 1, -1, -1)))
                paintLabel(painter, *place, text, methodStyle(method).colour);
        }
        // Comes after the pane's order labels, which have the first claim on the room.
        paintSlopeTriangle(painter, layout, pane);
    }
    paintPlotMessage(painter, layout, picture.message);
    painter.restore();
    return layout;
}

namespace {

// The table for the eye, each number through the one formatter, or for a
// spreadsheet, each plain and whole with its unit in the header.
std::vector<std::vector<QString>> tableOf(const ErrorPicture &picture, bool forSpreadsheet)
{
    const std::string &separator = picture.decimalSeparator;
    // For the eye the unit goes with each number; for a spreadsheet the cell must be a bare number
    // to be calculated with, so heading() carries the unit instead.
    const auto value = [&](double v, std::string_view unit) {
        if (!forSpreadsheet)
            return number(v, unit, separator);
        std::string text;
        appendCsvNumber(text, v, separator);
        return QString::fromStdString(text);
    };
    const auto heading = [forSpreadsheet](const QString &name, std::string_view unit) {
        return forSpreadsheet ? name + QStringLiteral(", ") + QString::fromUtf8(unit) : name;
    };
    std::vector<std::vector<QString>> table;
    std::vector<QString> header = {QStringLiteral("Метод"), heading(QStringLiteral("Шаг h"), "с"),
                                   QStringLiteral("Отсчётов"), QStringLiteral("Устойчивость")};
    for (const Signal signal : picture.shown)
        header.push_back(heading(QStringLiteral("Погрешность ") + QString::fromUtf8(signalInfo(signal).name),
                                 signalInfo(signal).unit));
    table.push_back(header);
    for (const Method method : picture.methods) {
        const MethodStudy *entry = studyOf(picture, method);
        if (!entry)
            continue;
        for (const StudyRun &run : entry->runs) {
            std::vector<QString> row = {methodName(method), value(run.step, "с"),
                                        forSpreadsheet ? QString::number(run.samples)
                                                       : QString::fromStdString(formatCount(run.samples)),
                                        run.stable ? QStringLiteral("устойчив") : QStringLiteral("неустойчив")};
            for (const Signal signal : picture.shown) {
                // The error is read from the run itself, not through errorOf, so an error of zero,
                // which the plot cannot show, still appears in the table.
                if (run.diverged)
                    row.push_back(QStringLiteral("разошёлся"));
                else if (run.maxError)
                    row.push_back(value(signalOf(*run.maxError, signal), signalInfo(signal).unit));
                else
                    row.push_back(forSpreadsheet ? QString() : QStringLiteral("—"));
            }
            table.push_back(row);
        }
        // The order's row closes the method's runs. The two blanks stand under the samples and the
        // stability, so that the orders fall into the signals' columns.
        std::vector<QString> orders = {methodName(method), QStringLiteral("наблюдаемый порядок"), QString(), QString()};
        for (const Signal signal : picture.shown) {
            // A known order goes to a spreadsheet as a number, unrounded; a missing one is given
            // as its reason in both tables.
            const std::optional<double> order = signalOf(entry->order, signal);
            orders.push_back(forSpreadsheet && order
                                 ? value(*order, "")
                                 : orderText(order, separator, entry->fit[static_cast<std::size_t>(signal)].gap));
        }
        table.push_back(orders);
    }
    return table;
}

} // namespace

std::vector<std::vector<QString>> errorTable(const ErrorPicture &picture) { return tableOf(picture, false); }

std::vector<std::vector<QString>> errorSheet(const ErrorPicture &picture) { return tableOf(picture, true); }

// A row for each run, with units in the header and flags as 1 or 0. Numbers are written in the
// user's decimal separator, and the field separator is chosen to suit it.
std::string errorCsv(const ErrorPicture &picture)
{
    const std::string &separator = picture.decimalSeparator;
    const char field = csvFieldSeparator(separator);
    // The sum has to start from a std::string: a character added to a bare literal would move the
    // pointer instead of joining text.
    std::string text =
        std::string("method") + field + "h (s)" + field + "samples" + field + "stable" + field + "diverged";
    for (const Signal signal : picture.shown)
        text +=
            field + std::string(signalInfo(signal).name) + " error (" + std::string(signalInfo(signal).siUnit) + ")";
    for (const Signal signal : picture.shown)
        text += field + std::string(signalInfo(signal).name) + " order";
    text += '\n';
    for (const Method method : picture.methods) {
        const MethodStudy *entry = studyOf(picture, method);
        if (!entry)
            continue;
        for (const StudyRun &run : entry->runs) {
            text += methodInfo(method).name;
            text += field;
            appendCsvNumber(text, run.step, separator);
            text += field + std::to_string(run.samples) + field + (run.stable ? "1" : "0") + field +
                    (run.diverged ? "1" : "0");
            for (const Signal signal : picture.shown) {
                text += field;
                // A missing error leaves the field empty, but its separator is already written, so
                // the columns stay aligned.
                if (!run.diverged && run.maxError)
                    appendCsvNumber(text, signalOf(*run.maxError, signal), separator);
            }
            // The orders belong to the method, not to the run, and are repeated in each of its
            // rows, so that a row can be read or filtered on its own.
            for (const Signal signal : picture.shown) {
                text += field;
                if (const auto order = signalOf(entry->order, signal))
                    appendCsvNumber(text, *order, separator);
            }
            text += '\n';
        }
    }
    return text;
}

} // namespace zorvek
