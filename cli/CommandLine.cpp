/*
 * Turns the program's arguments into one action and an exit status. run() builds the tables of
 * options, sees whether the arguments call for the windows, then answers help and version;
 * otherwise it picks the one door that the options choose, fills the boxes and enters that door.
 * The table of doors pairs each choosing option with the options it reads and the function that
 * does the work, and the help, the list of known options and the checks for clashes all come from
 * it. Failures travel as exceptions to run(), which alone words them: a misuse ends with status 2,
 * another failure with 1.
 */
#include "cli/CommandLine.h"

#include "cli/AnalysisJson.h"
#include "cli/Options.h"
#include "cli/PictureCommand.h"
#include "cli/ReportCommand.h"
#include "documents/ValuesFile.h"
#include "documents/VariantsTable.h"
#include "exports/SampleFile.h"
#include "files/FilePath.h"
#include "model/AnalysisReport.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/Measurements.h"
#include "model/Methods.h"
#include "model/Runs.h"
#include "model/StepStudy.h"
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
#include <optional>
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
    // The defaults in the help are worded with the user's own decimal separator, just as
    // optionBoxes fills them in.
    const std::string separator = QLocale::system().decimalPoint().toStdString();
    std::vector<QCommandLineOption> options;
    for (const Box box : kListingOrder) {
        const BoxInfo &info = boxInfo(box);
        // One option per entry of kListingOrder and in its order: optionBoxes pairs options[i]
        // with kListingOrder[i], so an entry skipped or moved here would fill the wrong box. The
        // three texts go into one arg() call, which keeps a % inside one of them from being taken
        // for a placeholder.
        options.emplace_back(QString::fromUtf8(info.option),
                             QStringLiteral("%1, %2, as typed in its box (default %3).")
                                 .arg(QString::fromUtf8(info.optionWhat), QString::fromUtf8(info.optionUnit),
                                      QString::fromStdString(defaultBoxText(box, separator))),
                             QStringLiteral("text"));
    }
    return options;
}

// Where the boxes' texts come from besides their own options, for every door:
// a values file, and a variant of a teacher's table.
struct BoxSources {
    QCommandLineOption values{QStringLiteral("values"),
                              QStringLiteral("The boxes from a values file (.zorvek); box options given too override "
                                             "it."),
                              QStringLiteral("file")};
    QCommandLineOption variants{QStringLiteral("variants"),
                                QStringLiteral("With --variant: the teacher's table of variants, a CSV file."),
                                QStringLiteral("file")};
    QCommandLineOption variant{QStringLiteral("variant"),
                               QStringLiteral("With --variants: the variant whose row fills the boxes it names, over "
                                              "--values and under the box options."),
                               QStringLiteral("label")};

    // Feeds both the table of known options and the check that box options come with a door, so an
    // option added to this struct has to be listed here too.
    std::vector<QCommandLineOption> all() const { return {values, variants, variant}; }
};

// The boxes as the options fill them: the main window's default texts, with
// the user's separator, then a values file's, then a variant's, then the box
// options' own.
BoxTexts optionBoxes(const GivenOptions &given, const std::vector<QCommandLineOption> &options,
                     const BoxSources &sources)
{
    // The two differ when exactly one is given, and the message then names the one that is
    // missing. This comes before any file is opened.
    if (given.isSet(sources.variant) != given.isSet(sources.variants))
        throw UsageError(given.isSet(sources.variant) ? "--variant needs --variants." : "--variants needs --variant.");
    BoxTexts boxes;
    boxes.separator = QLocale::system().decimalPoint().toStdString();
    // Each box gets a text first, so the later layers need to fill only the boxes they name. The
    // order of the steps below is the order of precedence: for a box named by the values file, the
    // variant and its own option, the option's text is the one that stays.
    for (const Box box : kListingOrder)
        boxes[box] = defaultBoxText(box, boxes.separator);
    if (given.isSet(sources.values))
        readValuesFile(FilePath::fromBytes(given.value(sources.values)), boxes.separator, Pipes::Read).applyTo(boxes);
    if (given.isSet(sources.variants))
        readVariantsTable(FilePath::fromBytes(given.value(sources.variants)), boxes.separator, Pipes::Read)
            .usable(QString::fromStdString(given.value(sources.variant)))
            .values.applyTo(boxes);
    // The text is stored as given, without being read as a number, so a mistyped value shows up
    // when the boxes are read and not here.
    for (std::size_t i = 0; i < kListingOrder.size(); ++i) {
        if (given.isSet(options[i]))
            boxes[kListingOrder[i]] = given.value(options[i]);
    }
    return boxes;
}

// What a door is handed: the options given, the boxes they filled, the owner
// of the runs and the program's path for Qt's application.
struct Invocation {
    // References to what run() holds while the door is entered; a door must not keep them after it
    // returns.
    const GivenOptions &given;
    const ParameterSource &boxes;
    Runs &runs;
    char *programPath;
};

// A door: the option that chooses it, the options that it reads besides the
// boxes (an option may be several doors'), and what it does. Throws Error for a failure, UsageError for a misuse. A
// door that paints makes its own application; the others run under a QCoreApplication.
struct Door {
    QCommandLineOption option;
    std::vector<QCommandLineOption> ownOptions;
    // Called after makeDoors() has returned, so the functions hold copies of the options they ask
    // for, not references to its locals.
    std::function<void(const Invocation &)> enter;
    // Qt allows one application object at a time. A door that makes its own must set this, or it
    // would meet the one that run() makes for the others.
    bool paints = false;
};

// Writes by length, so a zero byte would not cut the text short, and flushes at once so that the
// text is out before the program goes on.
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
    // Five chars hold the backslash, the x, two digits and the closing zero. The cast to unsigned
    // char keeps a byte such as 0x9B from being widened as a negative number and printed as more
    // than two digits.
    const auto escape = [&shown](std::string_view bytes) {
        for (const char byte : bytes) {
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", static_cast<unsigned char>(byte));
            shown += escaped.data();
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of its sequence. 0 marks a byte that can start none: 0x80
        // to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms, and from
        // 0xF5 on the code points would lie beyond U+10FFFF.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        // The length is checked against the end of the text first, because the tests below read
        // the bytes that follow the lead.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length > 2) {
            // No overlong forms, no surrogates, nothing beyond U+10FFFF.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // Only the second byte can reveal these cases: E0 9F would encode less than U+0800, ED
            // A0 starts the surrogates at U+D800, F0 8F would encode less than U+10000 and F4 90
            // starts at U+110000. Two-byte sequences need no such test, as their overlong leads
            // are already excluded.
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0) &&
                    !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        // Just one byte is given up and the scan starts again at the next, so readable text after
        // a broken lead is kept: the bytes E2 41 come out as \xe2 followed by A.
        if (!valid) {
            escape(text.substr(i, 1));
            ++i;
            continue;
        }
        // The C1 controls U+0080 to U+009F are two bytes in UTF-8, C2 80 to C2 9F, so they show in
        // the second byte; C2 85 comes out as \xc2\x85. A line feed or a tab counts as a control
        // as well.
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
    // The line feed is added after the escaping. One inside a message shows as \x0a, so each entry
    // of lines stays on a single line whatever it quotes.
    std::string text;
    for (const std::string_view line : lines)
        text += escapedControls(line) + '\n';
    std::fputs(text.c_str(), stderr);
}

// An option for a slider's position, as the slider takes it.
QCommandLineOption sliderOption(const char *name, const char *what, const SliderRange &range)
{
    // The initial position is the option's default value as well as part of its description,
    // because sliderPosition reads the value without asking whether the option was given.
    return {QString::fromLatin1(name),
            QStringLiteral("With --picture or --report: the %1 slider, %2 to %3 (default %4).")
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
    // ok has to be tested as well as the range: toInt() returns 0 for a text that is no whole
    // number or does not fit an int, and 0 may lie within the range. The user's text is joined on
    // after the arg() calls, so a %1 typed there is not replaced.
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
    // The match is exact, so il6 is refused.
    for (const SignalInfo &signal : kSignals) {
        if (name == signal.name)
            return signal.signal;
    }
    throw UsageError("--signal takes IL6, IL7 or UC2, not '" + name + "'.");
}

std::string longName(const QCommandLineOption &option) { return "--" + option.names().first().toStdString(); }

// QCommandLineOption has no comparison of its own. Comparing names makes copies of one option
// equal, which is needed because each door holds its own copy of an option it shares.
bool sameOption(const QCommandLineOption &a, const QCommandLineOption &b) { return a.names() == b.names(); }

// The methods' names in the table's order, parted by between, and by
// beforeLast before the last: "euler, backward-euler, trapezoid or rk4".
std::string methodNames(std::string_view between, std::string_view beforeLast)
{
    std::string names;
    // The last entry is recognised by its address, so info has to be a reference into kMethods; a
    // copy would never match. The first name gets no separator because names is still empty then.
    for (const MethodInfo &info : kMethods) {
        if (!names.empty())
            names += &info == &kMethods.back() ? beforeLast : between;
        names += info.name;
    }
    return names;
}

// The method that option's value names.
Method methodOf(const std::string &name, const QCommandLineOption &option)
{
    if (const std::optional<Method> method = methodNamed(name))
        return *method;
    throw UsageError(longName(option) + " takes " + methodNames(", ", " or ") + ", not '" + name + "'.");
}

// The methods a comma-separated list names, each once, in its order.
std::vector<Method> methodList(const std::string &names, const QCommandLineOption &option)
{
    std::vector<Method> methods;
    std::size_t from = 0;
    for (;;) {
        // With no comma left, find() gives npos and the minimum turns it into the end of the text.
        // For "euler,rk4" the first pass takes 0 to 5 and goes on from 6; the second takes 6 to 9,
        // meets the end and returns. A name is taken as it stands between the commas, with no
        // spaces trimmed.
        const std::size_t comma = std::min(names.find(',', from), names.size());
        const std::string name = names.substr(from, comma - from);
        const Method method = methodOf(name, option);
        // The comparison is between methods already resolved, so an unknown name is reported
        // before a repeated one can be.
        if (std::ranges::find(methods, method) != methods.end())
            throw UsageError(longName(option) + " names '" + name + "' twice.");
        methods.push_back(method);
        if (comma == names.size())
            return methods;
        from = comma + 1;
    }
}

// The method of a door's run: Euler's, the exercise's own, unless given.
QCommandLineOption methodOption()
{
    // The name of Euler's method is the default value too, so a door can pass the option's value
    // straight to methodOf. A door for which no method given means something else has to ask isSet
    // first, as --study-picture does.
    return {
        QStringLiteral("method"),
        QStringLiteral("With --picture, --study-picture, --csv or --measure: the integration method, %1 (default %2).")
            .arg(QString::fromStdString(methodNames(", ", " or ")), QString::fromUtf8(methodInfo(Method::Euler).name)),
        QStringLiteral("name"), QString::fromUtf8(methodInfo(Method::Euler).name)};
}

// Builds the table that everything else here is derived from. Its order is that of the help, of
// the doors named in messages and of the search in chosenDoor. Options shared by several doors are
// made once and copied into each, and a door has to list each one that its function reads, or
// chosenDoor would refuse it there.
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
                         // What a run meets in the boxes comes first and in its order.
                         AnalysisReport report = gatherAnalysis(invocation.boxes);
                         // A failure that a run would meet in the boxes ends the command here,
                         // with or without --run, before anything is printed.
                         report.throwRunFailure();
                         if (invocation.given.isSet(withRun)) {
                             // Only an overflow is kept in the report as the run's failure. Any
                             // other error leaves the door, and since the writing comes last,
                             // nothing has then been printed.
                             try {
                                 invocation.runs.integrate(invocation.boxes);
                                 // Read after integrate() has returned without throwing, so the
                                 // errors belong to the run just made.
                                 report.eulerErrors = *invocation.runs.eulerErrors();
                             } catch (const OverflowError &diverged) {
                                 // Then above all the student needs the analysis.
                                 report.runFailure = withClosingPeriod(diverged.what());
                             }
                         }
                         writeOut(analysisJson(report) + '\n');
                     }});

    const QCommandLineOption signal(
        QStringLiteral("signal"),
        QStringLiteral("With --picture, --study-picture or --report: the signal shown, IL6, IL7 or UC2 (default IL6)."),
        QStringLiteral("signal"), QStringLiteral("IL6"));
    const QCommandLineOption gain = sliderOption("gain", "gain", kGainSlider);
    const QCommandLineOption shift = sliderOption("shift", "shift", kShiftSlider);
    const QCommandLineOption legend(
        QStringLiteral("legend"),
        QStringLiteral("With --picture or --report: the boxes, the signal and the scale in a corner."));
    const QCommandLineOption exact(
        QStringLiteral("exact"),
        QStringLiteral("With --picture, --study-picture or --report: the exact solution under the trace, with the "
                       "run's error."));
    const QCommandLineOption picture(QStringLiteral("picture"),
                                     QStringLiteral("Run the solver and write the oscilloscope's picture to FILE, as "
                                                    "PNG, SVG or BMP by its extension."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption method = methodOption();
    // The oscilloscope's picture as the options ask for it, written to file.
    const auto pictureRequest = [=](const GivenOptions &given, const QCommandLineOption &file, Method run) {
        // The fields are evaluated in the order written, so with both a wrong signal and a wrong
        // gain it is the signal that is reported. A wrong method comes before either, as it is
        // resolved for the argument.
        return PictureRequest{
            .path = FilePath::fromBytes(given.value(file)),
            .method = run,
            .signal = signalNamed(given.value(signal)),
            .gainPosition = sliderPosition(given, gain, kGainSlider),
            .shiftPosition = sliderPosition(given, shift, kShiftSlider),
            .options = {.exactSolution = given.isSet(exact), .legend = given.isSet(legend), .cursors = {}}};
    };
    doors.push_back({picture,
                     {signal, gain, shift, legend, exact, method},
                     [=](const Invocation &invocation) {
                         const GivenOptions &given = invocation.given;
                         // The request is complete, with its options checked, before
                         // writeScopePicture is entered, so a misuse is reported without waiting
                         // for a run.
                         writeScopePicture(invocation.runs, invocation.boxes,
                                           pictureRequest(given, picture, methodOf(given.value(method), method)),
                                           invocation.programPath);
                     },
                     true});
    const QCommandLineOption view(QStringLiteral("view"),
                                  QStringLiteral("With --study-picture: response, error or region (default "
                                                 "response)."),
                                  QStringLiteral("view"), QStringLiteral("response"));
    // Lists the slider and legend options although the views do not use them, so that a command
    // line written for --picture is accepted here with only the door changed.
    const QCommandLineOption studyPicture(
        QStringLiteral("study-picture"),
        QStringLiteral(
            "Write a view of the study window to FILE, as PNG or SVG by its extension: the response of "
            "the signal by explicit Euler or --method (with --exact, the exact solution over it), the error of "
            "each method against the step, or the stability regions (with --method, of that method "
            "alone). Takes --picture's options; the oscilloscope's --gain, --shift and --legend change "
            "nothing in it."),
        QStringLiteral("FILE"));
    doors.push_back(
        {studyPicture,
         {view, signal, gain, shift, legend, exact, method},
         [=](const Invocation &invocation) {
             const GivenOptions &given = invocation.given;
             const auto chosen = studyViewNamed(given.value(view));
             if (!chosen)
                 throw UsageError("--view takes response, error or region, not '" + given.value(view) + "'.");
             // Read for their checks, as --picture reads them.
             sliderPosition(given, gain, kGainSlider);
             sliderPosition(given, shift, kShiftSlider);
             // The method stays empty unless it was given, instead of taking the option's default.
             // The region view needs the difference: with no method it shows all regions, with
             // --method euler only Euler's.
             const StudyPictureRequest request{
                 .path = FilePath::fromBytes(given.value(studyPicture)),
                 .view = *chosen,
                 .signal = signalNamed(given.value(signal)),
                 .exactSolution = given.isSet(exact),
                 .method = given.isSet(method) ? std::optional(methodOf(given.value(method), method)) : std::nullopt};
             writeStudyPicture(invocation.boxes, request, invocation.programPath);
         },
         true});
    // The same save as the window's, with the same separator: the user's.
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Run the solver and write its samples to <file> ('-': standard "
                                                "output) as CSV: the time in s, IL6 and IL7 in A, UC2 in V, with the "
                                                "user's decimal separator and ';' between the fields where that is a "
                                                "comma, ',' elsewhere. Not with --analysis."),
                                 QStringLiteral("file"));
    doors.push_back({csv, {method}, [csv, method](const Invocation &invocation) {
                         const GivenOptions &given = invocation.given;
                         // The run comes before the file is touched, so one that throws writes no
                         // samples.
                         invocation.runs.integrate(invocation.boxes, methodOf(given.value(method), method));
                         const std::string file = given.value(csv);
                         // A lone "-" is compared as text before any path is made of it; a file of
                         // that name can still be reached as "./-".
                         saveSamplesCsv(file == "-" ? FilePath::standardOutput() : FilePath::fromBytes(file),
                                        *invocation.runs.completed(), invocation.boxes.decimalSeparator());
                     }});

    const QCommandLineOption measure(
        QStringLiteral("measure"),
        QStringLiteral("Run the solver and print each state variable's peak, overshoot, 10-90 % rise time and 2 % "
                       "and 5 % settling times, of the run, of the exact solution at its samples' times and their "
                       "difference, with the damped period of the dominant mode, as one JSON object in SI units; "
                       "then exit."));
    doors.push_back({measure, {method}, [method](const Invocation &invocation) {
                         // Resolved before the boxes are read, so a wrong method name is reported
                         // ahead of a wrong box.
                         const Method chosen = methodOf(invocation.given.value(method), method);
                         // What a run meets in the boxes comes first and in its order.
                         const AnalysisReport report = gatherAnalysis(invocation.boxes);
                         report.throwRunFailure();
                         const AnalysisInputs &inputs = report.inputs;
                         // The comparison starts empty and is filled on either way out of the try
                         // below. The step and the count come from the inputs, so they are there
                         // even when the run diverges.
                         MeasuredRun measured{chosen, inputs.step, *inputs.samples, {}, std::nullopt};
                         try {
                             invocation.runs.integrate(invocation.boxes, chosen);
                             // Measures the completed run that integrate() has just left in runs.
                             measured.comparison = measureRun(*invocation.runs.completed());
                         } catch (const OverflowError &diverged) {
                             // The exact response's measurements still tell the student what to expect.
                             measured.comparison = measureDivergedRun(inputs.circuit, inputs.step,
                                                                      static_cast<std::size_t>(*inputs.samples));
                             measured.runFailure = withClosingPeriod(diverged.what());
                         }
                         writeOut(measurementsJson(measured) + '\n');
                     }});

    // Joined by bare commas, without spaces, because this text is also the default value and
    // methodList has to be able to split it again.
    const QString everyMethod = QString::fromStdString(methodNames(",", ","));
    const QCommandLineOption methods(QStringLiteral("methods"),
                                     QStringLiteral("With --study: the methods studied, in this order, their names "
                                                    "parted by commas (default %1).")
                                         .arg(everyMethod),
                                     QStringLiteral("names"), everyMethod);
    // Within this function the name hides the function studySteps, which is why the door calls
    // that one as zorvek::studySteps.
    const QCommandLineOption studySteps(
        QStringLiteral("study-steps"),
        QStringLiteral("With --study: the steps studied, from FROM to TO in the step box's unit, each twice the one "
                       "before (default: from the step box's step up, and below it where the orders need it)."),
        QStringLiteral("FROM:TO"));
    doors.push_back(
        {QCommandLineOption(QStringLiteral("study"),
                            QStringLiteral("Run each method at the step box's step, doubled again and "
                                           "again while a run keeps 10 samples and halved while an order "
                                           "needs it, and print its stability limit, each run's largest "
                                           "errors, the variables' scales and the observed orders with "
                                           "the runs they come from or why there is none, as one JSON "
                                           "object in SI units; then exit.")),
         {methods, studySteps},
         [methods, studySteps](const Invocation &invocation) {
             const std::vector<Method> chosen = methodList(invocation.given.value(methods), methods);
             // Stays empty without --study-steps, which leaves the choice of steps to the study.
             std::optional<StudySteps> steps;
             if (invocation.given.isSet(studySteps)) {
                 const std::string range = invocation.given.value(studySteps);
                 // Split at the first colon: 1:8 gives from "1" and to "8", and a second colon
                 // would stay in the latter. Both are passed on as text, to be read in the step
                 // box's unit.
                 const std::size_t colon = range.find(':');
                 if (colon == std::string::npos)
                     throw UsageError("--study-steps takes FROM:TO, not '" + range + "'.");
                 steps = StudySteps{range.substr(0, colon), range.substr(colon + 1)};
             }
             // Without progress to cancel it, the study always completes.
             const std::optional<StepStudy> study = zorvek::studySteps(invocation.boxes, chosen, {}, steps);
             // Steps given where no run has its 10 samples leave nothing to print.
             if (steps &&
                 std::ranges::all_of(study->methods, [](const MethodStudy &method) { return method.runs.empty(); }))
                 throw Error("No step from " + steps->from + " to " + steps->to + " gives a run of 10 samples or more");
             writeOut(studyJson(study.value()) + '\n');
         }});

    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Run the solver and write the protocol of the run to FILE as an A4 "
                                                   "PDF: the values, the schematic, the oscilloscope's picture (with "
                                                   "the options of --picture) and the analysis."),
                                    QStringLiteral("FILE"));
    // The run is fixed to Euler's method and --method is not among the options, so chosenDoor
    // refuses --report together with --method. The picture's options are read by the same helper
    // as for --picture and follow the same rules.
    doors.push_back({report,
                     {signal, gain, shift, legend, exact},
                     [=](const Invocation &invocation) {
                         writeReport(invocation.runs, invocation.boxes,
                                     pictureRequest(invocation.given, report, Method::Euler), invocation.programPath);
                     },
                     true});

    const QCommandLineOption saveValues(QStringLiteral("save-values"),
                                        QStringLiteral("Write the boxes as the options give them to a values file "
                                                       "(.zorvek), which the windows and --values open."),
                                        QStringLiteral("FILE"));
    // Has no options of its own. What it saves is the merged result of optionBoxes, so boxes that
    // no source named are written with their default texts.
    doors.push_back({saveValues, {}, [saveValues](const Invocation &invocation) {
                         saveValuesFile(FilePath::fromBytes(invocation.given.value(saveValues)), invocation.boxes);
                     }});
    return doors;
}

// "a", "a or b", "a, b or c".
std::string alternatives(const std::vector<std::string> &names)
{
    std::string text;
    // The first position is tested before the last, so a single name gets no separator in front.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// The one door the options choose, with no option that only other doors read.
// Throws UsageError when they choose none or several.
const Door &chosenDoor(const GivenOptions &given, const std::vector<Door> &doors,
                       const std::vector<QCommandLineOption> &boxOptions)
{
    // Points into doors, as does the reference returned, so the table has to outlive the use of
    // the result.
    const Door *chosen = nullptr;
    for (const Door &door : doors) {
        if (!given.isSet(door.option))
            continue;
        // The two are named in the table's order, not as typed: --picture with --analysis is
        // reported as "--analysis and --picture cannot be given together."
        if (chosen)
            throw UsageError(longName(chosen->option) + " and " + longName(door.option) + " cannot be given together.");
        chosen = &door;
    }
    // An option of several doors goes with any of them.
    for (const Door &door : doors) {
        // This check runs even when no door was chosen. chosen is then null and matches no owner,
        // so --gain alone gives "--gain goes with --picture, --study-picture or --report only.",
        // which tells more than the general message at the end.
        for (const QCommandLineOption &option : door.ownOptions) {
            if (!given.isSet(option))
                continue;
            std::vector<std::string> owners;
            bool chosenOwns = false;
            for (const Door &owner : doors) {
                if (std::ranges::none_of(owner.ownOptions,
                                         [&](const QCommandLineOption &own) { return sameOption(own, option); }))
                    continue;
                // The owners are gathered over the whole table, not just up to the chosen door,
                // because the message lists them all.
                owners.push_back(longName(owner.option));
                chosenOwns = chosenOwns || &owner == chosen;
            }
            if (!chosenOwns)
                throw UsageError(longName(option) + " goes with " + alternatives(owners) + " only.");
        }
    }
    if (chosen)
        return *chosen;

    // From here on no door was chosen and no door's own option was given, so what is left is to
    // tell a box option without a door from a command line that asks for nothing.
    std::vector<std::string> names;
    names.reserve(doors.size());
    for (const Door &door : doors)
        names.push_back(longName(door.option));
    const std::string doorNames = alternatives(names);
    for (const QCommandLineOption &option : boxOptions) {
        if (given.isSet(option))
            throw UsageError(longName(option) + " needs " + doorNames + ".");
    }
    throw UsageError("Say what to do: " + doorNames + ".");
}

// Help and version, named as QCommandLineParser's addHelpOption() and
// addVersionOption() name them.
struct BuiltInOptions {
    // These serve for recognising the options in the arguments. Their descriptions are empty
    // because the help takes its own from addHelpOption() and addVersionOption() in writeHelp.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    QCommandLineOption helpAll{QStringLiteral("help-all"), QString()};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QString()};
};

// The boxes' options, then each door's with its own, each once.
std::vector<QCommandLineOption> ourOptions(const std::vector<QCommandLineOption> &boxOptions, const BoxSources &sources,
                                           const std::vector<Door> &doors)
{
    // The order here is the order in which the help lists the options.
    std::vector<QCommandLineOption> options = boxOptions;
    const std::vector<QCommandLineOption> more = sources.all();
    options.insert(options.end(), more.begin(), more.end());
    // An option shared by several doors, such as --signal, is added with the first of them.
    // QCommandLineParser refuses a second option of the same name, so the list must hold each
    // once.
    const auto addOnce = [&options](const QCommandLineOption &option) {
        if (std::ranges::none_of(options, [&](const QCommandLineOption &known) { return sameOption(known, option); }))
            options.push_back(option);
    };
    for (const Door &door : doors) {
        addOnce(door.option);
        // for_each takes the lambda by value, but the copy still refers to the same options, so
        // the additions arrive in this list.
        std::ranges::for_each(door.ownOptions, addOnce);
    }
    return options;
}

void writeHelp(char *programPath, const std::vector<QCommandLineOption> &options)
{
    // QCommandLineParser words the help, with the program's path from Qt's
    // application.
    int argc = 1;
    // QCoreApplication keeps using argc and argv, so both are declared before it and outlive it.
    // It is handed the program's path alone, with the closing null of a main() argument list, and
    // sees none of the user's arguments.
    std::array<char *, 2> argv{programPath, nullptr};
    const QCoreApplication application(argc, argv.data());
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The step response of the circuit by explicit Euler, on the command line by other methods "
                       "too. Without options, the windows open."));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const QCommandLineOption &option : options)
        parser.addOption(option);
    // helpText() only returns the text, whereas showHelp() would end the process; this way the
    // exit status stays with run().
    writeOut(parser.helpText().toStdString());
}

// The basename of the program's path, as Qt names an application.
std::string programName(const char *programPath)
{
    const std::string_view path(programPath);
    const std::size_t slash = path.rfind('/');
    // Without a slash the whole path is the name; /usr/bin/zorvek gives zorvek.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

// Each way out returns a NextStep. One with a number ends the program with that status, and one
// without it goes on to the windows with the values file found in the arguments, if there is one.
NextStep run(int &argc, char *argv[], Runs &runs)
{
    // A program can be started with no argv[0] at all. The fallback is an array, not a literal,
    // because Qt's argv takes pointers to writable chars.
    static char fallbackPath[] = "zorvek";
    char *programPath = argc > 0 && argv[0] ? argv[0] : fallbackPath;
    const std::string program = programName(programPath);
    // With argc 0 both ends are argv + 0 and the span is empty; otherwise it starts after the
    // program's name.
    const std::span<char *const> arguments(argv + std::min(argc, 1), argv + argc);
    // Building the tables is inside the try as well, so a failure there is reported like any
    // other.
    try {
        const BuiltInOptions builtIn;
        const std::vector<QCommandLineOption> boxOptions = makeBoxOptions();
        const BoxSources sources;
        const std::vector<Door> doors = makeDoors();
        const std::vector<QCommandLineOption> options = ourOptions(boxOptions, sources, doors);
        std::vector<QCommandLineOption> known{builtIn.help, builtIn.helpAll, builtIn.version};
        known.insert(known.end(), options.begin(), options.end());

        // Asked before readOptions, so a start that only opens windows never reaches the doors,
        // and it needs the known options to judge the arguments.
        if (const auto windows = windowsArguments(arguments, known)) {
            // Qt would abort without a display: one line, before any of Qt is made.
            if (!windows->choosePlatformOrDisplay && qEnvironmentVariableIsEmpty("DISPLAY") &&
                qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                writeError({program +
                            ": no display to open the windows on (DISPLAY and WAYLAND_DISPLAY are not "
                            "set); see '" +
                            program + " --help' for the command line."});
                return {1, {}};
            }
            // No status: the caller is to open the windows.
            return {std::nullopt, windows->valuesFile};
        }

        const GivenOptions given = readOptions(arguments, known);
        // --help-all comes with --help; our options are all ours, so both say the same.
        if (given.isSet(builtIn.help) || given.isSet(builtIn.helpAll)) {
            writeHelp(programPath, options);
            return {0, {}};
        }
        if (given.isSet(builtIn.version)) {
            writeOut(program + ' ' + zorvek::kVersion + '\n');
            return {0, {}};
        }
        if (!given.positional().empty())
            throw UsageError("Unexpected argument '" + given.positional().front() + "'.");

        // The check in chosenDoor covers the values and variants options too, so --values without
        // a door is told that it needs one. optionBoxes below gets the plain boxOptions, since it
        // matches them to the boxes by position.
        std::vector<QCommandLineOption> boxesOptions = boxOptions;
        const std::vector<QCommandLineOption> more = sources.all();
        boxesOptions.insert(boxesOptions.end(), more.begin(), more.end());
        // The door is settled before optionBoxes opens a values file or a table, so a misuse of
        // the doors is reported without reading either.
        const Door &door = chosenDoor(given, doors, boxesOptions);
        const BoxTexts boxes = optionBoxes(given, boxOptions, sources);
        // Declared before the application, which refers to both, so that they are destroyed after
        // it.
        int qtArgc = 1;
        std::array<char *, 2> qtArgv{programPath, nullptr};
        // Lives until the door has returned. It stays null for a door that paints, which has to be
        // free to make its own.
        const std::unique_ptr<QCoreApplication> application =
            door.paints ? nullptr : std::make_unique<QCoreApplication>(qtArgc, qtArgv.data());
        door.enter({given, boxes, runs, programPath});
        return {0, {}};
    } catch (const UsageError &error) {
        // Two entries, so the hint gets a line of its own while anything quoted from the arguments
        // stays escaped within the first.
        writeError({program + ": " + error.message(), "Try '" + program + " --help' for more information."});
        return {2, {}};
    } catch (...) {
        // As the error box would show it.
        writeError({withClosingPeriod(failureText(std::current_exception()))});
    }
    // Reached only from the catch of everything but a UsageError; the other paths have returned
    // already.
    return {1, {}};
}

} // namespace zorvek::cli
