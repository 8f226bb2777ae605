// The values file, the teacher's table of variants and the recent files,
// read and written as the windows and the command line do.

#include "documents/BoxValues.h"
#include "documents/DocumentError.h"
#include "documents/RecentFiles.h"
#include "documents/SpreadsheetText.h"
#include "documents/ValuesFile.h"
#include "documents/VariantsTable.h"
#include "files/SaveFile.h"
#include "model/Boxes.h"
#include "tests/Fixtures.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvek;
using namespace zorvek::testing;

namespace {

// What a refused document says, as the error box shows it; empty when the
// action is not refused.
QString refusalOf(const std::function<void()> &action)
{
    // Only a DocumentError counts as a refusal. An exception of another type passes through to the
    // caller, so a test built on this function does not mistake it for a refused document.
    try {
        action();
    } catch (const DocumentError &error) {
        return QString::fromStdString(error.shownText());
    }
    return {};
}

// The text in Windows-1251, for the letters and signs these tables hold;
// empty for any other character.
QByteArray windows1251(const QString &text)
{
    // Tests must check the result for emptiness: one character outside the mapped set empties the
    // whole text instead of leaving a gap, and an empty table would test something else.
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The letters А to я stand in one unbroken run both in Unicode, U+0410 to U+044F, and in
        // the code page, 0xC0 to 0xFF, so one offset maps them: я is 0x44F - 0x410 = 0x3F, giving
        // 0xFF. Ё, ё and № lie outside that run and need their own branches.
        if (u < 0x80)
            bytes += static_cast<char>(u);
        else if (u >= u'А' && u <= u'я')
            bytes += static_cast<char>(0xC0 + (u - u'А'));
        else if (u == u'Ё')
            bytes += '\xA8';
        else if (u == u'ё')
            bytes += '\xB8';
        else if (u == u'№')
            bytes += '\xB9';
        else
            return {};
    }
    return bytes;
}

// A values file of the default boxes, as the file holds them.
QByteArray defaultValuesFile() { return valuesFileBytes(BoxTexts(), QString()); }

// What stands at a document's name.
enum class DocumentKind { Device, NamedPipe, AtTheLimit, BeyondTheLimit };

// Writes the bytes into the named pipe once a reader opens it, in two pieces
// some time apart, as a program writing into it would.
std::thread pipeWriter(const QString &path, const QByteArray &bytes)
{
    // The thread takes its own copies of the encoded name and the bytes, since the caller's
    // arguments may be gone by the time it runs. The caller must join the returned thread before
    // it is destroyed.
    return std::thread([name = QFile::encodeName(path), bytes] {
        // Opening a named pipe for writing blocks until some reader opens it. A test must
        // therefore start this thread only where the pipe is expected to be read, or its join
        // would wait for ever.
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // With a pause between the halves, a reader that took a short read for the end of the
        // document would be left with half a JSON text. The reader has to go on until the pipe is
        // closed.
        const qsizetype half = bytes.size() / 2;
        bool written = ::write(fd, bytes.constData(), static_cast<std::size_t>(half)) == half;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        written = written && ::write(fd, bytes.constData() + half, static_cast<std::size_t>(bytes.size() - half)) ==
                                 bytes.size() - half;
        ::close(fd);
        // A failed QVERIFY returns from the lambda, so it stands after the close: the reader gets
        // its end of file whether or not the writes succeeded.
        QVERIFY(written);
    });
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name without the ending. The class has no data
// members, so no test hands state to another; those that write files do so in temporary folders of
// their own.
class TestDocuments : public QObject {
    Q_OBJECT

private slots:
    void windows1251AsIconvReadsIt();
    void valuesFileRoundTrip_data();
    void valuesFileRoundTrip();
    void valuesFileIsJsonInListingOrder();
    void valuesFileIsWrittenSafely();
    void tooLongTextIsNotWritten();
    void variantsInEveryEncodingAndSeparator_data();
    void variantsInEveryEncodingAndSeparator();
    void variantsBadHeader_data();
    void variantsBadHeader();
    void variantsBadRows_data();
    void variantsBadRows();
    void variantChosenByLabel();
    void recentFilesKeepTheLastFive();
    void documentsOfEveryKind_data();
    void documentsOfEveryKind();
    void fileReadBeforeItOpens();
    void savedValuesReadBackAsTyped_data();
    void savedValuesReadBackAsTyped();
    void refusedValuesFiles_data();
    void refusedValuesFiles();
    void valuesFilesThatOpen_data();
    void valuesFilesThatOpen();
    void quotedTextIsCut_data();
    void quotedTextIsCut();
};

// Each row follows one text through three forms: as typed, as the file holds it and as the opening
// box gets it. The file's decimal separator is the point whatever the writer's was, so "1,5E-3"
// typed under a comma is "1.5E-3" in the file and stays so for a reader with a point.
void TestDocuments::valuesFileRoundTrip_data()
{
    QTest::addColumn<QString>("writtenWith"); // the separator of the boxes saved
    QTest::addColumn<QString>("readWith");    // the separator of the boxes that open the file
    QTest::addColumn<QString>("typed");       // L6's text as typed
    QTest::addColumn<QString>("inFile");      // as the file holds it
    QTest::addColumn<QString>("opened");      // as the box gets it

    QTest::newRow("comma to comma") << ","
                                    << ","
                                    << "0,2"
                                    << "0.2"
                                    << "0,2";
    QTest::newRow("point to point") << "."
                                    << "."
                                    << "0.2"
                                    << "0.2"
                                    << "0.2";
    QTest::newRow("comma to point") << ","
                                    << "."
                                    << "1,5E-3"
                                    << "1.5E-3"
                                    << "1.5E-3";
    // The spaces around the number show that a text is neither trimmed nor written anew as a
    // number: only its separator changes on the way back, from " -0.25 " to " -0,25 ".
    QTest::newRow("point to comma") << "."
                                    << ","
                                    << " -0.25 "
                                    << " -0.25 "
                                    << " -0,25 ";
    // U+066B takes two bytes in UTF-8, 0xD9 0xAB, while the separator is held as a std::string.
    // Code that compared or replaced a single byte would fail on this row.
    QTest::newRow("two-byte separator") << QString(QChar(0x066b)) << "," << QStringLiteral("0\u066b2") << "0.2"
                                        << "0,2";
    // Whatever a box holds is kept, a number or not.
    QTest::newRow("no number") << ","
                               << ","
                               << "абв"
                               << "абв"
                               << "абв";
    QTest::newRow("empty") << ","
                           << ","
                           << ""
                           << ""
                           << "";
    QTest::newRow("quotes and backslash") << ","
                                          << ","
                                          << "a\"b\\c"
                                          << "a\"b\\c"
                                          << "a\"b\\c";
    // JSON allows neither a tab nor U+0001 raw in a string, so the writer has to escape both and
    // the reader has to turn them back into the same characters.
    QTest::newRow("control characters") << ","
                                        << ","
                                        << "1\t2\x01"
                                        << "1\t2\x01"
                                        << "1\t2\x01";
}

void TestDocuments::valuesFileRoundTrip()
{
    QFETCH(QString, writtenWith);
    QFETCH(QString, readWith);
    QFETCH(QString, typed);
    QFETCH(QString, inFile);
    QFETCH(QString, opened);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));

    // The boxes as a window shows them in the writer's locale.
    BoxTexts boxes;
    // The separator is set before the default texts are filled in, and they are made with it. A
    // default left with a comma under a point would be saved with the comma as it is, and the
    // check of C2 below would fail.
    boxes.separator = writtenWith.toStdString();
    for (const BoxInfo &info : kBoxes)
        boxes[info.box] = defaultBoxText(info.box, boxes.separator);
    // This must come after the loop, which would otherwise put the default text back over the
    // row's own.
    boxes[Box::L6] = typed.toStdString();
    boxes[Box::E1] = "42";
    saveValuesFile(path, boxes);

    // The file is looked at through Qt's JSON parser before the program's own reader sees it. A
    // separator wrongly left as a comma by the writer, and passed on as a comma by the reader,
    // would otherwise go unnoticed.
    const QJsonObject file = QJsonDocument::fromJson(readAll(path)).object();
    QCOMPARE(file.value(QStringLiteral("boxes")).toObject().value(QStringLiteral("L6")).toString(), inFile);

    const BoxValues values = readValuesFile(path, readWith.toStdString());
    // A box the file does not name has no value here, so this shows that saving wrote the whole
    // set and not just the boxes changed above.
    for (const BoxInfo &info : kBoxes)
        QVERIFY2(values[info.box].has_value(), info.option.data());
    QCOMPARE(QString::fromStdString(*values[Box::L6]), opened);
    QCOMPARE(*values[Box::E1], std::string("42"));
    // The other boxes as they were saved, in the reader's separator.
    QCOMPARE(*values[Box::C2], readWith == "." ? std::string("0.5") : std::string("0,5"));

    // L6 starts with a text that no row uses, so an applyTo() that left the box alone would show
    // up.
    BoxTexts reopened;
    reopened.separator = readWith.toStdString();
    reopened[Box::L6] = "9";
    values.applyTo(reopened);
    QCOMPARE(QString::fromStdString(reopened[Box::L6]), opened);
    QCOMPARE(reopened[Box::Step], std::string("1"));
}

void TestDocuments::valuesFileIsJsonInListingOrder()
{
    const QByteArray text = valuesFileBytes(BoxTexts(), QString());
    QJsonParseError parse{};
    const QJsonObject file = QJsonDocument::fromJson(text, &parse).object();
    QCOMPARE(parse.error, QJsonParseError::NoError);
    // QJsonObject gives its keys sorted, whatever their order in the file, so this comparison
    // tells which fields there are and nothing of their order. The order is checked below on the
    // raw bytes.
    QCOMPARE(file.keys(), (QStringList{"boxes", "version"}));
    QCOMPARE(file.value(QStringLiteral("version")).toInt(), 1);
    const QJsonObject texts = file.value(QStringLiteral("boxes")).toObject();
    QCOMPARE(texts.size(), 10);
    // A teacher reads the elements first, then the step and the time.
    qsizetype last = -1;
    for (const Box box : kListingOrder) {
        const QByteArray key = boxInfo(box).option.data();
        // The search includes the quotes and the colon, as in "L6":, so that it finds a key and
        // not the same letters within a value. A missing key gives -1, which is not above last
        // even in the first round, where last is -1 itself; one comparison thus covers both
        // absence and wrong order.
        const qsizetype at = text.indexOf("\"" + key + "\":");
        QVERIFY2(at > last, key.constData());
        last = at;
        // The default texts come with a comma and the file has a point: "0,2" for L6 is expected
        // as "0.2".
        QCOMPARE(texts.value(QString::fromLatin1(key)).toString(),
                 QString::fromUtf8(defaultBoxText(box)).replace(u',', u'.'));
    }
}

void TestDocuments::valuesFileIsWrittenSafely()
{
    // An old file keeps its mode when written over, and stays whole when a
    // write fails.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    writeFile(path, "old");
    // Access for the owner alone differs from what a new file gets under a usual umask, so a save
    // that put a fresh file in place without carrying the mode over would be noticed.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    // The mode is read back instead of being compared with the flags just set, because
    // QFile::permissions() on Unix also reports the flags of the current user, which were not
    // among them.
    const QFile::Permissions mode = QFile::permissions(path);
    const BoxTexts boxes;
    saveValuesFile(path, boxes);
    QCOMPARE(QFile::permissions(path), mode);
    QCOMPARE(readAll(path), valuesFileBytes(boxes, path));

    const FailingSaveFolder folder;
    QVERIFY(folder.isValid());
    // "file" is a regular file, so nothing can be created beneath it and the save has to fail at
    // its first step. The check after it shows that the file in the way keeps its content.
    QVERIFY_THROWS_EXCEPTION(FileCreateError,
                             saveValuesFile(folder.root().filePath(QStringLiteral("file/lab.zorvek")), boxes));
    QCOMPARE(readAll(folder.root().filePath(QStringLiteral("file"))), QByteArray("kept"));
}

void TestDocuments::tooLongTextIsNotWritten()
{
    // What is written reads back: a text the file refuses is not written,
    // and an old file stays as it was.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    BoxTexts boxes;
    // The greatest length is still allowed: a text of exactly kMaxValueTextLength characters must
    // be both written and read back.
    boxes[Box::R6] = std::string(static_cast<std::size_t>(kMaxValueTextLength), '7');
    saveValuesFile(path, boxes);
    QCOMPARE(readValuesFile(path, ",")[Box::R6], boxes[Box::R6]);

    boxes[Box::R6] += '7';
    QCOMPARE(refusalOf([&] { saveValuesFile(path, boxes); }),
             QStringLiteral("Не удалось сохранить файл значений «%1»: значение «R6» длиннее 100000 знаков").arg(path));
    // The file still holds the text of the first save. Had the refused save reached it, the length
    // would be one more, or the file would not open.
    QCOMPARE(readValuesFile(path, ",")[Box::R6]->size(), static_cast<std::size_t>(kMaxValueTextLength));
}

void TestDocuments::variantsInEveryEncodingAndSeparator_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("separator"); // the user's

    // Each layout holds the same three variants; the second's label has the
    // letters that a wrong code page would garble.
    const QString semicolonComma = QStringLiteral("Вариант;E1;L6, Гн;Шаг интегрирования\r\n"
                                                  "1;30;0,2;1\r\n"
                                                  "№2ё;45;0,25;2,5\r\n"
                                                  "3;12;1E-1;5\r\n");
    // The order of the replacements matters. The heading "L6, Гн" loses its comma first, since
    // turning every comma into a point would otherwise give "L6. Гн". The second row goes from
    // "№2ё;45;0,25;2,5" to "№2ё;45;0.25;2.5" and then, in the next layout, to "№2ё,45,0.25,2.5".
    // The small l also shows that the case of a heading does not matter. replace() changes its
    // object in place, hence the copies.
    const QString semicolonPoint =
        QString(semicolonComma).replace(QStringLiteral("L6, Гн"), QStringLiteral("l6")).replace(u',', u'.');
    const QString commaPoint = QString(semicolonPoint).replace(u';', u',');
    const struct {
        const char *name;
        QString text;
    } layouts[] = {{"; and ,", semicolonComma}, {"; and .", semicolonPoint}, {", and .", commaPoint}};
    // Three layouts, two separators and three encodings make 18 rows. The user's separator varies
    // apart from the table's, as a table may come from a machine with other settings.
    for (const auto &layout : layouts) {
        for (const char *separator : {",", "."}) {
            const QByteArray utf8 = layout.text.toUtf8();
            QTest::addRow("UTF-8, %s, user's %s", layout.name, separator) << utf8 << separator;
            QTest::addRow("UTF-8 with BOM, %s, user's %s", layout.name, separator)
                << QByteArray("\xEF\xBB\xBF") + utf8 << separator;
            // In Windows-1251 the label "№2ё" is the bytes B9 32 B8. B9 cannot begin a character
            // in UTF-8, so the text cannot pass for UTF-8 and the reader has to tell the code page
            // from the bytes alone.
            QTest::addRow("Windows-1251, %s, user's %s", layout.name, separator)
                << windows1251(layout.text) << separator;
        }
    }
}

void TestDocuments::variantsInEveryEncodingAndSeparator()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    // An empty array means that windows1251() met a character it has no byte for, which is an
    // error in the test's own rows and not in the reader.
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("variants.csv"));
    writeFile(path, bytes);

    const VariantsTable table = readVariantsTable(path, separator.toStdString());
    QCOMPARE(table.path, path);
    QCOMPARE(table.boxes, (std::vector<Box>{Box::E1, Box::L6, Box::Step}));
    QCOMPARE(table.variants.size(), std::size_t(3));
    QCOMPARE(table.variants[0].label, QStringLiteral("1"));
    QCOMPARE(table.variants[1].label, QStringLiteral("№2ё"));
    QCOMPARE(table.variants[2].line, 4);
    for (const Variant &variant : table.variants)
        QVERIFY2(variant.usable(), qPrintable(variant.label + ": " + variant.refusal));
    const Variant &second = table.variants[1];
    QCOMPARE(*second.values[Box::E1], std::string("45"));
    // Values come out in the user's separator whatever the table used: 0,25 is "0.25" for a user
    // with a point and stays "0,25" for one with a comma.
    QCOMPARE(QString::fromStdString(*second.values[Box::L6]), QStringLiteral("0") + separator + QStringLiteral("25"));
    QCOMPARE(QString::fromStdString(*second.values[Box::Step]), QStringLiteral("2") + separator + QStringLiteral("5"));
    // A number keeps its spelling and is not written anew, as "0,1" would be.
    QCOMPARE(*table.variants[2].values[Box::L6], std::string("1E-1"));
    // Only the named boxes.
    QVERIFY(!second.values[Box::R3] && !second.values[Box::AnalysisTime]);
}

// A fault here is just the beginning of the expected reason, which lets a row leave out the tail
// of a long message. Empty bytes stand for a file that does not exist, so the row for an empty
// file holds a byte order mark and a line end instead.
void TestDocuments::variantsBadHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");

    QTest::newRow("unknown column") << QByteArray("Вариант;E1;X9\n1;30;2\n")
                                    << "неизвестный столбец «X9» (известны: Вариант, Variant, E1, L6, R3, C2, R4, "
                                       "L7, R6, I8, step, time)";
    // Two faults apply here, a column that is not known and the lack of a variant column. The
    // unknown name is reported first, which tells the user what to rename.
    QTest::newRow("no variant column") << QByteArray("Номер;E1\n1;30\n") << "неизвестный столбец «Номер»";
    QTest::newRow("variant column missing") << QByteArray("E1;L6\n30;0,2\n") << "нет столбца «Вариант»";
    QTest::newRow("only the variant column") << QByteArray("Вариант\n1\n") << "нет ни одного столбца значений";
    // Headings are matched without regard to case, so "e1" is the same box as "E1", while the
    // message quotes the heading as the table spells it.
    QTest::newRow("box twice") << QByteArray("Вариант;E1;e1\n1;30;40\n") << "столбец «e1» встречается дважды";
    QTest::newRow("variant twice") << QByteArray("Variant;Вариант;E1\n1;2;30\n")
                                   << "столбец «Вариант» встречается дважды";
    // The column is refused because a row has a value in it, which would otherwise be lost in
    // silence. Unnamed columns that stay empty are accepted, as the table in variantsBadRows() has
    // them.
    QTest::newRow("unnamed column with values") << QByteArray("Вариант;;E1\n1;x;30\n") << "у столбца 2 нет названия";
    // A line of nothing but separators is no variant, so this table counts as having none, and not
    // as having one without a label.
    QTest::newRow("no rows") << QByteArray("Вариант;E1\r\n;\r\n") << "в таблице нет ни одного варианта";
    QTest::newRow("empty") << QByteArray("\xEF\xBB\xBF\r\n") << "файл пуст";
    QTest::newRow("open quote") << QByteArray("Вариант;E1\n1;30\n2;\"45\n") << "кавычки, открытые в строке 3";
    QTest::newRow("missing") << QByteArray() << "No such file or directory";
}

void TestDocuments::variantsBadHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("variants.csv"));
    if (!bytes.isEmpty())
        writeFile(path, bytes);

    const QString message = refusalOf([&path] { readVariantsTable(path, ","); });
    const QString start = QStringLiteral("Не удалось открыть таблицу вариантов «%1»: ").arg(path);
    // The first part, with the full path, must match exactly; the reason after it has to begin
    // with the row's fault.
    QVERIFY2(message.startsWith(start) && message.mid(start.size()).startsWith(fault), qPrintable(message));
}

void TestDocuments::variantsBadRows_data()
{
    QTest::addColumn<QByteArray>("row"); // the second of three, under "Вариант;E1;L6;time"
    QTest::addColumn<QString>("refusal");

    QTest::newRow("no number") << QByteArray("2;3x;0,2;1") << "в столбце «E1» не число: «3x»";
    // The point is turned into the user's comma before the text is checked as a number, so
    // "1.000,5" is quoted as "1,000,5", with two commas.
    QTest::newRow("thousands") << QByteArray("2;1.000,5;0,2;1") << "в столбце «E1» не число: «1,000,5»";
    // The exponent 5000 is beyond even an extended floating-point number, whose largest is near
    // 1.2e4932, so the text does not read as a number at all. The next row's 1e309 does, but lies
    // above the largest double, near 1.8e308, and is therefore refused as out of range instead.
    QTest::newRow("beyond extended") << QByteArray("2;30;1e5000;1") << "в столбце «L6» не число: «1e5000»";
    QTest::newRow("stored value beyond the range")
        << QByteArray("2;30;1e309;1") << "в столбце «L6» число вне диапазона: «1e309»";
    // By the rules of CSV a doubled quote within quotes is one quote, so the field "1""" holds 1
    // followed by a quote. The message calls the column by the box's own title, not by the heading
    // "time".
    QTest::newRow("quoted quote") << QByteArray(R"(2;30;0,2;"1""")") << "в столбце «Время анализа» не число: «1\"»";
    QTest::newRow("no value") << QByteArray("2;30;;1") << "нет значения в столбце «L6»";
    QTest::newRow("short row") << QByteArray("2;30") << "нет значения в столбце «L6»";
    QTest::newRow("no label") << QByteArray(";30;0,2;1") << "нет номера варианта";
    QTest::newRow("label again") << QByteArray("1;30;0,2;1") << "вариант «1» уже есть в строке 2";
    // The heading has six fields, the last two empty, and this row has seven. Its 5 stands past
    // the last of them, where no column could give it a meaning.
    QTest::newRow("more values than columns") << QByteArray("2;30;0;2;;;5")
                                              << "значений больше, чем столбцов (десятичная запятая там, где поля "
                                                 "разделены запятыми?)";
}

void TestDocuments::variantsBadRows()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("variants.csv"));
    // Empty fields after the last column, as a spreadsheet saves a wider
    // sheet, are no fault.
    writeFile(path, "Вариант;E1;L6;time;;\n1;30;0,2;1;;\n" + row + "\n3;45;0,5;2;;\n");

    const VariantsTable table = readVariantsTable(path, ",");
    // A refused row still takes its place in the list, with the reason for it, and does not spoil
    // the rows around it. The good rows on both sides of it are there to show this.
    QCOMPARE(table.variants.size(), std::size_t(3));
    QCOMPARE(table.variants[1].refusal, refusal);
    QVERIFY(!table.variants[1].usable());
    QVERIFY2(table.variants[0].usable(), qPrintable(table.variants[0].refusal));
    QVERIFY2(table.variants[2].usable(), qPrintable(table.variants[2].refusal));
    QCOMPARE(*table.variants[2].values[Box::L6], std::string("0,5"));
}

void TestDocuments::variantChosenByLabel()
{
    // The command line names a variant by its label: a missing or a refused
    // one is an error naming the file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("variants.csv"));
    writeFile(path, "Variant,E1,R6\n1,30,300\n2,x,300\n10,45,100\n");
    const VariantsTable table = readVariantsTable(path, ".");

    // The label is matched whole: the row "1" stands before the row "10" and has 300 for R6, so a
    // match by the beginning would give 300 here instead of 100.
    QCOMPARE(*table.usable(QStringLiteral("10")).values[Box::R6], std::string("100"));
    QCOMPARE(refusalOf([&table] { table.usable(QStringLiteral("7")); }),
             QStringLiteral("В таблице вариантов «%1» нет варианта «7»").arg(path));
    // The message joins the file, the label and the refusal kept with the row. Reading the table
    // raised no error for this row; asking for it by usable() does.
    QCOMPARE(refusalOf([&table] { table.usable(QStringLiteral("2")); }),
             QStringLiteral("В таблице вариантов «%1» вариант «2» не годится: в столбце «E1» не число: «x»").arg(path));

    BoxTexts boxes;
    table.usable(QStringLiteral("1")).values.applyTo(boxes);
    QCOMPARE(boxes[Box::E1], std::string("30"));
    QCOMPARE(boxes[Box::L6], std::string("0,2")); // not in the table: as it was
}

void TestDocuments::recentFilesKeepTheLastFive()
{
    RecentFiles recent;
    QVERIFY(recent.paths().isEmpty());
    // Six paths go into a list of five, so the first one, a, drops out at the end. The newest
    // stands first.
    for (const char *name : {"a", "b", "c", "d", "e", "f"})
        recent.add(QStringLiteral("/lab/%1.zorvek").arg(QLatin1String(name)));
    QCOMPARE(recent.paths(),
             (QStringList{"/lab/f.zorvek", "/lab/e.zorvek", "/lab/d.zorvek", "/lab/c.zorvek", "/lab/b.zorvek"}));
    // Again: first, once, however the path is written.
    recent.add(QStringLiteral("/lab/../lab/c.zorvek"));
    // The path is reduced to /lab/c.zorvek before it is compared, so it moves the entry from the
    // third place to the first instead of adding another, and nothing drops out.
    QCOMPARE(recent.paths(),
             (QStringList{"/lab/c.zorvek", "/lab/f.zorvek", "/lab/e.zorvek", "/lab/d.zorvek", "/lab/b.zorvek"}));
    // A relative path by where it is.
    recent.add(QStringLiteral("g.zorvek"));
    QCOMPARE(recent.paths().first(), QDir::current().absoluteFilePath(QStringLiteral("g.zorvek")));
    // The relative path was a new entry, so the oldest, b, made room for it and the length stayed
    // the same.
    QCOMPARE(recent.paths().size(), RecentFiles::kLength);
}

void TestDocuments::documentsOfEveryKind_data()
{
    QTest::addColumn<DocumentKind>("kind");
    QTest::addColumn<bool>("pipesRead"); // as the command line reads, or as a window does
    QTest::addColumn<QString>("fault");  // empty: the file opens

    // A window never waits for a device's or a pipe's end.
    QTest::newRow("device") << DocumentKind::Device << true << "это не обычный файл";
    // No writer is started for this row. The refusal has to come without waiting for one, or the
    // test would hang here.
    QTest::newRow("named pipe, in a window") << DocumentKind::NamedPipe << false << "это не обычный файл";
    QTest::newRow("named pipe, from the command line") << DocumentKind::NamedPipe << true << QString();
    // The limit itself is allowed: this row and the next lie one byte apart, on either side of it.
    QTest::newRow("at the limit") << DocumentKind::AtTheLimit << false << QString();
    QTest::newRow("a byte beyond the limit") << DocumentKind::BeyondTheLimit << false << "файл больше 16 МиБ";
}

void TestDocuments::documentsOfEveryKind()
{
    QFETCH(DocumentKind, kind);
    QFETCH(bool, pipesRead);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    QByteArray bytes = defaultValuesFile();
    std::thread writer;
    switch (kind) {
    case DocumentKind::Device:
        // This device gives bytes without end, so a reader that went on until the end of the file
        // would not return.
        path = QStringLiteral("/dev/zero");
        break;
    case DocumentKind::NamedPipe:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The writer starts just for the row that expects the pipe to be read. With a refused pipe
        // its open() would have no reader to wait for, and the join below would block.
        if (fault.isEmpty())
            writer = pipeWriter(path, bytes);
        break;
    case DocumentKind::AtTheLimit:
        // White space after the last brace is valid JSON, so the padding brings the file to
        // exactly kMaxDocumentSize bytes and leaves its values as they were.
        bytes += QByteArray(kMaxDocumentSize - bytes.size(), ' ');
        writeFile(path, bytes);
        break;
    case DocumentKind::BeyondTheLimit: {
        // Sparse: the size alone refuses it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kMaxDocumentSize + 1));
        break;
    }
    }
    const Pipes pipes = pipesRead ? Pipes::Read : Pipes::Refused;

    BoxValues values;
    const QString refusal = refusalOf([&] { values = readValuesFile(path, ",", pipes); });
    // The join comes before any comparison. A failed QCOMPARE returns from the test, and
    // destroying a std::thread that is still joinable ends the whole program.
    if (writer.joinable())
        writer.join();
    if (fault.isEmpty()) {
        QCOMPARE(refusal, QString());
        QCOMPARE(*values[Box::L6], std::string("0,2"));
        return;
    }
    QCOMPARE(refusal, QStringLiteral("Не удалось открыть файл значений «%1»: %2").arg(path, fault));
    // The teacher's table goes through the same reader.
    QCOMPARE(refusalOf([&] { readVariantsTable(path, ",", pipes); }),
             QStringLiteral("Не удалось открыть таблицу вариантов «%1»: %2").arg(path, fault));
}

void TestDocuments::fileReadBeforeItOpens()
{
    // The windows open a file named on the command line once it is read:
    // the texts then, or the refusal then.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.zorvek"));
    // This call stands outside refusalOf(), so it must not throw for the missing file: the error
    // is kept and raised when the returned function is called.
    const std::function<BoxValues()> refused = valuesReadNow(missing, ",", Pipes::Read);
    QCOMPARE(refusalOf([&] { refused(); }),
             QStringLiteral("Не удалось открыть файл значений «%1»: No such file or directory").arg(missing));

    const QString pipe = dir.filePath(QStringLiteral("lab.zorvek"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    BoxTexts boxes;
    boxes[Box::E1] = "45";
    std::thread writer = pipeWriter(pipe, valuesFileBytes(boxes, pipe));
    const std::function<BoxValues()> read = valuesReadNow(pipe, ".", Pipes::Read);
    // The join returns only when the writer has found a reader and written both halves, which
    // shows that valuesReadNow() read the pipe itself. Put off until read(), the reading would
    // leave the writer blocked in its open(), and this line with it.
    writer.join();
    const BoxValues values = read();
    QCOMPARE(*values[Box::E1], std::string("45"));
    QCOMPARE(*values[Box::C2], std::string("0.5"));
}

void TestDocuments::savedValuesReadBackAsTyped_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QByteArray>("typed"); // L6's text, UTF-8 or not
    QTest::addColumn<QString>("fault");    // empty: saved, and read back as typed

    // Qt's JSON reader drops the mark where it stands raw in a string.
    QTest::newRow("byte order mark first") << ","
                                           << QByteArray("\xEF\xBB\xBF"
                                                         "10")
                                           << QString();
    // The literal is split because a hexadecimal escape takes every hex digit after it: joined,
    // \xBF and the 0 would become a single escape too large for a char.
    QTest::newRow("byte order mark within") << ","
                                            << QByteArray("1\xEF\xBB\xBF"
                                                          "0")
                                            << QString();
    // The byte 0xFF occurs nowhere in UTF-8. JSON text is UTF-8, so the file has no way to hold
    // it, and the message names the byte because it cannot be shown as a character.
    QTest::newRow("not UTF-8") << ","
                               << QByteArray("3\xFF"
                                             "0")
                               << "значение «L6» не текст в UTF-8: байт 0xFF";
    // The file would give the point back as the separator: a text the box
    // refuses would come back as one it takes.
    QTest::newRow("point under a comma")
        << "," << QByteArray("0.3")
        << "значение «L6» («0.3») с точкой не сохранить: десятичный разделитель здесь «,», а в файле значений он "
           "пишется точкой";
    // The separator is quoted between U+2068 and U+2069, which isolate its direction so that it
    // does not reorder the Russian text around it.
    QTest::newRow("point under a two-byte separator")
        << QStringLiteral("\u066B") << QByteArray("1.5")
        << QStringLiteral(
               "значение «L6» («1.5») с точкой не сохранить: десятичный разделитель здесь «\u2068\u066B\u2069», а в "
               "файле значений он пишется точкой");
    // The point is the file's separator; a comma is kept as it is.
    QTest::newRow("comma under a point") << "." << QByteArray("0,3") << QString();
}

void TestDocuments::savedValuesReadBackAsTyped()
{
    QFETCH(QString, separator);
    QFETCH(QByteArray, typed);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    BoxTexts boxes;
    boxes.separator = separator.toStdString();
    for (const BoxInfo &info : kBoxes)
        boxes[info.box] = defaultBoxText(info.box, boxes.separator);
    // The bytes go in directly. On the way through a QString, the 0xFF of one row would be
    // replaced and a leading byte order mark dropped.
    boxes[Box::L6] = typed.toStdString();

    const QString refusal = refusalOf([&] { saveValuesFile(path, boxes); });
    if (!fault.isEmpty()) {
        QCOMPARE(refusal, QStringLiteral("Не удалось сохранить файл значений «%1»: %2").arg(path, fault));
        // The text is checked before anything is created, or at least leaves no trace: after a
        // refusal there is no file at the name.
        QVERIFY(!QFile::exists(path));
        return;
    }
    QCOMPARE(refusal, QString());
    const BoxValues values = readValuesFile(path, boxes.separator);
    QCOMPARE(QByteArray::fromStdString(*values[Box::L6]), typed);
    QCOMPARE(*values[Box::C2], defaultBoxText(Box::C2, boxes.separator));
}

void TestDocuments::refusedValuesFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");

    const QByteArray valid = defaultValuesFile();
    // The replacement depends on the exact spelling the writer gives, with one space after the
    // colon. Should that change, nothing would be replaced, the valid file would open, and the
    // rows built on it would fail.
    const auto withE1 = [&valid](const QByteArray &entry) { return QByteArray(valid).replace(R"("E1": "30")", entry); };
    // Messages count bytes from 1 while indexOf() counts from 0, hence the added one.
    const auto at = [](const QByteArray &bytes, const QByteArray &piece) { return bytes.indexOf(piece) + 1; };

    const QByteArray tab = withE1("\"E1\": \"3\t0\"");
    QTest::newRow("tab raw in a text")
        << tab << QStringLiteral("в строке у байта %1 управляющий знак U+0009 без экранирования").arg(at(tab, "\t"));
    // The NUL is appended as a char because a C string would end at it. For the same reason the
    // search below takes a QByteArray of one byte, as "\0" would be an empty needle.
    const QByteArray nul = withE1(QByteArray(R"("E1": "3)") + '\0' + "0\"");
    QTest::newRow("NUL raw in a text") << nul
                                       << QStringLiteral(
                                              "в строке у байта %1 управляющий знак U+0000 без экранирования")
                                              .arg(at(nul, QByteArray(1, '\0')));
    QTest::newRow("a box twice") << withE1(R"("E1": "30", "E1": "31")") << "поле «E1» встречается дважды";
    QTest::newRow("a box twice, once in escapes")
        << withE1(R"("E1": "30", "\u0045\u0031": "31")") << "поле «E1» встречается дважды";
    QTest::newRow("the version twice") << QByteArray(valid).replace(R"("version": 1,)",
                                                                    R"("version": 1, "version": 1,)")
                                       << "поле «version» встречается дважды";
    // This is the double next above 1, which is 1 + 2^-52, so it differs from 1 even after
    // parsing. The version has to be equal to 1, not merely close to it.
    QTest::newRow("a version a hair above 1")
        << QByteArray(valid).replace(R"("version": 1,)", R"("version": 1.0000000000000002,)")
        << "неизвестная версия формата 1.0000000000000002; программа читает версию 1";
    // What the file holds, repeated to a readable length.
    QTest::newRow("a version of a hundred digits")
        << QByteArray(valid).replace(R"("version": 1,)", R"("version": 2)" + QByteArray(99, '0') + ",")
        << "неизвестная версия формата 2" + QString(59, u'0') + "…; программа читает версию 1";
    // The quoted name is cut at 60 characters, just as the version above keeps the 2 and 59 zeros
    // of its hundred digits.
    QTest::newRow("a long unknown field")
        << QByteArray(valid).replace(R"("version": 1,)", R"("version": 1, ")" + QByteArray(1000, 'x') + R"(": 1,)")
        << "неизвестное поле «" + QString(60, u'x') + "…»";
    const QByteArray half = withE1(R"("E1": "\ud800")");
    QTest::newRow("half a surrogate pair")
        << half << QStringLiteral("это не JSON (ошибка у байта %1)").arg(at(half, R"(\ud800)"));
    const QByteArray stray = withE1(R"("E1": "3\x0")");
    QTest::newRow("a stray escape") << stray
                                    << QStringLiteral("это не JSON (ошибка у байта %1)").arg(at(stray, R"(\x)"));
}

void TestDocuments::refusedValuesFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    writeFile(path, bytes);
    QCOMPARE(refusalOf([&path] { readValuesFile(path, ","); }),
             QStringLiteral("Не удалось открыть файл значений «%1»: %2").arg(path, fault));
}

void TestDocuments::valuesFilesThatOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("l6"); // as the box gets it

    const QByteArray valid = defaultValuesFile();
    // The point in the file's 0.2 becomes the comma of the reader in valuesFilesThatOpen(), so the
    // rows that leave the value alone expect "0,2".
    const auto withL6 = [&valid](const QByteArray &entry) {
        return QByteArray(valid).replace(R"("L6": "0.2")", entry);
    };
    // The version is compared by value and not by spelling: 1.0 and, in the next row, 10e-1 are
    // both equal to 1.
    QTest::newRow("version 1.0") << QByteArray(valid).replace(R"("version": 1,)", R"("version": 1.0,)") << "0,2";
    QTest::newRow("version 10e-1") << QByteArray(valid).replace(R"("version": 1,)", R"("version": 10e-1,)") << "0,2";
    QTest::newRow("byte order mark before the text") << "\xEF\xBB\xBF" + valid << "0,2";
    QTest::newRow("a key in escapes") << withL6(R"("\u004c6": "0.2")") << "0,2";
    // The two halves join into one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The text
    // is no number, but reading the file does not judge that.
    QTest::newRow("a character beyond the first plane, escaped")
        << withL6(R"("L6": "\ud83d\ude00")") << QStringLiteral("\U0001F600");
    // Kept as the character it is, as it was typed.
    QTest::newRow("byte order mark raw in a text") << withL6("\"L6\": \"\xEF\xBB\xBF"
                                                             "0.2\"")
                                                   << QStringLiteral("\uFEFF0,2");
}

void TestDocuments::valuesFilesThatOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, l6);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    writeFile(path, bytes);
    BoxValues values;
    QCOMPARE(refusalOf([&] { values = readValuesFile(path, ","); }), QString());
    // As bytes: Qt's UTF-8 decoder drops a leading byte order mark.
    QCOMPARE(QByteArray::fromStdString(*values[Box::L6]), l6.toUtf8());
    QCOMPARE(*values[Box::E1], std::string("30"));
}

void TestDocuments::quotedTextIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("short") << "abc"
                           << "«abc»";
    QTest::newRow("sixty characters") << QString(60, u'a') << "«" + QString(60, u'a') + "»";
    QTest::newRow("sixty-one characters") << QString(61, u'a') << "«" + QString(60, u'a') + "…»";
    // A character beyond the first plane counts once, and stays whole.
    QTest::newRow("a pair of units at the cut") << QString(59, u'a') + QStringLiteral("\U0001F600bc")
                                                << "«" + QString(59, u'a') + QStringLiteral("\U0001F600…»");
    // The cut text is isolated whole, its ellipsis with it.
    QTest::newRow("right to left") << QString(70, QChar(0x05D0))
                                   << QStringLiteral("«\u2068") + QString(60, QChar(0x05D0)) +
                                          QStringLiteral("…\u2069»");
}

void TestDocuments::quotedTextIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    // The cut falls after 60 characters, not 60 UTF-16 units. In the row with 59 letters and
    // U+1F600, which takes two units, a cut at 60 units would leave half a pair; the right one
    // keeps 61 units.
    QCOMPARE(quotedText(text), quoted);
}

// Every byte above ASCII as the system's iconv reads Windows-1251, but 0x98,
// which the code page leaves unassigned.
void TestDocuments::windows1251AsIconvReadsIt()
{
    QByteArray bytes;
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        if (byte != 0x98)
            bytes += static_cast<char>(byte);
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QStringLiteral("CP1251"), QStringLiteral("-t"), QStringLiteral("UTF-8")});
    QVERIFY(iconv.waitForStarted());
    iconv.write(bytes);
    // iconv reads its input to the end, so without this it would go on waiting and
    // waitForFinished() would run out of time.
    iconv.closeWriteChannel();
    QVERIFY(iconv.waitForFinished());
    QCOMPARE(iconv.exitCode(), 0);
    const QString expected = QString::fromUtf8(iconv.readAllStandardOutput());
    // The text begins with 0x80, which cannot start a character in UTF-8, so the decoder has to
    // take it for Windows-1251.
    const QString decoded = decodeSpreadsheetText(bytes);
    // The loop below indexes both texts, so their lengths must agree first. Each of these bytes
    // becomes one UTF-16 unit, which is why bytes[i] names the right byte in the message, while
    // 0x80 + i would be one off past the skipped 0x98.
    QCOMPARE(decoded.size(), expected.size());
    for (qsizetype i = 0; i < decoded.size(); ++i)
        QVERIFY2(decoded[i] == expected[i], qPrintable(QStringLiteral("byte 0x%1: U+%2, iconv U+%3")
                                                           .arg(static_cast<unsigned char>(bytes[i]), 2, 16)
                                                           .arg(decoded[i].unicode(), 4, 16, QLatin1Char('0'))
                                                           .arg(expected[i].unicode(), 4, 16, QLatin1Char('0'))));
}

// This main makes a QCoreApplication without a GUI, so the tests run where there is no display.
QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
