// The schematic menu's values files, variants and protocol, driven as a
// student would: the keys, the menu, the dialogs and a file dropped on the
// window.

#include "documents/ValuesFile.h"
#include "mainwindow/DocumentActions.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/VariantsDialog.h"
#include "model/Boxes.h"
#include "oscilloscope/Unit3.h"
#include "studywindow/StudyWindow.h"
#include "tests/Fixtures.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <array>
#include <functional>

using namespace zorvek::testing;
using zorvek::Box;

namespace {

// A snapshot of the ten boxes in Box order, so that one comparison covers them together. Box
// values start at 1, hence the subtraction; at() throws if a value falls outside the array.
std::array<QString, 10> boxTexts()
{
    std::array<QString, 10> texts;
    for (const zorvek::BoxInfo &info : zorvek::kBoxes)
        texts.at(static_cast<std::size_t>(info.box) - 1) = Form1->edit(info.box)->text();
    return texts;
}

// A values file of the default boxes with some texts changed, as the file
// holds them.
QByteArray valuesFile(const std::function<void(zorvek::BoxTexts &)> &change)
{
    // A default BoxTexts already holds valid texts, such as 30 for E1, so a change names just the
    // boxes a test is about, and an empty one gives a valid file.
    zorvek::BoxTexts boxes;
    change(boxes);
    return zorvek::valuesFileBytes(boxes, QString());
}

QMenu *recentMenu() { return Form1->documents()->recentMenu(); }

// The window's shortcuts work in the active window, as it is again once a
// dialog over it closes; the offscreen platform leaves the closed dialog
// active.
void activate()
{
    QApplication::setActiveWindow(Form1);
    QCOMPARE(QApplication::activeWindow(), Form1);
}

// Calls answer with the variants dialog once it is the active modal window.
void whenVariantsDialogOpens(const std::function<void(zorvek::VariantsDialog *)> &answer)
{
    // Must be set up before the action that opens the dialog: the dialog runs its own event loop,
    // and the timer fires inside it. As a child of Form1 the timer goes with the window.
    auto *poll = new QTimer(Form1);
    poll->setInterval(5);
    // The answer is captured by value, because the caller's function object may be gone by the
    // time the timer fires.
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto *dialog = qobject_cast<zorvek::VariantsDialog *>(QApplication::activeModalWidget())) {
            // Stopped before answering, so that events handled during the answer cannot start it a
            // second time. If no variants dialog opens, the timer goes on polling.
            poll->stop();
            answer(dialog);
        }
    });
    poll->start();
}

// Sends a drag of the files onto the widget at the point, then the drop
// when the drag is accepted; returns whether it was.
bool drop(QWidget *target, QPoint at, const QStringList &paths)
{
    // Can live on the stack: sendEvent returns after the event is handled, so the data outlives
    // both events that point to it.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused drag gets no drop, as on a real desktop, so false may mean either that the drag
    // was refused or that the drop was.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. The tests count on starting from the default boxes, no trace and an empty list of recent
// files.
class TestDocumentsWindow : public WindowTestCase {
    Q_OBJECT

private slots:
    void valuesFileThroughTheKeys();
    void openingHandlesTheBoxesAsTyped_data();
    void openingHandlesTheBoxesAsTyped();
    void refusedFileChangesNoBox_data();
    void refusedFileChangesNoBox();
    void droppedValuesFileOpens_data();
    void droppedValuesFileOpens();
    void recentFilesMenu();
    void variantFillsTheNamedBoxes();
    void largeTableIsReadInTheBackground();
    void protocolOfWhatTheWindowsShow();
    void protocolHoldsTheStudyOfTheBoxes();
    void openedTextsAreWhole();
};

void TestDocumentsWindow::valuesFileThroughTheKeys()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab1.zorvek"));
    replaceText(Form1->Edit3, QStringLiteral("45"));
    replaceText(Form1->Edit4, QStringLiteral("0,3"));
    // Taken after the typing, with 45 in Edit3 and 0,3 in Edit4, so it is what opening the file
    // must bring back.
    const std::array<QString, 10> saved = boxTexts();

    // Ctrl+S from a box: the file holds the texts with '.' separators.
    answerFileDialog(path);
    QTest::keyClick(Form1->Edit4, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(zorvek::readValuesFile(path, ".")[Box::L6], std::string("0.3"));
    // Saving alone puts the file among the recent ones, before it has been opened.
    QCOMPARE(recentMenu()->actions().size(), 1);

    // Other texts and a finished run give the opening something to undo: without them unchanged
    // boxes would pass for restored ones, and there would be no trace to lose.
    replaceText(Form1->Edit3, QStringLiteral("1"));
    replaceText(Form1->Edit4, QStringLiteral("2"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QVERIFY(state().TraceReady);

    // Ctrl+O anywhere in the window brings them back; the old trace no
    // longer matches them.
    activate();
    answerFileDialog(path);
    QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(boxTexts(), saved);
    QVERIFY(!state().TraceReady);
    // The path was both saved and opened, yet it is listed once.
    QCOMPARE(Form1->documents()->recentFiles().paths(), QStringList{path});

    // Cancelled, nothing changes.
    replaceText(Form1->Edit3, QStringLiteral("7"));
    activate();
    // An empty path stands for a dialog closed without a choice.
    answerFileDialog(QString());
    QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("7"));
}

void TestDocumentsWindow::openingHandlesTheBoxesAsTyped_data()
{
    QTest::addColumn<QString>("timeBefore"); // Edit2 before the file opens
    QTest::addColumn<QString>("step");       // the file's
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stepAfter");
    QTest::addColumn<QString>("error"); // the error box's, or none

    // The rule sees the file's pair, not one new text beside an old one.
    QTest::newRow("step below the time") << "1"
                                         << "5"
                                         << "10"
                                         << "10" << QString();
    // The file's step 7 is above its own time 3 and stays 7. Judged against the old time 10 it
    // would be below and be raised to 10, as the row before raises 5 to its file's 10.
    QTest::newRow("step above a shorter time") << "10"
                                               << "7"
                                               << "3"
                                               << "7" << QString();
    // 0.5 is above 0.25, so the step is kept, and shown with the decimal comma.
    QTest::newRow("decimal step") << "1"
                                  << "0.5"
                                  << "0.25"
                                  << "0,5" << QString();
    // A step that is no number is not corrected: it stands in its box as the file has it, and the
    // one error box names it. The time is still filled in.
    QTest::newRow("step without a number") << "1"
                                           << "1x"
                                           << "1"
                                           << "1x"
                                           << "'1x' is not a valid floating point value.";
}

void TestDocumentsWindow::openingHandlesTheBoxesAsTyped()
{
    QFETCH(QString, timeBefore);
    QFETCH(QString, step);
    QFETCH(QString, time);
    QFETCH(QString, stepAfter);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    writeFile(path, valuesFile([&](zorvek::BoxTexts &boxes) {
                  boxes[Box::Step] = step.toStdString();
                  boxes[Box::AnalysisTime] = time.toStdString();
              }));
    // The old time is what a rule applied box by box would compare the new step with, so the rows
    // choose it to give a different answer from the file's time.
    Form1->Edit2->setText(timeBefore);

    const QList<ShownBox> boxes = errorBoxesOf([&path] { Form1->documents()->openValuesFile(path); });
    QCOMPARE(Form1->Edit1->text(), stepAfter);
    // The file's texts have a point and the boxes a comma, so 0.25 is expected as 0,25, while 10
    // is unchanged.
    QCOMPARE(Form1->Edit2->text(), QString(time).replace(u'.', u','));
    QCOMPARE(boxes.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(boxes[0].text, error);
}

void TestDocumentsWindow::refusedFileChangesNoBox_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: a folder of the file's name
    QTest::addColumn<QString>("fault");

    // The rows below are made from this valid file with one thing spoilt, so the fault named is
    // the one meant. replace() edits in place, hence the copies.
    const QByteArray valid = valuesFile([](zorvek::BoxTexts &) {});
    // The file without one box's line, as an editor leaves it.
    const auto without = [&valid](const char *key) {
        QByteArray text = valid;
        // From the key, searches back to the line break before it; one past that is the start of
        // the key's line.
        const qsizetype start = text.lastIndexOf('\n', text.indexOf(QByteArray("\"") + key + "\"")) + 1;
        // The count takes in the line's own break, so no blank line is left behind.
        text.remove(start, text.indexOf('\n', start) + 1 - start);
        // The last entry gone, the one before it is last.
        return text.replace(",\n    }", "\n    }");
    };
    // This text is the system's own for reading a folder, hence English among the Russian ones.
    QTest::newRow("folder") << QByteArray() << "Is a directory";
    QTest::newRow("not JSON") << QByteArray("E1 = 30\n") << "это не JSON (ошибка у байта 1)";
    // Forty bytes break off inside the object. The expected text omits the byte's position, since
    // the test compares the beginning of the fault.
    QTest::newRow("cut short") << valid.left(40) << "это не JSON";
    QTest::newRow("array") << QByteArray("[1, 2]") << "это не объект JSON";
    QTest::newRow("no version") << QByteArray(R"({"boxes": {}})") << "нет версии формата";
    QTest::newRow("version as text") << QByteArray(valid).replace(R"("version": 1)", R"("version": "1")")
                                     << "версия формата не число";
    QTest::newRow("unknown version") << QByteArray(valid).replace(R"("version": 1)", R"("version": 2)")
                                     << "неизвестная версия формата 2; программа читает версию 1";
    QTest::newRow("unknown field") << QByteArray(valid).replace(R"("version": 1,)", R"("version": 1, "units": 1,)")
                                   << "неизвестное поле «units»";
    QTest::newRow("no boxes") << QByteArray(R"({"version": 1})") << "нет значений полей";
    QTest::newRow("missing box") << without("R4") << "нет значения поля «R4»";
    QTest::newRow("missing last box") << without("time") << "нет значения поля «time»";
    // Renaming R4 leaves the file with an unknown box and without a required one; the unknown name
    // is what must be reported.
    QTest::newRow("unknown box") << QByteArray(valid).replace(R"("R4")", R"("R5")") << "неизвестное поле «R5»";
    QTest::newRow("number, not text") << QByteArray(valid).replace(R"("E1": "30")", R"("E1": 30)")
                                      << "значение поля «E1» не строка";
    // One character over the limit, the shortest text that must be refused for its length.
    QTest::newRow("too long") << QByteArray(valid).replace(
                                     R"("E1": "30")",
                                     R"("E1": ")" + QByteArray(zorvek::kMaxValueTextLength + 1, '3') + R"(")")
                              << "значение «E1» длиннее 100000 знаков";
}

void TestDocumentsWindow::refusedFileChangesNoBox()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bad.zorvek"));
    // Empty bytes ask for a folder under the file's name, which exists but cannot be read as a
    // file.
    if (bytes.isEmpty())
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bad.zorvek")));
    else
        writeFile(path, bytes);
    // A text other than the default and a ready trace, so that a refusal that reset the boxes or
    // dropped the trace would show.
    replaceText(Form1->Edit3, QStringLiteral("45"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const std::array<QString, 10> before = boxTexts();

    // As a drop or the command line hands it over: the open dialog would not
    // take a folder.
    const QList<ShownBox> shown = errorBoxesOf([&path] { Form1->documents()->openValuesFile(path); });
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].critical && shown[0].modal);
    const QString start = QStringLiteral("Не удалось открыть файл значений «%1»: ").arg(path);
    // The opening words and the path must match in full, while the fault need only begin the rest,
    // which leaves room for details such as a byte's position.
    QVERIFY2(shown[0].text.startsWith(start) && shown[0].text.mid(start.size()).startsWith(fault),
             qPrintable(shown[0].text));
    QCOMPARE(boxTexts(), before);
    QVERIFY(state().TraceReady);
    // A file that failed to open must not be offered again in the menu.
    QVERIFY(Form1->documents()->recentFiles().paths().isEmpty());
}

void TestDocumentsWindow::droppedValuesFileOpens_data()
{
    QTest::addColumn<QString>("target"); // "window" or a box's name
    QTest::addColumn<QString>("name");   // the dropped file's
    QTest::addColumn<bool>("opens");

    QTest::newRow("on the schematic") << "window"
                                      << "lab.zorvek" << true;
    QTest::newRow("on a box") << "Edit5"
                              << "lab.zorvek" << true;
    // The extension is matched without regard to case.
    QTest::newRow("upper-case extension") << "window"
                                          << "LAB.ZORVEK" << true;
    QTest::newRow("not a values file") << "window"
                                       << "lab.csv" << false;
    QTest::newRow("not a values file on a box") << "Edit5"
                                                << "lab.txt" << false;
}

void TestDocumentsWindow::droppedValuesFileOpens()
{
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    // R3 is the box Edit5 shows: 2,5 there means the file was opened, and the default 1 means it
    // was not.
    writeFile(path, valuesFile([](zorvek::BoxTexts &boxes) { boxes[Box::R3] = "2.5"; }));

    QWidget *on =
        target == QLatin1String("window") ? static_cast<QWidget *>(Form1) : Form1->findChild<QLineEdit *>(target);
    QVERIFY(on);
    // The point is in the target's own coordinates: the middle of the schematic for the window, or
    // just inside the corner of a box. The drag goes to that widget directly.
    const QPoint at = on == Form1 ? Form1->Image1->geometry().center() : QPoint(5, 5);
    QCOMPARE(drop(on, at, {path}), opens);
    QCOMPARE(Form1->Edit5->text(), opens ? QStringLiteral("2,5") : QStringLiteral("1"));

    // Two files at once are no values file.
    QVERIFY(!drop(on, at, {path, path}));
}

void TestDocumentsWindow::recentFilesMenu()
{
    QVERIFY(!recentMenu()->isEnabled());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The ampersand matters because a menu text takes a single one as the mark of a shortcut
    // letter; it has to appear doubled in the item.
    const QString first = dir.filePath(QStringLiteral("a&b.zorvek"));
    const QString second = dir.filePath(QStringLiteral("c.zorvek"));
    writeFile(first, valuesFile([](zorvek::BoxTexts &boxes) { boxes[Box::R6] = "100"; }));
    writeFile(second, valuesFile([](zorvek::BoxTexts &boxes) { boxes[Box::R6] = "200"; }));
    // Opened in this order, the second file must come first in the menu, since the latest heads
    // the list.
    Form1->documents()->openValuesFile(first);
    Form1->documents()->openValuesFile(second);

    QVERIFY(recentMenu()->isEnabled());
    QStringList items;
    for (const QAction *item : recentMenu()->actions())
        items.append(item->text());
    QCOMPARE(items, (QStringList{QStringLiteral("&1 %1").arg(second),
                                 QStringLiteral("&2 %1").arg(QString(first).replace(u'&', QStringLiteral("&&")))}));

    // An item opens its file, which heads the list.
    recentMenu()->actions().at(1)->trigger();
    QCOMPARE(Form1->Edit9->text(), QStringLiteral("100"));
    // Runs the deletions put off with deleteLater, so that items replaced when the list was
    // rebuilt are not counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Opening a file already listed moves it to the top and adds no third item.
    QCOMPARE(recentMenu()->actions().size(), 2);
    QCOMPARE(recentMenu()->actions().at(0)->text(), QStringLiteral("&1 %1").arg(QString(first).replace(u'&', "&&")));
}

void TestDocumentsWindow::variantFillsTheNamedBoxes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("variants.csv"));
    // Windows-1251, as a spreadsheet saves it on a Russian Windows.
    writeFile(table, "\xC2\xE0\xF0\xE8\xE0\xED\xF2;E1;L6\r\n1;30;0,2\r\n2;3x;0,1\r\n3;12;0.35\r\n");
    // The table has no column for this box, so its text must come through the choice of a variant
    // unchanged.
    replaceText(Form1->Edit7, QStringLiteral("0,75"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    const std::array<QString, 10> before = boxTexts();

    // Escape leaves the boxes as they were.
    answerFileDialog(table);
    // Filled in while the dialog is open and compared once it has closed, when the trigger has
    // returned.
    QStringList rows;
    bool refusedDisabled = false;
    QString accessibleName;
    whenVariantsDialogOpens([&](zorvek::VariantsDialog *dialog) {
        QTreeWidget *list = dialog->list();
        // Joins the label in column 0 to the fault in column 3, so an acceptable row ends in a
        // bare bar, as "1|" does.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.append(list->topLevelItem(i)->text(0) + '|' + list->topLevelItem(i)->text(3));
        // Index 1 is the row labelled 2, whose E1 is 3x.
        refusedDisabled = !(list->topLevelItem(1)->flags() & Qt::ItemIsEnabled);
        accessibleName = QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name);
        QTest::keyClick(list, Qt::Key_Escape);
    });
    Form1->documents()->variantAction()->trigger();
    QCOMPARE(rows, (QStringList{"1|", "2|в столбце «E1» не число: «3x»", "3|"}));
    QVERIFY(refusedDisabled);
    QCOMPARE(accessibleName, QStringLiteral("Варианты"));
    QCOMPARE(boxTexts(), before);
    QVERIFY(state().TraceReady);

    // The arrow passes over the refused row; Enter takes the third.
    answerFileDialog(table);
    whenVariantsDialogOpens([](zorvek::VariantsDialog *dialog) {
        // The first row is already chosen when the list opens, so a single Down must go from 1
        // past the refused 2 to 3.
        QCOMPARE(dialog->chosen()->label, QStringLiteral("1"));
        QTest::keyClick(dialog->list(), Qt::Key_Down);
        QCOMPARE(dialog->chosen()->label, QStringLiteral("3"));
        QTest::keyClick(dialog->list(), Qt::Key_Return);
    });
    Form1->documents()->variantAction()->trigger();
    // Just two texts differ from the snapshot: E1 is 12, and L6 is 0,35 although this row of the
    // table writes it with a point.
    std::array<QString, 10> expected = before;
    expected[static_cast<int>(Box::E1) - 1] = QStringLiteral("12");
    expected[static_cast<int>(Box::L6) - 1] = QStringLiteral("0,35");
    QCOMPARE(boxTexts(), expected);
    QVERIFY(!state().TraceReady);

    // A wrong table is refused before any list.
    writeFile(table, "Вариант;E1;X9\n1;2;3\n");
    // No answer to a variants dialog is prepared here: the refusal must come as an error box
    // instead.
    answerFileDialog(table);
    const QList<ShownBox> shown = errorBoxesOf([] { Form1->documents()->variantAction()->trigger(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("неизвестный столбец «X9»")), qPrintable(shown[0].text));
    QCOMPARE(boxTexts(), expected);
}

void TestDocumentsWindow::largeTableIsReadInTheBackground()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("variants.csv"));
    // A megabyte: far more than a class's table.
    QByteArray bytes("Вариант;E1;L6\n");
    // E1 runs through 1 to 90 and starts over, so the rows picked out can be told from their
    // neighbours by E1.
    for (int i = 1; i <= 100'000; ++i)
        bytes += QByteArray::number(i) + ";" + QByteArray::number(i % 90 + 1) + ";0,35\n";
    writeFile(table, bytes);
    zorvek::DocumentActions *documents = Form1->documents();
    const std::array<QString, 10> before = boxTexts();

    // The item returns at once, the window answering while the table is
    // read; the list opens once it is, and the row taken fills the boxes.
    int listed = 0;
    whenVariantsDialogOpens([&listed](zorvek::VariantsDialog *dialog) {
        listed = dialog->list()->topLevelItemCount();
        // Item 41 is the row labelled 42, and 42 % 90 + 1 gives the 43 expected in E1 below.
        dialog->list()->setCurrentItem(dialog->list()->topLevelItem(41));
        QTest::keyClick(dialog->list(), Qt::Key_Return);
    });
    answerFileDialog(table);
    // The wait is inside the watched call, so an error box that appears after the trigger has
    // returned is caught too.
    QVERIFY(errorBoxesOf([documents, &listed] {
                documents->variantAction()->trigger();
                // Still zero, so the trigger returned before the list opened; with the small table
                // the dialog was over by then.
                QCOMPARE(listed, 0);
                QVERIFY(documents->readingVariants());
                // Waiting runs the event loop, in which the read is finished, the list opens and
                // the polling timer answers it. The limit is a minute.
                QVERIFY(QTest::qWaitFor([documents] { return !documents->readingVariants(); }, 60'000));
            }).isEmpty());
    QCOMPARE(listed, 100'000);
    std::array<QString, 10> expected = before;
    expected[static_cast<int>(Box::E1) - 1] = QStringLiteral("43");
    expected[static_cast<int>(Box::L6) - 1] = QStringLiteral("0,35");
    QCOMPARE(boxTexts(), expected);
    QVERIFY(!documents->variantsProgress()->isVisible());

    // Cancelled from its progress dialog, no list opens and no box changes.
    replaceText(Form1->Edit3, QStringLiteral("7"));
    // Edit3 was set to 7 by hand, so a variant filled in despite the cancel would show, even the
    // same row with its 43. L6 keeps the 0,35 already taken.
    expected[static_cast<int>(Box::E1) - 1] = QStringLiteral("7");
    bool opened = false;
    whenVariantsDialogOpens([&opened](zorvek::VariantsDialog *dialog) {
        opened = true;
        dialog->reject();
    });
    activate();
    answerFileDialog(table);
    QVERIFY(errorBoxesOf([documents] {
                documents->variantAction()->trigger();
                QVERIFY(documents->readingVariants());
                // Clicked before the test runs the event loop again, while the read is still
                // reported as under way.
                documents->variantsProgress()->findChild<QPushButton *>()->click();
                // The end of the read is awaited even after the cancel, since a list opened late
                // would show no sooner than that.
                QVERIFY(QTest::qWaitFor([documents] { return !documents->readingVariants(); }, 60'000));
            }).isEmpty());
    QVERIFY(!opened);
    QCOMPARE(boxTexts(), expected);
    QVERIFY(!documents->variantsProgress()->isVisible());

    // A large table refused once it is read, in the error box.
    writeFile(table, QByteArray("Вариант;E1;X9\n") + bytes.mid(bytes.indexOf('\n') + 1));
    activate();
    answerFileDialog(table);
    // The table keeps its rows under a new header with an unknown column, so it is as large as
    // before and its refusal arrives after the trigger, hence the wait inside.
    const QList<ShownBox> shown = errorBoxesOf([documents] {
        documents->variantAction()->trigger();
        QVERIFY(QTest::qWaitFor([documents] { return !documents->readingVariants(); }, 60'000));
    });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("неизвестный столбец «X9»")), qPrintable(shown[0].text));
    // The timer set before the cancelled read has had no dialog to stop it and is still polling,
    // so this covers the refused table as well.
    QVERIFY(!opened);
    QCOMPARE(boxTexts(), expected);
}

void TestDocumentsWindow::protocolOfWhatTheWindowsShow()
{
    // The picture as the oscilloscope shows it, the legend on, after a run
    // of the boxes as typed.
    replaceText(Form1->Edit3, QStringLiteral("45"));
    Form3->legendAction()->setChecked(true);
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("protocol.pdf"));
    answerFileDialog(path);
    QVERIFY(errorBoxesOf([] { Form1->documents()->protocolAction()->trigger(); }).isEmpty());

    QProcess text;
    // With -raw the program gives the text in the order it was written to the page, and the final
    // dash sends it to standard output, where it is read back.
    text.start(QStringLiteral(ZORVEK_PDFTOTEXT), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60'000) && text.exitCode() == 0);
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    // The line breaks around a text make it match a whole line, so a longer line that merely
    // contains it does not pass.
    for (const QString &line : {QStringLiteral("\nE1 45 В\n"), QStringLiteral("\nE1 = 45 В\n"),
                                QStringLiteral("\nЧисло отсчётов: 1 000 000\n"), QStringLiteral("\nIL6: ")})
        QVERIFY2(shown.contains(line), qPrintable(line + "\n---\n" + shown));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("45"));
    // The study has not computed this error here, so the protocol must leave its section out.
    QVERIFY(!shown.contains(QStringLiteral("Погрешность от шага")));
}

void TestDocumentsWindow::protocolHoldsTheStudyOfTheBoxes()
{
    // Gives an empty text if making the protocol showed an error box, so a check for a line in it
    // then fails.
    const auto protocolText = [](const QString &path) {
        answerFileDialog(path);
        if (!errorBoxesOf([] { Form1->documents()->protocolAction()->trigger(); }).isEmpty())
            return QString();
        QProcess text;
        text.start(QStringLiteral(ZORVEK_PDFTOTEXT), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        text.waitForFinished(60'000);
        return QString::fromUtf8(text.readAllStandardOutput());
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("protocol.pdf"));
    replaceText(Form1->Edit1, QStringLiteral("100"));

    // Once the study window has computed the error against the step, its
    // plot and table follow the analysis.
    zorvek::StudyWindow *study = Form1->studyWindow();
    study->showFor(*Form1);
    // The error view is brought to the front so that its picture gets computed; the wait below
    // ends once a finished one is there.
    study->views()->setCurrentIndex(static_cast<int>(zorvek::StudyWindow::View::Error));
    QVERIFY(QTest::qWaitFor([study] { return study->finishedErrorPicture().has_value(); }, 30000));
    QString shown = protocolText(path);
    for (const QString &line : {QStringLiteral("\n5. Погрешность от шага\n"), QStringLiteral("\nпорядок 1"),
                                QStringLiteral("\nявный Эйлер 128 мкс 78 неустойчив "),
                                QStringLiteral("Рунге–Кутта 4 наблюдаемый порядок порядок 4")})
        QVERIFY2(shown.contains(line), qPrintable(line + "\n---\n" + shown));

    // A study of other values is left out until it is computed again.
    replaceText(Form1->Edit3, QStringLiteral("45"));
    // Made straight after the typing, while the study's finished picture still belongs to the old
    // E1.
    shown = protocolText(path);
    // Checked first because the next check, for a missing section, would also pass on an empty
    // text.
    QVERIFY2(shown.contains(QStringLiteral("\nE1 45 В\n")), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("Погрешность от шага")));
    // The study follows the changed box by itself: showFor is not called again, yet a finished
    // picture returns and the section with it.
    QVERIFY(QTest::qWaitFor([study] { return study->finishedErrorPicture().has_value(); }, 30000));
    QVERIFY(protocolText(path).contains(QStringLiteral("\n5. Погрешность от шага\n")));
    study->close();
}

void TestDocumentsWindow::openedTextsAreWhole()
{
    // A text opens in its box as the file holds it, a byte order mark
    // first included: without it the box would take a text it refuses.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lab.zorvek"));
    writeFile(path, valuesFile([](zorvek::BoxTexts &boxes) {
                  // The literal is split because a hex escape takes in as many hex digits as
                  // follow: unsplit, the 1 and 0 would be read as part of the last byte.
                  boxes[Box::I8] = "\xEF\xBB\xBF"
                                   "10";
              }));
    // Opening does not judge this text, so no error appears until the run below reads the box.
    QCOMPARE(errorBoxesOf([&path] { Form1->documents()->openValuesFile(path); }).size(), 0);
    QCOMPARE(Form1->edit(Box::I8)->text(), QStringLiteral("\uFEFF10"));
    // The mark cannot be seen in the box but makes its text no number: the run must show one error
    // and leave no trace, where a plain 10 would have been accepted.
    QCOMPARE(errorBoxesOf([] { QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton); }).size(), 1);
    QVERIFY(!state().TraceReady);
}

QTEST_MAIN(TestDocumentsWindow)
#include "tst_documentswindow.moc"
