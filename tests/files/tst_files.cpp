// Every file we write: the BMP encoder's bytes, and SaveFile's new file that
// takes the target's place only once whole, its failures and their messages.

#include "files/BmpFile.h"
#include "files/SaveFile.h"
#include "tests/Fixtures.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <clocale>
#include <csignal>
#include <cstdint>

#include <sys/resource.h>

using namespace zorvek;
using namespace zorvek::testing;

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
    const auto field = [&bmp](int at) { return qFromLittleEndian<quint32>(bmp.constData() + at); };
    QCOMPARE(bmp.size(), 54 + rowBytes * height);
    QCOMPARE(field(2), quint32(bmp.size()));
    QCOMPARE(field(18), quint32(width));
    QCOMPARE(field(22), quint32(height));
    QCOMPARE(field(34), quint32(rowBytes * height));
    for (int row = 0; row < height; ++row)
        for (int at = width * 3; at < rowBytes; ++at)
            QCOMPARE(bmp.at(54 + row * rowBytes + at), '\0');

    const QImage read = QImage::fromData(bmp, "BMP");
    QCOMPARE(read.size(), image.size());
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), image);
}

void TestFiles::saveReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("scope.bmp"));
    {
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
    QImage image(20, 20, QImage::Format_RGB32); // 1254 bytes
    image.fill(Qt::green);

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    limited.rlim_cur = 1000;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString message;
    try {
        saveBmp(image, path);
    } catch (const FileCreateError &error) {
        message = QString::fromStdString(error.what());
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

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
    QCOMPARE(QString::fromStdString(error.shownText()),
             QStringLiteral("Cannot create file \"\u2068%1\u2069\". No such file or directory").arg(path));
    QCOMPARE(QString::fromStdString(error.what()),
             QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
    const FileCreateError plain(QStringLiteral("/tmp/scope.bmp"), QStringLiteral("Disk full"));
    QCOMPARE(plain.shownText(), std::string(plain.what()));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
