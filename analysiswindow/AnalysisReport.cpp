/*
 * Writes the analysis of the circuit in the boxes as one Russian text. The boxes are read first;
 * if one is refused, the text only names it and ends there. Otherwise one CircuitAnalysis feeds
 * the section writers, which append lines to a shared list in reading order, and the list is
 * joined with line breaks at the end. A section whose result is missing writes the reason in its
 * place, so one failure does not stop the sections after it.
 */
#include "analysiswindow/AnalysisReport.h"

#include "model/Analysis.h"
#include "model/Errors.h"
#include "model/NumberText.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace zorvek {
namespace {

constexpr int kDigits = 6;
constexpr double kStepUnit = 1e-8; // s, the step box's unit

// Holds the user's decimal separator, so that the numbers of all sections are written alike.
class Writer {
public:
    explicit Writer(std::string separator) : m_separator(std::move(separator)) {}

    QString number(double value) const { return QString::fromStdString(formatRounded(value, kDigits, m_separator)); }

    // "−5000·IL6 + 5·UC2 + 600": the terms whose coefficient is not zero.
    QString linear(const std::array<double, 3> &row, double constant) const
    {
        static const char *const names[] = {"IL6", "IL7", "UC2"};
        QString text;
        // The first term written carries its own sign; for later ones the sign becomes the
        // operator between terms. The row {0, 2, -3} with constant 0 gives "2·IL7 − 3·UC2": IL6
        // and the constant are skipped, and 2 opens the text without a plus.
        const auto term = [&](double value, const QString &name) {
            if (value == 0)
                return;
            // The magnitude goes in without its sign because the sign is written separately below.
            const QString magnitude = number(std::fabs(value));
            const QString written = name.isEmpty() ? magnitude : magnitude + QStringLiteral("·") + name;
            if (text.isEmpty())
                text = value < 0 ? QStringLiteral("−") + written : written;
            else
                text += (value < 0 ? QStringLiteral(" − ") : QStringLiteral(" + ")) + written;
        };
        for (std::size_t i = 0; i < row.size(); ++i)
            term(row[i], QString::fromLatin1(names[i]));
        term(constant, QString());
        // With every coefficient and the constant zero no term was written, and the right-hand
        // side still needs a value.
        return text.isEmpty() ? QStringLiteral("0") : text;
    }

    QString complex(double re, double im) const
    {
        // Only an exact zero counts as real; a tiny imaginary part is still written. 2 and -5 give
        // "2 − j·5".
        if (im == 0)
            return number(re);
        return number(re) + (im < 0 ? QStringLiteral(" − j·") : QStringLiteral(" + j·")) + number(std::fabs(im));
    }

private:
    std::string m_separator;
};

void writeEquations(QStringList &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QStringLiteral("Уравнения состояния, x' = A·x + b (единицы СИ):");
    if (!analysis.equation) {
        out << QStringLiteral("  не определены: ") + QString::fromStdString(analysis.equation.reason);
        return;
    }
    // Dereferenced only after the check above; without a value the outcome holds just its reason.
    // Rows 0, 1 and 2 of A and b belong to IL6, IL7 and UC2, the same order as the column names in
    // Writer::linear.
    const StateEquation &e = *analysis.equation;
    out << QStringLiteral("  dIL6/dt = ") + w.linear(e.A[0], e.b[0]);
    out << QStringLiteral("  dIL7/dt = ") + w.linear(e.A[1], e.b[1]);
    out << QStringLiteral("  dUC2/dt = ") + w.linear(e.A[2], e.b[2]);
}

void writeModes(QStringList &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QString() << QStringLiteral("Собственные значения A, 1/с:");
    if (!analysis.modes) {
        out << QStringLiteral("  не определены: ") + QString::fromStdString(analysis.modes.reason);
        return;
    }
    // Counts every mode, including those without a time constant, so that τ2 always belongs to λ2
    // even when there is no τ1.
    int index = 1;
    QStringList constants;
    QString frequency;
    for (const Mode &mode : *analysis.modes) {
        out << QStringLiteral("  λ%1 = %2").arg(index).arg(w.complex(mode.re, mode.im));
        if (mode.timeConstant)
            constants << QStringLiteral("  τ%1 = %2 с").arg(index).arg(w.number(*mode.timeConstant));
        // A real 3×3 matrix has at most one complex pair, and its two modes share one frequency,
        // so the first one found is enough.
        if (mode.dampedFrequency && mode.dampedFrequencyHz && frequency.isEmpty())
            frequency = QStringLiteral("%1 рад/с (%2 Гц)")
                            .arg(w.number(*mode.dampedFrequency), w.number(*mode.dampedFrequencyHz));
        ++index;
    }
    // One a line, as the eigenvalues they come from: three do not fit one.
    if (constants.isEmpty())
        out << QStringLiteral("Постоянные времени: нет");
    else
        out << QStringLiteral("Постоянные времени:") << constants;
    out << QStringLiteral("Частота затухающих колебаний: ") +
               (frequency.isEmpty() ? QStringLiteral("нет (колебаний нет)") : frequency);
}

void writeSteadyState(QStringList &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QString() << QStringLiteral("Установившийся режим:");
    if (!analysis.steadyState) {
        out << QStringLiteral("  не определён: ") + QString::fromStdString(analysis.steadyState.reason);
        return;
    }
    out << QStringLiteral("  IL6 = %1 А").arg(w.number(analysis.steadyState->IL6));
    out << QStringLiteral("  IL7 = %1 А").arg(w.number(analysis.steadyState->IL7));
    out << QStringLiteral("  UC2 = %1 В").arg(w.number(analysis.steadyState->UC2));
}

void writeStability(QStringList &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QString() << QStringLiteral("Устойчивость явного метода Эйлера:");
    // Step and limit are both divided by the box's unit, so that the reader can compare them with
    // what the box shows: a step of 1e-6 s is written as 100 x 10^(-8).
    const QString step = w.number(analysis.step / kStepUnit) + QStringLiteral(" x 10^(-8) с");
    // No limit here means that no step makes the solution decay, not that every step will do, so
    // the verdict line is replaced by one saying so.
    if (!analysis.eulerStepLimit) {
        out << QStringLiteral("  предела шага нет: ") + QString::fromStdString(analysis.eulerStepLimit.reason);
        out << QStringLiteral("  шаг %1: решение не затухает").arg(step);
        return;
    }
    out << QStringLiteral("  предел шага: %1 x 10^(-8) с").arg(w.number(*analysis.eulerStepLimit / kStepUnit));
    // The verdict comes from the analysis, not from the two printed numbers, which are rounded and
    // can look equal when the values differ.
    out << (analysis.stable ? QStringLiteral("  шаг %1 меньше предела: устойчиво").arg(step)
                            : QStringLiteral("  шаг %1 не меньше предела: НЕУСТОЙЧИВО").arg(step));
}

void writeErrors(QStringList &out, const Writer &w, SimulationState &state, RunRecord &run)
{
    out << QString() << QStringLiteral("Погрешность Эйлера в последнем расчёте (наибольшая |Эйлер − точное|):");
    // Tested first, so that a program without a run yet says so instead of reporting a failed
    // computation.
    if (!run.circuit()) {
        out << QStringLiteral("  расчёта ещё не было");
        return;
    }
    const Outcome<EulerErrors> *errors = run.errors(state);
    // Two ways to have no errors: a null pointer, which carries no reason and gets a general one,
    // and an outcome without a value, which brings its own.
    if (!errors || !*errors) {
        out << QStringLiteral("  не определена: ") +
                   QString::fromStdString(errors ? errors->reason : std::string("нет расчёта"));
        return;
    }
    const auto line = [&](const char *name, const LargestError &e, const char *unit) {
        // The names are plain ASCII, but the units are Cyrillic letters and must be decoded as
        // UTF-8.
        out << QStringLiteral("  %1: %2 %3 при t = %4 с")
                   .arg(QLatin1String(name), w.number(e.max), QString::fromUtf8(unit), w.number(e.at));
    };
    line("IL6", (*errors)->IL6, "А");
    line("IL7", (*errors)->IL7, "А");
    line("UC2", (*errors)->UC2, "В");
}

} // namespace

// state and run are used only by the last section, so a refused box also hides the errors of the
// last run.
QString analysisReport(const ParameterSource &boxes, SimulationState &state, RunRecord &run)
{
    const Writer w(boxes.decimalSeparator());
    QStringList out;
    AnalysisInputs inputs;
    try {
        inputs = readAnalysisInputs(boxes);
    } catch (const BoxError &error) {
        // The exception tells which box was refused, and its text is parsed again to tell why. If
        // readNumber accepts it, the number was out of range; if it throws, as for letters, the
        // text is no number at all.
        const std::string text = boxes.boxText(error.box());
        bool isNumber = true;
        try {
            readNumber(text, boxes.decimalSeparator());
        } catch (const ConversionError &) {
            isNumber = false;
        }
        out << (isNumber ? QStringLiteral("В поле «%1» число вне диапазона: «%2».")
                         : QStringLiteral("В поле «%1» не число: «%2»."))
                   .arg(QString::fromStdString(boxCaption(error.box())), QString::fromStdString(isolated(text)));
        out << QStringLiteral("Анализ появится, когда в поле будет число.");
        return out.join(QLatin1Char('\n'));
    }
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
    writeEquations(out, w, analysis);
    writeModes(out, w, analysis);
    writeSteadyState(out, w, analysis);
    writeStability(out, w, analysis);
    // The sample count is an outcome of its own, so it can fail with a reason while the sections
    // above are complete.
    out << QString()
        << QStringLiteral("Число отсчётов: ") +
               (inputs.samples
                    ? QString::number(*inputs.samples)
                    : QStringLiteral("не определено (%1)").arg(QString::fromStdString(inputs.samples.reason)));
    writeErrors(out, w, state, run);
    return out.join(QLatin1Char('\n'));
}

} // namespace zorvek
