#pragma once

#include "model/Signals.h"
#include "model/StepStudy.h"
#include "plots/PlotFrame.h"

#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QPainter;

// The study window's error view: the step study as a log-log plot of each
// method's largest error against its step, one pane per state variable, and
// the same numbers as a table.
namespace zorvek {

struct ErrorPicture {
    const StepStudy *study = nullptr;        // valid while the picture is painted; none while it is computed
    std::vector<Method> methods;             // the lines drawn, in this order
    std::vector<Signal> shown;               // the panes, top down
    double boxStep = 0;                      // the step box's h, s
    std::array<double, 2> steps{1e-9, 1e-3}; // s
    std::array<std::array<double, 2>, 3> errors{{{1e-9, 1}, {1e-9, 1}, {1e-9, 1}}}; // by signal, A or V
    std::string decimalSeparator = ",";
    QString message;
};

// The steps of every run drawn with the box's step and the limits among
// them, two decades at least, and each signal's errors over its stable runs
// and the unstable ones up to a thousand times their largest, with a margin
// that no run beyond them falls in: those stand in the band.
void fitErrors(ErrorPicture &picture);

// "порядок 1,99": the observed order to two decimals, through the one
// formatter; "порядок не определён" without one, with why when told:
// "порядок не определён: мало сходящихся расчётов".
QString orderText(const std::optional<double> &order, std::string_view decimalSeparator, OrderGap gap = OrderGap::None);

// The key: each method's line with its stability limit, the box's step and,
// where a run may diverge, what the band above the panes holds.
KeyBox errorKey(const ErrorPicture &picture);

// The whole view on any painter: each method's line and markers at its
// runs; a run that diverged, or an unstable one above the pane, at its step
// in the method's lane of the band «расходится» above the pane; each limit
// as a vertical line with its value, the box's step, the observed order
// beside each line and a triangle of slope 1 for reference, none of the
// texts over a marker.
PlotLayout paintErrors(QPainter &painter, QSize size, const ErrorPicture &picture);

// The same numbers as a table, a header first: each chosen method's runs
// with their step, sample count, stability and largest error of each shown
// signal, then the method's observed orders.
std::vector<std::vector<QString>> errorTable(const ErrorPicture &picture);

// The same cells as a spreadsheet reads them from the clipboard: each number
// plain, whole (the shortest text that reads back as the same double) and in
// the user's separator, with no unit, the unit without a prefix in its
// column's header ("Шаг h, с"); a count without groups, no error empty.
std::vector<std::vector<QString>> errorSheet(const ErrorPicture &picture);

// The table as CSV, in the samples' number format, the orders in columns of
// their own on each of the method's rows.
std::string errorCsv(const ErrorPicture &picture);

} // namespace zorvek
