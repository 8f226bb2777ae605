#include "cli/CommandLine.h"

#include "cli/AnalysisJson.h"
#include "cli/Options.h"
#include "cli/PictureCommand.h"
#include "exports/SampleFile.h"
#include "files/FilePath.h"
#include "model/AnalysisReport.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/Runs.h"
#include "zorvek/Version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::cli {
namespace {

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
BoxTexts optionBoxes(const GivenOptions &given, const std::vector<QCommandLineOption> &options)
{
    BoxTexts boxes;
    boxes.separator = QLocale::system().decimalPoint().toStdString();
    for (std::size_t i = 0; i < kListingOrder.size(); ++i) {
        const Box box = kListingOrder[i];
        boxes[box] = given.isSet(options[i]) ? given.value(options[i]) : defaultBoxText(box, boxes.separator);
    }
    return boxes;
}

// What a door is handed: the options given, the boxes they filled, the owner
// of the runs and the program's path for Qt's application.
struct Invocation {
    const GivenOptions &given;
    const ParameterSource &boxes;
    Runs &runs;
    char *programPath;
};

// A door: the option that chooses it, the options that only it reads, and
// what it does. Throws Error for a failure, UsageError for a misuse. A door
// that paints makes its own application; the others run under a
// QCoreApplication.
struct Door {
    QCommandLineOption option;
    std::vector<QCommandLineOption> ownOptions;
    std::function<void(const Invocation &)> enter;
    bool paints = false;
    // Another door's own options that this one reads too.
    std::vector<QCommandLineOption> borrowedOptions = {};
};

void writeOut(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Bytes of controls (C0, DEL, C1) and bytes that are no UTF-8, as \xNN, so
// that no text from the arguments or the system can drive the terminal.
std::string escapedControls(std::string_view text)
{
    std::string shown;
    const auto escape = [&shown](std::string_view bytes) {
        for (const char byte : bytes) {
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", static_cast<unsigned char>(byte));
            shown += escaped.data();
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length > 2) {
            // No overlong forms, no surrogates, nothing beyond U+10FFFF.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0) &&
                    !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (!valid) {
            escape(text.substr(i, 1));
            ++i;
            continue;
        }
        const bool control =
            lead < 0x20 || lead == 0x7F || (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (control)
            escape(text.substr(i, length));
        else
            shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

// The one way to standard error: each line with its controls escaped.
void writeError(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const std::string_view line : lines)
        text += escapedControls(line) + '\n';
    std::fputs(text.c_str(), stderr);
}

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
int sliderPosition(const GivenOptions &given, const QCommandLineOption &option, const SliderRange &range)
{
    bool ok = false;
    const std::string value = given.value(option);
    const int position = QString::fromStdString(value).toInt(&ok);
    if (!ok || position < range.minimum || position > range.maximum)
        throw UsageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not '")
                             .arg(option.names().first())
                             .arg(range.minimum)
                             .arg(range.maximum)
                             .toStdString() +
                         value + "'.");
    return position;
}

// The signal an option names by its name, IL6, IL7 or UC2.
Signal signalNamed(const std::string &name)
{
    for (const SignalInfo &signal : kSignals) {
        if (name == signal.name)
            return signal.signal;
    }
    throw UsageError("--signal takes IL6, IL7 or UC2, not '" + name + "'.");
}

std::string longName(const QCommandLineOption &option) { return "--" + option.names().first().toStdString(); }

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
                         const bool run = invocation.given.isSet(withRun);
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
    doors.push_back({picture,
                     {signal, gain, shift, legend, exact},
                     [=](const Invocation &invocation) {
                         const GivenOptions &given = invocation.given;
                         const PictureRequest request{.path = FilePath::fromBytes(given.value(picture)),
                                                      .signal = signalNamed(given.value(signal)),
                                                      .gainPosition = sliderPosition(given, gain, kGainSlider),
                                                      .shiftPosition = sliderPosition(given, shift, kShiftSlider),
                                                      .options = {.exactSolution = given.isSet(exact),
                                                                  .legend = given.isSet(legend),
                                                                  .cursors = {}}};
                         writeScopePicture(invocation.runs, invocation.boxes, request, invocation.programPath);
                     },
                     true});
    const QCommandLineOption view(QStringLiteral("view"),
                                  QStringLiteral("With --study-picture: response, error or region (default "
                                                 "response)."),
                                  QStringLiteral("view"), QStringLiteral("response"));
    const QCommandLineOption studyPicture(
        QStringLiteral("study-picture"),
        QStringLiteral("Write a view of the study window to FILE, as PNG or SVG by its extension: the response of "
                       "the signal by explicit Euler (with --exact, the exact solution over it), the error of each "
                       "method against the step, or the stability regions. Takes --picture's options; the "
                       "oscilloscope's --gain, --shift and --legend change nothing in it."),
        QStringLiteral("FILE"));
    doors.push_back({studyPicture,
                     {view},
                     [=](const Invocation &invocation) {
                         const GivenOptions &given = invocation.given;
                         const auto chosen = studyViewNamed(given.value(view));
                         if (!chosen)
                             throw UsageError("--view takes response, error or region, not '" + given.value(view) +
                                              "'.");
                         sliderPosition(given, gain, kGainSlider);
                         sliderPosition(given, shift, kShiftSlider);
                         const StudyPictureRequest request{.path = FilePath::fromBytes(given.value(studyPicture)),
                                                           .view = *chosen,
                                                           .signal = signalNamed(given.value(signal)),
                                                           .exactSolution = given.isSet(exact)};
                         writeStudyPicture(invocation.boxes, request, invocation.programPath);
                     },
                     true,
                     {signal, gain, shift, legend, exact}});
    // The same save as the window's, with the same separator: the user's.
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Run the solver and write its samples to <file> ('-': standard "
                                                "output) as CSV: the time in s, IL6 and IL7 in A, UC2 in V, with the "
                                                "user's decimal separator and ';' between the fields where that is a "
                                                "comma, ',' elsewhere. Not with --analysis."),
                                 QStringLiteral("file"));
    doors.push_back({csv, {}, [csv](const Invocation &invocation) {
                         invocation.runs.integrate(invocation.boxes);
                         const std::string file = invocation.given.value(csv);
                         saveSamplesCsv(file == "-" ? FilePath::standardOutput() : FilePath::fromBytes(file),
                                        *invocation.runs.completed(), invocation.boxes.decimalSeparator());
                     }});
    return doors;
}

// The one door the options choose, with none of another door's own options.
// Throws UsageError when they choose none or several.
const Door &chosenDoor(const GivenOptions &given, const std::vector<Door> &doors,
                       const std::vector<QCommandLineOption> &boxOptions)
{
    const Door *chosen = nullptr;
    for (const Door &door : doors) {
        if (!given.isSet(door.option))
            continue;
        if (chosen)
            throw UsageError(longName(chosen->option) + " and " + longName(door.option) + " cannot be given together.");
        chosen = &door;
    }
    const auto borrowed = [chosen](const QCommandLineOption &option) {
        return chosen &&
               std::any_of(chosen->borrowedOptions.begin(), chosen->borrowedOptions.end(),
                           [&option](const QCommandLineOption &taken) { return taken.names() == option.names(); });
    };
    for (const Door &door : doors) {
        for (const QCommandLineOption &option : door.ownOptions) {
            if (&door != chosen && given.isSet(option) && !borrowed(option))
                throw UsageError(longName(option) + " goes with " + longName(door.option) + " only.");
        }
    }
    if (chosen)
        return *chosen;

    std::string doorNames;
    for (const Door &door : doors)
        doorNames += (doorNames.empty() ? "" : " or ") + longName(door.option);
    for (const QCommandLineOption &option : boxOptions) {
        if (given.isSet(option))
            throw UsageError(longName(option) + " needs " + doorNames + ".");
    }
    throw UsageError("Say what to do: " + doorNames + ".");
}

// Help and version, named as QCommandLineParser's addHelpOption() and
// addVersionOption() name them.
struct BuiltInOptions {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    QCommandLineOption helpAll{QStringLiteral("help-all"), QString()};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QString()};
};

// The boxes' options, then each door's with its own, each once.
std::vector<QCommandLineOption> ourOptions(const std::vector<QCommandLineOption> &boxOptions,
                                           const std::vector<Door> &doors)
{
    std::vector<QCommandLineOption> options = boxOptions;
    for (const Door &door : doors) {
        options.push_back(door.option);
        options.insert(options.end(), door.ownOptions.begin(), door.ownOptions.end());
    }
    return options;
}

void writeHelp(char *programPath, const std::vector<QCommandLineOption> &options)
{
    // QCommandLineParser words the help, with the program's path from Qt's
    // application.
    int argc = 1;
    std::array<char *, 2> argv{programPath, nullptr};
    const QCoreApplication application(argc, argv.data());
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The step response of the circuit by explicit Euler. Without options, the windows open."));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const QCommandLineOption &option : options)
        parser.addOption(option);
    writeOut(parser.helpText().toStdString());
}

// The basename of the program's path, as Qt names an application.
std::string programName(const char *programPath)
{
    const std::string_view path(programPath);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::optional<int> run(int &argc, char *argv[], Runs &runs)
{
    static char fallbackPath[] = "zorvek";
    char *programPath = argc > 0 && argv[0] ? argv[0] : fallbackPath;
    const std::string program = programName(programPath);
    const std::span<char *const> arguments(argv + std::min(argc, 1), argv + argc);
    try {
        const BuiltInOptions builtIn;
        const std::vector<QCommandLineOption> boxOptions = makeBoxOptions();
        const std::vector<Door> doors = makeDoors();
        const std::vector<QCommandLineOption> options = ourOptions(boxOptions, doors);
        std::vector<QCommandLineOption> known{builtIn.help, builtIn.helpAll, builtIn.version};
        known.insert(known.end(), options.begin(), options.end());

        if (const auto windows = windowsArguments(arguments, known)) {
            // Qt would abort without a display: one line, before any of Qt is made.
            if (!windows->choosePlatformOrDisplay && qEnvironmentVariableIsEmpty("DISPLAY") &&
                qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                writeError({program +
                            ": no display to open the windows on (DISPLAY and WAYLAND_DISPLAY are not "
                            "set); see '" +
                            program + " --help' for the command line."});
                return 1;
            }
            return std::nullopt;
        }

        const GivenOptions given = readOptions(arguments, known);
        // --help-all comes with --help; our options are all ours, so both say the same.
        if (given.isSet(builtIn.help) || given.isSet(builtIn.helpAll)) {
            writeHelp(programPath, options);
            return 0;
        }
        if (given.isSet(builtIn.version)) {
            writeOut(program + ' ' + zorvek::kVersion + '\n');
            return 0;
        }
        if (!given.positional().empty())
            throw UsageError("Unexpected argument '" + given.positional().front() + "'.");

        const Door &door = chosenDoor(given, doors, boxOptions);
        const BoxTexts boxes = optionBoxes(given, boxOptions);
        int qtArgc = 1;
        std::array<char *, 2> qtArgv{programPath, nullptr};
        const std::unique_ptr<QCoreApplication> application =
            door.paints ? nullptr : std::make_unique<QCoreApplication>(qtArgc, qtArgv.data());
        door.enter({given, boxes, runs, programPath});
        return 0;
    } catch (const UsageError &error) {
        writeError({program + ": " + error.message(), "Try '" + program + " --help' for more information."});
        return 2;
    } catch (...) {
        // As the error box would show it.
        writeError({withClosingPeriod(failureText(std::current_exception()))});
    }
    return 1;
}

} // namespace zorvek::cli
