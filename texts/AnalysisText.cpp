/*
 * Turns an AnalysisReport into the Russian lines of the analysis. analysisLines makes one Writer,
 * which formats numbers with the caller's separator, and one Lines, which gathers text and tone,
 * and hands both to the write functions in the order in which their sections appear. A section
 * puts its heading first and then either its values or the reason held by an Outcome without a
 * value, so one part that cannot be computed does not silence the others. A failed box ends the
 * text after two lines, before report.analysis is read. analysisText joins the same lines and
 * drops their tones.
 */
#include "texts/AnalysisText.h"

#include "model/Errors.h"
#include "model/NumberText.h"
#include "texts/Verdict.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvek {
namespace {

// The text so far, a line each, with the tone of each.
class Lines {
public:
    Lines &operator<<(const QString &text)
    {
        m_lines.push_back({text, Tone::Plain});
        return *this;
    }
    // An empty list adds no line at all, whereas an empty QString given to the overload above adds
    // a blank one, which is how the sections are set apart.
    Lines &operator<<(const QStringList &texts)
    {
        for (const QString &text : texts)
            *this << text;
        return *this;
    }
    void add(const QString &text, Tone tone) { m_lines.push_back({text, tone}); }
    // Moves the lines out, so it has to be the last call on the object; both returns of
    // analysisLines end with it.
    std::vector<AnalysisLine> take() { return std::move(m_lines); }

private:
    std::vector<AnalysisLine> m_lines;
};

class Writer {
public:
    explicit Writer(std::string_view separator) : m_separator(separator) {}

    QString number(double value, std::string_view unit = {}, int digits = kUsualDigits) const
    {
        return QString::fromStdString(formatWithPrefix(value, unit, m_separator, digits));
    }

    // "−5000·IL6 + 5·UC2 + 600": the terms whose coefficient is not zero.
    QString linear(const std::array<double, 3> &row, double constant) const
    {
        QString text;
        // Appends to text, so the order of calls is the order of terms. The first term written has
        // its sign tight against it and later ones a spaced sign: a row {0, 0, −2} with the
        // constant −3 gives "−2·", the third signal's name, then " − 3".
        const auto term = [&](double value, const QString &name) {
            if (value == 0)
                return;
            // The formatter is given the magnitude alone, because the sign is written here, tight
            // or spaced by the term's place.
            const QString magnitude = number(std::fabs(value));
            const QString written = name.isEmpty() ? magnitude : magnitude + QStringLiteral("·") + name;
            if (text.isEmpty())
                text = value < 0 ? QStringLiteral("−") + written : written;
            else
                text += (value < 0 ? QStringLiteral(" − ") : QStringLiteral(" + ")) + written;
        };
        for (std::size_t i = 0; i < row.size(); ++i)
            term(row[i], QString::fromUtf8(kSignals[i].name));
        // The constant comes last; its empty name leaves out the multiplication dot.
        term(constant, QString());
        // When every term is zero the right-hand side would otherwise be blank.
        return text.isEmpty() ? QStringLiteral("0") : text;
    }

    // The sign of the imaginary part goes into the joint and only its magnitude follows: re = 3,
    // im = −4 gives "3 − j·4".
    QString complex(double re, double im) const
    {
        if (im == 0)
            return number(re);
        return number(re) + (im < 0 ? QStringLiteral(" − j·") : QStringLiteral(" + j·")) + number(std::fabs(im));
    }

private:
    // A copy, as the view given to the constructor does not keep its characters alive.
    std::string m_separator;
};

void writeEquations(Lines &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QStringLiteral("Уравнения состояния, x' = A·x + b (единицы СИ):");
    if (!analysis.equation) {
        out << QStringLiteral("  не определены: ") + QString::fromStdString(analysis.equation.reason);
        return;
    }
    // Row i of A and b[i] belong to one derivative. The names on the left are written out here
    // while linear takes the column names from kSignals, so the two orders must agree with each
    // other and with the matrix.
    const StateEquation &e = *analysis.equation;
    out << QStringLiteral("  dIL6/dt = ") + w.linear(e.A[0], e.b[0]);
    out << QStringLiteral("  dIL7/dt = ") + w.linear(e.A[1], e.b[1]);
    out << QStringLiteral("  dUC2/dt = ") + w.linear(e.A[2], e.b[2]);
}

// Goes through the modes once: eigenvalues are written at once, while time constants and the
// frequency are held back for the lines below them.
void writeModes(Lines &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QString() << QStringLiteral("Собственные значения A, 1/с:");
    if (!analysis.modes) {
        out << QStringLiteral("  не определены: ") + QString::fromStdString(analysis.modes.reason);
        return;
    }
    // Counts every mode, with or without a time constant, so that τ keeps the number of its λ: if
    // the second mode has none, the list reads τ1, τ3.
    int index = 1;
    QStringList constants;
    QString frequency;
    for (const Mode &mode : *analysis.modes) {
        out << QStringLiteral("  λ%1 = %2").arg(index).arg(w.complex(mode.re, mode.im));
        if (mode.timeConstant)
            constants << QStringLiteral("  τ%1 = %2").arg(index).arg(w.number(*mode.timeConstant, "с"));
        // The first mode that has both frequencies is the one shown; later ones, such as the other
        // half of a conjugate pair, are passed over.
        if (mode.dampedFrequency && mode.dampedFrequencyHz && frequency.isEmpty())
            frequency = QStringLiteral("%1 (%2)").arg(w.number(*mode.dampedFrequency, "рад/с"),
                                                      w.number(*mode.dampedFrequencyHz, "Гц"));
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

void writeSteadyState(Lines &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QString() << QStringLiteral("Установившийся режим:");
    if (!analysis.steadyState) {
        out << QStringLiteral("  не определён: ") + QString::fromStdString(analysis.steadyState.reason);
        return;
    }
    for (const SignalInfo &signal : kSignals)
        out << QStringLiteral("  %1 = %2")
                   .arg(QString::fromUtf8(signal.name),
                        w.number(signalOf(*analysis.steadyState, signal.signal), signal.unit));
}

void writeStability(Lines &out, const Writer &w, const CircuitAnalysis &analysis)
{
    out << QString() << QStringLiteral("Устойчивость явного метода Эйлера:");
    // In seconds, and in the step box's unit as the student types it; the
    // step and the limit with the digits that tell them apart, so that they
    // never read alike beside a verdict that finds them apart.
    const double stepUnit = unitFactorAsDouble(Box::Step);
    // The qualifier is needed: the variable being declared already hides the function of the same
    // name inside its own initializer.
    const std::string boxUnit = typesetUnit(zorvek::boxUnit(Box::Step));
    // The larger count serves both spellings: if the pair needs 4 digits in seconds and 5 in the
    // box's unit, all four numbers get 5. Without a limit there is nothing to tell the step from.
    const int digits =
        analysis.eulerStepLimit
            ? std::max(digitsToTellApart(analysis.step, *analysis.eulerStepLimit, "с"),
                       digitsToTellApart(analysis.step / stepUnit, *analysis.eulerStepLimit / stepUnit, boxUnit))
            : kUsualDigits;
    const auto both = [&](double seconds) {
        return QStringLiteral("%1 (%2)").arg(w.number(seconds, "с", digits),
                                             w.number(seconds / stepUnit, boxUnit, digits));
    };
    if (analysis.eulerStepLimit)
        out << QStringLiteral("  предел шага: ") + both(*analysis.eulerStepLimit);
    else
        out << QStringLiteral("  предела шага нет: ") + QString::fromStdString(analysis.eulerStepLimit.reason);
    out << QStringLiteral("  шаг: ") + both(analysis.step);
    // The one line whose tone is not Plain. It is left out when there are no eigenvalues to judge
    // the step by.
    if (const auto verdict = stabilityVerdict(analysis))
        out.add(QStringLiteral("  ") + QString::fromStdString(verdict->sentence),
                verdict->stable ? Tone::Stable : Tone::Unstable);
}

void writeErrors(Lines &out, const Writer &w, const std::optional<Outcome<EulerErrors>> &errors)
{
    // Absence has two levels: an empty optional means that no run has been made, a held Outcome
    // without a value that the errors have a reason for being undefined. The optional is tested
    // first, since *errors may be read only when it holds something.
    out << QString() << QStringLiteral("Погрешность Эйлера в последнем расчёте (наибольшая |Эйлер − точное|):");
    if (!errors) {
        out << QStringLiteral("  расчёта ещё не было");
        return;
    }
    if (!*errors) {
        out << QStringLiteral("  не определена: ") + QString::fromStdString(errors->reason);
        return;
    }
    for (const SignalInfo &signal : kSignals) {
        const LargestError &e = signalOf(**errors, signal.signal);
        out << QStringLiteral("  %1: %2 при t = %3")
                   .arg(QString::fromUtf8(signal.name), w.number(e.max, signal.unit), w.number(e.at, "с"));
    }
}

} // namespace

std::vector<AnalysisLine> analysisLines(const AnalysisReport &report, std::string_view decimalSeparator)
{
    const Writer w(decimalSeparator);
    Lines out;
    if (const auto &failed = report.failedBox) {
        // Both values go into a single arg call, so a "%1" or "%2" typed into the box is shown as
        // it is and not taken for a placeholder.
        out << (failed->notANumber() ? QStringLiteral("В поле «%1» не число: «%2».")
                                     : QStringLiteral("В поле «%1» число вне диапазона: «%2»."))
                   .arg(QString::fromStdString(typesetUnit(boxCaption(failed->box()))),
                        QString::fromStdString(isolated(failed->text())));
        out << QStringLiteral("Анализ появится, когда в поле будет число.");
        return out.take();
    }
    const CircuitAnalysis &analysis = report.analysis;
    writeEquations(out, w, analysis);
    writeModes(out, w, analysis);
    writeSteadyState(out, w, analysis);
    writeStability(out, w, analysis);
    const Outcome<std::int32_t> &samples = report.inputs.samples;
    out << QString()
        << QStringLiteral("Число отсчётов: ") +
               (samples ? QString::fromStdString(formatCount(*samples))
                        : QStringLiteral("не определено (%1)").arg(QString::fromStdString(samples.reason)));
    writeErrors(out, w, report.eulerErrors);
    return out.take();
}

QString analysisText(const AnalysisReport &report, std::string_view decimalSeparator)
{
    QStringList lines;
    for (const AnalysisLine &line : analysisLines(report, decimalSeparator))
        lines << line.text;
    // Newlines stand between lines only; none follows the last.
    return lines.join(QLatin1Char('\n'));
}

} // namespace zorvek
