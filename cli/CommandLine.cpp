#include "cli/CommandLine.h"

#include "cli/AnalysisJson.h"
#include "cli/PictureCommand.h"
#include "exports/SampleFile.h"
#include "model/AnalysisReport.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/Runs.h"
#include "zorvek/Version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QStringList>

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zorvek::cli {
namespace {

// A failure that the user's arguments caused, shown with a hint at --help.
class UsageError : public std::exception {
public:
    explicit UsageError(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return "usage error"; }

private:
    QString m_message;
};

// One option per parameter box, in the listing order; its value is the text
// as typed in the box.
std::vector<QCommandLineOption> makeBoxOptions()
{
    const std::string separator = QLocale::system().decimalPoint().toStdString();
    std::vector<QCommandLineOption> options;
    for (const Box box : kListingOrder) {
        const BoxInfo &info = boxInfo(box);
        options.emplace_back(QString::fromUtf8(info.option),
                             QStringLiteral("%1, %2, as typed in its box (default %3).")
                                 .arg(QString::fromUtf8(info.optionWhat), QString::fromUtf8(info.optionUnit),
                                      QString::fromStdString(defaultBoxText(box, separator))),
                             QStringLiteral("text"));
    }
    return options;
}

// The boxes as the options fill them: a missing option leaves the box's
// default text, written with the user's separator as the main window does.
BoxTexts optionBoxes(const QCommandLineParser &parser, const std::vector<QCommandLineOption> &options)
{
    BoxTexts boxes;
    boxes.separator = QLocale::system().decimalPoint().toStdString();
    for (std::size_t i = 0; i < kListingOrder.size(); ++i) {
        const Box box = kListingOrder[i];
        boxes[box] =
            parser.isSet(options[i]) ? parser.value(options[i]).toStdString() : defaultBoxText(box, boxes.separator);
    }
    return boxes;
}

// What a door is handed: the parsed command line, the boxes it filled and
// the owner of the runs.
struct Invocation {
    const QCommandLineParser &parser;
    const ParameterSource &boxes;
    Runs &runs;
};

// A door: the option that chooses it, the options that only it reads, and
// what it does. Throws Error for a failure, UsageError for a misuse.
struct Door {
    QCommandLineOption option;
    std::vector<QCommandLineOption> ownOptions;
    std::function<void(const Invocation &)> enter;
};

void writeOut(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void writeError(const QString &text) { std::fputs(text.toUtf8().constData(), stderr); }

// An option for a slider's position, as the slider takes it.
QCommandLineOption sliderOption(const char *name, const char *what, const SliderRange &range)
{
    return {QString::fromLatin1(name),
            QStringLiteral("With --picture: the %1 slider, %2 to %3 (default %4).")
                .arg(QString::fromLatin1(what))
                .arg(range.minimum)
                .arg(range.maximum)
                .arg(range.initial),
            QStringLiteral("position"), QString::number(range.initial)};
}

// A slider's position given as an option, within the slider's range.
int sliderPosition(const QCommandLineParser &parser, const QCommandLineOption &option, const SliderRange &range)
{
    bool ok = false;
    const int position = parser.value(option).toInt(&ok);
    if (!ok || position < range.minimum || position > range.maximum)
        throw UsageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not '%4'.")
                             .arg(option.names().first())
                             .arg(range.minimum)
                             .arg(range.maximum)
                             .arg(parser.value(option)));
    return position;
}

// The signal an option names by its name, IL6, IL7 or UC2.
Signal signalNamed(const QString &name)
{
    for (const SignalInfo &signal : kSignals) {
        if (name == QString::fromUtf8(signal.name))
            return signal.signal;
    }
    throw UsageError(QStringLiteral("--signal takes IL6, IL7 or UC2, not '%1'.").arg(name));
}

std::vector<Door> makeDoors()
{
    std::vector<Door> doors;
    const QCommandLineOption withRun(QStringLiteral("run"),
                                     QStringLiteral("With --analysis: run the solver too and add Euler's errors."));
    doors.push_back({QCommandLineOption(QStringLiteral("analysis"),
                                        QStringLiteral("Print the analysis of the circuit as one JSON object in SI "
                                                       "units and exit.")),
                     {withRun},
                     [withRun](const Invocation &invocation) {
                         // A run's own failures come first and in its order.
                         const bool run = invocation.parser.isSet(withRun);
                         if (run)
                             invocation.runs.integrate(invocation.boxes);
                         const AnalysisReport report =
                             gatherAnalysis(invocation.boxes, run ? invocation.runs.eulerErrors() : nullptr);
                         report.throwRunFailure();
                         writeOut(analysisJson(report) + '\n');
                     }});

    const QCommandLineOption signal(QStringLiteral("signal"),
                                    QStringLiteral("With --picture: the signal shown, IL6, IL7 or UC2 (default IL6)."),
                                    QStringLiteral("signal"), QStringLiteral("IL6"));
    const QCommandLineOption gain = sliderOption("gain", "gain", kGainSlider);
    const QCommandLineOption shift = sliderOption("shift", "shift", kShiftSlider);
    const QCommandLineOption legend(QStringLiteral("legend"),
                                    QStringLiteral("With --picture: the boxes, the signal and the scale in a corner."));
    const QCommandLineOption exact(QStringLiteral("exact"),
                                   QStringLiteral("With --picture: the exact solution under the trace, with Euler's "
                                                  "error."));
    const QCommandLineOption picture(QStringLiteral("picture"),
                                     QStringLiteral("Run the solver and write the oscilloscope's picture to FILE, as "
                                                    "PNG, SVG or BMP by its extension."),
                                     QStringLiteral("FILE"));
    doors.push_back({picture, {signal, gain, shift, legend, exact}, [=](const Invocation &invocation) {
                         const QCommandLineParser &parser = invocation.parser;
                         PictureRequest request;
                         request.path = parser.value(picture);
                         request.signal = signalNamed(parser.value(signal));
                         request.gainPosition = sliderPosition(parser, gain, kGainSlider);
                         request.shiftPosition = sliderPosition(parser, shift, kShiftSlider);
                         request.options.legend = parser.isSet(legend);
                         request.options.exactSolution = parser.isSet(exact);
                         writeScopePicture(invocation.runs, invocation.boxes, request);
                     }});
    // The same save as the window's, with the same separator: the user's.
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Run the solver and write its samples to <file> as CSV: the time in s, "
                                                "IL6 and IL7 in A, UC2 in V, with the user's decimal separator and "
                                                "';' between the fields where that is a comma, ',' elsewhere. Not "
                                                "with --analysis."),
                                 QStringLiteral("file"));
    doors.push_back({csv, {}, [csv](const Invocation &invocation) {
                         invocation.runs.integrate(invocation.boxes);
                         saveSamplesCsv(invocation.parser.value(csv), *invocation.runs.completed(),
                                        invocation.boxes.decimalSeparator());
                     }});
    return doors;
}

bool asksForCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strncmp(argument, "--", 2) == 0 || std::strcmp(argument, "-h") == 0 ||
            std::strcmp(argument, "-?") == 0 || std::strcmp(argument, "-v") == 0)
            return true;
    }
    return false;
}

// The one door the options choose, with none of another door's own options.
// Throws UsageError when they choose none or several.
const Door &chosenDoor(const QCommandLineParser &parser, const std::vector<Door> &doors,
                       const std::vector<QCommandLineOption> &boxOptions)
{
    const Door *chosen = nullptr;
    for (const Door &door : doors) {
        if (!parser.isSet(door.option))
            continue;
        if (chosen)
            throw UsageError(QStringLiteral("--%1 and --%2 cannot be given together.")
                                 .arg(chosen->option.names().first(), door.option.names().first()));
        chosen = &door;
    }
    for (const Door &door : doors) {
        for (const QCommandLineOption &option : door.ownOptions) {
            if (&door != chosen && parser.isSet(option))
                throw UsageError(QStringLiteral("--%1 goes with --%2 only.")
                                     .arg(option.names().first(), door.option.names().first()));
        }
    }
    if (chosen)
        return *chosen;

    QStringList doorNames;
    for (const Door &door : doors)
        doorNames.append(QStringLiteral("--") + door.option.names().first());
    for (const QCommandLineOption &option : boxOptions) {
        if (parser.isSet(option))
            throw UsageError(
                QStringLiteral("--%1 needs %2.").arg(option.names().first(), doorNames.join(QStringLiteral(" or "))));
    }
    throw UsageError(QStringLiteral("Say what to do: %1.").arg(doorNames.join(QStringLiteral(" or "))));
}

int handle(const QStringList &arguments, Runs &runs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The step response of the circuit by explicit Euler. Without options, the windows open."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const std::vector<QCommandLineOption> boxOptions = makeBoxOptions();
    for (const QCommandLineOption &option : boxOptions)
        parser.addOption(option);
    const std::vector<Door> doors = makeDoors();
    for (const Door &door : doors) {
        parser.addOption(door.option);
        for (const QCommandLineOption &option : door.ownOptions)
            parser.addOption(option);
    }

    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
    // --help-all comes with --help; our options are all ours, so both say the same.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        writeOut(parser.helpText().toStdString());
        return 0;
    }
    if (parser.isSet(version)) {
        writeOut((QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n')
                     .toStdString());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));

    const Door &door = chosenDoor(parser, doors, boxOptions);
    const BoxTexts boxes = optionBoxes(parser, boxOptions);
    door.enter({parser, boxes, runs});
    return 0;
}

} // namespace

std::optional<int> run(int &argc, char *argv[], Runs &runs)
{
    if (!asksForCommandLine(argc, argv))
        return std::nullopt;
    // A picture is painted with fonts, which need Qt Gui: on its offscreen
    // platform, so that no display is needed and no window opens.
    bool painting = false;
    for (int i = 1; i < argc; ++i)
        painting = painting || std::strncmp(argv[i], "--picture", 9) == 0;
    if (painting)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        painting ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zorvek::kVersion));
    try {
        return handle(QCoreApplication::arguments(), runs);
    } catch (const UsageError &error) {
        writeError(QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                       .arg(QCoreApplication::applicationName(), error.message()));
        return 2;
    } catch (...) {
        // As the error box would show it.
        writeError(QString::fromStdString(withClosingPeriod(failureText(std::current_exception()))) + u'\n');
    }
    return 1;
}

} // namespace zorvek::cli
