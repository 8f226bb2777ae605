// The teacher's table of variants at its edges: long tables, blank lines
// before the header, file content too long to repeat, and a read followed
// from another thread.

#include "documents/DocumentError.h"
#include "documents/VariantsTable.h"
#include "tests/Fixtures.h"

#include <QtTest>

#include <QTemporaryDir>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

using namespace zorvek;
using namespace zorvek::testing;

namespace {

// What a refused table says, as the error box shows it; empty when the
// action is not refused.
QString refusalOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DocumentError &error) {
        return QString::fromStdString(error.shownText());
    }
    return {};
}

// A table of its own in a folder of its own.
class TableFile {
public:
    explicit TableFile(const QByteArray &bytes) : m_path(m_dir.filePath(QStringLiteral("t.csv")))
    {
        writeFile(m_path, bytes);
    }
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A header and rows "1;30" to "rows;30", ';' separated.
QByteArray numberedRows(int rows)
{
    QByteArray bytes("Вариант;E1\n");
    for (int i = 1; i <= rows; ++i)
        bytes += QByteArray::number(i) + ";30\n";
    return bytes;
}

} // namespace

class TestVariants : public QObject {
    Q_OBJECT

private slots:
    void repeatedLabelsFarApart();
    void blankLinesBeforeTheHeader_data();
    void blankLinesBeforeTheHeader();
    void longContentIsCutInMessages_data();
    void longContentIsCutInMessages();
    void followedReadTellsItsProgress();
    void followedReadStopsWhenCancelled();
};

void TestVariants::repeatedLabelsFarApart()
{
    // Thousands of labels, some of them again far below, each refused with
    // the line of its first row; labels are compared as written.
    QByteArray bytes("Variant;E1\n");
    for (int i = 1; i <= 5000; ++i)
        bytes += "v" + QByteArray::number(i) + ";30\n";
    bytes += "v1;30\n"           // line 5002
             "v4999;30\n"        // line 5003
             "V1;30\n"           // another label
             "вариант №7;30\n"   // line 5005, the first of its label
             " вариант №7 ;30\n" // trimmed, the same
             "v5000;30\n";       // line 5007
    const TableFile file(bytes);
    const VariantsTable table = readVariantsTable(file.path(), ",");

    QCOMPARE(table.variants.size(), std::size_t{5006});
    const auto refusalAt = [&table](int line) { return table.variants.at(static_cast<std::size_t>(line) - 2).refusal; };
    QCOMPARE(refusalAt(5002), QStringLiteral("вариант «v1» уже есть в строке 2"));
    QCOMPARE(refusalAt(5003), QStringLiteral("вариант «v4999» уже есть в строке 5000"));
    QCOMPARE(refusalAt(5004), QString());
    QCOMPARE(refusalAt(5005), QString());
    QCOMPARE(refusalAt(5006), QStringLiteral("вариант «вариант №7» уже есть в строке 5005"));
    QCOMPARE(refusalAt(5007), QStringLiteral("вариант «v5000» уже есть в строке 5001"));
    std::size_t usable = 0;
    for (const Variant &variant : table.variants)
        usable += variant.usable();
    QCOMPARE(usable, std::size_t{5002});
    QCOMPARE(*table.usable(QStringLiteral("v4999")).values[Box::E1], std::string("30"));
}

void TestVariants::blankLinesBeforeTheHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line"); // the first variant's
    QTest::addColumn<QString>("l6");

    QTest::newRow("one blank line") << QByteArray("\nВариант;E1;L6\n1;30;0,2\n") << 3 << "0,2";
    QTest::newRow("blank lines as Windows ends them")
        << QByteArray("\r\n\r\nВариант;E1;L6\r\n1;30;0,2\r\n") << 4 << "0,2";
    QTest::newRow("spaces and tabs") << QByteArray(" \t\n  \nВариант;E1;L6\n1;30;0,2\n") << 4 << "0,2";
    QTest::newRow("after a byte order mark") << QByteArray("\xEF\xBB\xBF\nВариант;E1;L6\n1;30;0,2\n") << 3 << "0,2";
    QTest::newRow("Windows-1251") << QByteArray("\n\xC2\xE0\xF0\xE8\xE0\xED\xF2;E1;L6\n1;30;0,2\n") << 3 << "0,2";
    QTest::newRow("points, semicolons") << QByteArray("\n\nВариант;E1;L6\n1;30;0.2\n") << 4 << "0,2";
    QTest::newRow("commas") << QByteArray("\nВариант,E1,L6\n1,30,0.2\n") << 3 << "0,2";
    QTest::newRow("a semicolon in a later row of commas")
        << QByteArray("\nВариант,E1,L6\n1,30,0.2\n\"2;\",30,0.2\n") << 3 << "0,2";
}

void TestVariants::blankLinesBeforeTheHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, l6);
    const TableFile file(bytes);

    std::optional<VariantsTable> table;
    const QString refusal = refusalOf([&] { table = readVariantsTable(file.path(), ","); });
    QVERIFY2(table, qPrintable(refusal));
    QCOMPARE(table->boxes, (std::vector<Box>{Box::E1, Box::L6}));
    const Variant &first = table->variants.at(0);
    QCOMPARE(first.label, QStringLiteral("1"));
    QCOMPARE(first.line, line);
    QVERIFY2(first.usable(), qPrintable(first.refusal));
    QCOMPARE(*first.values[Box::E1], std::string("30"));
    QCOMPARE(QString::fromStdString(*first.values[Box::L6]), l6);
}

void TestVariants::longContentIsCutInMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown"); // the table's refusal, variant 1's or the last row's
    QTest::addColumn<QString>("start");

    // Ten megabytes in one field, as a file that is no table may hold.
    const QByteArray huge(10'000'000, 'x');
    QTest::newRow("header") << QByteArray("Вариант;E1;") + huge + "\n1;30;2\n"
                            << "table"
                            << "Не удалось открыть таблицу вариантов «%1»: неизвестный столбец «xxxxxxxxxx";
    QTest::newRow("cell") << QByteArray("Вариант;E1\n1;") + huge + "\n"
                          << "variant 1"
                          << "В таблице вариантов «%1» вариант «1» не годится: в столбце «E1» не число: «xxxxxxxxxx";
    // Twice, within the largest file read.
    const QByteArray half = huge.left(huge.size() / 2);
    QTest::newRow("label repeated") << QByteArray("Вариант;E1\n") + half + ";30\n" + half + ";30\n"
                                    << "last row"
                                    << "вариант «xxxxxxxxxx";
}

void TestVariants::longContentIsCutInMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, start);
    const TableFile file(bytes);

    QString message;
    if (shown == QLatin1String("table")) {
        message = refusalOf([&file] { readVariantsTable(file.path(), ","); });
    } else {
        const VariantsTable table = readVariantsTable(file.path(), ",");
        message = shown == QLatin1String("last row") ? table.variants.back().refusal
                                                     : refusalOf([&table] { table.usable(QStringLiteral("1")); });
    }
    if (start.contains(QLatin1String("%1")))
        start = start.arg(file.path());
    QVERIFY2(message.startsWith(start), qPrintable(message.left(400)));
    QVERIFY2(message.size() < 300, qPrintable(QString::number(message.size())));
}

void TestVariants::followedReadTellsItsProgress()
{
    // Through rows enough for several reports: each of the same whole, none
    // going back, the last the whole; the table as a plain read gives it.
    const TableFile file(numberedRows(30'000));
    std::vector<std::size_t> told;
    std::optional<std::size_t> whole;
    bool sameWhole = true;
    const ReadFollower follower{[] { return false; },
                                [&](std::size_t done, std::size_t total) {
                                    sameWhole = sameWhole && (!whole || *whole == total);
                                    whole = total;
                                    told.push_back(done);
                                }};
    const std::optional<VariantsTable> table = readVariantsTable(file.path(), ",", follower);

    QVERIFY(table);
    QCOMPARE(table->variants.size(), std::size_t{30'000});
    QCOMPARE(table->variants.back().label, QStringLiteral("30000"));
    QVERIFY(sameWhole);
    QVERIFY2(told.size() >= 5, qPrintable(QString::number(told.size())));
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    QCOMPARE(told.back(), *whole);
    QVERIFY(told.front() < *whole / 2);
}

void TestVariants::followedReadStopsWhenCancelled()
{
    // Cancelled at its third look: no table, and no look after it.
    const TableFile file(numberedRows(100'000));
    int looks = 0;
    std::size_t lastTold = 0;
    const ReadFollower follower{[&looks] { return ++looks == 3; },
                                [&lastTold](std::size_t done, std::size_t) { lastTold = done; }};
    QVERIFY(!readVariantsTable(file.path(), ",", follower));
    QCOMPARE(looks, 3);
    QVERIFY(lastTold > 0);

    // A refused table is refused, however the read is followed.
    const TableFile refused("Вариант;X9\n1;2\n");
    QVERIFY(refusalOf([&refused] {
                readVariantsTable(refused.path(), ",", ReadFollower{[] { return false; }, {}});
            }).contains(QStringLiteral("неизвестный столбец «X9»")));
}

QTEST_GUILESS_MAIN(TestVariants)
#include "tst_variants.moc"
