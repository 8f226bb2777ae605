// The analysis, a view of the workspace: how it is opened, what it says of the
// boxes, and where a window beside the others stands.

#include "analysisview/AnalysisView.h"
#include "mainwindow/Unit1.h"
#include "oscilloscope/Unit3.h"
#include "studywindow/StudyWindow.h"
#include "widgets/FramePlacement.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QWindow>

using namespace zorvek::testing;

namespace {

zorvek::AnalysisView *analysis() { return Form1->studyWindow()->analysis(); }

bool analysisShown() { return Form1->studyWindow()->isVisible() && Form1->studyWindow()->analysisShown(); }

} // namespace

class TestAnalysisView : public WindowTestCase {
    Q_OBJECT

private slots:
    void contextMenusOfferTheAnalysis();
    void analysisFollowsTheBoxes();
    void verdictInWordsAndColour_data();
    void verdictInWordsAndColour();
    void windowFitsBesideTheOthers_data();
    void windowFitsBesideTheOthers();
};

void TestAnalysisView::contextMenusOfferTheAnalysis()
{
    QMenu *scopeMenu = Form3->contextMenu();
    QAction *exact = actionNamed(scopeMenu, QStringLiteral("Точное решение"));
    QVERIFY(exact && exact->isCheckable() && !exact->isChecked());
    QCOMPARE(scopeMenu->actions().indexOf(exact), 0);
    QVERIFY(actionNamed(scopeMenu, QStringLiteral("Анализ цепи…")));
    QVERIFY(actionNamed(Form1->schematicMenu(), QStringLiteral("Анализ цепи…")));

    // A right click anywhere on the schematic, on the picture or on a unit
    // label or radio button drawn over it, opens its menu; the panels beside
    // the schematic have none.
    struct Click {
        QWidget *on;
        QPoint at;
        bool schematicMenu;
    };
    const Click clicks[] = {
        {Form1->Image1, {100, 300}, true},
        {Form1->Label8, {5, 5}, true},
        {Form1->RadioButton3, {3, 3}, true},
        {Form1->Panel2, {3, 3}, false},
    };
    for (const Click &click : clicks) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, click.at, click.on->mapToGlobal(click.at));
        QCoreApplication::sendEvent(click.on, &event);
        QCOMPARE(Form1->schematicMenu()->isVisible(), click.schematicMenu);
        Form1->schematicMenu()->hide();
    }

    // A right click on the picture opens the menu.
    Form3->showOscilloscope();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(200, 100), Form3->mapToGlobal(QPoint(200, 100)));
    QCoreApplication::sendEvent(Form3, &click);
    QTRY_VERIFY(scopeMenu->isVisible());
    scopeMenu->hide();

    // Its analysis item opens the workspace on the analysis, a window that
    // neither stays on top nor is kept above the schematic.
    actionNamed(scopeMenu, QStringLiteral("Анализ цепи…"))->trigger();
    QTRY_VERIFY(analysisShown());
    zorvek::StudyWindow *workspace = Form1->studyWindow();
    QVERIFY(!(workspace->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(workspace->windowHandle() && !workspace->windowHandle()->transientParent());
    // The picture's buttons have no picture to take from the text.
    const auto pictureButton = [workspace] {
        for (QPushButton *button : workspace->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("&Копировать картинку"))
                return button;
        return static_cast<QPushButton *>(nullptr);
    };
    QVERIFY(pictureButton() && !pictureButton()->isEnabled());
    // The study's own item turns it to the response.
    actionNamed(scopeMenu, QStringLiteral("Исследование…"))->trigger();
    QTRY_VERIFY(!workspace->analysisShown());
    QCOMPARE(workspace->currentView(), zorvek::StudyView::Response);
    QVERIFY(pictureButton()->isEnabled());
    // Closed and shown again, still a window of its own.
    workspace->close();
    actionNamed(scopeMenu, QStringLiteral("Анализ цепи…"))->trigger();
    QTRY_VERIFY(analysisShown());
    QVERIFY(!workspace->windowHandle()->transientParent());
    workspace->hide();
}

void TestAnalysisView::analysisFollowsTheBoxes()
{
    QList<ShownBox> boxes = errorBoxesOf([] { Form1->schematicMenu()->actions().first()->trigger(); });
    QVERIFY(boxes.isEmpty());
    zorvek::AnalysisView *window = analysis();
    QVERIFY(analysisShown());
    QString text = window->text();
    // Every number through the one formatter: four digits, a prefix where
    // the unit takes one, a true minus, groups parted by a narrow space.
    for (const char *part :
         {"dIL6/dt = −5000·IL6 + 5·UC2", "dUC2/dt = −2 × 10⁶·IL6 + 2 × 10⁶·IL7 − 20\u202F000", "λ1 = −5218",
          "λ2 = −2891 − j·6440", "Частота затухающих колебаний: 6440 рад/с (1,025 кГц)", "IL6 = 20,77 мА",
          "UC2 = 20,77 В", "предел шага: 116 мкс (11\u202F600 × 10⁻⁸ с)", "шаг: 10 нс (1 × 10⁻⁸ с)",
          "Число отсчётов: 1\u202F000\u202F000", "расчёта ещё не было"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + text));
    QVERIFY2(!text.contains(QLatin1Char('-')) && !text.contains(QLatin1String("10^(")), qPrintable(text));
    // The time constants one a line, under their heading: -1/Re λ.
    QVERIFY2(text.contains(QStringLiteral("Постоянные времени:\n  τ1 = 191,7 мкс\n  τ2 = 345,9 мкс\n"
                                          "  τ3 = 345,9 мкс\n")),
             qPrintable(text));

    // It follows the boxes without an error box, and names one that holds no number.
    boxes = errorBoxesOf([] { Form1->Edit4->setText(QStringLiteral("abc")); });
    QVERIFY(boxes.isEmpty());
    QVERIFY2(window->text().contains(QStringLiteral("В поле «L6, Гн» не число: «abc».")), qPrintable(window->text()));
    Form1->Edit4->setText(QStringLiteral("0,2"));
    Form1->Edit1->setText(QStringLiteral("20000"));
    QVERIFY2(window->text().contains(QStringLiteral("расчёт неустойчив.")), qPrintable(window->text()));
    Form1->Edit1->setText(QStringLiteral("1"));

    // After a run, Euler's largest error of each variable and where it is.
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    text = window->text();
    for (const char *variable : {"IL6: ", "IL7: ", "UC2: "})
        QVERIFY2(text.contains(QRegularExpression(QString::fromUtf8(variable) + QStringLiteral("\\d.* при t = \\d"))),
                 qPrintable(text));
}

void TestAnalysisView::verdictInWordsAndColour_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("analysisTime");
    QTest::addColumn<bool>("growing");  // L6, L7 and C2 negated
    QTest::addColumn<bool>("lossless"); // R3 and R6 zero: the modes do not decay
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("stable");

    QTest::newRow("the default step") << "1"
                                      << "1" << false << false << "Шаг меньше предела устойчивости: расчёт устойчив."
                                      << true;
    QTest::newRow("above the limit") << "20000"
                                     << "1" << false << false
                                     << "Шаг больше предела устойчивости явного метода Эйлера: расчёт неустойчив."
                                     << false;
    QTest::newRow("zero step") << "0"
                               << "0" << false << false << "Шаг равен нулю: расчёт не продвигается." << false;
    QTest::newRow("backward through a decaying circuit")
        << "-1"
        << "-10" << false << false << "Шаг отрицателен, и |1 + hλ| ≥ 1: расчёт неустойчив." << false;
    QTest::newRow("backward through a growing circuit")
        << "-1"
        << "-10" << true << false << "Шаг отрицателен, и |1 + hλ| < 1 для всех λ: расчёт устойчив." << true;
    QTest::newRow("modes without decay")
        << "1"
        << "1" << false << true << "Предела устойчивости нет (Re λ ≥ 0): явный метод Эйлера неустойчив при любом шаге."
        << false;
}

void TestAnalysisView::verdictInWordsAndColour()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(bool, growing);
    QFETCH(bool, lossless);
    QFETCH(QString, sentence);
    QFETCH(bool, stable);

    Form1->schematicMenu()->actions().first()->trigger();
    zorvek::AnalysisView *window = analysis();
    if (growing)
        for (QLineEdit *box : {Form1->Edit4, Form1->Edit6, Form1->Edit8})
            box->setText(QLatin1Char('-') + box->text());
    if (lossless)
        for (QLineEdit *box : {Form1->Edit5, Form1->Edit9})
            box->setText(QStringLiteral("0"));
    // The time first, so that the step box keeps the step.
    Form1->Edit2->setText(analysisTime);
    Form1->Edit1->setText(step);
    QCOMPARE(Form1->Edit1->text(), step);

    // The sentence once, in red or green and bold; no other line coloured.
    const QString text = window->text();
    QCOMPARE(text.count(QStringLiteral("  ") + sentence + QLatin1Char('\n')), 1);
    auto *edit = window->findChild<QPlainTextEdit *>(QStringLiteral("AnalysisText"));
    QVERIFY(edit);
    int coloured = 0;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        if (block.begin().atEnd())
            continue; // an empty line
        const QTextCharFormat format = block.begin().fragment().charFormat();
        if (!format.hasProperty(QTextFormat::ForegroundBrush))
            continue;
        ++coloured;
        QCOMPARE(block.text().trimmed(), sentence);
        QCOMPARE(format.foreground().color(), stable ? QColor(0, 112, 0) : QColor(176, 0, 32));
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
    }
    QCOMPARE(coloured, 1);
}

void TestAnalysisView::windowFitsBesideTheOthers_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("scope"); // a null rectangle: the oscilloscope hidden
    QTest::addColumn<QRect>("expected");

    // The main window's frame as it stands at the bottom-left, 40 pixels up,
    // the oscilloscope's in the top-right corner; the analysis window's
    // frame is 490 x 530 at most and 310 x 230 at least.
    QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << QRect(0, 538, 649, 446) << QRect()
                                 << QRect(649, 454, 490, 530);
    QTest::newRow("1280 x 1024 with the oscilloscope")
        << QRect(0, 0, 1280, 1024) << QRect(0, 538, 649, 446) << QRect(761, 0, 519, 349) << QRect(649, 454, 490, 530);
    QTest::newRow("1366 x 768: shorter, below the oscilloscope")
        << QRect(0, 0, 1366, 768) << QRect(0, 282, 649, 446) << QRect(847, 0, 519, 349) << QRect(649, 349, 490, 419);
    QTest::newRow("2x on 1920 x 1080, narrower beside the boxes")
        << QRect(0, 0, 960, 540) << QRect(0, 54, 649, 446) << QRect() << QRect(649, 0, 311, 530);
    QTest::newRow("2x with the oscilloscope: no room but over the boxes")
        << QRect(0, 0, 960, 540) << QRect(0, 54, 649, 446) << QRect(441, 0, 519, 349) << QRect(0, 0, 441, 530);
    QTest::newRow("a panel at the top") << QRect(0, 30, 1280, 994) << QRect(0, 538, 649, 446)
                                        << QRect(761, 30, 519, 349) << QRect(649, 454, 490, 530);
    QTest::newRow("desktop away from the origin")
        << QRect(-1280, 100, 1280, 1024) << QRect(-1280, 638, 649, 446) << QRect() << QRect(-631, 554, 490, 530);
    QTest::newRow("smaller than the window: the whole screen")
        << QRect(0, 0, 400, 300) << QRect(0, 0, 300, 200) << QRect() << QRect(0, 0, 400, 300);
}

void TestAnalysisView::windowFitsBesideTheOthers()
{
    QFETCH(QRect, available);
    QFETCH(QRect, owner);
    QFETCH(QRect, scope);
    QFETCH(QRect, expected);

    const std::optional<QRect> shownScope = scope.isNull() ? std::nullopt : std::optional(scope);
    const QRect frame = zorvek::frameBeside(available, owner, shownScope, QSize(490, 530), QSize(310, 230));
    QCOMPARE(frame, expected);
    // On the screen, and never over the oscilloscope in these.
    QVERIFY(available.contains(frame));
    if (shownScope)
        QVERIFY(!frame.intersects(*shownScope));
}

QTEST_MAIN(TestAnalysisView)
#include "tst_analysisview.moc"
