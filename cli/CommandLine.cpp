#include "cli/CommandLine.h"

#include "cli/AnalysisReport.h"
#include "cli/PictureCommand.h"
#include "exports/SampleFile.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/SampleTable.h"
#include "model/Transient.h"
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

// One option per parameter box; its value is the text as typed in the box.
struct BoxOption {
    Box box;
    const char *name;
    const char *unit;
    const char *what;
};

constexpr BoxOption kBoxOptions[] = {
    {Box::E1, "E1", "V", "source voltage"},
    {Box::L6, "L6", "H", "inductance"},
    {Box::R3, "R3", "kOhm", "resistance"},
    {Box::C2, "C2", "uF", "capacitance"},
    {Box::R4, "R4", "kOhm", "resistance in series with I8, read but in no equation"},
    {Box::L7, "L7", "H", "inductance"},
    {Box::R6, "R6", "Ohm", "resistance"},
    {Box::I8, "I8", "mA", "source current"},
    {Box::Step, "step", "1e-8 s", "integration step"},
    {Box::AnalysisTime, "time", "ms", "analysis time"},
};

// The boxes as the options fill them: a missing option leaves the box's
// default text, written with the user's separator as the main window does.
BoxTexts optionBoxes(const QCommandLineParser &parser, const std::vector<QCommandLineOption> &options)
{
    BoxTexts boxes;
    boxes.separator = QLocale::system().decimalPoint().toStdString();
    for (std::size_t i = 0; i < std::size(kBoxOptions); ++i) {
        const Box box = kBoxOptions[i].box;
        boxes[box] =
            parser.isSet(options[i]) ? parser.value(options[i]).toStdString() : defaultBoxText(box, boxes.separator);
    }
    return boxes;
}

// What a door is handed: the parsed command line and the boxes it filled.
struct Invocation {
    const QCommandLineParser &parser;
    const ParameterSource &boxes;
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

// A slider's position given as an option, within the slider's range.
int sliderPosition(const QCommandLineParser &parser, const QCommandLineOption &option, int minimum, int maximum)
{
    bool ok = false;
    const int position = parser.value(option).toInt(&ok);
    if (!ok || position < minimum || position > maximum)
        throw UsageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not '%4'.")
                             .arg(option.names().first())
                             .arg(minimum)
                             .arg(maximum)
                             .arg(parser.value(option)));
    return position;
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
                         const bool run = invocation.parser.isSet(withRun);
                         writeOut(analysisJson(makeAnalysisReport(invocation.boxes, run)) + '\n');
                     }});

    const QCommandLineOption signal(QStringLiteral("signal"),
                                    QStringLiteral("With --picture: the signal shown, IL6, IL7 or UC2 (default IL6)."),
                                    QStringLiteral("signal"), QStringLiteral("IL6"));
    const QCommandLineOption gain(QStringLiteral("gain"),
                                  QStringLiteral("With --picture: the gain slider, 1 to 2000 (default 1000)."),
                                  QStringLiteral("position"), QStringLiteral("1000"));
    const QCommandLineOption shift(QStringLiteral("shift"),
                                   QStringLiteral("With --picture: the shift slider, 0 to 100 (default 50)."),
                                   QStringLiteral("position"), QStringLiteral("50"));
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
                         const QString shown = parser.value(signal);
                         if (shown == QLatin1String("IL6"))
                             request.signal = Signal::IL6;
                         else if (shown == QLatin1String("IL7"))
                             request.signal = Signal::IL7;
                         else if (shown == QLatin1String("UC2"))
                             request.signal = Signal::UC2;
                         else
                             throw UsageError(QStringLiteral("--signal takes IL6, IL7 or UC2, not '%1'.").arg(shown));
                         request.gainPosition = sliderPosition(parser, gain, 1, 2000);
                         request.shiftPosition = sliderPosition(parser, shift, 0, 100);
                         request.options.legend = parser.isSet(legend);
                         request.options.exactSolution = parser.isSet(exact);
                         writeScopePicture(invocation.boxes, request);
                     }});
    // The same save as the window's, with the same separator: the user's.
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Run the solver and write its samples to <file> as CSV: the time in s, "
                                                "IL6 and IL7 in A, UC2 in V, with the user's decimal separator and "
                                                "';' between the fields where that is a comma, ',' elsewhere. Not "
                                                "with --analysis."),
                                 QStringLiteral("file"));
    doors.push_back({csv, {}, [csv](const Invocation &invocation) {
                         SimulationState run;
                         RunTransient(run, invocation.boxes);
                         saveSamplesCsv(invocation.parser.value(csv), runSamples(run),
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

int handle(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The step response of the circuit by explicit Euler. Without options, the windows open."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    std::vector<QCommandLineOption> boxOptions;
    for (const BoxOption &box : kBoxOptions) {
        const QString text =
            QString::fromStdString(defaultBoxText(box.box, QLocale::system().decimalPoint().toStdString()));
        boxOptions.emplace_back(QString::fromLatin1(box.name),
                                QStringLiteral("%1, %2, as typed in its box (default %3).")
                                    .arg(QString::fromLatin1(box.what), QString::fromLatin1(box.unit), text),
                                QStringLiteral("text"));
        parser.addOption(boxOptions.back());
    }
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

    if (!chosen) {
        QStringList doorNames;
        for (const Door &door : doors)
            doorNames.append(QStringLiteral("--") + door.option.names().first());
        for (const QCommandLineOption &option : boxOptions) {
            if (parser.isSet(option))
                throw UsageError(QStringLiteral("--%1 needs %2.")
                                     .arg(option.names().first(), doorNames.join(QStringLiteral(" or "))));
        }
        throw UsageError(QStringLiteral("Say what to do: %1.").arg(doorNames.join(QStringLiteral(" or "))));
    }
    const BoxTexts boxes = optionBoxes(parser, boxOptions);
    chosen->enter({parser, boxes});
    return 0;
}

} // namespace

std::optional<int> run(int &argc, char *argv[])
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
        return handle(QCoreApplication::arguments());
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
