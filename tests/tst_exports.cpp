/*
 * Saves sample columns to CSV and raw bytes to files in temporary folders, then reads the disk
 * back to check what a save leaves behind. hardColumns() builds the rows that most tests export
 * through saveSamplesCsv(), and its result is compared field by field, counted by progress calls,
 * or interrupted. The interrupted and failing cases end with the same check: the folder holds what
 * it held before, old bytes included. The last test drives saveFile() directly against devices,
 * links and files of different owners and modes. Process-wide settings such as the file size limit
 * are put back before the checks that follow.
 */
#include "exports/SampleFile.h"
#include "files/BmpFile.h"
#include "files/FilePath.h"
#include "files/SaveFile.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/SampleTable.h"
#include "model/Transient.h"
#include "tests/Fixtures.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <bit>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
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
    // Entry k of each vector belongs to sample k, so the three must be of equal length: samples()
    // takes its last index from IL6 alone.
    std::vector<double> IL6;
    std::vector<double> IL7;
    std::vector<double> UC2;
    double step = 0;

    // A completed run of these samples.
    Run samples() const
    {
        // LastIndex is the index of the last sample, not a count: 40,000 values give 39,999, and
        // an empty IL6 would give -1.
        Run run;
        run.IL6 = IL6;
        run.IL7 = IL7;
        run.UC2 = UC2;
        run.IntegrationStep = step;
        run.LastIndex = static_cast<std::int32_t>(IL6.size()) - 1;
        return run;
    }
};

// Gives 40,000 rows. IL6 starts with the hard list and goes on with magnitudes spread evenly over
// the decades 1e-18 to 1e18, IL7 takes random bit patterns, and UC2 starts with the hard list
// reversed, so that a hard value also meets other neighbours in its row.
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
    // A fixed seed keeps the generator's sequence the same from run to run, so a failing row can
    // be found again.
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> decade(-18, 18);
    for (std::size_t k = 0; k < 40'000; ++k) {
        // Past the hard list, odd rows are negative and even rows positive, so the minus sign is
        // met at many magnitudes.
        const double value = k < hard.size() ? hard[k] : std::pow(10.0, decade(random)) * (k % 2 != 0 ? -1 : 1);
        // Any 64 bits can be read as a double, but some patterns are infinities or NaNs; these are
        // drawn again, so IL7 holds finite numbers from the whole range, subnormals included.
        double pattern = 0;
        do
            pattern = std::bit_cast<double>(random());
        while (!std::isfinite(pattern));
        columns.IL6.push_back(value);
        columns.IL7.push_back(pattern);
        // Row 0 takes the last hard value, row 1 the one before it, and so on; after the list UC2
        // is -3 times IL6.
        columns.UC2.push_back(k < hard.size() ? hard[hard.size() - 1 - k] : -value * 3);
    }
    return columns;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers compare
// with bytes that are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QtTest checks return from the function they stand in, so a failure here is recorded but the
// calling test still goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden names are listed too, so a temporary file left behind under a dotted name would be
// noticed.
QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Compares representations because == takes 0.0 and -0.0 for equal, and both are among the
// samples.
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

} // namespace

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
};

// The field separator follows from the decimal one: with a decimal comma the fields are parted by
// semicolons, otherwise by commas. The last row's separator, U+066B, takes two bytes in UTF-8, so
// it cannot be handled as one char.
void TestExports::readsBackBitForBit_data()
{
    QTest::addColumn<QString>("decimalSeparator");
    QTest::addColumn<char>("fieldSeparator");
    QTest::addColumn<double>("step");
    QTest::newRow("comma") << "," << ';' << 1e-8;
    QTest::newRow("point") << "." << ',' << 3.3e-7;
    QTest::newRow("two-byte separator") << QString(QChar(0x066b)) << ',' << 2.5e-9;
}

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
    // Without the chop, the final newline would add an empty last element. What remains is the
    // header and 40,000 rows, 40,001 lines.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    QCOMPARE(lines.size(), qsizetype(columns.IL6.size()) + 1);
    QCOMPARE(lines[0], QByteArray("t (s)%1IL6 (A)%1IL7 (A)%1UC2 (V)").replace("%1", QByteArray(1, fieldSeparator)));

    for (std::size_t k = 0; k < columns.IL6.size(); ++k) {
        const QList<QByteArray> fields = lines[qsizetype(k) + 1].split(fieldSeparator);
        QCOMPARE(fields.size(), 4);
        // The time as a reader computes it: the index times the step, in double.
        const double expected[4] = {static_cast<double>(k) * step, columns.IL6[k], columns.IL7[k], columns.UC2[k]};
        for (int i = 0; i < 4; ++i) {
            const std::string field = QByteArray(fields[i]).replace(separator.c_str(), ".").toStdString();
            // The shortest text that reads back as the same double.
            char reference[32];
            // to_chars writes no terminating zero, so the text ends at written.ptr. Its shortest
            // form of a double takes at most 24 characters, which fit the 32 here.
            const auto written = std::to_chars(reference, reference + sizeof reference, expected[i]);
            QCOMPARE(field, std::string(reference, written.ptr));
            double value = 0;
            const auto read = std::from_chars(field.data(), field.data() + field.size(), value);
            // Checking the end pointer too makes sure that the whole field was a number;
            // from_chars alone would accept a number followed by other text.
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
                               sameTotal = sameTotal && total == columns.IL6.size();
                               return true;
                           }));
    QVERIFY(sameTotal);
    QVERIFY2(counts.size() > 1, "one chunk only");
    QVERIFY(counts.front() > 0);
    // With less_equal as the order, a pair of equal neighbours counts as unsorted, so the counts
    // must rise strictly: 100, 200 passes and 100, 100 does not.
    QVERIFY(std::is_sorted(counts.begin(), counts.end(), std::less_equal<>()));
    // The last call reports all the rows, which is also what lets the cancel test recognise the
    // last chunk.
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
        // Without atLastChunk the first call already cancels. With it, calls are let through until
        // done equals total, so all the rows have been handed over and the old file must still be
        // in place.
        cancelled = !atLastChunk || done == total;
        return !cancelled;
    });
    QVERIFY(!saved);
    QVERIFY(cancelled);
    // A cancelled save returns false rather than throwing, and leaves neither a new file nor a
    // temporary one beside the old.
    QCOMPARE(entries(dir), oldFile ? QStringList{"samples.csv"} : QStringList());
    if (oldFile)
        QCOMPARE(readAll(path), old);
}

void TestExports::failuresLeaveNoFile_data()
{
    QTest::addColumn<QString>("path"); // relative: inside a FailingSaveFolder
    QTest::addColumn<QString>("reason");
    QTest::newRow("uncreatable") << "/sys/samples.csv" << QString();
    addFailingSaveRows(QStringLiteral("samples.csv"));
}

void TestExports::failuresLeaveNoFile()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const FailingSaveFolder folder;
    QVERIFY(folder.isValid());
    const QDir &root = folder.root();
    // QDir::filePath() returns an absolute path unchanged, so the row with /sys stays outside the
    // folder while the relative rows land inside it.
    const QString fullPath = root.filePath(path);
    const Columns columns = hardColumns(1e-8);

    QString message;
    try {
        saveSamplesCsv(fullPath, columns.samples(), ",");
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }
    // If nothing was thrown the message stays empty and fails both comparisons below. An empty
    // reason means that the system's words are not fixed for that row, only that some must follow
    // the prefix.
    const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(fullPath);
    if (reason.isEmpty())
        QVERIFY2(message.startsWith(start) && message.size() > start.size(), qPrintable(message));
    else
        QCOMPARE(message, start + reason);
    QVERIFY(!QFileInfo(fullPath).isFile());
    // The fixture's folder must end as it began: a file holding "kept", an empty folder and
    // nothing else.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{"file", "folder"}));
    QVERIFY(QDir(root.filePath(QStringLiteral("folder"))).isEmpty());
    QCOMPARE(readAll(root.filePath(QStringLiteral("file"))), QByteArray("kept"));
}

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
    // Only the soft limit is lowered, so the process may raise it again. The limit is met inside
    // the data if the 40,000 rows average more than 37.5 bytes, as 40,000 x 37.5 = 1,500,000.
    limited.rlim_cur = 1'500'000;
    // Going past the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write fail with EFBIG, which the save can report, so this must come before the limit is
    // set.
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
    // Undone before any check, since a failing check returns at once and would leave the limit on
    // the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". File too large").arg(path));
    // The count from the last progress call shows that the failure came after some rows were done
    // and before all of them were.
    QVERIFY(rowsDone > 0 && rowsDone < columns.IL6.size());
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(dir), QStringList{"samples.csv"});
}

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
    boxes[Box::R6] = "abc";
    QVERIFY_THROWS_EXCEPTION(ConversionError, RunTransient(failed, boxes));
    // A state without a completed run gives an empty span, and the save refuses it before it
    // touches the file already there.
    for (const SimulationState *state : {&never, &failed}) {
        QVERIFY(state->samples(Signal::IL6).empty());
        QVERIFY_THROWS_EXCEPTION(NoSamplesToSaveError, saveSamplesCsv(path, *state, ","));
    }
    QCOMPARE(NoSamplesToSaveError().what(), "There are no samples to save: complete a run first");
    QCOMPARE(readAll(path), QByteArray("old"));

    // A completed run: samples 0 .. LastIndex of its own arrays, and its step.
    SimulationState completed;
    // The arrays hold 50 old values before this run. The spans must still start at the arrays' own
    // first elements, so nothing is copied, and be LastIndex + 1 long.
    completed.IL6.assign(50, 1.0);
    completed.IL7.assign(50, 2.0);
    completed.UC2.assign(50, 3.0);
    boxes[Box::R6] = "1";
    RunTransient(completed, boxes);
    const std::span<const double> samples = completed.samples(Signal::IL6);
    QCOMPARE(samples.size(), std::size_t(completed.LastIndex) + 1);
    QCOMPARE(samples.data(), completed.IL6.data());
    QCOMPARE(completed.samples(Signal::IL7).data(), completed.IL7.data());
    QCOMPARE(completed.samples(Signal::UC2).size(), samples.size());
    QVERIFY(saveSamplesCsv(path, completed, ","));
    const QList<QByteArray> rows = readAll(path).split('\n');
    // Two more than the samples: the header, and the empty piece after the final newline. Sample 0
    // is therefore row 1 and sample 1 is row 2.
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
    QTest::newRow("socket") << Target::Socket << "No such device or address";
    QTest::newRow("folder") << Target::Folder << "Is a directory";
    QTest::newRow("loop of links") << Target::LinkLoop << "Too many levels of symbolic links";
    QTest::newRow("link to a file of mode 0640") << Target::LinkToFile << QString();
    QTest::newRow("file of mode 0444, as root") << Target::ReadOnlyFile << QString();
    QTest::newRow("file of mode 0600") << Target::PrivateFile << QString();
    QTest::newRow("someone else's file, as root") << Target::OthersFile << QString();
}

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
        // Binding an AF_UNIX socket to a path creates the socket file there; opening such a file
        // fails with ENXIO, the reason expected for this row.
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(path.size() < sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        QCOMPARE(bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        break;
    }
    case Target::Folder:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
        break;
    case Target::LinkLoop:
        // Target points to other and other back to target, so resolving either name never ends and
        // the system gives ELOOP.
        QCOMPARE(symlink("other", path.c_str()), 0);
        QCOMPARE(symlink("target", QFile::encodeName(dir.filePath(QStringLiteral("other"))).constData()), 0);
        break;
    case Target::LinkToFile:
        writeFile(file, old);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // The link's text is relative, so it is resolved in the link's own folder, where the file
        // was just written.
        QCOMPARE(symlink("file", path.c_str()), 0);
        break;
    case Target::ReadOnlyFile:
    case Target::PrivateFile:
    case Target::OthersFile:
        if (target != Target::PrivateFile && !root)
            QSKIP("only root writes a file of mode 0444 or another user's");
        writeFile(QFile::decodeName(path.c_str()), old);
        // Mode and owner are changed after the old bytes are in. Each of the three cases has a
        // mode of its own, so a save that applied a default mode would show.
        QCOMPARE(chmod(path.c_str(), target == Target::ReadOnlyFile  ? 0444
                                     : target == Target::PrivateFile ? 0600
                                                                     : 0604),
                 0);
        if (target == Target::OthersFile)
            QCOMPARE(chown(path.c_str(), 4242, 4343), 0);
        break;
    }
    struct stat before {};
    // lstat() describes what stands at the path itself, the link if it is one, while stat()
    // follows links. The loop is the case where following fails, so followed is false there.
    QCOMPARE(lstat(path.c_str(), &before), 0);
    struct stat beforeFollowed {};
    const bool followed = stat(path.c_str(), &beforeFollowed) == 0;
    const QStringList entriesBefore = entries(dir);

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
    // Whatever is not a regular file must be the very same object afterwards, by inode and device
    // number. For regular files the inode is not compared, so a save may put a new file in the old
    // one's place.
    if (!S_ISREG(before.st_mode)) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_rdev, before.st_rdev);
    }
    // Reached by the plain files and by the link to a file: the data is new, but mode, owner and
    // group are those of the file before.
    if (followed && S_ISREG(beforeFollowed.st_mode)) {
        struct stat afterFollowed {};
        QCOMPARE(stat(path.c_str(), &afterFollowed), 0);
        QCOMPARE(afterFollowed.st_mode, beforeFollowed.st_mode);
        QCOMPARE(afterFollowed.st_uid, beforeFollowed.st_uid);
        QCOMPARE(afterFollowed.st_gid, beforeFollowed.st_gid);
        QCOMPARE(readAll(QFile::decodeName(path.c_str())), reason.isEmpty() ? bytes : old);
    }
    if (reader >= 0) {
        // One byte more than the 14 expected is asked for, so extra output would show in the
        // count; the unused last byte is then cut off. The scope in ::read picks the system call
        // over the local array.
        QByteArray read(bytes.size() + 1, '\0');
        QCOMPARE(::read(reader, read.data(), read.size()), bytes.size());
        QCOMPARE(read.chopped(1), bytes);
        close(reader);
    }
    if (socketFd >= 0)
        close(socketFd);
}

QTEST_APPLESS_MAIN(TestExports)
#include "tst_exports.moc"
