/*
 * Drives the built program from outside: the cases start it as a child process with chosen
 * options, locale, working folder and sometimes an address-space limit, then check its exit code,
 * both output streams and the files it leaves. The expected numbers mostly come from the model,
 * run in the test process itself: boxesOf turns the same options into box texts, the model
 * computes from them, and the printed JSON or CSV has to match number for number or byte for byte.
 * The exit codes follow one scheme: 0 for success, 1 for a task that failed with a message, 2 for
 * wrong usage with a hint at --help. A slot ending in _data fills the rows that Qt Test feeds to
 * the slot of the same name. The cases share nothing but the two cached address limits, so the
 * others can run alone or in any order.
 */
#include "model/Analysis.h"
#include "model/CircuitParams.h"
#include "model/ExactComparison.h"
#include "model/Measurements.h"
#include "model/MethodRun.h"
#include "model/Methods.h"
#include "model/SampleTable.h"
#include "model/StepStudy.h"
#include "model/Transient.h"
#include "tests/Fixtures.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace zorvek;

using zorvek::testing::readAll;
using zorvek::testing::writeFile;

namespace {

// The program as it was built, started with no display and no runtime
// folder at all, as from cron, with a temporary folder of its own.
struct Finished {
    int exitCode = -1; // -1: ended by a signal, or not at all
    QByteArray out;
    QByteArray err;
    // Listed while the run's own temporary folder still exists, so it shows what the program
    // failed to tidy up. It stays empty when the run timed out or crashed, and runScript does not
    // fill it.
    QStringList leftInTemporaryFolder;
};

// Starts from the test's own environment and takes out what would let the session leak in: the
// display, the platform choice, the runtime folder and the locale settings. LC_ALL outranks LANG
// and the other LC_ variables, so the given locale alone decides how numbers are read and written.
QProcessEnvironment programEnvironment(const QString &locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LANG", "LC_NUMERIC", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

// folder: the working folder, the test's own when empty; addressLimit: as
// prlimit --as sets it.
Finished runProgram(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8"),
                    const QString &folder = QString(), rlim_t addressLimit = RLIM_INFINITY)
{
    // Declared before the process, so it is destroyed after it: on an early return QProcess first
    // kills the child and waits for it, and only then does the folder go. The listing has to be
    // taken before the return for the same reason.
    const QTemporaryDir temporary;
    QProcessEnvironment environment = programEnvironment(locale);
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    // Runs in the child between fork and exec, so the limit binds the program and not the test.
    // Soft and hard limit are set alike, which keeps an unprivileged child from raising its own
    // limit again. The limit is captured by value.
    process.setChildProcessModifier([addressLimit] {
        const rlimit address{addressLimit, addressLimit};
        setrlimit(RLIMIT_AS, &address);
    });
    process.start(QStringLiteral(ZORVEK_EXECUTABLE), arguments);
    Finished finished;
    // Two minutes at most. A program that did not start, hung or died by a signal gives the
    // default Finished with exit code -1, which no case expects, so the caller's first comparison
    // fails.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.exitCode = process.exitCode();
    finished.out = process.readAllStandardOutput();
    finished.err = process.readAllStandardError();
    // Hidden and System add dot files, sockets, pipes and broken links to the listing, so that no
    // kind of leftover goes unseen.
    finished.leftInTemporaryFolder =
        QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return finished;
}

// The boxes as the options fill them, point separator.
BoxTexts boxesOf(const QStringList &arguments)
{
    // The order is that of BoxTexts::texts: the name at index i fills the text at index i. A box
    // moved or added in the model has to be moved or added here as well, or the expected values
    // come from the wrong boxes.
    const std::array<const char *, 10> names{"step", "time", "E1", "L6", "R3", "C2", "R4", "L7", "R6", "I8"};
    BoxTexts boxes;
    // A whole string moved in: g++ 12 warns falsely (-Wrestrict) when a
    // literal is copied over a short string.
    boxes.separator = std::string(".");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Finds the option's first occurrence and takes the argument after it: in {"--analysis",
        // "--L6", "0.3"} the option stands at 1 and the value at 2. The option must be followed by
        // a value, and the form --L6=0.3 is not seen.
        const qsizetype at = arguments.indexOf(QStringLiteral("--") + QString::fromLatin1(names[i]));
        std::string &text = boxes.texts[i];
        // A box that no option names keeps its default text, but with any comma turned into a
        // point, because the separator set above is the point.
        text = at >= 0 ? arguments[at + 1].toStdString()
                       : QString::fromStdString(text).replace(QLatin1Char(','), QLatin1Char('.')).toStdString();
    }
    return boxes;
}

// Sorted the same way as sorted() does it, so comparing the two lists compares the sets of keys: a
// key too many fails just as a missing one does.
QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Takes the list by value, so a braced list, a temporary or a constant can be passed and the
// caller's own list keeps its order.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

// JSON numbers carry 17 digits, so the value read back is the one printed.
bool sameNumber(const QJsonValue &value, double expected) { return value.isDouble() && value.toDouble() == expected; }

// Compares the three values without any tolerance and ignores further keys, such as the t of an
// exact point. Where extra keys matter, the caller checks keysOf as well. A NaN in the expected
// state never compares equal.
bool sameState(const QJsonObject &object, const CircuitState &state)
{
    return sameNumber(object[u"IL6"], state.IL6) && sameNumber(object[u"IL7"], state.IL7) &&
           sameNumber(object[u"UC2"], state.UC2);
}

// Kept in sorted order on purpose of use: several checks compare it with keysOf directly, without
// sorted(). printsTheAnalysis also pairs its indices 0, 1 and 2 with the errors of IL6, IL7 and
// UC2.
const QStringList kStateKeys{QStringLiteral("IL6"), QStringLiteral("IL7"), QStringLiteral("UC2")};

// The CSV text of a run of the boxes these point-separated options fill.
QByteArray samplesCsv(const QStringList &pointSeparated, char decimalSeparator)
{
    // Goes through RunTransient, the run the program makes when no method is named, and not
    // through makeRun. csvByMethod relies on the two paths being separate when it holds Euler by
    // name against the run without a name.
    SimulationState run;
    RunTransient(run, boxesOf(pointSeparated));
    const SampleTable table(run, std::string(1, decimalSeparator));
    std::string text;
    table.appendHeader(text);
    table.appendRows(text, 0, table.rowCount());
    return QByteArray::fromStdString(text);
}

// The CSV text of a run by the method of the boxes these point-separated
// options fill.
QByteArray methodSamplesCsv(const QStringList &pointSeparated, char decimalSeparator, Method method)
{
    // makeRun throws when the run cannot be made, for instance OverflowError for a diverging one,
    // so the callers pass boxes whose run stays finite.
    const Run run = makeRun(boxesOf(pointSeparated), method);
    const SampleTable table(run, std::string(1, decimalSeparator));
    std::string text;
    table.appendHeader(text);
    table.appendRows(text, 0, table.rowCount());
    return QByteArray::fromStdString(text);
}

// The columns, of those where the trace and the exact curve dashed over it
// both show above the note, whose nearest trace pixel and exact pixel are
// two rows apart or more.
int columnsOffTheExactCurve(const QImage &picture)
{
    // Rows 0 to 279 of the picture's 323. Whatever the note below draws in the colours of the two
    // curves is therefore not taken for a piece of a curve.
    constexpr int kAboveTheNote = 280;
    int off = 0;
    for (int x = 0; x < picture.width(); ++x) {
        std::vector<int> trace, exact;
        for (int y = 0; y < kAboveTheNote; ++y) {
            const QRgb pixel = picture.pixel(x, y);
            // The colours are compared whole, alpha included. That needs a picture converted to
            // Format_RGB32, whose pixels read back as opaque, and it leaves out pixels blended
            // with the background.
            if (pixel == qRgb(0, 255, 0))
                trace.push_back(y);
            else if (pixel == qRgb(255, 96, 255))
                exact.push_back(y);
        }
        // The exact curve is dashed, so many columns fall in a gap and show only the trace. They
        // say nothing about the distance and are not counted.
        if (trace.empty() || exact.empty())
            continue;
        // Starts above any possible distance; as both lists hold something here, the loops replace
        // it. With trace rows 100 and 101, an exact pixel in row 102 gives 1 and the column
        // passes, while one in row 103 gives 2 and the column counts as off.
        int nearest = picture.height();
        for (const int t : trace)
            for (const int e : exact)
                nearest = std::min(nearest, std::abs(t - e));
        off += nearest >= 2 ? 1 : 0;
    }
    return off;
}

// QDir sorts by name unless told otherwise, so listings of the same entries taken before and after
// a run compare equal. Hidden and System entries are included, so a leftover temporary file under
// a dot name shows up too.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// What stands at the name given to --csv before the program runs.
enum class CsvTarget { DeviceNode, Fifo, LinkLoop, LinkToFile, ReadOnlyFile };

// A picture as the program writes it: the oscilloscope's size, or an SVG
// document read to its end.
bool isWholePicture(const QString &file, const QByteArray &bytes)
{
    // The ending is matched in lower case only, so the names passed in have to use it.
    if (file.endsWith(QLatin1String(".svg"))) {
        QXmlStreamReader xml(bytes);
        bool svg = false;
        // atEnd is also true after a parse error, so a document cut off in the middle ends the
        // loop instead of spinning in it. The error is then what tells a truncated file from a
        // whole one.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && !svg)
                svg = xml.name() == QLatin1String("svg");
        }
        return svg && !xml.hasError();
    }
    // Bytes that cannot be decoded give a null image of size 0 x 0, so this one comparison covers
    // broken data as well as a wrong size.
    return QImage::fromData(bytes).size() == QSize(517, 323);
}

// A script of /bin/sh run in folder, with the program as $0: a pipe or a
// name of bytes, as only a shell makes them.
Finished runScript(const QString &script, const QString &folder)
{
    // The script's environment is that of programEnvironment without a temporary folder of its
    // own, so leftInTemporaryFolder stays empty here and proves nothing about such leftovers.
    QProcess shell;
    shell.setProcessEnvironment(programEnvironment(QStringLiteral("C.UTF-8")));
    shell.setWorkingDirectory(folder);
    // With sh -c, the argument after the script becomes $0, which spares quoting the program's
    // path inside the script. A script ends in the program, mostly by exec, so the shell's exit
    // code is the program's.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(ZORVEK_EXECUTABLE)});
    Finished finished;
    if (!shell.waitForFinished(120000) || shell.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.exitCode = shell.exitCode();
    finished.out = shell.readAllStandardOutput();
    finished.err = shell.readAllStandardError();
    return finished;
}

// The names in the folder as the bytes they are, which QDir cannot list.
QList<QByteArray> namesIn(const QString &folder)
{
    // A folder that cannot be opened gives an empty list, the same as an empty folder. Callers
    // that expect no names should know that the folder is there; the test that uses this made it
    // itself.
    QList<QByteArray> names;
    DIR *listing = opendir(QFile::encodeName(folder).constData());
    while (listing) {
        const dirent *entry = readdir(listing);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    if (listing)
        closedir(listing);
    // readdir gives the names in no set order; sorting makes the list comparable with an expected
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

// 256 * 1024 = 262144 bytes, that is 256 KiB. The results of leastLimit are exact to this step, so
// cases closer together than one step could not be told apart.
constexpr rlim_t kLimitStep = rlim_t{256} << 10;

// The least address-space limit, in steps of kLimitStep between low (too
// little) and high (enough), at which the program does what ok says.
template <typename Ok>
rlim_t leastLimit(rlim_t low, rlim_t high, Ok ok)
{
    // Bisects while keeping low as too little and high as enough. Neither end is tried, so the
    // caller must be sure of both, and ok must not turn false again at a larger limit. From 4 MiB
    // to 4 GiB there are 16368 steps, which takes at most 14 runs of the program.
    while (high - low > kLimitStep) {
        // Rounds half the distance down to whole steps: 5 steps apart puts middle 2 steps above
        // low. high - low has to be a multiple of kLimitStep; then it is at least 2 steps inside
        // the loop and middle lies strictly between the ends. With a remainder, middle could equal
        // low and the loop would not end.
        const rlim_t middle = low + (high - low) / 2 / kLimitStep * kLimitStep;
        (ok(middle) ? high : low) = middle;
    }
    // The last limit known to be enough, or the given high if no smaller one was. As low is never
    // tried, the result lies at least one step above it.
    return high;
}

} // namespace

// Qt Test calls the private slots in their declared order on one object, running a slot once for
// each row its _data slot added. State kept in members therefore lasts from row to row, which the
// address-limit case uses.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void printsTheAnalysis_data();
    void printsTheAnalysis();
    void undefinedCircuitPrintsNulls();
    void printsTheMeasurements_data();
    void printsTheMeasurements();
    void failuresExitWithTheirMessage_data();
    void failuresExitWithTheirMessage();
    void savesTheSamples_data();
    void savesTheSamples();
    void saveFailuresExitWithTheirMessage_data();
    void saveFailuresExitWithTheirMessage();
    void versionAndHelp();
    void writesThePicture_data();
    void writesThePicture();
    void pictureFailures_data();
    void pictureFailures();
    void csvOverWhatIsThere_data();
    void csvOverWhatIsThere();
    void csvToStandardOutput();
    void fileNamesAreBytes_data();
    void fileNamesAreBytes();
    void windowsNeedADisplay_data();
    void windowsNeedADisplay();
    void qtOptionsReachQt_data();
    void qtOptionsReachQt();
    void pictureUnderAddressLimits_data();
    void pictureUnderAddressLimits();
    void methodUsageErrors_data();
    void methodUsageErrors();
    void csvByMethod_data();
    void csvByMethod();
    void pictureByMethod_data();
    void pictureByMethod();
    void divergingRunKeepsTheAnalysis();
    void studyStepsAreTheUsers_data();
    void studyStepsAreTheUsers();
    void studyPrintsEachMethodsRuns_data();
    void studyPrintsEachMethodsRuns();
    void boxesFromValuesAndVariants();
    void writesTheReport();
    void writesTheStudyPicture_data();
    void writesTheStudyPicture();
    void documentsThroughPipes_data();
    void documentsThroughPipes();
    void documentNamesAreBytes_data();
    void documentNamesAreBytes();
    void longTextRefusedAsItIsRead();

private:
    // The least limits at which the program reaches main, and at which it
    // writes each kind of picture, found once.
    std::optional<rlim_t> m_mainLimit;
    // Keyed by the row's file name, such as scope.png, because each format needs its own amount of
    // memory. The first row of a format pays for the search and the later ones reuse the result.
    QHash<QString, rlim_t> m_pictureLimit;
};

// The rows vary three things: whether --run adds the comparison with the exact solution, where the
// box options stand relative to --analysis, and the locale whose decimal separator the values use.
void TestCli::printsTheAnalysis_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::newRow("default boxes") << QStringList{"--analysis"} << "C.UTF-8";
    QTest::newRow("default boxes with a run") << QStringList{"--analysis", "--run"} << "C.UTF-8";
    QTest::newRow("changed boxes, point separator")
        << QStringList{"--L6", "0.2", "--C2", "2.5", "--R6", "10", "--time", "0.3", "--analysis", "--run"} << "C.UTF-8";
    // Under this locale 0,3 is the number and the point is not the separator. The test turns the
    // commas into points before it hands the same values to the model.
    QTest::newRow("comma separator of the user's locale")
        << QStringList{"--analysis", "--L6", "0,3", "--step", "2,5", "--time", "0,2"} << "de_DE.UTF-8";
}

// Checks the whole JSON document against an analysis made here from the same boxes. The keys are
// compared first, so a key added to the output without a change here fails the case.
void TestCli::printsTheAnalysis()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    const Finished finished = runProgram(arguments, locale);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(finished.out, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QVERIFY(document.isObject());
    const QJsonObject json = document.object();

    // The set of keys depends on the command line: eulerError belongs to the output only when a
    // run was asked for.
    const bool withRun = arguments.contains(QStringLiteral("--run"));
    QStringList keys{"A", "b", "eigenvalues", "steadyState", "eulerStepLimit", "step", "stable", "samples", "exact"};
    if (withRun)
        keys.append(QStringLiteral("eulerError"));
    QCOMPARE(keysOf(json), sorted(keys));

    QStringList pointSeparated = arguments;
    // Replaces commas in the whole list, options included. That works because in these rows only
    // box values hold a comma.
    pointSeparated.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
    const BoxTexts boxes = boxesOf(pointSeparated);
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    // The optional parts of the result are dereferenced below without a check, so each row has to
    // describe a circuit whose equation, modes and steady state exist. The undefined circuit has a
    // case of its own.
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);

    const QJsonArray A = json[u"A"].toArray();
    QCOMPARE(A.size(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(A[row].toArray().size(), 3);
        for (int column = 0; column < 3; ++column)
            QVERIFY(sameNumber(A[row].toArray()[column], analysis.equation->A[row][column]));
        QVERIFY(sameNumber(json[u"b"].toArray()[row], analysis.equation->b[row]));
    }
    const QJsonArray eigenvalues = json[u"eigenvalues"].toArray();
    QCOMPARE(eigenvalues.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject lambda = eigenvalues[i].toObject();
        // Pairs by index: the program has to print the eigenvalues in the order of analysis.modes,
        // so sorting them differently on one side alone breaks this check.
        const Mode &mode = (*analysis.modes)[i];
        QCOMPARE(keysOf(lambda), sorted({"re", "im", "timeConstant", "dampedFrequency", "dampedFrequencyHz"}));
        QVERIFY(sameNumber(lambda[u"re"], mode.re));
        QVERIFY(sameNumber(lambda[u"im"], mode.im));
        // As the analysis window writes them; none where a mode has none.
        for (const auto &[key, value] :
             {std::pair{u"timeConstant", mode.timeConstant}, std::pair{u"dampedFrequency", mode.dampedFrequency},
              std::pair{u"dampedFrequencyHz", mode.dampedFrequencyHz}})
            QVERIFY(value ? sameNumber(lambda[key], *value) : lambda[key].isNull());
    }
    // The keys and the values are checked apart, as sameState would not notice an additional key.
    QCOMPARE(keysOf(json[u"steadyState"].toObject()), kStateKeys);
    QVERIFY(sameState(json[u"steadyState"].toObject(), *analysis.steadyState));
    QVERIFY(sameNumber(json[u"eulerStepLimit"], *analysis.eulerStepLimit));
    QVERIFY(sameNumber(json[u"step"], inputs.step));
    // The default passed to toBool is the opposite of the expected value, so a missing or
    // non-boolean entry fails instead of passing by chance.
    QCOMPARE(json[u"stable"].toBool(!analysis.stable), analysis.stable);
    QVERIFY(sameNumber(json[u"samples"], *inputs.samples));

    const QJsonArray exact = json[u"exact"].toArray();
    // Points k = 0 to 10, at 0 to 10 times the analysis time, which makes 11.
    QCOMPARE(exact.size(), 11);
    for (int k = 0; k < exact.size(); ++k) {
        const QJsonObject point = exact[k].toObject();
        QCOMPARE(keysOf(point), sorted(kStateKeys + QStringList{"t"}));
        const double t = point[u"t"].toDouble();
        // The tolerance is 1e-15 relative to k times the analysis time, a few units in the last
        // place of a double, so the program may form the time by another order of operations. At k
        // = 0 both sides are zero and t has to be exactly 0.
        QVERIFY(std::fabs(t - k * inputs.analysisTime) <= 1e-15 * inputs.analysisTime * k);
        // The expected state is taken at the printed t and not at k times the analysis time. A
        // rounding difference allowed above therefore cannot upset the exact comparison of the
        // state.
        QVERIFY(sameState(point, *exactResponse(inputs.circuit, t)));
    }

    // Repeats the run and its comparison with the exact solution here. The rows with --run have to
    // use a step at which Euler stays finite; the diverging run is tested separately.
    if (withRun) {
        SimulationState run;
        RunTransient(run, boxes);
        const Outcome<EulerErrors> errors = compareWithExact(inputs.circuit, run);
        const QJsonObject eulerError = json[u"eulerError"].toObject();
        QCOMPARE(keysOf(eulerError), kStateKeys);
        // In the order of kStateKeys, since the loop below uses one index for both.
        const std::array<LargestError, 3> expected{errors->IL6, errors->IL7, errors->UC2};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject largest = eulerError[kStateKeys[i]].toObject();
            // The extra parentheses keep the comma between the braces from splitting the macro's
            // arguments. The two keys are written in sorted order, as keysOf returns them.
            QCOMPARE(keysOf(largest), (QStringList{"at", "max"}));
            QVERIFY(sameNumber(largest[u"max"], expected[i].max));
            QVERIFY(sameNumber(largest[u"at"], expected[i].at));
            // Guards against a comparison that compares nothing: Euler's samples are
            // approximations, so an error of exactly zero would mean the run was held against
            // itself.
            QVERIFY(expected[i].max > 0);
        }
    }
}

// With C2 at zero the circuit has no state equation, yet the command succeeds: what does not exist
// is printed as null, and what depends only on the step and the time is still given.
void TestCli::undefinedCircuitPrintsNulls()
{
    const Finished finished = runProgram({"--analysis", "--C2", "0"});
    QCOMPARE(finished.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(finished.out).object();
    // isNull is false for a key that is missing from this constant object, so the keys have to be
    // present with an explicit null.
    for (const char *key : {"A", "b", "eigenvalues", "steadyState", "eulerStepLimit"})
        QVERIFY2(json[QString::fromLatin1(key)].isNull(), key);
    // Stability stays a boolean even here: without an equation it is false and not null.
    QCOMPARE(json[u"stable"], QJsonValue(false));
    // The default step and time alone give this count, so a circuit without an equation does not
    // change it. A new default for either box changes the number here.
    QCOMPARE(json[u"samples"].toInt(), 1000000);
    const QJsonArray exact = json[u"exact"].toArray();
    QCOMPARE(exact.size(), 11);
    // The 11 points keep their times; only the state values have nothing to show.
    QVERIFY(exact[10].toObject()[u"t"].isDouble());
    for (const QString &key : kStateKeys)
        QVERIFY(exact[10].toObject()[key].isNull());
}

// The third column tells the test which expectation to build: a measured run, or the measurements
// left when the run overflows and there are no samples.
void TestCli::printsTheMeasurements_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("diverges");
    QTest::newRow("default boxes") << QStringList{"--measure"} << "C.UTF-8" << false;
    QTest::newRow("RK4 on changed boxes, point separator")
        << QStringList{"--measure", "--method", "rk4", "--C2", "10", "--step", "1000", "--time", "3"} << "C.UTF-8"
        << false;
    QTest::newRow("comma separator of the user's locale, no step in IL6 and UC2")
        << QStringList{"--R6", "3000", "--step", "100", "--measure", "--time", "0,5"} << "de_DE.UTF-8" << false;
    // A step box of 20000 means 20000 * 1e-8 s = 2e-4 s, which is beyond Euler's limit for the
    // default circuit. The long time gives the growth enough steps to overflow.
    QTest::newRow("a run that diverges") << QStringList{"--measure", "--step", "20000", "--time", "1000"} << "C.UTF-8"
                                         << true;
}

// Checks the printed measurements of the run, of the exact response and of their difference
// against those the model gives for the same boxes and method.
void TestCli::printsTheMeasurements()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(bool, diverges);
    const Finished finished = runProgram(arguments, locale);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    QJsonParseError parseError{};
    const QJsonObject json = QJsonDocument::fromJson(finished.out, &parseError).object();
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QStringList keys = kStateKeys + QStringList{"method", "step", "samples", "steadyState", "dampedPeriod"};
    // A run that diverges is no failure of the command: the exit code stays 0, and this one key
    // more tells what went wrong.
    if (diverges)
        keys.append(QStringLiteral("runFailure"));
    QCOMPARE(keysOf(json), sorted(keys));

    // The same boxes and method measured here: the program prints what the
    // model measures, value for value, with every missing value's reason.
    QStringList pointSeparated = arguments;
    pointSeparated.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
    const BoxTexts boxes = boxesOf(pointSeparated);
    // Repeats the program's default: without --method the measured run is Euler's. The name is
    // dereferenced unchecked, so the rows may only use names that methodNamed knows.
    const qsizetype named = arguments.indexOf(QStringLiteral("--method"));
    const Method method = named >= 0 ? *methodNamed(arguments[named + 1].toStdString()) : Method::Euler;
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    QCOMPARE(json[u"method"].toString(), QString::fromUtf8(methodInfo(method).name.data()));
    QVERIFY(sameNumber(json[u"step"], inputs.step));
    QVERIFY(sameNumber(json[u"samples"], *inputs.samples));
    MeasurementComparison expected;
    // The model has to overflow on these boxes as well, or the row would not test what it says. As
    // makeRun then returns nothing, the expected values come from the circuit, the step and the
    // number of samples alone.
    if (diverges) {
        QVERIFY_THROWS_EXCEPTION(OverflowError, makeRun(boxes, method));
        expected = measureDivergedRun(inputs.circuit, inputs.step, static_cast<std::size_t>(*inputs.samples));
        QCOMPARE(json[u"runFailure"].toString(), QStringLiteral("Floating point overflow."));
    } else {
        expected = measureRun(makeRun(boxes, method));
    }
    QVERIFY(sameState(json[u"steadyState"].toObject(), *expected.steadyState));

    int missing = 0;
    // A value and a gap exclude each other: with a value, missing and reason are null; without
    // one, value is null and both the gap's short name and its text are printed. The QCOMPARE and
    // QVERIFY2 macros return only from this lambda when they fail, so the failure is recorded
    // while the loops below carry on.
    const auto verifyMeasure = [&](const QJsonValue &value, const Measure &measure, const QByteArray &where) {
        const QJsonObject printed = value.toObject();
        QVERIFY2(keysOf(printed) == sorted({"value", "missing", "reason"}) ||
                     keysOf(printed) == sorted({"value", "missing", "reason", "from"}),
                 where.constData());
        if (measure.value) {
            QVERIFY2(sameNumber(printed[u"value"], *measure.value), where.constData());
            QVERIFY2(printed[u"missing"].isNull() && printed[u"reason"].isNull(), where.constData());
        } else {
            // Counted over all the measures, so that the end of the test can ask whether the row
            // had any gap at all.
            ++missing;
            QVERIFY2(printed[u"value"].isNull(), where.constData());
            QCOMPARE(printed[u"missing"].toString(), QString::fromUtf8(measureGapName(measure.gap).data()));
            QCOMPARE(printed[u"reason"].toString(), QString::fromUtf8(measureGapReason(measure.gap).data()));
        }
    };
    verifyMeasure(json[u"dampedPeriod"], expected.dampedPeriod, "dampedPeriod");
    // The damped period is not read off the samples, and the output says so. Other measures may
    // lack the from key, which is why verifyMeasure accepts both sets of keys.
    QCOMPARE(json[u"dampedPeriod"].toObject()[u"from"].toString(), QStringLiteral("eigenvalues"));
    // Pairs each printed name with the part of expected that it stands for. The pointers refer to
    // a local variable that outlives the loops.
    const std::array<std::pair<const char *, const StateMeasurements *>, 3> sides{
        {{"run", &expected.run}, {"exact", &expected.exact}, {"difference", &expected.difference}}};
    // Pointers to members let one loop check the six quantities on each side of each signal. A
    // quantity added to the output has to be added here, or the size check below fails.
    const std::array<std::pair<const char *, Measure StepMeasurements::*>, 6> quantities{
        {{"peak", &StepMeasurements::peak},
         {"peakTime", &StepMeasurements::peakTime},
         {"overshoot", &StepMeasurements::overshoot},
         {"riseTime", &StepMeasurements::riseTime},
         {"settling2", &StepMeasurements::settling2},
         {"settling5", &StepMeasurements::settling5}}};
    for (const SignalInfo &signal : kSignals) {
        const QJsonObject variable = json[QString::fromUtf8(signal.name.data())].toObject();
        QCOMPARE(keysOf(variable), sorted({"run", "exact", "difference"}));
        for (const auto &[side, measured] : sides) {
            const QJsonObject printed = variable[QString::fromLatin1(side)].toObject();
            // Together with the loop this fixes the set of keys: the size rules out extra names,
            // and a missing name gives an empty object, which verifyMeasure refuses for its keys.
            QCOMPARE(printed.size(), static_cast<qsizetype>(quantities.size()));
            for (const auto &[name, member] : quantities)
                verifyMeasure(printed[QString::fromLatin1(name)], signalOf(*measured, signal.signal).*member,
                              QByteArray(signal.name.data()) + "." + side + "." + name);
        }
    }
    // Every row but the default's misses something, each with its reason.
    QCOMPARE(missing > 0, arguments.size() > 1);
}

// Rows with exit code 1 are tasks that failed, those with 2 are wrong usage. A message for exit
// code 1 that ends in a line feed is the whole of standard error; without the line feed it is only
// the start, because a list or the system's reason follows.
void TestCli::failuresExitWithTheirMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message"); // all of standard error, or its start for a usage error

    QTest::newRow("box with no number") << QStringList{"--analysis", "--L6", "abc"} << 1
                                        << QByteArray("'abc' is not a valid floating point value.\n");
    // U+202E would turn the direction of the text after it. The message encloses the quoted value
    // in U+2068 and U+2069, so the turn ends with the value and the rest of the line reads
    // normally.
    QTest::newRow("direction control, isolated")
        << QStringList{"--analysis", "--E1", "\u202Eabc"} << 1
        << QByteArray("'\u2068\u202Eabc\u2069' is not a valid floating point value.\n");
    // In the C locale the point is the separator, so the comma is refused and not quietly taken
    // for a point or for the end of the number.
    QTest::newRow("comma under a point locale")
        << QStringList{"--analysis", "--E1", "0,2"} << 1 << QByteArray("'0,2' is not a valid floating point value.\n");
    QTest::newRow("zero step") << QStringList{"--analysis", "--step", "0"} << 1
                               << QByteArray("Floating point division by zero.\n");
    // Fixes the order of the checks: the zero step is reported first, although R6 holds no number
    // either. Reading the element boxes earlier would change the message.
    QTest::newRow("zero step before a bad element box") << QStringList{"--analysis", "--step", "0", "--R6", "abc"} << 1
                                                        << QByteArray("Floating point division by zero.\n");
    // The text is a well-formed number, but its exponent lies far beyond the largest double, about
    // 1.8e308. It therefore counts as an overflow and not as an invalid number.
    QTest::newRow("box beyond 64 bits") << QStringList{"--analysis", "--C2", "1E4000"} << 1
                                        << QByteArray("Floating point overflow.\n");
    QTest::newRow("run with zero inductance")
        << QStringList{"--analysis", "--run", "--L7", "0"} << 1 << QByteArray("Floating point division by zero.\n");
    QTest::newRow("measure with L7 zero")
        << QStringList{"--measure", "--L7", "0"} << 1 << QByteArray("Floating point division by zero.\n");
    // The counterpart for the time box: its bad text is reported before the zero step leads to a
    // division.
    QTest::newRow("measure of a box with no number") << QStringList{"--measure", "--time", "abc", "--step", "0"} << 1
                                                     << QByteArray("'abc' is not a valid floating point value.\n");
    // The time is shorter than one step, so the run would hold no sample. That is a message of its
    // own and not an empty result.
    QTest::newRow("run with no samples") << QStringList{"--analysis", "--run", "--time", "0.00000001"} << 1
                                         << QByteArray("Analysis time is too short for the integration step: no "
                                                       "samples.\n");
    QTest::newRow("study of a box with no number")
        << QStringList{"--study", "--L6", "abc"} << 1 << QByteArray("'abc' is not a valid floating point value.\n");
    QTest::newRow("study with zero inductance") << QStringList{"--study", "--methods", "rk4", "--L7", "0"} << 1
                                                << QByteArray("Floating point division by zero.\n");
    QTest::newRow("a variant without its table")
        << QStringList{"--analysis", "--variant", "3"} << 2 << QByteArray("zorvek: --variant needs --variants.\n");
    QTest::newRow("a table without its variant")
        << QStringList{"--analysis", "--variants", "t.csv"} << 2 << QByteArray("zorvek: --variants needs --variant.\n");
    // Only the start of the message is given, as the list of commands that --values can go with
    // follows it.
    QTest::newRow("values with nothing to do")
        << QStringList{"--values", "a.zorvek"} << 2 << QByteArray("zorvek: --values needs --analysis, ");
    // One values file may stand alone on the command line, but two may not, and the message then
    // names the first of them.
    QTest::newRow("two values files") << QStringList{"a.zorvek", "b.zorvek"} << 2
                                      << QByteArray("zorvek: Unexpected argument 'a.zorvek'.\n");
    QTest::newRow("a values file that is not there")
        << QStringList{"--analysis", "--values", "nowhere.zorvek"} << 1
        << QByteArray("Не удалось открыть файл значений «nowhere.zorvek»: ");
    QTest::newRow("study with no samples") << QStringList{"--study", "--time", "0.00000001"} << 1
                                           << QByteArray("Analysis time is too short for the integration step: no "
                                                         "samples.\n");
    QTest::newRow("rk4's run with zero capacitance") << QStringList{"--csv", "-", "--method", "rk4", "--C2", "0"} << 1
                                                     << QByteArray("Floating point division by zero.\n");
    QTest::newRow("unknown option") << QStringList{"--analysis", "--L9", "1"} << 2 << QByteArray("zorvek: ");
    QTest::newRow("missing value") << QStringList{"--analysis", "--L6"} << 2 << QByteArray("zorvek: ");
    QTest::newRow("box without --analysis") << QStringList{"--L6", "0.2"} << 2 << QByteArray("zorvek: --L6 needs");
    QTest::newRow("run without --analysis") << QStringList{"--run"} << 2 << QByteArray("zorvek: --run goes with");
    QTest::newRow("stray argument") << QStringList{"--analysis", "now"} << 2 << QByteArray("zorvek: ");
    // Arguments that are no options never open the windows.
    QTest::newRow("a word alone") << QStringList{"foo"} << 2 << QByteArray("zorvek: Unexpected argument 'foo'.\n");
    QTest::newRow("an unknown letter alone") << QStringList{"-x"} << 2 << QByteArray("zorvek: Unknown option 'x'.\n");
    QTest::newRow("a dash alone") << QStringList{"-"} << 2 << QByteArray("zorvek: Unexpected argument '-'.\n");
    // After the bare -- even a known option counts as a plain argument, by the usual convention of
    // command lines.
    QTest::newRow("after --, an option is an argument")
        << QStringList{"--analysis", "--", "--run"} << 2 << QByteArray("zorvek: Unexpected argument '--run'.\n");
    // A known option is not swallowed as a value. Otherwise --csv --analysis would write samples
    // into a file named --analysis.
    QTest::newRow("an option as another's value")
        << QStringList{"--csv", "--analysis"} << 2 << QByteArray("zorvek: Missing value after '--csv'.\n");
    // The value looks like the letter options -h and -v run together, so it is refused as a
    // missing value instead of reaching the number reader.
    QTest::newRow("letters as a box's value")
        << QStringList{"--analysis", "--E1", "-hv"} << 2 << QByteArray("zorvek: Missing value after '--E1'.\n");
    QTest::newRow("an option as the value of Qt's")
        << QStringList{"-style", "--analysis"} << 2 << QByteArray("zorvek: Missing value after '-style'.\n");
    QTest::newRow("Qt's option with a command") << QStringList{"--analysis", "-style", "fusion"} << 2
                                                << QByteArray("zorvek: -style goes with the windows only.\n");
    QTest::newRow("Qt's option without its value")
        << QStringList{"-platform"} << 2 << QByteArray("zorvek: Missing value after '-platform'.\n");
    // Values reach the reader as typed; what they hold reaches the terminal
    // as text, never as controls.
    // (QString::fromUtf8 would drop the mark itself.)
    QTest::newRow("a leading byte order mark is kept")
        << QStringList{"--analysis", "--E1", QChar(0xFEFF) + QStringLiteral("60")} << 1
        << QByteArray("'\u2068\uFEFF60\u2069' is not a valid floating point value.\n");
    // The escape character and the carriage return come out as the visible texts \x1b and \x0d, so
    // the message can neither colour the terminal nor overwrite its own line.
    QTest::newRow("escape and carriage return")
        << QStringList{"--analysis", "--E1", "1\x1b[31m2\r"} << 1
        << QByteArray("'1\\x1b[31m2\\x0d' is not a valid floating point value.\n");
    // U+009B is one character but two bytes in UTF-8, c2 and 9b, and each byte is shown. Tab and
    // line feed are shown too, which keeps the message on one line.
    QTest::newRow("C1 control, DEL, tab and line feed")
        << QStringList{"--analysis", "--L6", "1\u009b2\x7f\t\n"} << 1
        << QByteArray("'1\\xc2\\x9b2\\x7f\\x09\\x0a' is not a valid floating point value.\n");
    QTest::newRow("control in a path") << QStringList{"--csv", "/nonexistent/\x1b]0;owned\x07.csv"} << 1
                                       << QByteArray("Cannot create file \"/nonexistent/\\x1b]0;owned\\x07.csv\". No "
                                                     "such file or directory.\n");
    QTest::newRow("control in a usage error")
        << QStringList{"--analysis", "\x1b[2J"} << 2 << QByteArray("zorvek: Unexpected argument '\\x1b[2J'.\n");
    // The system's reason, with nothing of Qt's besides.
    QTest::newRow("a values file without a name")
        << QStringList{"--analysis", "--values", ""} << 1
        << QByteArray("Не удалось открыть файл значений «»: No such file or directory.\n");
    // A device is never read, however long it goes on.
    QTest::newRow("values from a device") << QStringList{"--analysis", "--values", "/dev/zero"} << 1
                                          << QByteArray("Не удалось открыть файл значений «/dev/zero»: это не обычный "
                                                        "файл.\n");
    // The same rule for the table of variants: it has to be refused for what it is before any of
    // it is read, since /dev/urandom has no end.
    QTest::newRow("a table from a device")
        << QStringList{"--analysis", "--variants", "/dev/urandom", "--variant", "1"} << 1
        << QByteArray("Не удалось открыть таблицу вариантов «/dev/urandom»: это не обычный файл.\n");
}

// Runs each failing command line and holds it to three rules: nothing on standard output, the
// expected message on standard error, and nothing left in the temporary folder.
void TestCli::failuresExitWithTheirMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    const Finished finished = runProgram(arguments);
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.out, QByteArray());
    // Three ways to compare. Code 1 with a complete message asks for equality. Code 1 with an open
    // message asks for its start and for a full stop and a line feed at the end. Code 2 asks for
    // the start and for a hint at --help somewhere after it.
    if (exitCode == 1 && message.endsWith('\n'))
        QCOMPARE(finished.err, message);
    else if (exitCode == 1)
        QVERIFY2(finished.err.startsWith(message) && finished.err.endsWith(".\n"), finished.err.constData());
    else
        QVERIFY2(finished.err.startsWith(message) && finished.err.contains("--help"), finished.err.constData());
    QCOMPARE(finished.leftInTemporaryFolder, QStringList());
}

// The field separator depends on the decimal one: where the comma marks decimals, the fields are
// parted by semicolons, or a row could not be split again.
void TestCli::savesTheSamples_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<char>("fieldSeparator");
    QTest::addColumn<char>("decimalSeparator");
    QTest::newRow("point locale") << QStringList{"--time", "0.01", "--R6", "12.5"} << "C.UTF-8" << ',' << '.';
    // Qt reads the locale's name itself, whether or not the system has it.
    QTest::newRow("Russian locale") << QStringList{"--time", "0,02", "--L6", "0,3"} << "ru_RU.UTF-8" << ';' << ',';
}

// Compares the saved file byte for byte with the model's table, then looks at its shape apart from
// the model, so that an error in SampleTable shared by both sides is noticed too.
void TestCli::savesTheSamples()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(char, fieldSeparator);
    QFETCH(char, decimalSeparator);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("samples.csv"));
    const Finished finished = runProgram(QStringList{"--csv", path} + arguments, locale);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.out, QByteArray());
    QCOMPARE(finished.err, QByteArray());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();

    QStringList pointSeparated = arguments;
    pointSeparated.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
    SimulationState run;
    RunTransient(run, boxesOf(pointSeparated));
    QCOMPARE(text, samplesCsv(pointSeparated, decimalSeparator));

    // The text ends in a line feed, so split adds an empty piece at the end. With LastIndex = 2
    // there are the header, samples 0 to 2 and that piece: 5, which is LastIndex + 3.
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(),
             qsizetype(run.LastIndex) + 3); // the header, the samples, nothing after the last end
    // Three separators part the four columns of the header.
    QCOMPARE(lines[0].count(fieldSeparator), 3);
    const char otherSeparator = decimalSeparator == ',' ? '.' : ',';
    // The last sample stands one before the empty piece, hence size - 2.
    const QList<QByteArray> last = lines[lines.size() - 2].split(fieldSeparator);
    QCOMPARE(last.size(), 4);
    for (const QByteArray &field : last)
        QVERIFY2(field.contains(decimalSeparator) && !field.contains(otherSeparator), field.constData());
}

// The last two columns steer the comparison: %1 in the message stands for the full path, which is
// known only once the test has made its folder, and wholeMessage tells equality from a mere start.
void TestCli::saveFailuresExitWithTheirMessage_data()
{
    QTest::addColumn<QString>("path"); // relative: in an empty folder
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");   // %1 the path
    QTest::addColumn<bool>("wholeMessage"); // all of standard error, or its start

    QTest::newRow("box with no number") << "samples.csv" << QStringList{"--L6", "abc"} << 1
                                        << "'abc' is not a valid floating point value.\n"
                                        << true;
    QTest::newRow("run with zero inductance")
        << "samples.csv" << QStringList{"--L7", "0"} << 1 << "Floating point division by zero.\n"
        << true;
    QTest::newRow("missing folder") << "missing/samples.csv" << QStringList{"--time", "0.01"} << 1
                                    << "Cannot create file \"%1\". No such file or directory.\n"
                                    << true;
    // Nobody can create a file in /sys, not even root, so the row works for any user. The system's
    // reason is left open, and only the text before it is compared.
    QTest::newRow("uncreatable") << "/sys/samples.csv" << QStringList{"--time", "0.01"} << 1
                                 << "Cannot create file \"%1\". " << false;
    // A usage error, so the hint at --help follows the message and only its start can be compared.
    QTest::newRow("with --analysis") << "samples.csv" << QStringList{"--analysis"} << 2
                                     << "zorvek: --analysis and --csv cannot be given together.\n"
                                     << false;
}

void TestCli::saveFailuresExitWithTheirMessage()
{
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, wholeMessage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // filePath puts a relative name into the folder and returns an absolute one, such as
    // /sys/samples.csv, unchanged.
    const QString fullPath = QDir(dir.path()).filePath(path);
    const Finished finished = runProgram(QStringList{"--csv", fullPath} + arguments);
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.out, QByteArray());
    // arg is applied only where the message has a place for the path, since QString::arg prints a
    // warning when it finds no marker.
    const QByteArray expected = (message.contains(u'%') ? message.arg(fullPath) : message).toUtf8();
    // The branch for a start also asks for more text after it, so a message that lacks its reason
    // or hint fails.
    if (wholeMessage)
        QCOMPARE(finished.err, expected);
    else
        QVERIFY2(finished.err.startsWith(expected) && finished.err.size() > expected.size(), finished.err.constData());
    // After a failure there may be neither the file nor a piece of it under another name: the
    // folder has to be empty, hidden entries included.
    QVERIFY(!QFileInfo::exists(fullPath));
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestCli::versionAndHelp()
{
    const Finished version = runProgram({"--version"});
    QCOMPARE(version.exitCode, 0);
    // The whole line is compared, so this text has to change together with the program's version.
    QCOMPARE(version.out, QByteArray("zorvek 1.1\n"));

    // Letters after one dash are options each, as -h and -v.
    for (const char *asked : {"--help", "--help-all", "-h", "-hv"}) {
        // The combined letters -hv have to give the help with exit code 0, so help wins over the
        // version.
        const Finished help = runProgram({QString::fromLatin1(asked)});
        QCOMPARE(help.exitCode, 0);
        for (const char *option :
             {"--analysis", "--run",         "--measure", "--E1",       "--L6",      "--R3",
              "--C2",       "--R4",          "--L7",      "--R6",       "--I8",      "--step",
              "--time",     "--version",     "--csv",     "--picture",  "--signal",  "--gain",
              "--shift",    "--legend",      "--exact",   "--method",   "--study",   "--methods",
              "--report",   "--save-values", "--values",  "--variants", "--variant", "--study-picture",
              "--view"})
            QVERIFY2(help.out.contains(option), option);
        // The pattern takes any white space between the two parts, because the help text is
        // wrapped and the line may break there.
        QVERIFY(
            QString::fromUtf8(help.out).contains(QRegularExpression(QStringLiteral("\\('-':\\s+standard output\\)"))));
    }
}

// The overlay column says whether pixels in the exact curve's colour are expected. The rows
// without --exact show that it is not drawn unasked.
void TestCli::writesThePicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("overlay");
    QTest::newRow("PNG") << "scope.png" << QStringList() << false;
    QTest::newRow("SVG of the voltage") << "scope.svg" << QStringList{"--signal", "UC2", "--gain", "100"} << false;
    QTest::newRow("BMP with the exact solution and the legend")
        << "scope.BMP" << QStringList{"--exact", "--legend", "--step", "5000"} << true;
}

// An SVG is checked by its text, a PNG or BMP by its pixels. In both cases the program has to draw
// without any display and leave nothing behind.
void TestCli::writesThePicture()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(bool, overlay);
    QTemporaryDir folder;
    const QString path = folder.filePath(file);
    const Finished finished = runProgram(QStringList{"--picture", path} + options);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.out, QByteArray());
    // Nothing on standard error, and no runtime folder left, without one
    // from the session.
    QCOMPARE(finished.err, QByteArray());
    QCOMPARE(finished.leftInTemporaryFolder, QStringList());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    if (file.endsWith(QLatin1String(".svg"))) {
        // Text has to stay text and the trace has to stay a polyline; an SVG that merely wraps a
        // bitmap would fail here.
        QVERIFY(bytes.contains("<svg") && bytes.contains("<text") && bytes.contains("<polyline"));
        QVERIFY(bytes.contains("viewBox=\"0 0 517 323\""));
        QVERIFY(bytes.contains("<title>Осциллограф</title>"));
        // The checks below look at single pixels, which an SVG does not have.
        return;
    }
    // Brings the formats to one pixel layout, so the colours below compare the same for PNG and
    // BMP. Data that cannot be decoded gives a null image, which fails the size check.
    const QImage picture = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(517, 323));
    // The axis, and the trace starting on it.
    QCOMPARE(picture.pixel(100, 161), qRgb(255, 255, 255));
    QCOMPARE(picture.pixel(21, 161), qRgb(0, 255, 0));
    int exact = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            exact += picture.pixel(x, y) == qRgb(255, 96, 255);
    // More than 20 pixels of the colour count as a drawn curve, 20 or fewer as none. Both
    // directions are tested: the overlay has to be there when asked for and absent otherwise.
    QCOMPARE(exact > 20, overlay);
}

// The messages are fragments looked for anywhere on standard error, as the full text contains a
// path or a hint that varies.
void TestCli::pictureFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown extension") << QStringList{"--picture", "scope.gif"} << 1
                                       << "Cannot tell the picture format";
    QTest::newRow("uncreatable file") << QStringList{"--picture", "/sys/scope.png"} << 1 << "Cannot create file";
    QTest::newRow("a box that holds no number")
        << QStringList{"--picture", "scope.png", "--L6", "abc"} << 1 << "'abc' is not a valid floating point value.";
    QTest::newRow("gain out of range") << QStringList{"--picture", "scope.png", "--gain", "5000"} << 2 << "--gain";
    QTest::newRow("unknown signal") << QStringList{"--picture", "scope.png", "--signal", "IL8"} << 2 << "--signal";
    QTest::newRow("picture options alone") << QStringList{"--analysis", "--legend"} << 2 << "--legend";
}

void TestCli::pictureFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir folder;
    // Moves only arguments that begin with scope into the test's folder: /sys/scope.png and the
    // options stay as they are. The file's extension is kept, as only the first word is replaced.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^scope")), folder.filePath(QStringLiteral("scope")));
    const Finished finished = runProgram(arguments);
    QCOMPARE(finished.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(finished.err).contains(message), finished.err.constData());
    // Whichever step failed, no picture may be left, not even an empty one.
    QVERIFY(QDir(folder.path()).isEmpty());
}

// The rows put something other than a plain new file under the name. Four of them have to be
// written through or over; the loop of links can only fail.
void TestCli::csvOverWhatIsThere_data()
{
    QTest::addColumn<CsvTarget>("target");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("device node, as root") << CsvTarget::DeviceNode << 0 << QByteArray();
    QTest::newRow("FIFO") << CsvTarget::Fifo << 0 << QByteArray();
    QTest::newRow("loop of links") << CsvTarget::LinkLoop << 1
                                   << QByteArray("Cannot create file \"a.csv\". Too many levels of symbolic "
                                                 "links.\n");
    QTest::newRow("link to a file") << CsvTarget::LinkToFile << 0 << QByteArray();
    QTest::newRow("file of mode 0444, as root") << CsvTarget::ReadOnlyFile << 0 << QByteArray();
}

// Prepares the target, notes what the name stands for, runs the program and compares. The runs use
// the relative name a.csv with the test's folder as the working folder, so the message for the
// loop of links is the same in any folder.
void TestCli::csvOverWhatIsThere()
{
    QFETCH(CsvTarget, target);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    const QString other = dir.filePath(QStringLiteral("b.csv"));
    const QByteArray name = QFile::encodeName(path);
    const QByteArray old("the old samples");
    // Declared outside the switch, because the pipe's reader has to live until its output is
    // compared at the end.
    QProcess reader;
    switch (target) {
    case CsvTarget::DeviceNode:
        // The null device's numbers, as `mknod n c 1 3`.
        if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
        break;
    case CsvTarget::Fifo:
        // Opening a pipe for writing waits until someone opens it for reading, so cat is started
        // first. It copies what arrives into b.csv, which exists once cat has started and so is
        // already among the entries noted below.
        QCOMPARE(mkfifo(name.constData(), 0644), 0);
        reader.setStandardOutputFile(other);
        reader.start(QStringLiteral("cat"), {path});
        QVERIFY(reader.waitForStarted());
        break;
    case CsvTarget::LinkLoop:
        // The two links point at each other by relative names, so following either of them never
        // reaches a file.
        QCOMPARE(symlink("b.csv", name.constData()), 0);
        QCOMPARE(symlink("a.csv", QFile::encodeName(other).constData()), 0);
        break;
    case CsvTarget::LinkToFile:
        writeFile(other, old);
        // Mode 0640 is chosen apart from the usual 0644 of a new file: were the file made anew
        // without its old mode, the comparison at the end would show it.
        QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QCOMPARE(symlink("b.csv", name.constData()), 0);
        break;
    case CsvTarget::ReadOnlyFile:
        // Root may write despite mode 0444 while other users are refused, so the row makes sense
        // for root alone.
        if (geteuid() != 0)
            QSKIP("only root writes a file of mode 0444");
        writeFile(path, old);
        QCOMPARE(chmod(name.constData(), 0444), 0);
        break;
    }
    // lstat describes the name itself and stat what it leads to. Both are needed: the first shows
    // that a link stays a link, the second that the file behind it keeps its mode.
    struct stat before {};
    QCOMPARE(lstat(name.constData(), &before), 0);
    struct stat beforeFollowed {};
    // False for the device, the pipe and the loop, where stat fails. Only a regular file at the
    // end of the name has contents to compare afterwards.
    const bool regular = stat(name.constData(), &beforeFollowed) == 0 && S_ISREG(beforeFollowed.st_mode);
    const QStringList entriesBefore = entriesOf(dir.path());

    const QStringList options{"--time", "0.01"};
    const Finished finished =
        runProgram(QStringList{"--csv", "a.csv"} + options, QStringLiteral("C.UTF-8"), dir.path());
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.out, QByteArray());
    QCOMPARE(finished.err, error);

    // The name still stands for what it stood for: a device or a pipe is
    // written, not replaced; a link stays a link; a file keeps its mode.
    struct stat after {};
    QCOMPARE(lstat(name.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    // The same names as before: nothing temporary and no backup copy stays beside the target.
    QCOMPARE(entriesOf(dir.path()), entriesBefore);
    // A pipe, device or link has to be the very same object, so its inode must not change. A
    // regular file may get a new inode, since replacing it whole is allowed.
    if (!S_ISREG(before.st_mode))
        QCOMPARE(after.st_ino, before.st_ino);
    if (regular) {
        struct stat afterFollowed {};
        QCOMPARE(stat(name.constData(), &afterFollowed), 0);
        QCOMPARE(afterFollowed.st_mode, beforeFollowed.st_mode);
        // After success the new samples in full, after a failure the old bytes untouched: never a
        // mixture.
        QCOMPARE(readAll(path), exitCode == 0 ? samplesCsv(options, '.') : old);
    }
    // cat ends when the program closes the pipe. Had the pipe been replaced by a file, cat would
    // wait for a writer that never comes, so it is killed after ten seconds and the comparison
    // then fails.
    if (target == CsvTarget::Fifo) {
        if (!reader.waitForFinished(10000))
            reader.kill();
        QCOMPARE(readAll(other), samplesCsv(options, '.'));
    }
}

// The name - means standard output: the same bytes as in a file, nothing else mixed in, and no
// file called - in the working folder.
void TestCli::csvToStandardOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList options{"--time", "0.01", "--R6", "12.5"};
    const Finished finished = runProgram(QStringList{"--csv", "-"} + options, QStringLiteral("C.UTF-8"), dir.path());
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    QCOMPARE(finished.out, samplesCsv(options, '.'));
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void TestCli::fileNamesAreBytes_data()
{
    QTest::addColumn<QString>("name"); // as printf(1) makes it from octal escapes
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");
    // The bytes ff and fe occur in no valid UTF-8 text. The file has to carry exactly these bytes,
    // without a replacement character or an encoding of them.
    QTest::newRow("created with its bytes") << "\\377\\376.csv" << 0 << QByteArray();
    QTest::newRow("shown with its bytes") << "/nonexistent/\\377\\376.csv" << 1
                                          << QByteArray("Cannot create file \"/nonexistent/\\xff\\xfe.csv\". No such "
                                                        "file or directory.\n");
}

// Shows that a file name passes through the program as bytes: into the file system unchanged, and
// into a message as readable escapes.
void TestCli::fileNamesAreBytes()
{
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QProcess hands on arguments as UTF-8; the shell makes any bytes.
    QProcess shell;
    shell.setProcessEnvironment(programEnvironment(QStringLiteral("C.UTF-8")));
    shell.setWorkingDirectory(dir.path());
    // The shell's printf turns the octal escapes into bytes, and exec puts the program in the
    // shell's place, so the exit code and standard error are the program's own.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --time 0.01 --csv \"$(printf '%1')\"").arg(name),
                 QStringLiteral(ZORVEK_EXECUTABLE)});
    QVERIFY(shell.waitForFinished(120000));
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), exitCode);
    QCOMPARE(shell.readAllStandardError(), error);
    // QDir cannot list a name that is no UTF-8: the folder's names as bytes.
    std::vector<std::string> names;
    DIR *listing = opendir(QFile::encodeName(dir.path()).constData());
    QVERIFY(listing);
    while (const dirent *entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    const std::string file = "\xff\xfe.csv";
    // After the failure the folder has to be empty; after success it holds this one name and no
    // temporary file besides.
    QCOMPARE(names, exitCode == 0 ? std::vector<std::string>{file} : std::vector<std::string>());
    if (exitCode == 0) {
        const std::string path = QFile::encodeName(dir.path()).toStdString() + '/' + file;
        struct stat status {};
        QCOMPARE(stat(path.c_str(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode) && status.st_size > 0);
        QCOMPARE(unlink(path.c_str()), 0); // which QTemporaryDir could not name
    }
}

// The rows are command lines that lead to the windows: no arguments, options meant for Qt in their
// various spellings, and a values file to open.
void TestCli::windowsNeedADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("Qt's -style") << QStringList{"-style", "fusion"};
    QTest::newRow("Qt's --geometry") << QStringList{"--geometry", "300x200"};
    QTest::newRow("Qt's -reverse and -stylesheet=") << QStringList{"-reverse", "-stylesheet=a.qss"};
    // The test makes no such file. The missing display has to be reported all the same, which
    // shows that the name was taken for a values file and not refused as a stray argument.
    QTest::newRow("a values file") << QStringList{"work.zorvek"};
    // The ending is recognised in capitals too, and fusion is passed over as the value of -style
    // instead of counting as an argument.
    QTest::newRow("a values file after Qt's -style") << QStringList{"-style", "fusion", "Work.ZORVEK"};
}

// Without a display Qt itself would abort, which would show as exit code -1. The program has to
// notice first and end with code 1 and exactly one line.
void TestCli::windowsNeedADisplay()
{
    QFETCH(QStringList, arguments);
    const Finished finished = runProgram(arguments);
    QCOMPARE(finished.exitCode, 1);
    QCOMPARE(finished.out, QByteArray());
    QVERIFY2(finished.err.startsWith("zorvek: no display") && finished.err.count('\n') == 1 &&
                 finished.err.endsWith('\n'),
             finished.err.constData());
}

// The offscreen platform needs no display, so the windows can open. An unknown style makes Qt name
// it on standard error, which proves that the option arrived there.
void TestCli::qtOptionsReachQt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("qtSays"); // on standard error, when Qt has the option
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << QByteArray();
    QTest::newRow("--platform and -style")
        << QStringList{"--platform", "offscreen", "-style", "nosuchstyle"} << QByteArray("nosuchstyle");
    QTest::newRow("-platform, --style= and -geometry")
        << QStringList{"-platform", "offscreen", "--style=otherstyle", "-geometry", "300x200"}
        << QByteArray("otherstyle");
}

void TestCli::qtOptionsReachQt()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, qtSays);
    // Without a display, only a platform that Qt was given opens the
    // windows; they stay open until the program is ended. Killed, it leaves
    // its settings folder in the temporary folder: one of the test's own.
    const QTemporaryDir temporary;
    QProcessEnvironment environment = programEnvironment(QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZORVEK_EXECUTABLE), arguments);
    QVERIFY(program.waitForStarted());
    // Still running after a second and a half counts as the windows being open. A program that
    // refused its options would have ended by then, and the check below shows its message.
    const bool ended = program.waitForFinished(1500);
    program.kill();
    QVERIFY(program.waitForFinished());
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(!ended, err.constData());
    QVERIFY2(err.contains(qtSays), err.constData());
}

// For each of the three formats there are 6 rows above the least limit of main, 9 below that of
// the picture and 1 at it: 48 in all. They probe the range in which memory runs out at different
// points of the work.
void TestCli::pictureUnderAddressLimits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fromMain"); // the limit above main's least one, or
                                        // else below the picture's
    QTest::addColumn<int>("kibibytes");
    for (const char *file : {"scope.png", "scope.svg", "scope.bmp"}) {
        for (const int above : {0, 256, 512, 1024, 4096, 16384})
            QTest::addRow("%s, %d KiB above main's least", file, above)
                << QString::fromUtf8(std::string_view(file)) << true << above;
        // Stored as a negative number, so the test can add the column to its base in either case.
        for (const int below : {256, 512, 768, 1024, 1536, 2048, 3072, 4096, 8192})
            QTest::addRow("%s, %d KiB below the picture's least", file, below)
                << QString::fromUtf8(std::string_view(file)) << false << -below;
        QTest::addRow("%s, at the picture's least", file) << file << false << 0;
    }
}

// Whatever the limit, there are two permitted ends: the whole picture, or the message about memory
// with the old file intact. A crash, a partial file or a leftover beside it fails.
void TestCli::pictureUnderAddressLimits()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's shadow memory needs all the address space");
#endif
    QFETCH(QString, file);
    QFETCH(bool, fromMain);
    QFETCH(int, kibibytes);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(file);
    const QStringList arguments{"--picture", path, "--exact", "--legend", "--time", "0.1"};
    // 4 GiB, a multiple of kLimitStep as leastLimit needs it. The search takes this limit as
    // enough without trying it.
    constexpr rlim_t kEnough = rlim_t{4} << 30;
    // Below main's least limit the program does not even start (the loader,
    // or a library's static data); that is out of the program's hands.
    if (!m_mainLimit)
        m_mainLimit = leastLimit(16 * kLimitStep, kEnough, [](rlim_t limit) {
            return runProgram({"--version"}, QStringLiteral("C.UTF-8"), QString(), limit).exitCode == 0;
        });
    if (!m_pictureLimit.contains(file)) {
        // The search starts at main's least limit, since below it the program does not run at all.
        // The exit code is looked at before the file, because an earlier try may have left a whole
        // picture at the same path.
        m_pictureLimit[file] = leastLimit(*m_mainLimit, kEnough, [&](rlim_t limit) {
            const Finished finished = runProgram(arguments, QStringLiteral("C.UTF-8"), QString(), limit);
            return finished.exitCode == 0 && isWholePicture(file, readAll(path));
        });
    }
    // Signed numbers, because the offset may be negative and rlim_t is unsigned: -512 takes 512 *
    // 1024 = 524288 bytes off the base.
    const auto base = static_cast<long long>(fromMain ? *m_mainLimit : m_pictureLimit[file]);
    const auto limit = static_cast<rlim_t>(base + kibibytes * 1024LL);
    // The picture may need only little more than main does. A limit below main's least would then
    // test the loader and not the program.
    if (limit < *m_mainLimit)
        QSKIP("the program needs less for the picture than this below it");

    // Written after the searches above, which use the same path, so a failed run has something of
    // known content to leave alone.
    const QByteArray old("the old picture");
    writeFile(path, old);
    const Finished finished = runProgram(arguments, QStringLiteral("C.UTF-8"), QString(), limit);
    // A signal or an abort for lack of memory gives -1 and fails here, as does any other code.
    QVERIFY2(finished.exitCode == 0 || finished.exitCode == 1, finished.err.constData());
    if (finished.exitCode == 1) {
        QCOMPARE(finished.err, QByteArray("Out of memory.\n"));
        QCOMPARE(readAll(path), old);
    } else {
        QCOMPARE(finished.err, QByteArray());
        QVERIFY(isWholePicture(file, readAll(path)));
    }
    // Nothing but the picture's own name: a temporary file started before the memory ran out has
    // to be gone.
    QCOMPARE(entriesOf(folder.path()), QStringList{file});
    // The least limit found is enough again.
    if (!fromMain && kibibytes == 0)
        QCOMPARE(finished.exitCode, 0);
}

void TestCli::methodUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message"); // the line before the hint at --help
    // The common middle of the messages for --method and --methods. It lists the accepted names,
    // so a new method has to be added here and to the program's text alike.
    const QByteArray names("takes euler, backward-euler, trapezoid, rk4 or heun, not ");
    QTest::newRow("unknown method") << QStringList{"--csv", "-", "--method", "midpoint"}
                                    << "--method " + names + "'midpoint'.";
    QTest::newRow("a method's name in capitals")
        << QStringList{"--picture", "scope.png", "--method", "RK4"} << "--method " + names + "'RK4'.";
    // Usage is checked before any box is read: the wrong name gives exit code 2, although the bad
    // box alone would give 1.
    QTest::newRow("an unknown method before a bad box")
        << QStringList{"--csv", "-", "--method", "x", "--L6", "abc"} << "--method " + names + "'x'.";
    QTest::newRow("method without its name")
        << QStringList{"--csv", "-", "--method"} << QByteArray("Missing value after '--method'.");
    QTest::newRow("method with --analysis")
        << QStringList{"--analysis", "--method", "rk4"}
        << QByteArray("--method goes with --picture, --study-picture, --csv or --measure only.");
    QTest::newRow("method with --study")
        << QStringList{"--study", "--method", "rk4"}
        << QByteArray("--method goes with --picture, --study-picture, --csv or --measure only.");
    QTest::newRow("method alone") << QStringList{"--method", "euler"}
                                  << QByteArray(
                                         "--method goes with --picture, --study-picture, --csv or --measure only.");
    QTest::newRow("methods with --csv") << QStringList{"--csv", "-", "--methods", "rk4"}
                                        << QByteArray("--methods goes with --study only.");
    QTest::newRow("methods alone") << QStringList{"--methods", "rk4"}
                                   << QByteArray("--methods goes with --study only.");
    // Only the unknown name is quoted, not the whole list, and the valid names around it do not
    // rescue the command.
    QTest::newRow("an unknown name among the methods")
        << QStringList{"--study", "--methods", "euler,midpoint,rk4"} << "--methods " + names + "'midpoint'.";
    // A method may be asked for once only; the message names the one that comes back.
    QTest::newRow("a name twice") << QStringList{"--study", "--methods", "rk4,euler,rk4"}
                                  << QByteArray("--methods names 'rk4' twice.");
    QTest::newRow("no names") << QStringList{"--study", "--methods="} << "--methods " + names + "''.";
    QTest::newRow("an empty name") << QStringList{"--study", "--methods", "euler,,rk4"} << "--methods " + names + "''.";
    QTest::newRow("a comma at the end") << QStringList{"--study", "--methods", "euler,"}
                                        << "--methods " + names + "''.";
    // The list is split at the commas and nowhere trimmed, so the space belongs to the name and
    // shows in the message.
    QTest::newRow("a space after a comma")
        << QStringList{"--study", "--methods", "euler, rk4"} << "--methods " + names + "' rk4'.";
    QTest::newRow("study with --csv") << QStringList{"--study", "--csv", "-"}
                                      << QByteArray("--csv and --study cannot be given together.");
    QTest::newRow("study with --picture") << QStringList{"--picture", "scope.png", "--study"}
                                          << QByteArray("--picture and --study cannot be given together.");
    QTest::newRow("study with --analysis")
        << QStringList{"--study", "--analysis"} << QByteArray("--analysis and --study cannot be given together.");
    QTest::newRow("study with a picture's option")
        << QStringList{"--study", "--exact"}
        << QByteArray("--exact goes with --picture, --study-picture or --report only.");
    QTest::newRow("study with --run") << QStringList{"--study", "--run"}
                                      << QByteArray("--run goes with --analysis only.");
    QTest::newRow("measure with --analysis")
        << QStringList{"--analysis", "--measure"} << QByteArray("--analysis and --measure cannot be given together.");
    QTest::newRow("measure with --run") << QStringList{"--measure", "--run"}
                                        << QByteArray("--run goes with --analysis only.");
    QTest::newRow("measure with a picture's option")
        << QStringList{"--measure", "--signal", "UC2"}
        << QByteArray("--signal goes with --picture, --study-picture or --report only.");
    QTest::newRow("measure with an unknown method")
        << QStringList{"--measure", "--method", "midpoint"} << "--method " + names + "'midpoint'.";
    QTest::newRow("study with a value") << QStringList{"--study=all"}
                                        << QByteArray("Unexpected value after '--study'.");
    QTest::newRow("study with an argument")
        << QStringList{"--study", "all"} << QByteArray("Unexpected argument 'all'.");
}

// The whole of standard error is compared: the program's name, the message and the hint at --help,
// each exactly once. Running in an empty folder shows that a refused command writes nothing, even
// where a file name was given.
void TestCli::methodUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Finished finished = runProgram(arguments, QStringLiteral("C.UTF-8"), folder.path());
    QCOMPARE(finished.exitCode, 2);
    QCOMPARE(finished.out, QByteArray());
    QCOMPARE(finished.err, "zorvek: " + message + "\nTry 'zorvek --help' for more information.\n");
    // Nothing was run, nothing written.
    QCOMPARE(entriesOf(folder.path()), QStringList());
}

// The rows cover four of the methods, two locales and a larger step, with short times to keep the
// tables small.
void TestCli::csvByMethod_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<char>("decimalSeparator");
    QTest::newRow("trapezoid") << "trapezoid" << QStringList{"--time", "0.01"} << "C.UTF-8" << '.';
    QTest::newRow("backward Euler at a larger step")
        << "backward-euler" << QStringList{"--time", "0.1", "--step", "50"} << "C.UTF-8" << '.';
    QTest::newRow("rk4, Russian locale") << "rk4" << QStringList{"--time", "0,02", "--L6", "0,3"} << "ru_RU.UTF-8"
                                         << ',';
    // The one row in which the named and the unnamed run have to give the same bytes.
    QTest::newRow("Euler by its name") << "euler" << QStringList{"--time", "0.01", "--R6", "12.5"} << "C.UTF-8" << '.';
}

// Compares the table of a named method with makeRun's samples, then runs the same boxes without
// --method and compares that with RunTransient's.
void TestCli::csvByMethod()
{
    QFETCH(QString, method);
    QFETCH(QStringList, boxes);
    QFETCH(QString, locale);
    QFETCH(char, decimalSeparator);
    const Finished finished = runProgram(QStringList{"--csv", "-", "--method", method} + boxes, locale);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    QStringList pointSeparated = boxes;
    pointSeparated.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
    // An empty result would mean that the row uses a name the model does not know; it is checked
    // before it is dereferenced.
    const std::optional<Method> named = methodNamed(method.toStdString());
    QVERIFY(named);
    QCOMPARE(finished.out, methodSamplesCsv(pointSeparated, decimalSeparator, *named));

    // Without --method, the exercise's run: Euler's samples, and only Euler's.
    const Finished unnamed = runProgram(QStringList{"--csv", "-"} + boxes, locale);
    QCOMPARE(unnamed.exitCode, 0);
    QCOMPARE(unnamed.out, samplesCsv(pointSeparated, decimalSeparator));
    // Works both ways: Euler by name equals the default, and any other method has to differ, so an
    // option that was ignored would fail.
    QCOMPARE(finished.out == unnamed.out, *named == Method::Euler);
}

void TestCli::pictureByMethod_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("followsExact"); // within a row of the exact curve
    // At 5e-5 s the largest error in IL6 is about 4 mA by Euler and 2 mA by
    // backward Euler, 8 and 4 rows at the highest gain; 0.13 mA by the
    // trapezoid rule and 3 uA by rk4, less than a row. Where the curve falls
    // steeply at the start, any trace lags it by a row or two, each sample
    // held for 2.5 columns.
    QTest::newRow("euler") << "euler" << false;
    QTest::newRow("backward-euler") << "backward-euler" << false;
    QTest::newRow("trapezoid") << "trapezoid" << true;
    QTest::newRow("rk4") << "rk4" << true;
}

// Judges the method by the picture alone: how far the trace lies from the exact curve drawn over
// it, whether it is Euler's picture, and what the legend and the note say.
void TestCli::pictureByMethod()
{
    QFETCH(QString, method);
    QFETCH(bool, followsExact);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A step box of 5000 is 5000 * 1e-8 s = 5e-5 s. The large step and the large gain make the
    // errors of the first-order methods visible as whole rows of pixels.
    const QStringList options{"--exact", "--step", "5000", "--gain", "2000"};
    const QString named = folder.filePath(QStringLiteral("named.png"));
    const Finished finished = runProgram(QStringList{"--picture", named, "--method", method} + options);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    const QImage picture = QImage::fromData(readAll(named)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(517, 323));
    const int off = columnsOffTheExactCurve(picture);
    // The two bounds leave a gap: 6 to 11 columns off fail for every method, so a picture between
    // the two cases is not accepted as either.
    QVERIFY2(followsExact ? off <= 5 : off >= 12, qPrintable(QString::number(off)));

    // Without --method, Euler's picture to the byte.
    const QString unnamed = folder.filePath(QStringLiteral("unnamed.png"));
    QCOMPARE(runProgram(QStringList{"--picture", unnamed} + options).exitCode, 0);
    // Equal bytes for Euler and different bytes for the others, so a method that was ignored in
    // drawing shows up.
    QCOMPARE(readAll(named) == readAll(unnamed), method == QLatin1String("euler"));

    // The legend and the note name the method whose run the trace is.
    const QString svg = folder.filePath(QStringLiteral("named.svg"));
    QCOMPARE(runProgram(QStringList{"--picture", svg, "--method", method, "--legend"} + options).exitCode, 0);
    const QString text = QString::fromUtf8(readAll(svg));
    // Euler has wordings of its own, and the note uses an inflected form of the name; the other
    // methods are named by shownAs. The brackets > and < around the legend's name ask for a text
    // element holding just that name.
    const bool euler = method == QLatin1String("euler");
    const QString shownAs = QString::fromUtf8(methodInfo(*methodNamed(method.toStdString())).shownAs);
    QVERIFY(text.contains(euler ? QStringLiteral(">Эйлер<") : QStringLiteral(">%1<").arg(shownAs)));
    QVERIFY(text.contains(euler ? QStringLiteral("Погрешность Эйлера: ")
                                : QStringLiteral("Погрешность (%1): ").arg(shownAs)));
}

// Euler beyond its limit: the analysis that says why, with the run's failure.
void TestCli::divergingRunKeepsTheAnalysis()
{
    // The step is 20000 * 1e-8 s = 2e-4 s, above the limit that the same output reports, so the
    // run has to overflow while the analysis itself succeeds.
    const Finished finished = runProgram({"--analysis", "--run", "--step", "20000", "--time", "100"});
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    const QJsonObject json = QJsonDocument::fromJson(finished.out).object();
    QCOMPARE(json[u"runFailure"].toString(), QStringLiteral("Floating point overflow."));
    // Null and not left out: the key shows that a comparison was asked for and could not be made.
    QVERIFY(json[u"eulerError"].isNull());
    // The default of true makes a missing entry fail.
    QCOMPARE(json[u"stable"].toBool(true), false);
    QVERIFY(sameNumber(json[u"step"], 2e-4));
    // The limit lies between 1e-4 and 2e-4 s, so the printed numbers alone explain the failure:
    // the step above is larger than the limit.
    QVERIFY(json[u"eulerStepLimit"].toDouble() > 1e-4 && json[u"eulerStepLimit"].toDouble() < 2e-4);
    QCOMPARE(json[u"eigenvalues"].toArray().size(), 3);
}

// FROM and TO are in the units of the step box, 1e-8 s, and use the locale's decimal separator. A
// bad range is a failed task with code 1, while a text without a colon is wrong usage with code 2.
void TestCli::studyStepsAreTheUsers_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<double>>("runs"); // each run's step, s, when it ran
    QTest::addColumn<QByteArray>("err");
    // Doubling from 2 reaches 4 and 8, and TO itself still belongs to the range: 2e-8, 4e-8 and
    // 8e-8 s.
    QTest::newRow("three runs") << "2:8"
                                << "C.UTF-8" << 0 << QList<double>{2e-8, 4e-8, 8e-8} << QByteArray();
    // With the comma as the separator 0,5 is a half: 5e-9 s, then 1e-8 s.
    QTest::newRow("a comma locale") << "0,5:1"
                                    << "de_DE.UTF-8" << 0 << QList<double>{5e-9, 1e-8} << QByteArray();
    // Equal ends are allowed and give a single run, as the rule in the message is from <= to.
    QTest::newRow("one step") << "3:3"
                              << "C.UTF-8" << 0 << QList<double>{3e-8} << QByteArray();
    QTest::newRow("from above to") << "8:2"
                                   << "C.UTF-8" << 1 << QList<double>()
                                   << QByteArray("The study's steps must be two numbers, 0 < from <= to.\n");
    QTest::newRow("not a number") << "x:2"
                                  << "C.UTF-8" << 1 << QList<double>()
                                  << QByteArray("The study's steps must be two numbers, 0 < from <= to.\n");
    // A step of 1e7 * 1e-8 s = 0.1 s is already too coarse for ten samples, and the larger ones
    // even more so. The message repeats both numbers as they were typed.
    QTest::newRow("too few samples") << "1e7:1e8"
                                     << "C.UTF-8" << 1 << QList<double>()
                                     << QByteArray("No step from 1e7 to 1e8 gives a run of 10 samples or more.\n");
    QTest::newRow("no colon") << "8"
                              << "C.UTF-8" << 2 << QList<double>()
                              << QByteArray("zorvek: --study-steps takes FROM:TO, not '8'.\n"
                                            "Try 'zorvek --help' for more information.\n");
}

// Only one method is asked for, so the first entry of methods holds the runs to check.
void TestCli::studyStepsAreTheUsers()
{
    QFETCH(QString, steps);
    QFETCH(QString, locale);
    QFETCH(int, exitCode);
    QFETCH(QList<double>, runs);
    QFETCH(QByteArray, err);
    const Finished finished = runProgram({"--study", "--methods", "rk4", "--study-steps", steps}, locale);
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.err, err);
    // A failed study prints no JSON; its message has been compared above.
    if (exitCode != 0)
        return;
    const QJsonArray made = QJsonDocument::fromJson(finished.out).object()[u"methods"].toArray()[0][u"runs"].toArray();
    // The sizes are compared before the steps, so the loop can use one index for both lists. The
    // steps then have to match exactly, as doubling a double loses nothing.
    QCOMPARE(made.size(), runs.size());
    for (qsizetype j = 0; j < made.size(); ++j)
        QVERIFY(sameNumber(made[j][u"step"], runs[j]));
}

// The orders column gives the known order of each method in the order printed: 1 for both Euler
// methods, 2 for the trapezoid and Heun, 4 for Runge-Kutta. Where it is empty, the orders are
// compared with the model only.
void TestCli::studyPrintsEachMethodsRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("methods");  // as printed, in their order
    QTest::addColumn<QList<double>>("orders"); // near which each method's orders lie; empty: unchecked
    QTest::addColumn<bool>("someDiverge");
    const QStringList all{"euler", "backward-euler", "trapezoid", "rk4", "heun"};
    QTest::newRow("default circuit, every method")
        << QStringList{"--study"} << "C.UTF-8" << all << QList<double>{1, 1, 2, 4, 2} << false;
    // The methods have to come out in the order asked for, not in the program's own.
    QTest::newRow("two methods in the order asked, comma separator")
        << QStringList{"--study", "--methods", "rk4,backward-euler", "--step", "3", "--time", "0,1", "--L6", "0,3"}
        << "de_DE.UTF-8" << QStringList{"rk4", "backward-euler"} << QList<double>() << false;
    // Beyond Euler's limit of 4.4e-7 s, Euler's runs overflow.
    QTest::newRow("stiff circuit, Euler diverging")
        << QStringList{"--study", "--C2", "0.001", "--step", "100", "--time", "10"} << "C.UTF-8" << all
        << QList<double>() << true;
    // One sample: no run has 10, and without a step the limits are none.
    QTest::newRow("no step to take") << QStringList{"--study", "--step", "1000000", "--L6", "0"} << "C.UTF-8" << all
                                     << QList<double>() << false;
}

// Makes the same study with the model and walks both results side by side: methods, runs, fits and
// orders. Where the model has no value, the program has to print null and not leave the key out.
void TestCli::studyPrintsEachMethodsRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(QStringList, methods);
    QFETCH(QList<double>, orders);
    QFETCH(bool, someDiverge);
    const Finished finished = runProgram(arguments, locale);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    // The whole document stands on one line: a single line feed, and that at the end.
    QVERIFY(finished.out.endsWith('\n') && finished.out.count('\n') == 1);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(finished.out, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QVERIFY(document.isObject());
    QCOMPARE(keysOf(document.object()), sorted({"methods", "scale"}));

    // The same study of the same boxes, here.
    QStringList pointSeparated = arguments;
    pointSeparated.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
    const BoxTexts boxes = boxesOf(pointSeparated);
    // The model is asked for the methods in the order in which the program should print them, so
    // one index serves both lists below.
    std::vector<Method> asked;
    for (const QString &name : methods)
        asked.push_back(methodNamed(name.toStdString()).value());
    const std::optional<StepStudy> expected = studySteps(boxes, asked);
    QVERIFY(expected);
    const AnalysisInputs inputs = readAnalysisInputs(boxes);

    // The scale that sets each order's window.
    if (expected->scale)
        QVERIFY(sameState(document.object()[u"scale"].toObject(), *expected->scale));
    else
        QVERIFY(document.object()[u"scale"].isNull());

    const QJsonArray printed = document.object()[u"methods"].toArray();
    QCOMPARE(printed.size(), methods.size());
    int diverged = 0;
    for (qsizetype m = 0; m < printed.size(); ++m) {
        const QJsonObject method = printed[m].toObject();
        const MethodStudy &study = expected->methods[static_cast<std::size_t>(m)];
        QCOMPARE(keysOf(method), sorted({"name", "stepLimit", "unbounded", "runs", "order", "orderFit"}));
        QCOMPARE(method[u"name"].toString(), methods[m]);
        QVERIFY(study.limit.step ? sameNumber(method[u"stepLimit"], *study.limit.step) : method[u"stepLimit"].isNull());
        QVERIFY(method[u"unbounded"].isBool());
        // A limit that is null can mean that there is none or that it is unknown; this separate
        // boolean is what tells a reader which.
        QCOMPARE(method[u"unbounded"].toBool(), study.limit.unbounded);

        const QJsonArray runs = method[u"runs"].toArray();
        QCOMPARE(runs.size(), qsizetype(study.runs.size()));
        // Runs at the box's step halved come first, where the orders wanted them.
        const auto finer = static_cast<int>(std::count_if(study.runs.begin(), study.runs.end(),
                                                          [&](const StudyRun &run) { return run.step < inputs.step; }));
        // finer counts the runs whose step is below the box's. With finer = 2 and a box step h,
        // the runs j = 0, 1, 2, 3 use h/4, h/2, h and 2h, which is ldexp(h, j - 2). Scaling by
        // powers of two is exact, so the steps can be compared without a tolerance.
        for (qsizetype j = 0; j < runs.size(); ++j) {
            const QJsonObject run = runs[j].toObject();
            const StudyRun &expectedRun = study.runs[static_cast<std::size_t>(j)];
            const QByteArray where = (methods[m] + QStringLiteral(", j = %1").arg(j)).toUtf8();
            QCOMPARE(keysOf(run), sorted({"step", "samples", "stable", "maxError", "diverged"}));
            // From the finest run on, the step doubled each time.
            QVERIFY2(sameNumber(run[u"step"], std::ldexp(inputs.step, static_cast<int>(j) - finer)), where.constData());
            QVERIFY(run[u"samples"].isDouble());
            QCOMPARE(run[u"samples"].toInteger(), expectedRun.samples);
            // This run uses the step of the box itself, so its number of samples has to be the one
            // the analysis reports for the same boxes.
            if (j == finer)
                QCOMPARE(run[u"samples"].toInteger(), *inputs.samples);
            QVERIFY(run[u"stable"].isBool() && run[u"diverged"].isBool());
            QCOMPARE(run[u"stable"].toBool(), expectedRun.stable);
            QCOMPARE(run[u"diverged"].toBool(), expectedRun.diverged);
            // A run without errors to show, such as one that overflowed, prints null here, while
            // its other keys stay filled.
            if (expectedRun.maxError) {
                QCOMPARE(keysOf(run[u"maxError"].toObject()), kStateKeys);
                QVERIFY2(sameState(run[u"maxError"].toObject(), *expectedRun.maxError), where.constData());
            } else {
                QVERIFY2(run[u"maxError"].isNull(), where.constData());
            }
            // Summed over the methods to make sure at the end that the row meant to diverge does
            // so and that the others do not.
            diverged += expectedRun.diverged ? 1 : 0;
        }

        const QJsonObject order = method[u"order"].toObject();
        QCOMPARE(keysOf(order), kStateKeys);
        // The runs each order comes from, or why it is missing.
        const QJsonObject fits = method[u"orderFit"].toObject();
        QCOMPARE(keysOf(fits), kStateKeys);
        for (const SignalInfo &signal : kSignals) {
            const QJsonObject fit = fits[QString::fromUtf8(signal.name)].toObject();
            // The fits are stored by the number of the signal, so the index comes from the signal
            // and not from its place in kSignals.
            const OrderFit &expectedFit = study.fit[static_cast<std::size_t>(signal.signal)];
            QCOMPARE(keysOf(fit), sorted({"runs", "missing"}));
            QCOMPARE(fit[u"runs"].toArray().size(), qsizetype(expectedFit.runs.size()));
            // The printed numbers are places in this method's list of runs, so they have to match
            // the model's one by one and in order.
            for (qsizetype k = 0; k < fit[u"runs"].toArray().size(); ++k)
                QCOMPARE(fit[u"runs"].toArray()[k].toInteger(), qint64(expectedFit.runs[static_cast<std::size_t>(k)]));
            if (expectedFit.gap == OrderGap::None)
                QVERIFY(fit[u"missing"].isNull());
            else
                QCOMPARE(fit[u"missing"].toString(), QString::fromUtf8(orderGapName(expectedFit.gap).data()));
        }
        for (const SignalInfo &signal : kSignals) {
            const QJsonValue printedOrder = order[QString::fromUtf8(signal.name)];
            const std::optional<double> &expectedOrder = signalOf(study.order, signal.signal);
            // An order that could not be fitted is null; orderFit above carries the reason.
            QVERIFY(expectedOrder ? sameNumber(printedOrder, *expectedOrder) : printedOrder.isNull());
            if (!orders.isEmpty())
                QVERIFY2(
                    expectedOrder && std::fabs(*expectedOrder - orders[m]) < 0.15,
                    qPrintable(
                        methods[m] +
                        QStringLiteral(" %1: %2").arg(QString::fromUtf8(signal.name)).arg(expectedOrder.value_or(-1))));
        }
    }
    QCOMPARE(diverged > 0, someDiverge);
}

// Checks where the boxes come from and which source wins: the defaults, then the values file, then
// the variant's row, then the options. Each combination has to print the same analysis as plain
// options with the resulting values.
void TestCli::boxesFromValuesAndVariants()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString values = folder.filePath(QStringLiteral("work.zorvek"));
    // Written from options under a comma locale, read under a point one.
    const Finished saved = runProgram({"--save-values", values, "--E1", "45", "--L6", "0,3", "--step", "2"},
                                      QStringLiteral("ru_RU.UTF-8"));
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(saved.err, QByteArray());
    const QJsonObject file = QJsonDocument::fromJson(readAll(values)).object();
    // The file stores the point whatever the user's locale, so a file saved under one locale opens
    // under another.
    QCOMPARE(file[u"boxes"][u"L6"].toString(), QStringLiteral("0.3"));

    // Returns standard error for a failed run, so that a comparison that goes wrong shows the
    // program's message instead of an empty text.
    const auto analysis = [](const QStringList &arguments) {
        const Finished finished = runProgram(QStringList{"--analysis"} + arguments);
        return finished.exitCode == 0 ? finished.out : finished.err;
    };
    const QByteArray byOptions = analysis({"--E1", "45", "--L6", "0.3", "--step", "2"});
    QCOMPARE(analysis({"--values", values}), byOptions);
    // A box option given too overrides the file.
    QCOMPARE(analysis({"--values", values, "--E1", "30"}), analysis({"--L6", "0.3", "--step", "2"}));

    // The teacher's table, as a spreadsheet under a comma locale saves it:
    // the variant's row over the file, the box options over both.
    const QString table = folder.filePath(QStringLiteral("variants.csv"));
    QFile csv(table);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The first three bytes are the UTF-8 byte order mark, and the fields are parted by semicolons
    // because the comma marks decimals. Row 3 is usable; row 4 holds a text where E1 needs a
    // number.
    csv.write("\xEF\xBB\xBFВариант;E1;C2\n3;60;0,25\n4;abc;1\n");
    csv.close();
    // E1 is 60 from the row and not 45 from the file, C2 is 0.25 from the row, while L6 and the
    // step still come from the file, as the table has no columns for them.
    QCOMPARE(analysis({"--values", values, "--variants", table, "--variant", "3"}),
             analysis({"--E1", "60", "--C2", "0.25", "--L6", "0.3", "--step", "2"}));
    // No values file this time: the row gives E1, and the option sets C2 back to its default, so
    // only E1 differs from the plain analysis.
    QCOMPARE(analysis({"--variants", table, "--variant", "3", "--C2", "0.5"}), analysis({"--E1", "60"}));
    // A row the boxes refuse, or no such row: the file's message, exit 1.
    for (const char *variant : {"4", "9"}) {
        const Finished refused = runProgram({"--analysis", "--variants", table, "--variant", variant});
        QCOMPARE(refused.exitCode, 1);
        // The message has to name the table, as the bad value or the missing row is to be found
        // there and not on the command line.
        QVERIFY2(refused.err.contains("variants.csv"), refused.err.constData());
    }
}

// Reads the PDF back with the two external tools whose paths the build supplies, since its text is
// not visible in the raw bytes.
void TestCli::writesTheReport()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pdf = folder.filePath(QStringLiteral("protocol.pdf"));
    const Finished finished = runProgram({"--report", pdf, "--E1", "45", "--legend", "--signal", "UC2"});
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err, QByteArray());
    QProcess info;
    info.start(QStringLiteral(ZORVEK_PDFINFO), {pdf});
    QVERIFY(info.waitForFinished(60'000) && info.exitCode() == 0);
    // pdfinfo adds the name of the paper after the page size when the size matches it.
    QVERIFY(info.readAllStandardOutput().contains("(A4)"));
    QProcess text;
    // The option -raw keeps the text in the order in which it was drawn, so a table row comes out
    // as one line. The final dash sends it to standard output.
    text.start(QStringLiteral(ZORVEK_PDFTOTEXT), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60'000) && text.exitCode() == 0);
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    // The line feeds around the E1 texts ask for whole lines: the table's row and the label in the
    // drawing both have to show the 45 from the command line. On a failure the whole text is
    // printed.
    for (const QString &line :
         {QStringLiteral("Протокол расчёта переходного процесса"), QStringLiteral("\nE1 45 В\n"),
          QStringLiteral("\nE1 = 45 В\n"), QStringLiteral("напряжение на C2"), QStringLiteral("4. Анализ цепи")})
        QVERIFY2(shown.contains(line), qPrintable(line + "\n---\n" + shown));
    // The protocol is of the exercise's own run: no other method.
    QCOMPARE(runProgram({"--report", pdf, "--method", "rk4"}).exitCode, 2);
}

// For a successful SVG both title and found are looked for in the file; for a failure found is
// looked for on standard error. The PNG row needs neither, as it is judged by its pixels.
void TestCli::writesTheStudyPicture_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("title"); // the SVG's
    QTest::addColumn<QString>("found"); // in the SVG, or on standard error

    // An SVG is titled by its view, as the window's tab names it.
    QTest::newRow("the response with the exact solution")
        << QStringList{"--study-picture", "study.svg", "--exact", "--step", "5000"} << 0 << "<title>Отклик</title>"
        << "точное решение";
    QTest::newRow("the error of UC2") << QStringList{"--study-picture", "study.svg", "--view", "error",
                                                     "--signal",        "UC2",       "--step", "100"}
                                      << 0 << "<title>Ошибка от шага</title>"
                                      << "предел шага";
    QTest::newRow("the regions") << QStringList{"--study-picture", "study.svg", "--view", "region"} << 0
                                 << "<title>Область устойчивости</title>"
                                 << "Рунге–Кутта 4";
    QTest::newRow("the response of another method")
        << QStringList{"--study-picture", "study.svg", "--method", "rk4"} << 0 << "<title>Отклик</title>"
        << "Рунге–Кутта 4";
    // Options of the oscilloscope are accepted here and must not spoil the picture.
    QTest::newRow("a PNG, with the oscilloscope's options")
        << QStringList{"--study-picture", "study.png", "--gain", "100", "--legend"} << 0 << QString() << QString();
    QTest::newRow("an unknown view") << QStringList{"--study-picture", "study.svg", "--view", "phase"} << 2 << QString()
                                     << "--view takes response, error or region, not 'phase'.";
    QTest::newRow("a view for the oscilloscope") << QStringList{"--picture", "study.png", "--view", "error"} << 2
                                                 << QString() << "--view goes with --study-picture only.";
    // The view of the regions needs the boxes as well, so a bad box fails the command in that view
    // too.
    QTest::newRow("a box that holds no number")
        << QStringList{"--study-picture", "study.svg", "--view", "region", "--L6", "abc"} << 1 << QString()
        << "'abc' is not a valid floating point value.";
    // The oscilloscope's BMP is no format of the study window's.
    QTest::newRow("a BMP") << QStringList{"--study-picture", "study.bmp"} << 1 << QString()
                           << "study.bmp\": use .png or .svg.";
}

// Like writesThePicture, but for the study window's picture, which measures 900 x 600.
void TestCli::writesTheStudyPicture()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, title);
    QFETCH(QString, found);
    QTemporaryDir folder;
    // Only the file name begins with study; the option --study-picture begins with dashes and
    // stays as it is.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^study")), folder.filePath(QStringLiteral("study")));
    const Finished finished = runProgram(arguments);
    QCOMPARE(finished.exitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY2(QString::fromUtf8(finished.err).contains(found), finished.err.constData());
        // A refused command must not leave an empty or partial file, whether the usage, a box or
        // the format was wrong.
        QVERIFY(QDir(folder.path()).isEmpty());
        return;
    }
    QCOMPARE(finished.err, QByteArray());
    QCOMPARE(finished.leftInTemporaryFolder, QStringList());
    // The path is the second argument, so a row that succeeds has to begin with --study-picture
    // and its file.
    QFile written(arguments.at(1));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    if (arguments.at(1).endsWith(QLatin1String(".svg"))) {
        QVERIFY(bytes.contains("viewBox=\"0 0 900 600\""));
        QVERIFY2(QString::fromUtf8(bytes).contains(title), qPrintable(title));
        QVERIFY2(QString::fromUtf8(bytes).contains(found), qPrintable(found));
        return;
    }
    // The window's white paper, and the present run's blue in the plot.
    const QImage picture = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(900, 600));
    QCOMPARE(picture.pixel(2, 2), qRgb(255, 255, 255));
    // Counts only the left 600 of the 900 columns, so that the colour has to come from the plot
    // and not from what stands to the right of it. More than 200 pixels means a drawn curve and
    // not a few stray dots.
    int blue = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 600; ++x)
            blue += picture.pixel(x, y) == qRgb(0x00, 0x72, 0xB2);
    QVERIFY(blue > 200);
}

// The scripts hand documents to the program through pipes, where the size is not known beforehand
// and the data may come late or never end. A script that succeeds prints the analysis for E1 at
// 45.
void TestCli::documentsThroughPipes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");

    // The boxes of --E1 45, saved first.
    const QString saved = QStringLiteral(R"sh("$0" --save-values saved.zorvek --E1 45 || exit 9; )sh");
    const QByteArray tooLarge("Не удалось открыть файл значений «/dev/stdin»: файл больше 16 МиБ.\n");
    QTest::newRow("values through a pipe")
        << saved + R"sh(cat saved.zorvek | exec "$0" --analysis --values /dev/stdin)sh" << 0 << QByteArray();
    // The program opens the pipe a second or so before anything is written to it. It has to wait
    // for the writer instead of taking the empty pipe for an empty file.
    QTest::newRow("a named pipe whose writer comes later")
        << saved + R"sh(mkfifo lab.zorvek || exit 9; { sleep 1; cat saved.zorvek > lab.zorvek; } &
                      exec "$0" --analysis --values lab.zorvek)sh"
        << 0 << QByteArray();
    QTest::newRow("a table through a pipe")
        << R"sh(printf 'Variant,E1\n1,45\n' | exec "$0" --analysis --variants /dev/stdin --variant 1)sh" << 0
        << QByteArray();
    // Padded with spaces to the limit, or a byte beyond it.
    QTest::newRow("values at the limit")
        << saved + R"sh({ cat saved.zorvek; head -c $((16777216 - $(wc -c < saved.zorvek))) /dev/zero | tr '\0' ' '; } |
                      exec "$0" --analysis --values /dev/stdin)sh"
        << 0 << QByteArray();
    // 16 MiB are 16 * 1048576 = 16777216 bytes, so 16777217 is one too many. The padding is that
    // number less the size of the saved file; being spaces after the JSON, it changes nothing but
    // the length.
    QTest::newRow("values a byte beyond the limit")
        << saved + R"sh({ cat saved.zorvek; head -c $((16777217 - $(wc -c < saved.zorvek))) /dev/zero | tr '\0' ' '; } |
                      exec "$0" --analysis --values /dev/stdin)sh"
        << 1 << tooLarge;
    // yes never stops writing, so the program has to give up by itself once the limit is passed.
    // Reading to the end first would run into the timeout.
    QTest::newRow("a pipe that goes on") << R"sh(yes | exec "$0" --analysis --values /dev/stdin)sh" << 1 << tooLarge;
}

void TestCli::documentsThroughPipes()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A pipeline's exit code is that of its last command, which in these scripts is the program.
    const Finished finished = runScript(script, folder.path());
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.err, error);
    if (exitCode == 0)
        QCOMPARE(finished.out, runProgram({"--analysis", "--E1", "45"}).out);
}

// The names hold bytes that are no UTF-8. They have to survive saving, opening and reporting, and
// the last column lists what the folder should hold afterwards, byte for byte.
void TestCli::documentNamesAreBytes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QList<QByteArray>>("names"); // in the folder afterwards

    QTest::newRow("values saved and opened") << R"sh("$0" --save-values "$(printf '\376\375.zorvek')" --E1 45 &&
              exec "$0" --analysis --values "$(printf '\376\375.zorvek')")sh"
                                             << 0 << QByteArray() << QList<QByteArray>{"\xfe\xfd.zorvek"};
    QTest::newRow("a table opened") << R"sh(printf 'Variant,E1\n1,45\n' > "$(printf '\377\376.csv')" &&
              exec "$0" --analysis --variants "$(printf '\377\376.csv')" --variant 1)sh"
                                    << 0 << QByteArray() << QList<QByteArray>{"\xff\xfe.csv"};
    QTest::newRow("a report written") << R"sh(exec "$0" --report "$(printf '\376\375.pdf')" --E1 45)sh" << 0
                                      << QByteArray() << QList<QByteArray>{"\xfe\xfd.pdf"};
    // In a message the byte appears as the text \xff, so the line itself stays valid UTF-8.
    QTest::newRow("a missing values file shown")
        << R"sh(exec "$0" --analysis --values "$(printf '/nonexistent/\377.zorvek')")sh" << 1
        << QByteArray("Не удалось открыть файл значений «/nonexistent/\\xff.zorvek»: No such file or directory.\n")
        << QList<QByteArray>();
}

// Runs each script in an empty folder and compares the names left there as raw bytes, since a name
// decoded and encoded again might differ without being noticed.
void TestCli::documentNamesAreBytes()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);
    QFETCH(QList<QByteArray>, names);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Finished finished = runScript(script, folder.path());
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.err, error);
    // Only the scripts that print an analysis can be compared this way: saving a report or failing
    // leaves standard output without JSON.
    if (finished.out.startsWith('{'))
        QCOMPARE(finished.out, runProgram({"--analysis", "--E1", "45"}).out);
    QCOMPARE(namesIn(folder.path()), names);
    // Names that QTemporaryDir could not remove.
    for (const QByteArray &name : names)
        QCOMPARE(unlink((QFile::encodeName(folder.path()) + '/' + name).constData()), 0);
}

void TestCli::longTextRefusedAsItIsRead()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's shadow memory needs all the address space");
#endif
    // A file of 16 MiB, nearly all one box's text, is refused with no more
    // memory than its bytes take: no more of the text is kept than a box
    // takes.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString normal = folder.filePath(QStringLiteral("normal.zorvek"));
    QCOMPARE(runProgram({"--save-values", normal}).exitCode, 0);
    QByteArray bytes = readAll(normal);
    constexpr qsizetype kFile = qsizetype{16} << 20;
    // The new text takes the place of 10 characters and has 8 of its own around the digits, so
    // kFile - size + 2 digits bring the file to exactly kFile. It depends on how the program
    // writes the default E1; if that text were not found, the size check below would fail.
    bytes.replace(R"("E1": "30")", R"("E1": ")" + QByteArray(kFile - bytes.size() + 2, '3') + '"');
    QCOMPARE(bytes.size(), kFile);
    const QString longFile = folder.filePath(QStringLiteral("long.zorvek"));
    writeFile(longFile, bytes);

    const QByteArray tooLong("значение «E1» длиннее 100000 знаков.\n");
    // Run first without a limit, which makes sure that the refusal is for the length of the text
    // before the searches below look for the same message.
    const Finished refused = runProgram({"--analysis", "--values", longFile});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.endsWith(tooLong), refused.err.constData());
    // The least limits at which the file opens, and the long one is refused
    // for its text, not for the memory.
    const auto least = [](const QString &file, const std::function<bool(const Finished &)> &done) {
        return leastLimit(16 * kLimitStep, rlim_t{4} << 30, [&](rlim_t limit) {
            return done(runProgram({"--analysis", "--values", file}, QStringLiteral("C.UTF-8"), QString(), limit));
        });
    };
    // The exit code alone would not do: running out of memory gives 1 as well, so the search also
    // asks for the message about the text.
    const auto refusing = static_cast<long long>(
        least(longFile, [&](const Finished &f) { return f.exitCode == 1 && f.err.endsWith(tooLong); }));
    const auto opening = static_cast<long long>(least(normal, [](const Finished &f) { return f.exitCode == 0; }));
    // The difference between the two limits is what the long file costs beyond an ordinary one.
    // Its bytes take 16 MiB; below 24 MiB there is no room for a second copy of the text. The
    // shift by 20 gives the number in MiB for the message.
    QVERIFY2(refusing - opening < 24LL << 20, qPrintable(QString::number((refusing - opening) >> 20) + " MiB more"));
}

// Makes no application object: the cases need only processes, files, images and JSON, and the
// waiting calls of QProcess work without an event loop. The moc file is included below because a
// class with Q_OBJECT is defined in a source file.
QTEST_APPLESS_MAIN(TestCli)
#include "tst_cli.moc"
