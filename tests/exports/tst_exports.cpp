/*
 * Saves sample columns as CSV, plain bytes, and pictures as PNG and SVG into temporary folders,
 * then reads the results back from disk and compares them with what went in. Qt Test runs a slot
 * once for each row its _data twin adds, and QFETCH picks up that row's values. The CSV tests
 * share the rows of hardColumns, which are numerous enough that a save reports progress several
 * times and can be stopped or fail part way. The picture tests pass one drawing through
 * saveAsPngAndSvg, let rsvg-convert render the SVG, and count the pixels that have no counterpart
 * in the PNG. Failed or cancelled saves are also checked for what they leave in the folder.
 */
#include "exports/PictureFile.h"
#include "exports/SampleFile.h"
#include "files/BmpFile.h"
#include "files/FilePath.h"
#include "files/SaveFile.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/Runs.h"
#include "model/SampleTable.h"
#include "model/Transient.h"
#include "scope/Faces.h"
#include "scope/ScopePicture.h"
#include "tests/Fixtures.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <bit>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zorvek;
using namespace zorvek::testing;

namespace {

// Samples that hold the hard cases of the number format in every column.
struct Columns {
    // The three columns must have equal length: samples() takes the last index from IL6 alone, and
    // the tests index all three with one counter.
    std::vector<double> IL6;
    std::vector<double> IL7;
    std::vector<double> UC2;
    // The time column is not stored. It is the row index times this step.
    double step = 0;

    // A completed run of these samples.
    Run samples() const
    {
        // LastIndex is inclusive, so 40,000 samples give 39,999, and empty columns would give -1.
        Run run;
        run.IL6 = IL6;
        run.IL7 = IL7;
        run.UC2 = UC2;
        run.IntegrationStep = step;
        run.LastIndex = static_cast<std::int32_t>(IL6.size()) - 1;
        return run;
    }
};

// Builds 40,000 rows: the hand-picked values first, then random ones. The generator has a fixed
// seed and is local, so repeated calls in one build give identical columns and a failure can be
// repeated.
Columns hardColumns(double step)
{
    const std::vector<double> hard{
        0.0, -0.0, 0.1, -1.0 / 3, 1.0, 2.5,
        // 18 digits ending in 5: the 17th rounds to even, down and up
        12345678.0009765625, 12345678.0029296875,
        // the edges of fixed notation and of 17 digits, on both sides
        1e-4, std::nextafter(1e-4, 0.0), 1e-5, 1e16, std::nextafter(1e16, 0.0), 1e17, std::nextafter(1e17, 0.0),
        99999999999999999.0, 1e-16, std::nextafter(1e-16, 0.0), 1e-17, 123456789012345678.0,
        // the ends of the range
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e300, -2.5e-300};
    Columns columns;
    columns.step = step;
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> decade(-18, 18);
    // The row count matters to other tests. The progress test needs more than one chunk, and the
    // file size test needs a file well beyond 1,500,000 bytes, which is 37.5 bytes a row.
    for (std::size_t k = 0; k < 40'000; ++k) {
        // Past the hard values, IL6 is spread evenly over the powers of ten from 1e-18 to 1e18,
        // negative on odd rows. An exponent of 3 drawn at k = 27 gives -1000, and UC2 then gets
        // 3000.
        const double value = k < hard.size() ? hard[k] : std::pow(10.0, decade(random)) * (k % 2 != 0 ? -1 : 1);
        // IL7 takes raw 64-bit patterns, which reach exponents and digits that the even spread
        // would hardly meet. Patterns whose exponent bits are all ones mean infinity or NaN, about
        // one in 2048, and are drawn again.
        double pattern = 0;
        do
            pattern = std::bit_cast<double>(random());
        while (!std::isfinite(pattern));
        columns.IL6.push_back(value);
        columns.IL7.push_back(pattern);
        // The hard values run backwards here, so a row pairs different ones: UC2 of row 0 is
        // -2.5e-300 while IL6 is 0.0.
        columns.UC2.push_back(k < hard.size() ? hard[hard.size() - 1 - k] : -value * 3);
    }
    return columns;
}

// Hidden names are included so that a temporary file with a leading dot shows as left over. QDir
// lists FIFOs, sockets and device nodes only under QDir::System, so those are absent here and
// hostileTargets checks them with lstat. Names come sorted, which lets callers compare whole
// lists.
QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Compares the representation because == takes 0.0 and -0.0 as equal, and the hard values hold
// both.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// What stands at a save's path before the save.
enum class Target {
    CharacterDevice,
    Fifo,
    Socket,
    Folder,
    LinkLoop,
    LinkToFile,
    ReadOnlyFile,
    PrivateFile,
    OthersFile
};

// A drawing on any painter, as a row of a table.
using Drawing = std::function<void(QPainter &)>;

// A text element of an SVG document: its characters and its font's families.
struct SvgText {
    QString text;
    QStringList families;
};

// The document's text elements, and the parser's complaint if any.
struct SvgTexts {
    QList<SvgText> texts;
    QString error;
};

// Walks the document's tokens and keeps the text elements in document order. A parse error also
// ends the loop, so the texts read up to then are returned along with the message, and callers
// check the error first.
SvgTexts svgTextsOf(const QByteArray &svg)
{
    SvgTexts read;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("text"))
            continue;
        SvgText text;
        // Attributes belong to the current start tag, so they are read before readElementText
        // moves on. "A, B" gives the two families A and B, and a missing attribute gives one empty
        // name.
        for (const QString &family : xml.attributes().value(QLatin1String("font-family")).toString().split(u','))
            text.families.append(family.trimmed());
        // By default a child element inside the text is an error to readElementText. A line split
        // into nested elements therefore shows up as a parser complaint rather than as a shortened
        // text.
        text.text = xml.readElementText();
        read.texts.append(text);
    }
    if (xml.hasError())
        read.error = xml.errorString();
    return read;
}

// Keeps the order of the elements, since svgShapesAsTheRaster compares the whole list with the
// order of drawing.
QStringList contentsOf(const QList<SvgText> &texts)
{
    QStringList contents;
    for (const SvgText &text : texts)
        contents.append(text.text);
    return contents;
}

// The drawing saved as PNG and as SVG, as the windows and the command line
// save a picture: the PNG from a raster it was painted on first.
struct SavedPicture {
    // Loaded back from the saved file, not the raster in memory, so the comparison covers the PNG
    // writer too.
    QImage png;
    QByteArray svg;
    // Points into the caller's temporary folder, so it is valid only while that QTemporaryDir
    // lives.
    QString svgPath;
};

// What saveAsPngAndSvg titles its SVG: the characters XML must escape too.
const QString kPictureTitle = QStringLiteral("Рисунок & <проба>");

// The drawing is run here for the raster and also handed to both saves, so it must be repeatable
// and set up its own pen and font on each painter it gets.
SavedPicture saveAsPngAndSvg(const QTemporaryDir &folder, QSize size, const Drawing &paint)
{
    QImage raster(size, QImage::Format_RGB32);
    // The same black that drawnByLibrsvg puts behind the document. With another colour every
    // unpainted pixel would count as a difference.
    raster.fill(Qt::black);
    {
        // The block ends the painter before the raster is saved, since an image must not be used
        // elsewhere while a painter is still active on it.
        QPainter painter(&raster);
        paint(painter);
    }
    SavedPicture saved;
    const QString png = folder.filePath(QStringLiteral("picture.png"));
    saved.svgPath = folder.filePath(QStringLiteral("picture.svg"));
    savePicture(png, raster, size, kPictureTitle, paint);
    savePicture(saved.svgPath, raster, size, kPictureTitle, paint);
    // Both pictures are brought to RGB32, so that unmatchedPixels compares plain colours without
    // alpha. A PNG that fails to load stays a null image, and then each pixel of the other picture
    // counts as unmatched.
    saved.png = QImage(png).convertToFormat(QImage::Format_RGB32);
    saved.svg = readAll(saved.svgPath);
    return saved;
}

// What librsvg draws of the document at its own size over black, as a
// viewer shows it; a null image where rsvg-convert fails.
QImage drawnByLibrsvg(const QString &svgPath)
{
    // No output file is named, so the PNG arrives on standard output and nothing is added to the
    // test's folder.
    QProcess rsvg;
    rsvg.start(QStringLiteral(ZORVEK_RSVG_CONVERT), {QStringLiteral("--background-color"), QStringLiteral("black"),
                                                     QStringLiteral("--format"), QStringLiteral("png"), svgPath});
    // waitForFinished is false both when the program cannot be started and when it takes over 60
    // seconds. A crash and a non-zero exit code are told apart from success separately. Output
    // that is no image also ends as a null image.
    if (!rsvg.waitForFinished(60'000) || rsvg.exitStatus() != QProcess::NormalExit || rsvg.exitCode() != 0)
        return {};
    return QImage::fromData(rsvg.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
}

// The pixels of a that differ by more than threshold in a colour from
// every pixel within one of them in b, and those of b likewise: what is
// left once anti-aliasing and a glyph placed part of a pixel aside are
// allowed for.
int unmatchedPixels(const QImage &a, const QImage &b, int threshold)
{
    // Counts in one direction only, so the function runs it both ways. Take a white dot on black
    // that stands only in the first picture: forwards the dot finds no white neighbour and counts
    // 1, backwards the black pixel at its place finds black beside the dot and counts 0. A dot
    // only in the second picture is caught by the backward pass alone.
    const auto unmatched = [threshold](const QImage &from, const QImage &to) {
        int count = 0;
        for (int y = 0; y < from.height(); ++y) {
            for (int x = 0; x < from.width(); ++x) {
                const QRgb p = from.pixel(x, y);
                bool matched = false;
                // Searches the 3 by 3 block around the pixel and leaves both loops at the first
                // match.
                for (int dy = -1; dy <= 1 && !matched; ++dy) {
                    for (int dx = -1; dx <= 1 && !matched; ++dx) {
                        // Neighbours outside the picture are skipped, so a corner pixel has four
                        // candidates instead of nine. This also keeps the search within bounds if
                        // the two sizes differ.
                        if (!to.valid(x + dx, y + dy))
                            continue;
                        const QRgb q = to.pixel(x + dx, y + dy);
                        // The channel that differs most decides. At a threshold of 96, white
                        // against a grey of 160 differs by 95 and matches, while a grey of 158
                        // differs by 97 and does not.
                        matched = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                            std::abs(qBlue(p) - qBlue(q))}) <= threshold;
                    }
                }
                count += matched ? 0 : 1;
            }
        }
        return count;
    };
    return unmatched(a, b) + unmatched(b, a);
}

// More than anti-aliasing's half tones apart.
constexpr int kColourThreshold = 96;

} // namespace

// Test table columns hold their values by Qt metatype, and these declarations make the two types
// known to it.
Q_DECLARE_METATYPE(Drawing)
Q_DECLARE_METATYPE(zorvek::Signal)

class TestExports : public QObject {
    Q_OBJECT

private slots:
    void readsBackBitForBit_data();
    void readsBackBitForBit();
    void progressCountsUpToTheTotal();
    void cancelledSaveLeavesNoFile_data();
    void cancelledSaveLeavesNoFile();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void fileSizeLimitKeepsTheOldFile();
    void takesOnlyACompletedRun();
    void hostileTargets_data();
    void hostileTargets();
    void svgDrawsAsThePng_data();
    void svgDrawsAsThePng();
    void svgShapesAsTheRaster_data();
    void svgShapesAsTheRaster();
};

// Each row pairs the decimal separator with the field separator the save is expected to choose: a
// semicolon when the comma is taken by the decimals, a comma otherwise.
void TestExports::readsBackBitForBit_data()
{
    QTest::addColumn<QString>("decimalSeparator");
    QTest::addColumn<char>("fieldSeparator");
    QTest::addColumn<double>("step");
    QTest::newRow("comma") << "," << ';' << 1e-8;
    QTest::newRow("point") << "." << ',' << 3.3e-7;
    // U+066B takes two bytes in UTF-8, so this row fails if the separator is handled as a single
    // char.
    QTest::newRow("two-byte separator") << QString(QChar(0x066b)) << ',' << 2.5e-9;
}

// Checks each field twice: its text against the shortest form std::to_chars gives, and its value,
// bit for bit, against the double that was saved.
void TestExports::readsBackBitForBit()
{
    QFETCH(QString, decimalSeparator);
    QFETCH(char, fieldSeparator);
    QFETCH(double, step);
    const std::string separator = decimalSeparator.toStdString();
    const Columns columns = hardColumns(step);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("samples.csv"));
    QVERIFY(saveSamplesCsv(path, columns.samples(), separator));

    const QByteArray text = readAll(path);
    QVERIFY(text.endsWith('\n'));
    // The final newline is cut off first, or split would add an empty last line. What remains is
    // the header and one line per sample, 40,001 in all.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    QCOMPARE(lines.size(), qsizetype(columns.IL6.size()) + 1);
    QCOMPARE(lines[0], QByteArray("t (s)%1IL6 (A)%1IL7 (A)%1UC2 (V)").replace("%1", QByteArray(1, fieldSeparator)));

    for (std::size_t k = 0; k < columns.IL6.size(); ++k) {
        const QList<QByteArray> fields = lines[qsizetype(k) + 1].split(fieldSeparator);
        QCOMPARE(fields.size(), 4);
        // The time as a reader computes it: the index times the step, in double.
        const double expected[4] = {static_cast<double>(k) * step, columns.IL6[k], columns.IL7[k], columns.UC2[k]};
        for (int i = 0; i < 4; ++i) {
            // std::from_chars and std::to_chars know only the point as decimal separator, whatever
            // the locale, so the field is brought to that form before both checks.
            const std::string field = QByteArray(fields[i]).replace(separator.c_str(), ".").toStdString();
            // The shortest text that reads back as the same double.
            char reference[32];
            // Without a format or precision, to_chars writes the shortest text that reads back
            // exactly. The longest for a double has 24 characters, as in -1.7976931348623157e+308,
            // so 32 are enough. No terminating zero is written, hence the string built from two
            // pointers.
            const auto written = std::to_chars(reference, reference + sizeof reference, expected[i]);
            QCOMPARE(field, std::string(reference, written.ptr));
            double value = 0;
            const auto read = std::from_chars(field.data(), field.data() + field.size(), value);
            // from_chars stops quietly at the first character it cannot use, so the end pointer
            // must be checked too: "1.5x" would otherwise pass as 1.5.
            QVERIFY(read.ec == std::errc() && read.ptr == field.data() + field.size());
            QVERIFY2(sameBits(value, expected[i]), field.c_str());
        }
    }
}

void TestExports::progressCountsUpToTheTotal()
{
    const Columns columns = hardColumns(1e-8);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::size_t> counts;
    bool sameTotal = true;
    QVERIFY(saveSamplesCsv(dir.filePath(QStringLiteral("samples.csv")), columns.samples(), ",",
                           [&](std::size_t done, std::size_t total) {
                               counts.push_back(done);
                               // QVERIFY returns from the function it stands in, which does not
                               // suit a callback with a bool result. The outcome is gathered in a
                               // flag and verified after the save.
                               sameTotal = sameTotal && total == columns.IL6.size();
                               return true;
                           }));
    QVERIFY(sameTotal);
    // With a single report the order check below would hold for any value.
    QVERIFY2(counts.size() > 1, "one chunk only");
    QVERIFY(counts.front() > 0);
    // With less_equal as the comparison, is_sorted also rejects equal neighbours, so the counts
    // must rise strictly: 100, 200 passes and 100, 100 fails.
    QVERIFY(std::is_sorted(counts.begin(), counts.end(), std::less_equal<>()));
    QCOMPARE(counts.back(), columns.IL6.size());
}

void TestExports::cancelledSaveLeavesNoFile_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("atLastChunk");
    QTest::newRow("at the first chunk, new file") << false << false;
    QTest::newRow("at the first chunk, over an old file") << true << false;
    QTest::newRow("at the last chunk, over an old file") << true << true;
}

// The callback refuses to go on, either at its first call or once every row is reported done. In
// the last case all rows are through and the old file must still stay as it was.
void TestExports::cancelledSaveLeavesNoFile()
{
    QFETCH(bool, oldFile);
    QFETCH(bool, atLastChunk);
    const Columns columns = hardColumns(1e-8);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("samples.csv"));
    const QByteArray old("the old samples");
    if (oldFile)
        writeFile(path, old);

    bool cancelled = false;
    const bool saved = saveSamplesCsv(path, columns.samples(), ".", [&](std::size_t done, std::size_t total) {
        // Without atLastChunk the first call cancels. With it, calls return true until done
        // reaches total.
        cancelled = !atLastChunk || done == total;
        return !cancelled;
    });
    QVERIFY(!saved);
    // Shows that the false result came from the callback's refusal and not from a save that never
    // asked.
    QVERIFY(cancelled);
    // The whole folder is compared, so a partly written file under another name would be noticed
    // as well.
    QCOMPARE(entries(dir), oldFile ? QStringList{"samples.csv"} : QStringList());
    if (oldFile)
        QCOMPARE(readAll(path), old);
}

void TestExports::failuresLeaveNoFile_data()
{
    QTest::addColumn<QString>("path"); // relative: inside a FailingSaveFolder
    QTest::addColumn<QString>("reason");
    // An absolute path on sysfs, where not even root can create a file. The empty reason means
    // that the system's wording is left open, and only its presence is checked.
    QTest::newRow("uncreatable") << "/sys/samples.csv" << QString();
    // Comes after both addColumn calls because rows can only be added to columns that exist.
    addFailingSaveRows(QStringLiteral("samples.csv"));
}

void TestExports::failuresLeaveNoFile()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const FailingSaveFolder folder;
    QVERIFY(folder.isValid());
    const QDir &root = folder.root();
    // QDir::filePath returns an absolute path unchanged, so the /sys row is not moved into the
    // folder.
    const QString fullPath = root.filePath(path);
    const Columns columns = hardColumns(1e-8);

    // Stays empty if the save does not throw, and an empty message fails either check below.
    QString message;
    try {
        saveSamplesCsv(fullPath, columns.samples(), ",");
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }
    const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(fullPath);
    if (reason.isEmpty())
        QVERIFY2(message.startsWith(start) && message.size() > start.size(), qPrintable(message));
    else
        QCOMPARE(message, start + reason);
    QVERIFY(!QFileInfo(fullPath).isFile());
    // The folder must still hold its two entries, in name order, and the next checks look inside
    // both: nothing added to one, nothing changed in the other.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{"file", "folder"}));
    QVERIFY(QDir(root.filePath(QStringLiteral("folder"))).isEmpty());
    QCOMPARE(readAll(root.filePath(QStringLiteral("file"))), QByteArray("kept"));
}

// Lowers the process's file size limit around one save and expects the system's error, the old
// file intact and no partial file beside it.
void TestExports::fileSizeLimitKeepsTheOldFile()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's own files would meet the limit");
#endif
    // A file size limit fails a write even for root: here in the middle of
    // the file, after some chunks were written whole.
    const Columns columns = hardColumns(1e-8);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("samples.csv"));
    const QByteArray old("the old samples");
    writeFile(path, old);

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    limited.rlim_cur = 1'500'000;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG instead,
    // whose text is the "File too large" expected below. It is set before the limit so that no
    // write can meet the limit with the default action in place.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString message;
    std::size_t rowsDone = 0;
    try {
        saveSamplesCsv(path, columns.samples(), ",", [&](std::size_t done, std::size_t) {
            rowsDone = done;
            return true;
        });
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }
    // Limit and handler apply to the whole process, so both are put back before the checks, which
    // may leave the function early. The limit goes first, while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". File too large").arg(path));
    // Shows that the failure came between chunks: some rows were through, but not all.
    QVERIFY(rowsDone > 0 && rowsDone < columns.IL6.size());
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(dir), QStringList{"samples.csv"});
}

// Tries a state that never ran, one whose run threw, and one that completed. The first two must
// refuse to save and leave the old file alone.
void TestExports::takesOnlyACompletedRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("samples.csv"));
    writeFile(path, "old");

    // Before any run, and after a run that failed once it had sized the arrays.
    SimulationState never;
    SimulationState failed;
    BoxTexts boxes;
    boxes[Box::AnalysisTime] = "0,001";
    // Not a number, so RunTransient throws ConversionError. The same boxes serve the completed run
    // once this one is set to "1".
    boxes[Box::R6] = "abc";
    QVERIFY_THROWS_EXCEPTION(ConversionError, RunTransient(failed, boxes));
    for (const SimulationState *state : {&never, &failed}) {
        QVERIFY(state->samples(Signal::IL6).empty());
        QVERIFY_THROWS_EXCEPTION(NoSamplesToSaveError, saveSamplesCsv(path, *state, ","));
    }
    QCOMPARE(NoSamplesToSaveError().what(), "There are no samples to save: complete a run first");
    QCOMPARE(readAll(path), QByteArray("old"));

    // A completed run: samples 0 .. LastIndex of its own arrays, and its step.
    SimulationState completed;
    completed.IL6.assign(50, 1.0);
    completed.IL7.assign(50, 2.0);
    completed.UC2.assign(50, 3.0);
    boxes[Box::R6] = "1";
    RunTransient(completed, boxes);
    const std::span<const double> samples = completed.samples(Signal::IL6);
    QCOMPARE(samples.size(), std::size_t(completed.LastIndex) + 1);
    // Equal addresses show that samples() gives a view of the run's own arrays and not a copy, so
    // the view is valid only while those arrays are neither resized nor destroyed.
    QCOMPARE(samples.data(), completed.IL6.data());
    QCOMPARE(completed.samples(Signal::IL7).data(), completed.IL7.data());
    QCOMPARE(completed.samples(Signal::UC2).size(), samples.size());
    QVERIFY(saveSamplesCsv(path, completed, ","));
    const QList<QByteArray> rows = readAll(path).split('\n');
    // The file ends in a newline, so split gives the header, one row per sample and an empty last
    // piece: 3 samples make 5 pieces.
    QCOMPARE(rows.count(), qsizetype(samples.size()) + 2);
    // Sample 1's time is the run's own step.
    QCOMPARE(QByteArray(rows.at(2).split(';').at(0)).replace(',', '.').toDouble(), completed.IntegrationStep);
}

void TestExports::hostileTargets_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("reason"); // the system's, or empty when the save goes through
    QTest::newRow("character device") << Target::CharacterDevice << QString();
    QTest::newRow("FIFO") << Target::Fifo << QString();
    // Opening a socket's path fails with ENXIO, and this is that error's text. The next two rows
    // expect the texts of EISDIR and ELOOP in the same way.
    QTest::newRow("socket") << Target::Socket << "No such device or address";
    QTest::newRow("folder") << Target::Folder << "Is a directory";
    QTest::newRow("loop of links") << Target::LinkLoop << "Too many levels of symbolic links";
    QTest::newRow("link to a file of mode 0640") << Target::LinkToFile << QString();
    QTest::newRow("file of mode 0444, as root") << Target::ReadOnlyFile << QString();
    QTest::newRow("file of mode 0600") << Target::PrivateFile << QString();
    QTest::newRow("someone else's file, as root") << Target::OthersFile << QString();
}

// Puts the row's object at the path, records what lstat and stat say of it, saves over it, and
// compares the records. Rows with an empty reason expect the new bytes to arrive without the
// object changing its kind, mode or owner.
void TestExports::hostileTargets()
{
    QFETCH(Target, target);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("target"))).toStdString();
    const QString file = dir.filePath(QStringLiteral("file"));
    const QByteArray old("the old bytes");
    const bool root = geteuid() == 0;
    int reader = -1;
    int socketFd = -1;
    switch (target) {
    case Target::CharacterDevice:
        // The null device's numbers: a file in its place would be the fault.
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
        break;
    case Target::Fifo:
        QCOMPARE(mkfifo(path.c_str(), 0640), 0);
        // Open for reading first, so that the save's open does not wait.
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        break;
    case Target::Socket: {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly shorter, so that at least one of the zeros from the initialisation remains
        // behind the copied path as its end.
        QVERIFY(path.size() < sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        // Binding creates the socket's entry in the folder. Nothing listens on it, and the test
        // needs only the entry.
        QCOMPARE(bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        break;
    }
    case Target::Folder:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
        break;
    case Target::LinkLoop:
        // Two relative links that name each other: target leads to other and other back to target.
        QCOMPARE(symlink("other", path.c_str()), 0);
        QCOMPARE(symlink("target", QFile::encodeName(dir.filePath(QStringLiteral("other"))).constData()), 0);
        break;
    case Target::LinkToFile:
        writeFile(file, old);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QCOMPARE(symlink("file", path.c_str()), 0);
        break;
    case Target::ReadOnlyFile:
    case Target::PrivateFile:
    case Target::OthersFile:
        // Root may write a file of mode 0444 and give a file away, other users may not. The 0600
        // row therefore runs for everyone and the other two are skipped without root.
        if (target != Target::PrivateFile && !root)
            QSKIP("only root writes a file of mode 0444 or another user's");
        writeFile(QFile::decodeName(path.c_str()), old);
        // The mode is set after the file is written. Unlike a mode given at creation, chmod is not
        // reduced by the umask, so the file has exactly these bits.
        QCOMPARE(chmod(path.c_str(), target == Target::ReadOnlyFile  ? 0444
                                     : target == Target::PrivateFile ? 0600
                                                                     : 0604),
                 0);
        // The ids need no account behind them. They differ from root's, so a new file put in place
        // without restoring the owner would fail the uid and gid checks below.
        if (target == Target::OthersFile)
            QCOMPARE(chown(path.c_str(), 4242, 4343), 0);
        break;
    }
    struct stat before {};
    // lstat describes the entry itself, so for a link it records the link and not the file it
    // leads to.
    QCOMPARE(lstat(path.c_str(), &before), 0);
    struct stat beforeFollowed {};
    // stat follows links. It fails for the loop, and then there is no final file to compare.
    const bool followed = stat(path.c_str(), &beforeFollowed) == 0;
    const QStringList entriesBefore = entries(dir);

    // These 14 bytes fit easily into a pipe's buffer, so writing to the FIFO does not wait
    // although they are read only later.
    const QByteArray bytes("the new bytes\n");
    QString message;
    try {
        saveFile(bytes, FilePath::fromBytes(path));
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }
    QCOMPARE(message,
             reason.isEmpty()
                 ? QString()
                 : QStringLiteral("Cannot create file \"%1\". %2").arg(QFile::decodeName(path.c_str()), reason));

    // The path names what it named before, of the same kind and mode, and
    // nothing else is left in the folder.
    struct stat after {};
    QCOMPARE(lstat(path.c_str(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(entries(dir), entriesBefore);
    // Anything but a regular file, links included, must be the very same inode as before. A
    // regular file may have a new inode, which leaves a save free to replace it.
    if (!S_ISREG(before.st_mode)) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_rdev, before.st_rdev);
    }
    // Covers regular files reached directly or through the link: mode, owner and group are kept,
    // and the contents are the new bytes exactly when no error was expected.
    if (followed && S_ISREG(beforeFollowed.st_mode)) {
        struct stat afterFollowed {};
        QCOMPARE(stat(path.c_str(), &afterFollowed), 0);
        QCOMPARE(afterFollowed.st_mode, beforeFollowed.st_mode);
        QCOMPARE(afterFollowed.st_uid, beforeFollowed.st_uid);
        QCOMPARE(afterFollowed.st_gid, beforeFollowed.st_gid);
        QCOMPARE(readAll(QFile::decodeName(path.c_str())), reason.isEmpty() ? bytes : old);
    }
    if (reader >= 0) {
        // One byte more than expected, so that surplus data would show in the count: a correct
        // read fills 14 of 15 bytes, and chopped drops the spare one.
        QByteArray read(bytes.size() + 1, '\0');
        QCOMPARE(::read(reader, read.data(), read.size()), bytes.size());
        QCOMPARE(read.chopped(1), bytes);
        close(reader);
    }
    if (socketFd >= 0)
        close(socketFd);
}

void TestExports::svgDrawsAsThePng_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("e1");
    QTest::addColumn<Signal>("signal");
    QTest::addColumn<bool>("traced");
    QTest::newRow("the legend, the exact curve, its note and the cursors") << "5000"
                                                                           << "30" << Signal::IL6 << true;
    QTest::newRow("the voltage, under the verdict on an unstable step") << "20000"
                                                                        << "30" << Signal::UC2 << true;
    // The text of E1 is no number, so the run throws and there is no trace. It still appears in
    // the picture, with two control characters that XML 1.0 cannot hold and markup characters that
    // need escaping.
    QTest::newRow("no run, a box holding controls and markup") << "1"
                                                               << "3\x01\x1b<&>\"" << Signal::IL7 << false;
}

// Draws the full scope picture for the row's boxes, then checks the SVG twice: its text elements
// against the lines the picture is made of, and its rendering against the PNG.
void TestExports::svgDrawsAsThePng()
{
    QFETCH(QString, step);
    QFETCH(QString, e1);
    QFETCH(Signal, signal);
    QFETCH(bool, traced);
    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    boxes[Box::E1] = e1.toStdString();
    Runs runs;
    try {
        runs.integrate(boxes);
    } catch (const Error &) {
        // The picture after a failed run: the graticule, the legend and a readout without a trace.
    }
    const QSize size = kScopeClientSize;
    const ScopeInputs inputs = scopeInputsOf(boxes, 1000, 50, signal);
    ScopeOptions options;
    options.exactSolution = true;
    options.legend = true;
    options.cursors = startingCursors(size.width());
    const auto trace = traceLayer(runs, inputs, options, size.width());
    // Ties the row to its purpose: a run that failed unexpectedly would otherwise pass with a
    // picture lacking its curve.
    QCOMPARE(trace.has_value(), traced);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The font is set inside the drawing because each painter it is run on starts with its own
    // default font.
    const SavedPicture saved = saveAsPngAndSvg(folder, size, [&](QPainter &painter) {
        painter.setFont(scopeFont());
        paintScopePicture(painter, size, inputs, options, trace);
    });

    // Each line of the legend, the readout and the note is one text element
    // that holds all of it, the characters XML cannot hold replaced.
    const SvgTexts read = svgTextsOf(saved.svg);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // Titled as asked, the title escaped.
    QVERIFY(saved.svg.contains("<title>Рисунок &amp; &lt;проба&gt;</title>"));
    // The expected lines are gathered from the legend and the cursor readout, then from the exact
    // solution and the note when there is a trace.
    std::vector<std::string> lines = legendLines(inputs);
    const std::vector<std::string> readout =
        cursorReadoutLines(*options.cursors, trace ? &*trace : nullptr, size.width(), inputs);
    lines.insert(lines.end(), readout.begin(), readout.end());
    if (trace) {
        const std::vector<std::string> exact = cursorExactLines(*options.cursors, *trace, size.width(), inputs);
        lines.insert(lines.end(), exact.begin(), exact.end());
        for (const NoteLine &line : trace->note)
            lines.push_back(line.text);
        // Above the limit, the verdict and the limit follow Euler's error.
        QVERIFY(trace->note.size() >= (signal == Signal::UC2 ? 4U : 1U));
    }
    const QStringList contents = contentsOf(read.texts);
    for (QString line : asList(lines)) {
        // Applies the expected replacement to the reference line: the E1 text becomes 3, two
        // U+FFFD characters and then <&>". The markup stays as typed, since the parser has already
        // undone the escaping.
        for (QChar &c : line)
            c = c.unicode() < 0x20 ? QChar(QChar::ReplacementCharacter) : c;
        // Looks for the line as one whole element. The order and any further texts in the document
        // are not checked here.
        QVERIFY2(contents.contains(line), qPrintable(line + QStringLiteral("\n in: ") + contents.join(u'|')));
    }
    // The picture's faces, then a generic family, where any viewer has a
    // face; and among the faces one that is installed here.
    for (const SvgText &text : read.texts) {
        QCOMPARE(text.families, scopeFont().families() << QStringLiteral("sans-serif"));
        // The range runs from the second family to the one before sans-serif: of A, B, C,
        // sans-serif it tries B and C. With fewer than two named families it is empty and the
        // check fails.
        QVERIFY(std::any_of(text.families.begin() + 1, text.families.end() - 1, QFontDatabase::hasFamily));
    }

    // Drawn by librsvg, the document shows what the PNG shows.
    const QImage drawn = drawnByLibrsvg(saved.svgPath);
    QVERIFY2(!drawn.isNull(), "rsvg-convert drew nothing: is librsvg2-bin installed?");
    QCOMPARE(drawn.size(), size);
    // Left apart: the glyphs' edges, and the exact curve's dashes, which a
    // viewer measures along the curve and QPainter along its columns.
    const int unmatched = unmatchedPixels(saved.png, drawn, kColourThreshold);
    // The bound is one pixel in 120, so 640 by 480 would have to stay below 2560. The count covers
    // both directions, so one place can add to it twice.
    QVERIFY2(unmatched < size.width() * size.height() / 120, qPrintable(QString::number(unmatched)));
}

// Each row is a small drawing for a 128 by 48 canvas, the texts expected in the SVG, and the count
// of unmatched pixels allowed.
void TestExports::svgShapesAsTheRaster_data()
{
    QTest::addColumn<Drawing>("drawing");
    QTest::addColumn<QStringList>("texts"); // the document's text elements
    QTest::addColumn<int>("unmatched");     // pixels the glyphs' edges may leave apart
    // The lambda is wrapped in Drawing because a table cell must have exactly its column's type,
    // and a bare lambda has a type of its own.
    QTest::newRow("lines of one and two pixels, flat and square ends") << Drawing([](QPainter &p) {
        p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPoint(4, 4), QPoint(40, 4));
        p.drawLine(QPoint(6, 8), QPoint(6, 40));
        p.drawLine(QPoint(24, 26), QPoint(60, 44));
        p.setPen(QPen(Qt::yellow, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPoint(10, 12), QPoint(90, 12));
        p.drawLine(QPoint(12, 16), QPoint(12, 44));
        // A pen made from just a colour and a width has square caps, which extend each end by half
        // the width. The pens above ask for flat ends.
        p.setPen(QPen(Qt::cyan, 1));
        p.drawLine(QPoint(20, 20), QPoint(100, 20));
        p.drawLine(QPoint(20, 24), QPoint(20, 44));
    }) << QStringList() << 0;
    QTest::newRow("dashes from an offset, level and upright") << Drawing([](QPainter &p) {
        QPen pen(QColor(255, 96, 255), 1, Qt::SolidLine, Qt::FlatCap);
        pen.setDashPattern({3, 3});
        // Dash lengths and offset are in pen widths, here pixels. An offset of 3 skips the first
        // dash, so the line starts at x = 2 with a gap and its first dash begins near x = 5.
        pen.setDashOffset(3);
        p.setPen(pen);
        p.drawLine(QPoint(2, 10), QPoint(120, 10));
        p.setPen(QPen(Qt::cyan, 1, Qt::DashLine, Qt::FlatCap));
        p.drawLine(QPoint(30, 3), QPoint(30, 45));
    }) << QStringList() << 0;
    QTest::newRow("a framed box of translucent black over lines") << Drawing([](QPainter &p) {
        p.setPen(QPen(Qt::green, 1, Qt::SolidLine, Qt::FlatCap));
        for (int y = 2; y < 48; y += 4)
            p.drawLine(QPoint(0, y), QPoint(128, y));
        const QRect box(8, 8, 60, 30);
        // Alpha 176 of 255 lets 79 parts of what lies beneath through, so the green lines stay
        // faintly visible inside the box.
        p.fillRect(box, QColor(0, 0, 0, 176));
        p.setPen(QPen(QColor(224, 224, 224), 1));
        // A one-pixel outline covers one pixel more than the rectangle's width and height. Taking
        // one off each puts the frame on the outermost pixels of the filled box.
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }) << QStringList() << 0;
    QTest::newRow("a stepped polyline and its first point") << Drawing([](QPainter &p) {
        QPolygon points;
        // x runs from 10 to 109 and y within 24 ± 18, so the curve stays on the canvas. Rounding
        // to whole pixels makes the steps.
        for (int c = 0; c < 100; ++c)
            points << QPoint(10 + c, 24 + static_cast<int>(std::lround(18 * std::sin(c / 9.0))));
        p.setPen(QPen(Qt::green, 1, Qt::SolidLine, Qt::FlatCap));
        p.drawPolyline(points);
        p.setPen(QPen(Qt::red, 1, Qt::SolidLine, Qt::FlatCap));
        // In SVG a line of zero length with flat ends paints nothing, so a point cannot simply be
        // written as such a line.
        p.drawPoint(QPoint(4, 4));
    }) << QStringList() << 0;
    QTest::newRow("curves, antialiased, filled and stroked") << Drawing([](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 40, 40));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(QRectF(8, 6, 40, 34));
        QPainterPath wave(QPointF(56, 40));
        wave.cubicTo(QPointF(70, 0), QPointF(90, 48), QPointF(120, 8));
        // drawPath would otherwise fill the open wave with the ellipse's brush.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(96, 224, 255), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wave);
    }) << QStringList() << 0;
    QTest::newRow("clipped, moved and scaled") << Drawing([](QPainter &p) {
        // Set before the transformation, so the clip is in canvas pixels: 8 to 67 across and 8 to
        // 37 down.
        p.setClipRect(QRect(8, 8, 60, 30));
        p.translate(4, 2);
        // Together with the move, a point (x, y) lands on (4 + 2x, 2 + 2y). The pen scales too, so
        // the line at y = 6 is two pixels thick around row 14, and the clip cuts it off at x = 68.
        p.scale(2, 2);
        p.fillRect(QRectF(0, 0, 20, 20), QColor(40, 40, 255));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(0, 6), QPointF(60, 6));
        // The transformation stays while the clip goes, so the last line lands around row 42 and
        // runs uncut from x = 4 to 124.
        p.setClipping(false);
        p.drawLine(QPointF(0, 20), QPointF(60, 20));
    }) << QStringList() << 0;
    QTest::newRow("an image") << Drawing([](QPainter &p) {
        // The factors keep the colours in range, at most 248 in red and 230 in green, while blue
        // alternates between 0 and 255 from pixel to pixel.
        QImage image(32, 24, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 8, y * 10, (x + y) % 2 * 255));
        p.drawImage(QPoint(10, 10), image);
    }) << QStringList() << 0;
    QTest::newRow("text in pieces of several scripts and faces, on an opaque background") << Drawing([](QPainter &p) {
        p.setFont(scopeFont());
        p.setPen(Qt::white);
        // Opaque mode fills the area behind the glyphs, so the SVG must carry a background for
        // this text and none for those after it.
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(QColor(0, 0, 160));
        p.drawText(QPoint(2, 14), QStringLiteral("h = 5000 × 10⁻⁸ с"));
        p.setBackgroundMode(Qt::TransparentMode);
        // Holds a narrow no-break space, which must come back from the document as that very
        // character.
        p.drawText(QPoint(2, 30), QStringLiteral("E1 = −0,5\u202fВ"));
        // Two separate calls close together on one baseline must stay two text elements, as the
        // expected list shows.
        p.drawText(QPoint(70, 44), QStringLiteral("Ωx"));
        p.drawText(QPoint(86, 44), QStringLiteral("y"));
    }) << QStringList{"h = 5000 × 10⁻⁸ с", "E1 = −0,5\u202fВ", "Ωx", "y"} << 64;
}

// The engine that writes the SVG draws what QPainter draws on a raster,
// as a viewer shows it.
void TestExports::svgShapesAsTheRaster()
{
    QFETCH(Drawing, drawing);
    QFETCH(QStringList, texts);
    QFETCH(int, unmatched);
    const QSize size(128, 48);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const SavedPicture saved = saveAsPngAndSvg(folder, size, drawing);
    const SvgTexts read = svgTextsOf(saved.svg);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // Exact list in order of drawing, so shape rows with an empty list also show that no text
    // element is written.
    QCOMPARE(contentsOf(read.texts), texts);
    const QImage drawn = drawnByLibrsvg(saved.svgPath);
    QVERIFY2(!drawn.isNull(), "rsvg-convert drew nothing: is librsvg2-bin installed?");
    QCOMPARE(drawn.size(), size);
    const int found = unmatchedPixels(saved.png, drawn, kColourThreshold);
    // A limit of 0 still leaves room for the one-pixel shift and the colour threshold that
    // unmatchedPixels allows.
    QVERIFY2(found <= unmatched, qPrintable(QString::number(found)));
}

// Supplies main() with the application object that fonts and text painting need. The include below
// brings in the moc output, required here because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestExports)
#include "tst_exports.moc"
