/*
 * Lays a run's measurements out as strings beside those of the exact response and the difference
 * of the two. measurementRows crosses kSignals with kQuantityTexts, and cell turns each Measure
 * into a number or into the words it is given for a gap. Those words come from measureGapText,
 * which dampedPeriodText uses as well, so a reason reads alike in the table and in the sentence.
 */
#include "texts/MeasurementText.h"

#include "model/NumberText.h"
#include "model/Signals.h"

#include <array>
#include <string>

namespace zorvek {
namespace {

// Each quantity's name in the table and its unit; an empty unit is the
// variable's own.
struct QuantityText {
    const char *name;
    // A pointer to member, so that one entry reads the same quantity from the run, the exact
    // response and the difference.
    Measure StepMeasurements::*member;
    const char *unit;
};

// The order here is the order of the rows under each signal; the array's size must grow with a new
// entry.
constexpr std::array<QuantityText, 6> kQuantityTexts = {{
    {"пик", &StepMeasurements::peak, ""},
    {"время пика", &StepMeasurements::peakTime, "с"},
    {"перерегулирование", &StepMeasurements::overshoot, "%"},
    {"время нарастания 10–90 %", &StepMeasurements::riseTime, "с"},
    {"время установления 2 %", &StepMeasurements::settling2, "с"},
    {"время установления 5 %", &StepMeasurements::settling5, "с"},
}};

QString cell(const Measure &measure, std::string_view unit, std::string_view separator, const QString &missing)
{
    // Tests whether a value is held, not what it is: a measured 0 is written as a number.
    if (measure.value)
        return QString::fromStdString(formatWithPrefix(*measure.value, unit, separator));
    return missing;
}

} // namespace

QString measureGapText(MeasureGap gap)
{
    // There is no default label, so a compiler that warns of unhandled enumerators can point here
    // when MeasureGap gains one.
    switch (gap) {
    // Nothing is missing, so this leaves the switch for the empty string at the end.
    case MeasureGap::None:
        break;
    case MeasureGap::NoSamples:
        return QStringLiteral("нет отсчётов");
    case MeasureGap::Diverged:
        return QStringLiteral("расчёт разошёлся");
    case MeasureGap::NoSteadyState:
        return QStringLiteral("не затухает");
    case MeasureGap::ZeroStep:
        return QStringLiteral("нет скачка");
    case MeasureGap::NoOvershoot:
        return QStringLiteral("нет");
    case MeasureGap::NotReached:
        return QStringLiteral("не достигнуто");
    case MeasureGap::NotSettled:
        return QStringLiteral("не установилось");
    case MeasureGap::NotOscillatory:
        return QStringLiteral("колебаний нет");
    case MeasureGap::NoModes:
        return QStringLiteral("не определён");
    }
    return {};
}

std::vector<QStringList> measurementRows(const MeasurementComparison &comparison, std::string_view decimalSeparator)
{
    std::vector<QStringList> rows{{QStringLiteral("Показатель"), QStringLiteral("Расчёт"),
                                   QStringLiteral("Точное решение"), QStringLiteral("Разность")}};
    for (const SignalInfo &signal : kSignals) {
        for (const QuantityText &quantity : kQuantityTexts) {
            // Looks at the unit's first character, which is the terminator when the unit is empty.
            const std::string_view unit = *quantity.unit ? std::string_view(quantity.unit) : signal.unit;
            const Measure &run = signalOf(comparison.run, signal.signal).*quantity.member;
            const Measure &exact = signalOf(comparison.exact, signal.signal).*quantity.member;
            const Measure &difference = signalOf(comparison.difference, signal.signal).*quantity.member;
            // The difference gets a dash and not a reason, as the run's and the exact response's
            // cells in the same row carry their own.
            rows.push_back({QStringLiteral("%1: %2").arg(
                                QString::fromUtf8(signal.name.data(), static_cast<qsizetype>(signal.name.size())),
                                QString::fromUtf8(quantity.name)),
                            cell(run, unit, decimalSeparator, measureGapText(run.gap)),
                            cell(exact, unit, decimalSeparator, measureGapText(exact.gap)),
                            cell(difference, unit, decimalSeparator, QStringLiteral("—"))});
        }
    }
    return rows;
}

QString dampedPeriodText(const MeasurementComparison &comparison, std::string_view decimalSeparator)
{
    const QString lead = QStringLiteral("Период затухающих колебаний доминирующей моды, 2π/|Im λ|: ");
    const Measure &period = comparison.dampedPeriod;
    if (period.value)
        return lead + QString::fromStdString(formatWithPrefix(*period.value, "с", decimalSeparator));
    return lead + QStringLiteral("нет (%1)").arg(measureGapText(period.gap));
}

} // namespace zorvek
