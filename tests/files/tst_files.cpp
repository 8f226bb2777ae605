// Every file we write: the BMP encoder's bytes, and SaveFile's new file that
// takes the target's place only once whole, its failures and their messages,
// and the temporary names that no write leaves behind.

#include "files/BmpFile.h"
#include "files/SaveFile.h"
#include "files/Temporaries.h"
#include "tests/Fixtures.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zorvek;
using namespace zorvek::testing;

namespace {

// These tests check saved files by what is left on disk: the bytes, the error text and the names
// in a temporary folder. The BMP tests compare encodeBmp's output with known bytes and with what
// Qt reads back. The save tests run saveBmp, saveFile or SaveFile in a fresh folder, then check
// both the target and its neighbours. The signal and stale-name tests fork a WriterProcess that
// stops halfway through a save, so the parent can look at the temporary, end the child or let it
// commit. A writer must report that it is writing before its temporary is looked for.
QStringList everythingIn(const QString &folder)
{
    // Hidden matters here because the temporaries' names start with a dot and would otherwise not
    // be listed. QDir sorts by name by default, so callers can compare the result with an ordered
    // list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The one name in folder besides file, or none when there is not one.
QString onlyOtherThan(const QString &folder, const QString &file)
{
    // removeAll runs first and returns how many entries it took out, so size() counts what is
    // left. With out.csv and one temporary it removes 1 and leaves 1; if file itself is missing
    // the result is empty, even when another name is there.
    QStringList others = everythingIn(folder);
    return others.removeAll(file) == 1 && others.size() == 1 ? others.front() : QString();
}

// A write in a process of its own under a temporary name from the start, as
// where the file system has no nameless files, with the signals that end a
// process removing that name. It stops once a megabyte is written, until it
// is told to commit or is ended.
class WriterProcess {
public:
    // The tests also compare this with the size of the temporary and of the committed file, so it
    // must stay the exact number of bytes the child writes.
    static constexpr qint64 kWritten = 1 << 20;

    explicit WriterProcess(const QString &path)
    {
        // Two one-way pipes: the child reports on ready that its data is written, and the parent
        // says on go that it may commit.
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return;
        // The child never returns from writeThenWait, so only the parent runs the rest of the
        // constructor.
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(go[1]);
            writeThenWait(path, ready[1], go[0]);
        }
        // The parent has to drop its copy of this end. Once the child holds the only one, a child
        // that exits early gives the read below an end of file, where it would otherwise block for
        // good.
        close(ready[1]);
        close(go[0]);
        m_go = go[1];
        char byte = 0;
        m_writing = m_pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;
    ~WriterProcess()
    {
        // Only a child not yet reaped has a positive pid here. The check also keeps -1 away from
        // kill, which would take it to mean every process the caller may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_go >= 0)
            close(m_go);
    }

    // False when a pipe, the fork or the child's write failed. Check it before commit or endWith,
    // since both need a running child.
    bool isWriting() const { return m_writing; }
    pid_t pid() const { return m_pid; }

    // Whether it committed and exited cleanly.
    bool commit()
    {
        if (::write(m_go, "c", 1) != 1)
            return false;
        // reap() fills m_status and && evaluates left to right, so the exit code is read from the
        // fresh status.
        return WIFEXITED(reap()) && WEXITSTATUS(m_status) == 0;
    }

    // The signal that ended it once it was sent signal, or 0.
    int endWith(int signal)
    {
        // Needs a child that has not been reaped: m_pid is -1 afterwards, so this can be called
        // once per writer and not after commit.
        kill(m_pid, signal);
        // A child that catches the signal and then exits normally yields 0, so the caller sees the
        // signal's number only if the process really died of it.
        return WIFSIGNALED(reap()) ? WTERMSIG(m_status) : 0;
    }

private:
    [[noreturn]] static void writeThenWait(const QString &path, int ready, int go)
    {
        // The test's own handlers make way for the program's.
        for (const int signal : {SIGHUP, SIGINT, SIGTERM})
            std::signal(signal, SIG_DFL);
        // Installed before the temporary exists, so a signal sent after the ready byte finds the
        // handlers in place.
        removeTemporariesOnSignals();
        try {
            SaveFile file(path, SaveFile::NewFile::Named);
            const std::string block(kWritten, 'n');
            file.write(block.data(), block.size());
            char byte = 'w';
            // The ready byte follows the whole write, so the parent can rely on the temporary's
            // full size. The read then blocks; if the parent goes away it returns 0 at end of
            // file, and the child leaves without committing.
            if (::write(ready, &byte, 1) == 1 && read(go, &byte, 1) == 1) {
                file.commit();
                // _exit skips the exit handlers and the stdio buffers inherited from the test
                // process, which would otherwise run or be flushed a second time.
                _exit(0);
            }
        } catch (...) {
        }
        _exit(1);
    }

    // The status it ended with; killed after ten seconds.
    int reap()
    {
        // waitpid gives 0 while the child runs and its pid once it is reaped, which ends the loop.
        // 1000 rounds of 10 ms make the ten seconds. After a successful reap the call below
        // returns -1, not 0, so the kill is skipped.
        for (int i = 0; i < 1000 && waitpid(m_pid, &m_status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(m_pid, &m_status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
        }
        // Tells the destructor that there is no child left to kill or wait for.
        m_pid = -1;
        return m_status;
    }

    pid_t m_pid = -1;
    int m_go = -1;
    // The raw status from waitpid, to be read through the W... macros and not as an exit code.
    int m_status = 0;
    bool m_writing = false;
};

} // namespace

// QtTest runs initTestCase first, then the other slots in turn; a slot with a _data partner runs
// once for each row that partner adds.
class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bmpHeaders();
    void bmpRowPadding_data();
    void bmpRowPadding();
    void saveReplacesWholeFile();
    void saveFailures_data();
    void saveFailures();
    void failedWriteKeepsOldFile();
    void pathInTheMessageIsIsolated();
    void longNames_data();
    void longNames();
    void signalRemovesTheTemporary_data();
    void signalRemovesTheTemporary();
    void staleTemporaries_data();
    void staleTemporaries();
};

void TestFiles::initTestCase()
{
    // The system's failure texts are compared in English.
    std::setlocale(LC_MESSAGES, "C");
}

void TestFiles::bmpHeaders()
{
    // 2 x 3 pixels: rows of 6 bytes padded to 8, bottom row first, BGR.
    QImage image(2, 3, QImage::Format_RGB32);
    // All eighteen channel values differ, with the high digit giving the row, so a swapped
    // channel, column or row changes the bytes.
    image.setPixel(0, 0, qRgb(0x01, 0x02, 0x03));
    image.setPixel(1, 0, qRgb(0x04, 0x05, 0x06));
    image.setPixel(0, 1, qRgb(0x11, 0x12, 0x13));
    image.setPixel(1, 1, qRgb(0x14, 0x15, 0x16));
    image.setPixel(0, 2, qRgb(0x21, 0x22, 0x23));
    image.setPixel(1, 2, qRgb(0x24, 0x25, 0x26));

    const QByteArray expected = QByteArray::fromHex("424d"         // "BM"
                                                    "4e000000"     // file size, 78
                                                    "00000000"     // reserved
                                                    "36000000"     // pixels at 54
                                                    "28000000"     // information header size, 40
                                                    "02000000"     // width
                                                    "03000000"     // height, bottom-up
                                                    "0100"         // planes
                                                    "1800"         // bits per pixel
                                                    "00000000"     // uncompressed
                                                    "18000000"     // pixel bytes, 24
                                                    "c40e0000"     // 3780 px/m
                                                    "c40e0000"     // 3780 px/m
                                                    "00000000"     // colours used
                                                    "00000000"     // important colours
                                                    "232221262524" // bottom row
                                                    "0000"
                                                    "131211161514"
                                                    "0000"
                                                    "030201060504" // top row
                                                    "0000");
    QCOMPARE(encodeBmp(image).toHex(), expected.toHex());

    // Other formats are written as their colours.
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
    QCOMPARE(encodeBmp(indexed).toHex(), expected.toHex());
}

void TestFiles::bmpRowPadding_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The width times 3, rounded up to a multiple of 4: 517 pixels take 1551 bytes, so a row is
    // 1552.
    QTest::addColumn<int>("rowBytes");

    QTest::newRow("one pixel") << 1 << 1 << 4;
    QTest::newRow("three bytes of padding") << 5 << 2 << 16;
    QTest::newRow("no padding") << 4 << 3 << 12;
    QTest::newRow("one byte of padding") << 3 << 7 << 12;
    QTest::newRow("design size") << 517 << 323 << 1552;
}

void TestFiles::bmpRowPadding()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rowBytes);

    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x + 3 * y) % 256));

    const QByteArray bmp = encodeBmp(image);
    // Reads a 32-bit header field at a byte offset: 2 is the file size, 18 the width, 22 the
    // height and 34 the size of the pixel data.
    const auto field = [&bmp](int at) { return qFromLittleEndian<quint32>(bmp.constData() + at); };
    // 54 is the 14-byte file header plus the 40-byte information header.
    QCOMPARE(bmp.size(), 54 + rowBytes * height);
    QCOMPARE(field(2), quint32(bmp.size()));
    QCOMPARE(field(18), quint32(width));
    QCOMPARE(field(22), quint32(height));
    QCOMPARE(field(34), quint32(rowBytes * height));
    // Looks at the bytes between the last pixel and the row's end. For width 517 that is byte 1551
    // alone; for width 4 the inner loop has nothing to do.
    for (int row = 0; row < height; ++row)
        for (int at = width * 3; at < rowBytes; ++at)
            QCOMPARE(bmp.at(54 + row * rowBytes + at), '\0');

    // Qt's own reader decodes the bytes, which checks row order and colours independently of the
    // encoder.
    const QImage read = QImage::fromData(bmp, "BMP");
    QCOMPARE(read.size(), image.size());
    // The reader chooses its own pixel format, so the picture is brought back to RGB32 before the
    // comparison.
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), image);
}

void TestFiles::saveReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("scope.bmp"));
    {
        // The old content is far longer than the new picture's 78 bytes, so writing over it in
        // place without truncating would leave a tail of x. The inner scope closes the file before
        // the save.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100'000, 'x'));
    }
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    saveBmp(image, path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), encodeBmp(image));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"scope.bmp"});
}

void TestFiles::saveFailures_data()
{
    QTest::addColumn<QString>("relativePath"); // inside a FailingSaveFolder
    QTest::addColumn<QString>("reason");

    addFailingSaveRows(QStringLiteral("a.bmp"));
}

void TestFiles::saveFailures()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, reason);

    const FailingSaveFolder folder;
    QVERIFY(folder.isValid());
    const QDir &root = folder.root();

    const QString path = root.filePath(relativePath);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    try {
        saveBmp(image, path);
        QFAIL("saved");
    } catch (const FileCreateError &error) {
        QCOMPARE(QString::fromStdString(error.what()),
                 QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }

    // A refused save must leave the folder's listed entries, the empty subfolder and the existing
    // file's content as they were.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"file", "folder"}));
    QVERIFY(QDir(root.filePath(QStringLiteral("folder"))).isEmpty());
    QFile file(root.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
}

void TestFiles::failedWriteKeepsOldFile()
{
    // A file size limit fails the write even for root. The picture is
    // smaller than a write buffer, so the failure must not wait for commit.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("scope.bmp"));
    const QByteArray old("the old picture");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // Rows of 60 bytes need no padding, so 20 of them and the 54 header bytes make 1254, which is
    // over the limit of 1000 set below.
    QImage image(20, 20, QImage::Format_RGB32); // 1254 bytes
    image.fill(Qt::green);

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    limited.rlim_cur = 1000;
    // By default SIGXFSZ would end the test process. Ignored, it leaves a write that starts at the
    // limit to fail with EFBIG, whose text the message carries.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString message;
    try {
        saveBmp(image, path);
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }
    // The limit and the handler are restored before any comparison, because a failing QCOMPARE
    // returns at once and would leave both in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // If the save had succeeded, message would still be empty and fail here.
    QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". File too large").arg(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"scope.bmp"});
}

void TestFiles::pathInTheMessageIsIsolated()
{
    // A folder named with a right-to-left override cannot reorder the message
    // the error box shows; the message itself keeps the path as it is.
    const QString path = QStringLiteral("/nonexistent/\u202Ebmp.evil/scope.bmp");
    const FileCreateError error(path, QStringLiteral("No such file or directory"));
    // U+2068 opens an isolate and U+2069 closes it, so the override inside the path cannot affect
    // the text after it.
    QCOMPARE(QString::fromStdString(error.shownText()),
             QStringLiteral("Cannot create file \"\u2068%1\u2069\". No such file or directory").arg(path));
    QCOMPARE(QString::fromStdString(error.what()),
             QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
    const FileCreateError plain(QStringLiteral("/tmp/scope.bmp"), QStringLiteral("Disk full"));
    // A path without such characters is shown with no isolates added, so the two texts are equal.
    QCOMPARE(plain.shownText(), std::string(plain.what()));
}

void TestFiles::longNames_data()
{
    QTest::addColumn<int>("length"); // of the file's name, in bytes
    QTest::addColumn<bool>("named"); // the temporary named from the start
    QTest::addColumn<bool>("fits");  // in the system's limit of 255

    for (const bool named : {false, true}) {
        const char *how = named ? "named" : "nameless";
        for (const int length : {249, 250, 255})
            QTest::addRow("%d bytes, %s", length, how) << length << named << true;
        QTest::addRow("256 bytes, %s", how) << 256 << named << false;
    }
}

void TestFiles::longNames()
{
    QFETCH(int, length);
    QFETCH(bool, named);
    QFETCH(bool, fits);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The four bytes of ".csv" bring the name to length, and as it is all ASCII, characters and
    // bytes agree.
    const QString name = QString(length - 4, QLatin1Char('y')) + QStringLiteral(".csv");
    const QString path = dir.filePath(name);
    // A name over the limit cannot exist, so there is no old file to prepare for it.
    if (fits)
        writeFile(path, "old");
    const QByteArray bytes("t (s),IL6 (A)\n");
    QString message;
    try {
        SaveFile file(path, named ? SaveFile::NewFile::Named : SaveFile::NewFile::NamelessWherePossible);
        file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        file.commit();
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }

    if (fits) {
        QCOMPARE(message, QString());
        QCOMPARE(readAll(path), bytes);
        // The target alone remains, so the temporary is gone whichever way it was made.
        QCOMPARE(everythingIn(dir.path()), QStringList{name});
    } else {
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". File name too long").arg(path));
        QCOMPARE(everythingIn(dir.path()), QStringList());
    }
}

void TestFiles::signalRemovesTheTemporary_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("interrupt") << SIGINT;
    QTest::newRow("termination") << SIGTERM;
    QTest::newRow("hangup") << SIGHUP;
}

void TestFiles::signalRemovesTheTemporary()
{
    QFETCH(int, signal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    writeFile(path, "old");
    WriterProcess writer(path);
    QVERIFY(writer.isWriting());
    // The name under way is recognisably the writer's, beside the old file.
    const QString temporary = onlyOtherThan(dir.path(), QStringLiteral("out.csv"));
    QVERIFY2(temporary.contains(QString::number(writer.pid())), qPrintable(temporary));
    // The bytes are already in the file at this point, not held in a buffer until commit.
    QCOMPARE(QFileInfo(dir.filePath(temporary)).size(), WriterProcess::kWritten);

    QCOMPARE(writer.endWith(signal), signal);
    QCOMPARE(everythingIn(dir.path()), QStringList{"out.csv"});
    QCOMPARE(readAll(path), QByteArray("old"));
}

// What stands in the folder of the next write, under a name a writer took.
enum class LeftName { WriterKilled, WriterStillWriting, OtherHost, NotOurs };

void TestFiles::staleTemporaries_data()
{
    QTest::addColumn<LeftName>("left");
    QTest::addColumn<bool>("removed"); // by the next write into the folder

    // The one row whose name may go: its process is dead, its host is this one and its form is
    // unchanged. Each later row alters one of these three.
    QTest::newRow("writer killed") << LeftName::WriterKilled << true;
    QTest::newRow("writer still writing") << LeftName::WriterStillWriting << false;
    QTest::newRow("writer on another host") << LeftName::OtherHost << false;
    QTest::newRow("another program's name") << LeftName::NotOurs << false;
}

void TestFiles::staleTemporaries()
{
    QFETCH(LeftName, left);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    writeFile(path, "old");
    // Declared after dir, so it is destroyed first: a child still running is killed before its
    // folder is deleted.
    WriterProcess writer(path);
    QVERIFY(writer.isWriting());
    const QString temporary = onlyOtherThan(dir.path(), QStringLiteral("out.csv"));
    QVERIFY(!temporary.isEmpty());
    // The other-host and other-program rows kill the writer too, so a live process cannot be the
    // reason their names stay.
    if (left != LeftName::WriterStillWriting) {
        // Nothing catches a kill: the name stays until a later write.
        QCOMPARE(writer.endWith(SIGKILL), SIGKILL);
        QCOMPARE(onlyOtherThan(dir.path(), QStringLiteral("out.csv")), temporary);
    }
    // ".zorvek-<pid>-<host>-<letters>"
    QStringList parts = temporary.split(QLatin1Char('-'));
    // Exactly four parts means that neither the host nor the letters contain a dash, so parts 2
    // and 3 can be changed by index.
    QCOMPARE(parts.size(), 4);
    // Swaps the first character of the host for 0, or for 1 if it is 0 already, which gives a
    // different host of the same length.
    if (left == LeftName::OtherHost)
        parts[2] = parts[2].front() == QLatin1Char('0') ? QStringLiteral("1") + parts[2].mid(1)
                                                        : QStringLiteral("0") + parts[2].mid(1);
    if (left == LeftName::NotOurs)
        parts[3] += QStringLiteral(".bak");
    const QString renamed = parts.join(QLatin1Char('-'));
    if (renamed != temporary)
        QVERIFY(QDir(dir.path()).rename(temporary, renamed));

    // The target here is another file in the same folder, so the stale name must be found by
    // looking through the folder and not from the name out.csv.
    saveFile("next", dir.filePath(QStringLiteral("next.csv")));

    QStringList expected{QStringLiteral("next.csv"), QStringLiteral("out.csv")};
    if (!removed)
        expected.append(renamed);
    // The temporary's leading dot sorts before the letters, as in QDir's listing.
    expected.sort();
    QCOMPARE(everythingIn(dir.path()), expected);
    QCOMPARE(readAll(path), QByteArray("old"));
    // The live writer's temporary must still be usable after the other save: its commit replaces
    // "old" with the full megabyte and leaves no temporary.
    if (left == LeftName::WriterStillWriting) {
        QVERIFY(writer.commit());
        QCOMPARE(readAll(path).size(), WriterProcess::kWritten);
        QCOMPARE(everythingIn(dir.path()), (QStringList{"next.csv", "out.csv"}));
    }
}

// The guiless main creates a QCoreApplication, so the tests need no display; QImage works without
// one.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
