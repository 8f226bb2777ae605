/*
 * Starts the built program as a child process with a chosen command line and locale, then checks
 * its exit code, standard output, standard error and any file it writes. Expected numbers are not
 * stored here: the same option texts go through boxesOf into the model code linked into the test,
 * and the two results must agree exactly. Test functions with a _data partner run once per row
 * that the partner adds, and read the row's columns by name with QFETCH. Exit code 0 goes with a
 * result, 1 with a bad value or a failed run or save, and 2 with a wrong command line.
 */
#include "model/Analysis.h"
#include "model/CircuitParams.h"
#include "model/ExactComparison.h"
#include "model/SampleTable.h"
#include "model/Transient.h"

#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <array>
#include <string>

using namespace zorvek;

namespace {

// The program as it was built, started with no display at all.
struct Finished {
    // Stays -1 when the program does not start, runs out of time or crashes. No test expects -1,
    // so such an end fails the first exit code comparison.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends and returns its code with both streams. The default locale writes
// numbers with a decimal point, so a caller passing comma numbers has to name another locale.
Finished runProgram(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first three would let the program find a display or a platform plugin from the
    // developer's session. The other two are locale settings that must not leak in from the
    // machine running the test.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LANG", "LC_NUMERIC"})
        environment.remove(QString::fromLatin1(name));
    // LC_ALL outranks the other locale variables, so this one value settles the decimal separator
    // the program sees.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    QProcess process;
    process.setProcessEnvironment(environment);
    // The arguments go over as a list with no shell between, so spaces, commas and control
    // characters arrive unchanged.
    process.start(QStringLiteral(ZORVEK_EXECUTABLE), arguments);
    Finished finished;
    // The limit is two minutes. waitForFinished also returns false when the program could not be
    // started, and after a crash exitCode() means nothing, so both cases leave with the -1 result.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.exitCode = process.exitCode();
    finished.out = process.readAllStandardOutput();
    finished.err = process.readAllStandardError();
    return finished;
}

// The boxes as the options fill them, point separator.
BoxTexts boxesOf(const QStringList &arguments)
{
    // The order is that of boxes.texts: names[i] is the option that fills texts[i]. Swapping two
    // names would put values in the wrong boxes without any compile error.
    const std::array<const char *, 10> names{"step", "time", "E1", "L6", "R3", "C2", "R4", "L7", "R6", "I8"};
    BoxTexts boxes;
    // A whole string moved in: g++ 12 warns falsely (-Wrestrict) when a
    // literal is copied over a short string.
    boxes.separator = std::string(".");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Looks for the whole option and takes the argument after it, so an option in the list
        // must be followed by its value. With {"--L6", "0.2"}, i = 3 finds position 0 and texts[3]
        // becomes "0.2". A box without an option keeps its default text, with a comma turned into
        // a point. Given texts are not converted, so callers replace their commas first.
        const qsizetype at = arguments.indexOf(QStringLiteral("--") + QString::fromLatin1(names[i]));
        std::string &text = boxes.texts[i];
        text = at >= 0 ? arguments[at + 1].toStdString()
                       : QString::fromStdString(text).replace(QLatin1Char(','), QLatin1Char('.')).toStdString();
    }
    return boxes;
}

QStringList keysOf(const QJsonObject &object)
{
    // Sorted so that a comparison checks which keys are present and not their order; a missing or
    // an extra key fails it.
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Works on its own copy, so the expected keys can be listed in reading order and still match
// keysOf.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

// JSON numbers carry 17 digits, so the value read back is the one printed.
bool sameNumber(const QJsonValue &value, double expected) { return value.isDouble() && value.toDouble() == expected; }

// A null or missing field is not a number, so it makes this false and does not pass as zero.
bool sameState(const QJsonObject &object, const CircuitState &state)
{
    return sameNumber(object[u"IL6"], state.IL6) && sameNumber(object[u"IL7"], state.IL7) &&
           sameNumber(object[u"UC2"], state.UC2);
}

// Already in sorted order, which lets it be compared with keysOf directly. The Euler error check
// also relies on the order, pairing kStateKeys[i] with expected[i].
const QStringList kStateKeys{QStringLiteral("IL6"), QStringLiteral("IL7"), QStringLiteral("UC2")};

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the private slots in the order declared here and finds the rows of a test by
    // the _data suffix, so both names must change together.
    void printsTheAnalysis_data();
    void printsTheAnalysis();
    void undefinedCircuitPrintsNulls();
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
};

void TestCli::printsTheAnalysis_data()
{
    // Column names and types must match the QFETCH lines of the test function; a mismatch shows
    // only when the test runs.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::newRow("default boxes") << QStringList{"--analysis"} << "C.UTF-8";
    QTest::newRow("default boxes with a run") << QStringList{"--analysis", "--run"} << "C.UTF-8";
    QTest::newRow("changed boxes, point separator")
        << QStringList{"--L6", "0.2", "--C2", "2.5", "--R6", "10", "--time", "0.3", "--analysis", "--run"} << "C.UTF-8";
    // The commas are valid here only because the row's locale is German; the same kind of text
    // under the point locale is a failure row further down.
    QTest::newRow("comma separator of the user's locale")
        << QStringList{"--analysis", "--L6", "0,3", "--step", "2,5", "--time", "0,2"} << "de_DE.UTF-8";
}

void TestCli::printsTheAnalysis()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    const Finished finished = runProgram(arguments, locale);
    QCOMPARE(finished.exitCode, 0);
    // Success must also be silent on standard error, so a stray warning from the program or from
    // Qt fails the row.
    QCOMPARE(finished.err, QByteArray());
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(finished.out, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QVERIFY(document.isObject());
    const QJsonObject json = document.object();

    const bool withRun = arguments.contains(QStringLiteral("--run"));
    QStringList keys{"A", "b", "eigenvalues", "steadyState", "eulerStepLimit", "step", "stable", "samples", "exact"};
    // The error of the Euler run is printed only when a run was asked for; without --run the key
    // must be absent, not null.
    if (withRun)
        keys.append(QStringLiteral("eulerError"));
    QCOMPARE(keysOf(json), sorted(keys));

    // The expected side reads numbers with a point, so "0,3" becomes "0.3". The option names hold
    // no comma and pass through unchanged.
    QStringList pointSeparated = arguments;
    pointSeparated.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
    const BoxTexts boxes = boxesOf(pointSeparated);
    const AnalysisInputs inputs = readAnalysisInputs(boxes);
    // The results below are dereferenced without a check, so a row added to this test must
    // describe a circuit for which the equation, modes, steady state and step limit exist.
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
    // The eigenvalues are compared by position, so the program has to print them in the order of
    // analysis.modes.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject lambda = eigenvalues[i].toObject();
        QCOMPARE(keysOf(lambda), (QStringList{"im", "re"}));
        QVERIFY(sameNumber(lambda[u"re"], (*analysis.modes)[i].re));
        QVERIFY(sameNumber(lambda[u"im"], (*analysis.modes)[i].im));
    }
    QCOMPARE(keysOf(json[u"steadyState"].toObject()), kStateKeys);
    QVERIFY(sameState(json[u"steadyState"].toObject(), *analysis.steadyState));
    QVERIFY(sameNumber(json[u"eulerStepLimit"], *analysis.eulerStepLimit));
    QVERIFY(sameNumber(json[u"step"], inputs.step));
    // The fallback is the opposite of the expected value, so a missing or non-boolean "stable"
    // fails instead of matching by chance.
    QCOMPARE(json[u"stable"].toBool(!analysis.stable), analysis.stable);
    QVERIFY(sameNumber(json[u"samples"], *inputs.samples));

    const QJsonArray exact = json[u"exact"].toArray();
    // Eleven points, at 0 to 10 times the analysis time.
    QCOMPARE(exact.size(), 11);
    for (int k = 0; k < exact.size(); ++k) {
        const QJsonObject point = exact[k].toObject();
        QCOMPARE(keysOf(point), sorted(kStateKeys + QStringList{"t"}));
        const double t = point[u"t"].toDouble();
        // The tolerance is relative, leaving room for rounding in the product: for an analysis
        // time of 0.3 and k = 10, t may differ from 3 by about 3e-15. At k = 0 it is zero, so the
        // first point must be exactly 0.
        QVERIFY(std::fabs(t - k * inputs.analysisTime) <= 1e-15 * inputs.analysisTime * k);
        // The expected state is computed at the printed t, not at k times the analysis time, so a
        // rounding difference in t cannot upset this exact comparison.
        QVERIFY(sameState(point, *exactResponse(inputs.circuit, t)));
    }

    if (withRun) {
        // Repeats the transient in this process from the same boxes, then measures its largest
        // distance from the exact solution for each state variable and the time at which it
        // occurs.
        SimulationState run;
        RunTransient(run, boxes);
        const Outcome<EulerErrors> errors = compareWithExact(inputs.circuit, run);
        const QJsonObject eulerError = json[u"eulerError"].toObject();
        QCOMPARE(keysOf(eulerError), kStateKeys);
        const std::array<LargestError, 3> expected{errors->IL6, errors->IL7, errors->UC2};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject largest = eulerError[kStateKeys[i]].toObject();
            QCOMPARE(keysOf(largest), (QStringList{"at", "max"}));
            QVERIFY(sameNumber(largest[u"max"], expected[i].max));
            QVERIFY(sameNumber(largest[u"at"], expected[i].at));
            // An error of zero would mean that nothing was really compared, for example two
            // results that are zero throughout.
            QVERIFY(expected[i].max > 0);
        }
    }
}

// A zero C2 leaves the circuit without a state equation, yet the analysis alone still succeeds:
// what cannot be computed is null and the rest is printed.
void TestCli::undefinedCircuitPrintsNulls()
{
    const Finished finished = runProgram({"--analysis", "--C2", "0"});
    QCOMPARE(finished.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(finished.out).object();
    // A missing key reads as undefined, which is not null, so the keys must be there. The same
    // holds if the output is not JSON at all.
    for (const char *key : {"A", "b", "eigenvalues", "steadyState", "eulerStepLimit"})
        QVERIFY2(json[QString::fromLatin1(key)].isNull(), key);
    QCOMPARE(json[u"stable"], QJsonValue(false));
    QCOMPARE(json[u"samples"].toInt(), 1000000);
    const QJsonArray exact = json[u"exact"].toArray();
    QCOMPARE(exact.size(), 11);
    // The times of the exact points do not depend on the circuit, so t stays a number while the
    // states beside it are null.
    QVERIFY(exact[10].toObject()[u"t"].isDouble());
    for (const QString &key : kStateKeys)
        QVERIFY(exact[10].toObject()[key].isNull());
}

void TestCli::failuresExitWithTheirMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message"); // all of standard error, or its start for a usage error

    QTest::newRow("box with no number") << QStringList{"--analysis", "--L6", "abc"} << 1
                                        << QByteArray("'abc' is not a valid floating point value.\n");
    // The offending text holds a right-to-left override. The message encloses it in U+2068 and
    // U+2069, which keeps it from reordering the words that follow.
    QTest::newRow("direction control, isolated")
        << QStringList{"--analysis", "--E1", "\u202Eabc"} << 1
        << QByteArray("'\u2068\u202Eabc\u2069' is not a valid floating point value.\n");
    QTest::newRow("comma under a point locale")
        << QStringList{"--analysis", "--E1", "0,2"} << 1 << QByteArray("'0,2' is not a valid floating point value.\n");
    QTest::newRow("zero step") << QStringList{"--analysis", "--step", "0"} << 1
                               << QByteArray("Floating point division by zero.\n");
    // Both boxes are wrong, and the message must be the one for the step: it pins down which error
    // is reported first.
    QTest::newRow("zero step before a bad element box") << QStringList{"--analysis", "--step", "0", "--R6", "abc"} << 1
                                                        << QByteArray("Floating point division by zero.\n");
    // 1E4000 is a well-formed number but far above the largest double, about 1.8E308, so the
    // message is overflow and not an invalid value.
    QTest::newRow("box beyond 64 bits") << QStringList{"--analysis", "--C2", "1E4000"} << 1
                                        << QByteArray("Floating point overflow.\n");
    // Unlike the zero C2 of the analysis alone, a zero element in a requested run ends the program
    // with an error.
    QTest::newRow("run with zero inductance")
        << QStringList{"--analysis", "--run", "--L7", "0"} << 1 << QByteArray("Floating point division by zero.\n");
    QTest::newRow("run with no samples") << QStringList{"--analysis", "--run", "--time", "0.00000001"} << 1
                                         << QByteArray(
                                                "Analysis time is too short for the integration step: no samples.\n");
    // From here on the command line itself is wrong: the code is 2, and the message is only the
    // start of what is printed.
    QTest::newRow("unknown option") << QStringList{"--analysis", "--L9", "1"} << 2 << QByteArray("zorvek: ");
    QTest::newRow("missing value") << QStringList{"--analysis", "--L6"} << 2 << QByteArray("zorvek: ");
    QTest::newRow("box without --analysis") << QStringList{"--L6", "0.2"} << 2 << QByteArray("zorvek: --L6 needs");
    QTest::newRow("run without --analysis") << QStringList{"--run"} << 2 << QByteArray("zorvek: --run goes with");
    QTest::newRow("stray argument") << QStringList{"--analysis", "now"} << 2 << QByteArray("zorvek: ");
}

void TestCli::failuresExitWithTheirMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    const Finished finished = runProgram(arguments);
    QCOMPARE(finished.exitCode, exitCode);
    // Nothing may reach standard output on failure, so a reader of the output never gets half a
    // JSON document.
    QCOMPARE(finished.out, QByteArray());
    // Errors of code 1 are compared in full, line end included. Usage errors need only the right
    // start and a mention of --help.
    if (exitCode == 1)
        QCOMPARE(finished.err, message);
    else
        QVERIFY2(finished.err.startsWith(message) && finished.err.contains("--help"), finished.err.constData());
}

void TestCli::savesTheSamples_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<char>("fieldSeparator");
    QTest::addColumn<char>("decimalSeparator");
    // Where the comma is the decimal separator, fields are parted by a semicolon, since a comma
    // could not do both jobs.
    QTest::newRow("point locale") << QStringList{"--time", "0.01", "--R6", "12.5"} << "C.UTF-8" << ',' << '.';
    // Qt reads the locale's name itself, whether or not the system has it.
    QTest::newRow("Russian locale") << QStringList{"--time", "0,02", "--L6", "0,3"} << "ru_RU.UTF-8" << ';' << ',';
}

void TestCli::savesTheSamples()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(char, fieldSeparator);
    QFETCH(char, decimalSeparator);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("samples.csv"));
    // The path is kept out of the arguments list, so the comma replacement below cannot touch it.
    const Finished finished = runProgram(QStringList{"--csv", path} + arguments, locale);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.out, QByteArray());
    QCOMPARE(finished.err, QByteArray());
    QFile file(path);
    // Opened without the Text flag, so line ends are compared byte for byte as they were written.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();

    QStringList pointSeparated = arguments;
    pointSeparated.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
    SimulationState run;
    RunTransient(run, boxesOf(pointSeparated));
    // The boxes were read with a point, but the table is written with the row's own decimal
    // separator.
    const SampleTable table(run, std::string(1, decimalSeparator));
    std::string expected;
    table.appendHeader(expected);
    table.appendRows(expected, 0, table.rowCount());
    QCOMPARE(text, QByteArray::fromStdString(expected));

    const QList<QByteArray> lines = text.split('\n');
    // Samples are numbered from 0 to LastIndex, so a LastIndex of 10 gives 11 samples, one header
    // and one empty piece after the last newline: 13 lines.
    QCOMPARE(lines.size(), qsizetype(run.LastIndex) + 3); // the header, the samples, nothing after the last end
    QCOMPARE(lines[0].count(fieldSeparator), 3);
    const char otherSeparator = decimalSeparator == ',' ? '.' : ',';
    // The last piece of the split is empty, so the last sample is the one before it.
    const QList<QByteArray> last = lines[lines.size() - 2].split(fieldSeparator);
    QCOMPARE(last.size(), 4);
    // The expected text came from SampleTable too, so a wrong separator there would match itself.
    // This looks at the written fields directly.
    for (const QByteArray &field : last)
        QVERIFY2(field.contains(decimalSeparator) && !field.contains(otherSeparator), field.constData());
}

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
    // Saving samples needs a run, so a zero inductance fails here without --run being given.
    QTest::newRow("run with zero inductance")
        << "samples.csv" << QStringList{"--L7", "0"} << 1 << "Floating point division by zero.\n"
        << true;
    QTest::newRow("missing folder") << "missing/samples.csv" << QStringList{"--time", "0.01"} << 1
                                    << "Cannot create file \"%1\". No such file or directory.\n"
                                    << true;
    // The kernel's /sys does not let new files be created, but the reason given can differ between
    // systems, so only the start of the message is fixed.
    QTest::newRow("uncreatable") << "/sys/samples.csv" << QStringList{"--time", "0.01"} << 1
                                 << "Cannot create file \"%1\". " << false;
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
    // filePath puts a relative path inside the temporary folder and returns an absolute one, such
    // as that in /sys, unchanged.
    const QString fullPath = QDir(dir.path()).filePath(path);
    const Finished finished = runProgram(QStringList{"--csv", fullPath} + arguments);
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.out, QByteArray());
    // arg() warns when the text has no place marker, so it is called only for messages that name
    // the path.
    const QByteArray expected = (message.contains(u'%') ? message.arg(fullPath) : message).toUtf8();
    if (wholeMessage)
        QCOMPARE(finished.err, expected);
    else
        QVERIFY2(finished.err.startsWith(expected) && finished.err.size() > expected.size(), finished.err.constData());
    QVERIFY(!QFileInfo::exists(fullPath));
    // Hidden entries are counted as well, so a temporary file left behind by a failed save is
    // noticed.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestCli::versionAndHelp()
{
    const Finished version = runProgram({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QByteArray("zorvek 1.1\n"));

    // --help-all is the longer help that Qt's command line parser offers; the program's own
    // options must appear in both.
    for (const char *asked : {"--help", "--help-all"}) {
        const Finished help = runProgram({QString::fromLatin1(asked)});
        QCOMPARE(help.exitCode, 0);
        for (const char *option : {"--analysis", "--run",    "--E1",   "--L6",    "--R3",     "--C2",      "--R4",
                                   "--L7",       "--R6",     "--I8",   "--step",  "--time",   "--version", "--csv",
                                   "--picture",  "--signal", "--gain", "--shift", "--legend", "--exact"})
            QVERIFY2(help.out.contains(option), option);
    }
}

void TestCli::writesThePicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    // Says whether the exact solution's colour must be found in the picture; the SVG row returns
    // before it is used.
    QTest::addColumn<bool>("overlay");
    QTest::newRow("PNG") << "scope.png" << QStringList() << false;
    QTest::newRow("SVG of the voltage") << "scope.svg" << QStringList{"--signal", "UC2", "--gain", "100"} << false;
    // The extension is in capitals, so the format has to be recognised whatever its case.
    QTest::newRow("BMP with the exact solution and the legend")
        << "scope.BMP" << QStringList{"--exact", "--legend", "--step", "5000"} << true;
}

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
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // An SVG is checked as text. Its viewBox must have the same 517 by 323 size as the pixel
    // pictures.
    if (file.endsWith(QLatin1String(".svg"))) {
        QVERIFY(bytes.contains("<svg") && bytes.contains("<text") && bytes.contains("<polyline"));
        QVERIFY(bytes.contains("viewBox=\"0 0 517 323\""));
        return;
    }
    // fromData detects the format from the bytes, not from the file name. RGB32 makes the pixels
    // opaque, so they can be compared with qRgb. Bytes that cannot be decoded give an empty image,
    // which fails the size check.
    const QImage picture = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(517, 323));
    // The axis, and the trace starting on it.
    QCOMPARE(picture.pixel(100, 161), qRgb(255, 255, 255));
    // Both points are on row 161, the middle of rows 0 to 322. At column 21 the green trace must
    // cover the white axis.
    QCOMPARE(picture.pixel(21, 161), qRgb(0, 255, 0));
    int exact = 0;
    // Counts the pixels that have exactly the colour of the exact solution; each match adds one.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            exact += picture.pixel(x, y) == qRgb(255, 96, 255);
    // Works both ways: with the overlay more than 20 such pixels are needed, and without it no
    // more than 20 may turn up.
    QCOMPARE(exact > 20, overlay);
}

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
    // A gain outside its range is a usage error with code 2, whereas a box without a number gives
    // code 1.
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
    // Only arguments that begin with "scope" move into the temporary folder; "/sys/scope.png" and
    // the options stay as they are. Otherwise a picture written by mistake would land in the
    // working directory and the check of the folder would miss it.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^scope")), folder.filePath(QStringLiteral("scope")));
    const Finished finished = runProgram(arguments);
    QCOMPARE(finished.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(finished.err).contains(message), finished.err.constData());
    // A refused picture must leave no file behind, not even an empty one.
    QVERIFY(QDir(folder.path()).isEmpty());
}

// No application object is created in the test process: the windowing side runs in the child, and
// QProcess's blocking waits and QImage work without one. The moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestCli)
#include "tst_cli.moc"
