#pragma once

#include "model/Measurements.h"

#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

// A run's step-response measurements as the protocol writes them, and any
// window that shows them: Russian, every number through the one formatter in
// the user's separator, a missing value by its reason in a few words.
namespace zorvek {

// The reason a value is missing, short enough for a table's cell:
// "нет скачка", "не установилось".
QString measureGapText(MeasureGap gap);

// A table, its first row the header: each variable's peak, its time, the
// overshoot, the rise time and the two settling times, a row each, with the
// run's value, the exact response's and their difference ("—" where either
// is missing).
std::vector<QStringList> measurementRows(const MeasurementComparison &comparison, std::string_view decimalSeparator);

// The dominant mode's damped period in a sentence, or why there is none.
QString dampedPeriodText(const MeasurementComparison &comparison, std::string_view decimalSeparator);

} // namespace zorvek
