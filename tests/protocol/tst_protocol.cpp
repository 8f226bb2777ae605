// The protocol as a PDF, read back with poppler's tools as a viewer, a
// search and a printer would read it.

#include "files/SaveFile.h"
#include "model/AnalysisReport.h"
#include "model/Boxes.h"
#include "model/Runs.h"
#include "protocol/Protocol.h"
#include "scope/ScopePicture.h"
#include "tests/Fixtures.h"
#include "texts/AnalysisText.h"
#include "texts/MeasurementText.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zorvek;
using namespace zorvek::testing;

namespace {

// A fixed moment makes the date line comparable. The one-digit day, month and hour also show the
// padding: 5 March, 9:07 must come out as 05.03.2026 09:07.
const QDateTime kMade(QDate(2026, 3, 5), QTime(9, 7));

// What the tool printed; fails the test when it does not run to success.
QString toolOutput(const char *program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(QString::fromLocal8Bit(program), arguments);
    // Waits at most 60 seconds. A program that could not be started gives false here too, so it
    // ends in the same failure as one that hangs.
    const bool finished = tool.waitForFinished(60'000);
    QString output = QString::fromUtf8(tool.readAllStandardOutput());
    // The exit code means something only after a normal exit, so a crash is tested for before it.
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        // qFail marks the test as failed but does not leave this function; the QFAIL macro cannot
        // stand here because its bare return does not fit a function with a result.
        QTest::qFail(qPrintable(QStringLiteral("%1 %2 failed: %3")
                                    .arg(QLatin1String(program), arguments.join(u' '),
                                         QString::fromUtf8(tool.readAllStandardError()))),
                     __FILE__, __LINE__);
        // The caller goes on with an empty text, so its own checks must cope with having no lines.
        return {};
    }
    return output;
}

// The PDF's text in the order it was drawn, a line each, as trimmed.
QStringList textLines(const QString &pdf)
{
    // With -raw the tool keeps the order of drawing, and the last dash sends the text to standard
    // output. A form feed ends each page, so splitting on it as well keeps the last line of one
    // page apart from the first of the next.
    QStringList lines;
    for (const QString &line : toolOutput(ZORVEK_PDFTOTEXT, {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
                                   .split(QRegularExpression(QStringLiteral("[\n\f]"))))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    return lines;
}

// Whether the lines hold the wanted ones in this order, others between them.
bool holdsInOrder(const QStringList &lines, const QStringList &wanted, QString *missing)
{
    // The first place where the next wanted line may stand. Taking the earliest match each time is
    // enough: a later one could only leave fewer lines for the rest.
    qsizetype at = 0;
    for (const QString &line : wanted) {
        // Compares whole lines, not parts of them, so the wanted text must match the trimmed line
        // exactly.
        at = lines.indexOf(line, at);
        if (at < 0) {
            *missing = line;
            return false;
        }
        // Steps past the match so that a line wanted twice must occur twice: of the lines a, b the
        // wanted a, a finds the first at 0, then searches from 1 and fails.
        ++at;
    }
    return true;
}

// The pixels of the oscilloscope's trace green on the rendered pages,
// brighter than the schematic's darker green.
int tracePixels(const QString &pdf, const QString &folder)
{
    // The tool adds a page number and the extension to this prefix, which is why the files are
    // gathered by a pattern below. The folder must hold no older pages, or they would be counted
    // too.
    const QString prefix = QDir(folder).filePath(QStringLiteral("page"));
    toolOutput(ZORVEK_PDFTOPPM, {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf, prefix});
    int count = 0;
    for (const QString &page : QDir(folder).entryList({QStringLiteral("page*.png")})) {
        const QImage image(QDir(folder).filePath(page));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each comparison adds 0 or 1. Pure green (0, 255, 0) counts; the same green half
                // blended with white, about (128, 255, 128), fails on red and blue, and half
                // blended with black fails on green.
                count += c.green() > 200 && c.red() < 60 && c.blue() < 60;
            }
    }
    return count;
}

} // namespace

// Each test builds the inputs, saves a PDF into a temporary folder and judges what the external
// tools read from it. Qt calls a slot ending in _data first and then runs its namesake once for
// each row it added.
class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void holdsTheWork_data();
    void holdsTheWork();
    void figuresFollowTheAnalysis();
    void measurementsFollowTheAnalysis_data();
    void measurementsFollowTheAnalysis();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
};

void TestProtocol::holdsTheWork_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("step"); // Edit1's text
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("legend");
    QTest::addColumn<bool>("exact");
    // An index into kSignals, looked up with a range check in the test.
    QTest::addColumn<int>("signal");

    QTest::newRow("comma, a run with legend and exact curve") << ","
                                                              << "1" << true << true << true << 0;
    QTest::newRow("point, a plain run of UC2") << "."
                                               << "1" << true << false << false << 2;
    // The legend is asked for although nothing has been computed: it must appear all the same,
    // while the trace must not.
    QTest::newRow("no run yet") << ","
                                << "1" << false << true << false << 1;
    // The text is no number, so no run is made with it, but the list of values must still print 1x
    // as typed.
    QTest::newRow("step box without a number") << ","
                                               << "1x" << false << false << false << 0;
}

// Builds the list of lines the protocol must hold, section by section, from the same inputs the
// PDF is made of, and then looks for them in order. What varies with a row is checked both ways:
// present when asked for and absent otherwise.
void TestProtocol::holdsTheWork()
{
    QFETCH(QString, separator);
    QFETCH(QString, step);
    QFETCH(bool, run);
    QFETCH(bool, legend);
    QFETCH(bool, exact);
    QFETCH(int, signal);

    BoxTexts boxes;
    // The separator must be set before the loop, since the default texts are written with it.
    boxes.separator = separator.toStdString();
    for (const BoxInfo &info : kBoxes)
        boxes[info.box] = defaultBoxText(info.box, boxes.separator);
    // A whole number reads the same with either separator, so the legend line looked for below is
    // one fixed text.
    boxes[Box::E1] = "45";
    boxes[Box::Step] = step.toStdString();
    Runs runs;
    if (run)
        runs.integrate(boxes);
    ScopeOptions options;
    options.legend = legend;
    options.exactSolution = exact;
    const Signal shown = kSignals.at(static_cast<std::size_t>(signal)).signal;
    ProtocolInputs protocol = protocolOf(runs, boxes, scopeInputsOf(boxes, 700, 40, shown), options);
    QCOMPARE(protocol.trace.has_value(), run);
    // Set after protocolOf so that the fixed moment is the one the PDF prints.
    protocol.made = kMade;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("protocol.pdf"));
    saveProtocol(path, protocol);

    // A4, more than one page, every font in the file, the text selectable.
    const QString info = toolOutput(ZORVEK_PDFINFO, {path});
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("Page size: +595(\\.\\d+)? x 842(\\.\\d+)? pts \\(A4\\)"))),
        qPrintable(info));
    const auto pages = QRegularExpression(QStringLiteral("Pages: +(\\d+)")).match(info);
    // A missing page count fails as well as a count below 2, and the tool's whole answer is shown.
    QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() >= 2, qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Title:           Протокол расчёта переходного процесса")), qPrintable(info));
    // The first two lines are the column names and the rule under them, not fonts.
    const QStringList fonts = toolOutput(ZORVEK_PDFFONTS, {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    // Without this an empty list would pass, as the loop below would have nothing to check.
    QVERIFY(!fonts.isEmpty());
    for (const QString &font : fonts) {
        // name, type (one or two words), encoding, then emb sub uni as yes or no
        const QStringList fields = font.split(u' ', Qt::SkipEmptyParts);
        // Counted from the end because the type's words vary. A row such as "name CID TrueType
        // Identity-H yes yes yes 12 0" has nine fields, and 9 - 5 = 4 is the first yes; the
        // object's two numbers come last.
        QVERIFY2(fields.size() >= 7 && fields.at(fields.size() - 5) == QLatin1String("yes"), qPrintable(font));
    }

    const QStringList text = textLines(path);
    QStringList wanted{QStringLiteral("Протокол расчёта переходного процесса"),
                       QStringLiteral("Дата и время: 05.03.2026 09:07"), QStringLiteral("1. Значения элементов")};
    for (const Box box : kListingOrder)
        wanted.append(QStringLiteral("%1 %2 %3")
                          .arg(QString::fromUtf8(boxName(box)), QString::fromStdString(boxes[box]),
                               QString::fromUtf8(boxUnit(box))));
    wanted << QStringLiteral("2. Схема цепи") << QStringLiteral("3. Осциллограмма");
    // The picture's own text, drawn by the same painting as the window's.
    if (legend)
        wanted.append(QStringLiteral("E1 = 45 В"));
    wanted << QStringLiteral("4. Анализ цепи");
    // The analysis as the analysis window writes it, line for line.
    const AnalysisReport report = gatherAnalysis(boxes, run ? runs.eulerErrors() : nullptr);
    // The text a reader takes from the PDF writes a narrow space as a space.
    for (const QString &line : analysisText(report, boxes.separator).split(u'\n'))
        if (!line.trimmed().isEmpty())
            wanted.append(line.trimmed().replace(QChar(0x202F), u' '));

    QString missing;
    const QString shownText = text.join(u'\n');
    QVERIFY2(holdsInOrder(text, wanted, &missing), qPrintable(missing + "\n---\n" + shownText));
    // The search in order lets extra lines pass, so the absence of the legend has to be checked
    // separately here.
    QCOMPARE(shownText.contains(QStringLiteral("E1 = 45 В")), legend);
    // The exact curve's note, whose number follows the run.
    QCOMPARE(shownText.contains(QStringLiteral("\nПогрешность Эйлера: ")), exact && run);
    // Under the picture, what it shows beyond the boxes.
    const QString caption = QStringLiteral("Сигнал: %1. Масштаб: ").arg(QString::fromUtf8(signalInfo(shown).shownAs));
    // The beginning and the end of the line are fixed, while the scale between them is left free.
    // After a run the line must end at the unit, so the remark about a missing curve would fail
    // it.
    QVERIFY2(std::any_of(text.begin(), text.end(),
                         [&](const QString &line) {
                             return line.startsWith(caption) &&
                                    line.endsWith(run ? QStringLiteral("/дел.")
                                                      : QStringLiteral("/дел. Кривой нет: с этими значениями "
                                                                       "расчёт не выполнен."));
                         }),
             qPrintable(shownText));
    // No figures were handed over, so the numbering must stop at section 4. The leading line break
    // keeps a "5. " inside a line from counting.
    QVERIFY(!shownText.contains(QStringLiteral("\n5. ")));

    // The trace shows as on the screen, in its green, only after a run.
    QCOMPARE(tracePixels(path, dir.path()) > 0, run);
}

void TestProtocol::figuresFollowTheAnalysis()
{
    // Whoever computed a part hands it over as a figure; each follows the
    // analysis under its own numbered heading, its text selectable.
    const BoxTexts boxes;
    Runs runs;
    runs.integrate(boxes);
    ProtocolInputs protocol = protocolOf(runs, boxes, scopeInputsOf(boxes, 1000, 50, Signal::IL6), {});
    protocol.made = kMade;
    // Two figures show that the numbers go on from 4 in the order of handing over: 5, then 6.
    for (const char *label : {"график погрешности", "таблица погрешности"}) {
        // The label is captured by value: saveProtocol calls the drawing after this loop has
        // ended, when a reference to the loop variable would dangle. The pointer stays valid
        // because it points to a string literal.
        protocol.figures.push_back({QStringLiteral("Погрешность: %1").arg(QString::fromUtf8(label)), QSizeF(300, 120),
                                    [label](QPainter &painter) {
                                        painter.drawRect(QRectF(0, 0, 300, 120));
                                        painter.drawText(QRectF(0, 0, 300, 120), Qt::AlignCenter,
                                                         QStringLiteral("рисует %1").arg(QString::fromUtf8(label)));
                                    }});
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("protocol.pdf"));
    saveProtocol(path, protocol);

    QString missing;
    const QStringList text = textLines(path);
    QVERIFY2(holdsInOrder(text,
                          {QStringLiteral("4. Анализ цепи"), QStringLiteral("5. Погрешность: график погрешности"),
                           QStringLiteral("рисует график погрешности"),
                           QStringLiteral("6. Погрешность: таблица погрешности"),
                           QStringLiteral("рисует таблица погрешности")},
                          &missing),
             qPrintable(missing + "\n---\n" + text.join(u'\n')));
}

void TestProtocol::measurementsFollowTheAnalysis_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("R6"); // Edit9's text
    QTest::addColumn<bool>("run");
    QTest::addColumn<QStringList>("cells"); // some that the table must hold, in order
    QTest::newRow("a run of the default circuit") << ","
                                                  << "300" << true << QStringList{"IL6: пик", "7,948 %"};
    // E1 = R6 I8: IL6 and UC2 come back to where they started.
    QTest::newRow("no step in IL6 and UC2, point separator")
        << "."
        << "3000" << true << QStringList{"IL6: пик нет скачка нет скачка —", "IL7: перерегулирование 0.9684 %"};
    QTest::newRow("no run yet") << ","
                                << "300" << false << QStringList{"расчёта ещё не было"};
}

void TestProtocol::measurementsFollowTheAnalysis()
{
    QFETCH(QString, separator);
    QFETCH(QString, R6);
    QFETCH(bool, run);
    QFETCH(QStringList, cells);
    BoxTexts boxes;
    boxes.separator = separator.toStdString();
    for (const BoxInfo &info : kBoxes)
        boxes[info.box] = defaultBoxText(info.box, boxes.separator);
    // After the loop over the defaults, which would otherwise overwrite it.
    boxes[Box::R6] = R6.toStdString();
    Runs runs;
    if (run)
        runs.integrate(boxes);
    ProtocolInputs protocol = protocolOf(runs, boxes, scopeInputsOf(boxes, 1000, 50, Signal::IL6), {});
    // Measurements exist exactly when there was a run; the loop over the rows below relies on it.
    QCOMPARE(protocol.measurements.has_value(), run);
    protocol.made = kMade;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("protocol.pdf"));
    saveProtocol(path, protocol);

    // Under the analysis, each variable's six rows as the table's cells
    // write them, then the period.
    QStringList wanted{QStringLiteral("4. Анализ цепи"),
                       QStringLiteral("Показатели переходного процесса: расчёт и точное решение в моменты отсчётов")};
    if (run) {
        // The tool puts the cells of a table row on one line, so they are joined by spaces, with
        // narrow spaces written as plain ones.
        for (const QStringList &row : measurementRows(*protocol.measurements, boxes.separator))
            wanted.append(row.join(u' ').replace(QChar(0x202F), u' '));
        wanted.append(dampedPeriodText(*protocol.measurements, boxes.separator));
    }
    const QStringList text = textLines(path);
    QString missing;
    QVERIFY2(holdsInOrder(text, wanted, &missing), qPrintable(missing + "\n---\n" + text.join(u'\n')));
    // The heading is certainly there, as holdsInOrder has just found it. Searching from it on
    // keeps an equal text in an earlier section from counting as a cell.
    const QString afterTheHeading = text.mid(text.indexOf(wanted[1])).join(u'\n');
    for (const QString &cell : cells)
        QVERIFY2(afterTheHeading.contains(cell), qPrintable(cell + "\n---\n" + afterTheHeading));
    // One settling row for each of the three variables. Without a run the count must be 0, so no
    // empty table is drawn.
    QCOMPARE(afterTheHeading.count(QStringLiteral(": время установления 2 %")), run ? 3 : 0);
}

void TestProtocol::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("path"); // inside a FailingSaveFolder
    QTest::addColumn<QString>("reason");
    // Fills the two columns declared above, so they must exist before this call, in this order.
    addFailingSaveRows(QStringLiteral("protocol.pdf"));
}

void TestProtocol::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const FailingSaveFolder folder;
    QVERIFY(folder.isValid());
    const QString fullPath = folder.root().filePath(path);
    const BoxTexts boxes;
    Runs runs;
    // Stays empty when nothing is thrown, and the comparison below then fails; an exception of
    // another type leaves the test altogether.
    QString message;
    try {
        saveProtocol(fullPath, protocolOf(runs, boxes, scopeInputsOf(boxes, 1000, 50, Signal::IL6), {}));
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }
    // Both arguments go in with one call, so a percent sign inside the path is not taken for a
    // place to fill.
    QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, reason));
    // Hidden entries are listed too, so that a temporary file left behind by the failed save would
    // show.
    QCOMPARE(folder.root().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"file", "folder"}));
    QFile kept(folder.root().filePath(QStringLiteral("file")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
}

// Provides main with the application object that fonts and painting need. The generated file comes
// after the class because the class is declared in a source file, not a header.
QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
