// The windows for those who work them without a mouse, without sight or
// under a palette of their own: where the keyboard's focus is seen, the keys
// that reach every control and menu, what a screen reader is told, and the
// texts on the exercise's own colours read under a dark palette.

#include "analysisview/AnalysisView.h"
#include "mainwindow/Unit1.h"
#include "oscilloscope/Unit3.h"
#include "studywindow/StudyWindow.h"
#include "widgets/Colours.h"
#include "widgets/FocusRing.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>

using namespace zorvek::testing;

namespace {

// WCAG's contrast ratio of two opaque colours.
double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A text's contrast in a picture of it: the commonest colour is taken for
// its background, the colour farthest from that for its ink.
double textContrast(const QImage &image, QRect area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    const QColor background = std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                                  return a.second < b.second;
                              })->first;
    double best = 1;
    for (const auto &[pixel, count] : counts)
        best = std::max(best, contrast(QColor(pixel), background));
    return best;
}

double textContrast(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    return textContrast(image, image.rect());
}

// Fusion with the dark palette a dark desktop gives it.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    dark.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

// Where the ring around a control lies in its window's picture, at the
// picture's pixel ratio: each side's middle, the ring's two logical pixels
// and the one beyond it, which is what surrounds the ring. A control the
// ring is drawn beside must be clear of it.
struct RingCheck {
    bool drawn = true;
    double worstContrast = 21;
    QColor worstSurround; // what the ring stands out from least
};

RingCheck ringAround(const QImage &picture, QWidget *control, QColor colour)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRect area(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    RingCheck check;
    const QPoint middles[] = {{area.left(), area.center().y()},
                              {area.right(), area.center().y()},
                              {area.center().x(), area.top()},
                              {area.center().x(), area.bottom()}};
    const QPoint outwards[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int side = 0; side < 4; ++side) {
        const QPointF edge = QPointF(middles[side]) + QPointF(0.5, 0.5);
        const QPointF out = outwards[side];
        // Every device pixel of the ring's width.
        for (int step = 0; step < int(2 * ratio); ++step) {
            const QPoint at = ((edge + out * 0.5) * ratio + out * (step + 0.5) - QPointF(0.5, 0.5)).toPoint();
            check.drawn = check.drawn && picture.pixelColor(at) == colour;
        }
        const QPoint beyond = ((edge + out * 2.5) * ratio + out * 0.5 - QPointF(0.5, 0.5)).toPoint();
        if (contrast(picture.pixelColor(beyond), colour) < check.worstContrast) {
            check.worstContrast = contrast(picture.pixelColor(beyond), colour);
            check.worstSurround = picture.pixelColor(beyond);
        }
    }
    return check;
}

QImage pictureOf(QWidget *window, qreal ratio)
{
    QImage picture((QSizeF(window->size()) * ratio).toSize(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    window->render(&picture);
    return picture;
}

bool anyRingShown(QWidget *window)
{
    const QList<zorvek::FocusRing *> rings = window->findChildren<zorvek::FocusRing *>();
    return std::any_of(rings.begin(), rings.end(), [](const zorvek::FocusRing *ring) { return ring->isVisible(); });
}

QString accessibleText(QWidget *widget, QAccessible::Text which)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(which) : QString();
}

QMenu *openMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

void showOscilloscope()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    Form3->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
}

} // namespace

class TestAccess : public WindowTestCase {
    Q_OBJECT

private slots:
    void tabShowsWhereTheFocusIs_data();
    void tabShowsWhereTheFocusIs();
    void startUpLooksAsItDid();
    void oscilloscopeByKeyboard();
    void menuKeyFromAnyControl_data();
    void menuKeyFromAnyControl();
    void oscilloscopeSpeaks();
    void fixedColoursReadUnderADarkPalette();
};

void TestAccess::tabShowsWhereTheFocusIs_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << qreal(1);
    QTest::newRow("2x") << qreal(2);
}

void TestAccess::tabShowsWhereTheFocusIs()
{
    QFETCH(qreal, ratio);
    // Every stop of the main window, reached by Tab: a frame of two logical
    // pixels around it, standing out at 3:1 from what lies around.
    QCOMPARE(QApplication::focusWidget(), Form1->BitBtn2);
    const QList<QWidget *> onDark = {Form1->BitBtn2, Form1->BitBtn1, Form1->Edit1, Form1->Edit2};
    QList<QWidget *> visited;
    do {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused && focused->window() == Form1);
        visited.append(focused);
        const QColor colour = onDark.contains(focused) ? zorvek::kFocusOnDark : zorvek::kFocusOnLight;
        const RingCheck ring = ringAround(pictureOf(Form1, ratio), focused, colour);
        QVERIFY2(ring.drawn, qPrintable(focused->objectName()));
        QVERIFY2(ring.worstContrast >= 3,
                 qPrintable(focused->objectName() +
                            QStringLiteral(": %1 against %2").arg(ring.worstContrast).arg(ring.worstSurround.name())));
    } while (visited.size() < 30 && visited.last() != Form1->BitBtn2);
    QCOMPARE(visited.size(), 17);

    // A click moves the focus without a frame, and the frame goes with the focus.
    QTest::mouseClick(Form1->Edit4, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), Form1->Edit4);
    QVERIFY(!anyRingShown(Form1));
    // Typing brings it back.
    QTest::keyClick(Form1->Edit4, Qt::Key_End);
    QVERIFY(ringAround(pictureOf(Form1, ratio), Form1->Edit4, zorvek::kFocusOnLight).drawn);
}

void TestAccess::startUpLooksAsItDid()
{
    // At start the focus is on the exit key, and nothing is drawn for it:
    // the window's pixels are those of a window without frames.
    QCOMPARE(QApplication::focusWidget(), Form1->BitBtn2);
    QVERIFY(!anyRingShown(Form1));
    // The colours fixed where the default palette had them.
    QCOMPARE(Form1->Label13->palette().color(QPalette::WindowText),
             QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(Form1->BitBtn3->palette().color(QPalette::Button), QApplication::palette().color(QPalette::Button));
    QCOMPARE(Form1->BitBtn3->palette().color(QPalette::ButtonText), QColor(Qt::red));

    // The oscilloscope opens with the focus where it was, on the power key,
    // and no frame either.
    showOscilloscope();
    QCOMPARE(QApplication::focusWidget(), Form3->BitBtn1);
    QVERIFY(!anyRingShown(Form3));
}

void TestAccess::oscilloscopeByKeyboard()
{
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    showOscilloscope();
    QCOMPARE(QApplication::focusWidget(), Form3->BitBtn1);
    // The camera is a stop.
    QTest::keyClick(Form3->BitBtn1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Form3->SpeedButton1);
    QVERIFY(ringAround(pictureOf(Form3, 1), Form3->SpeedButton1, zorvek::kFocusOnDark).drawn);

    // With the cursors on, the picture is a stop of its own, the window's
    // first: Tab comes to the first cursor, goes on to the second, then
    // leaves; Shift+Tab comes back to the second. Space switches them, as in
    // the study's plots.
    Form3->cursorsAction()->setChecked(true);
    QCOMPARE(QApplication::focusWidget(), Form3);
    Form3->BitBtn1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Form3->BitBtn1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form3);
    QCOMPARE(shownCursors().active, 0);
    const QImage framed = pictureOf(Form3, 2);
    for (const int x : {0, 1, 2, 3})
        QCOMPARE(framed.pixelColor(x, framed.height() / 2), zorvek::kFocusOnDark);
    QCOMPARE(framed.pixelColor(4, framed.height() / 2), QColor(Qt::black));
    QTest::keyClick(Form3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form3);
    QCOMPARE(shownCursors().active, 1);
    QTest::keyClick(Form3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form3->SpeedButton1);
    QTest::keyClick(Form3->SpeedButton1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Form3);
    QCOMPARE(shownCursors().active, 1);
    QTest::keyClick(Form3, Qt::Key_Space);
    QCOMPARE(shownCursors().active, 0);
    QTest::keyClick(Form3, Qt::Key_Space);
    QCOMPARE(shownCursors().active, 1);
    QTest::keyClick(Form3, Qt::Key_Backtab);
    QCOMPARE(shownCursors().active, 0);
    QTest::keyClick(Form3, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Form3->BitBtn1);

    // The screenshot shows the picture, not the focus.
    QTest::keyClick(Form3->BitBtn1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form3);
    QVERIFY(anyRingShown(Form3));
    const QImage shot = Form3->screenshot();
    QCOMPARE(shot.pixelColor(0, Form3->height() / 2), QColor(Qt::black));
    QVERIFY(anyRingShown(Form3));

    // Space on the camera takes it.
    QTest::keyClick(Form3, Qt::Key_Tab);
    QTest::keyClick(Form3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form3->SpeedButton1);
    answerFileDialog(QString());
    QTest::keyClick(Form3->SpeedButton1, Qt::Key_Space);
    QTRY_VERIFY(Form3->SavePictureDialog1 && !Form3->SavePictureDialog1->isVisible());
}

void TestAccess::menuKeyFromAnyControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("menuKey"); // or Shift+F10

    for (const char *control : {"BitBtn2", "Edit1", "TrackBar2", "Edit4", "RadioButton1", "SpeedButton1", "Form3"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, menu key").arg(QLatin1String(control)))) << control << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, Shift+F10").arg(QLatin1String(control)))) << control << false;
    }
}

void TestAccess::menuKeyFromAnyControl()
{
    QFETCH(QString, control);
    QFETCH(bool, menuKey);
    QWidget *focused = control == QLatin1String("Form3") ? Form3 : nullptr;
    for (QWidget *window : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form3)})
        if (!focused)
            focused = window->findChild<QWidget *>(control);
    QVERIFY(focused);
    if (focused->window() == Form3) {
        showOscilloscope();
        Form3->cursorsAction()->setChecked(true);
    }
    focused->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), focused);
    if (menuKey)
        QTest::keyClick(focused, Qt::Key_Menu);
    else
        QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = openMenu();
    QVERIFY(menu);
    // The window's menu, after a box's own in a box.
    QVERIFY(actionNamed(menu, QStringLiteral("Исследование…")));
    QCOMPARE(actionNamed(menu, QStringLiteral("Курсоры")) != nullptr, focused->window() == Form3);
    if (qobject_cast<QLineEdit *>(focused))
        QVERIFY(menu->actions().size() > Form1->schematicMenu()->actions().size());
    menu->close();
    QTRY_VERIFY(!openMenu());
    QCOMPARE(QApplication::focusWidget(), focused);
}

void TestAccess::oscilloscopeSpeaks()
{
    QCOMPARE(accessibleText(Form1->TrackBar1, QAccessible::Name), QStringLiteral("Усиление"));
    QCOMPARE(accessibleText(Form1->TrackBar2, QAccessible::Name), QStringLiteral("Сдвиг по Y"));
    QCOMPARE(accessibleText(Form3->SpeedButton1, QAccessible::Name), QStringLiteral("СкринШот"));

    showOscilloscope();
    const auto name = [] { return accessibleText(Form3, QAccessible::Name); };
    const auto description = [] { return accessibleText(Form3, QAccessible::Description); };
    QCOMPARE(name(), QStringLiteral("Осциллограф: IL6, ток через L6"));
    QCOMPARE(description(), QStringLiteral("Масштаб: 40 мА/дел. Нет осциллограммы"));

    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QCOMPARE(description(), QStringLiteral("Масштаб: 40 мА/дел. Осциллограмма показана"));
    Form1->TrackBar1->setValue(2000);
    QCOMPARE(description(), QStringLiteral("Масштаб: 20 мА/дел. Осциллограмма показана"));

    // The signal changed: the trace is gone until the next run.
    QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
    QCOMPARE(name(), QStringLiteral("Осциллограф: UC2, напряжение на C2"));
    QCOMPARE(description(), QStringLiteral("Масштаб: 2 В/дел. Нет осциллограммы"));
    QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);

    // The cursors' readout, and again after a move.
    Form3->cursorsAction()->setChecked(true);
    const QString withCursors = description();
    QVERIFY2(withCursors.startsWith(QStringLiteral("Масштаб: 2 В/дел. Осциллограмма показана. Курсоры: t₁ = ")),
             qPrintable(withCursors));
    QVERIFY(withCursors.contains(QStringLiteral("; ΔUC2 = ")));
    QTest::keyClick(Form3, Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(description() != withCursors);
    QVERIFY(description().contains(QStringLiteral("Курсоры: t₁ = ")));
    Form3->cursorsAction()->setChecked(false);
    QCOMPARE(description(), QStringLiteral("Масштаб: 2 В/дел. Осциллограмма показана"));
    Form3->hide();
    QCOMPARE(description(), QStringLiteral("Масштаб: 2 В/дел. Нет осциллограммы"));
}

void TestAccess::fixedColoursReadUnderADarkPalette()
{
    // The windows made under it, as on a dark desktop.
    const QString styleName = QApplication::style()->name();
    const QPalette light = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
    destroyTestWindows();
    createTestWindows();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));

    // The sliders' labels on the cream, the run key's red.
    QVERIFY2(textContrast(Form1->Label13) >= 4.5, qPrintable(QString::number(textContrast(Form1->Label13))));
    QVERIFY2(textContrast(Form1->Label14) >= 4.5, qPrintable(QString::number(textContrast(Form1->Label14))));
    const QImage key = Form1->BitBtn3->grab().toImage();
    const QRect face = key.rect().adjusted(4, 4, -4, -4);
    QVERIFY2(textContrast(key, face) >= 4.5, qPrintable(QString::number(textContrast(key, face))));
    // The unit labels on the schematic and the panel's yellow keep theirs.
    QVERIFY(textContrast(Form1->Label6) >= 4.5);
    QVERIFY(textContrast(Form1->Label1) >= 4.5);

    // The verdict in the analysis window, which follows the palette.
    Form1->schematicMenu()->actions().first()->trigger();
    auto *text = Form1->studyWindow()->analysis()->findChild<QPlainTextEdit *>(QStringLiteral("AnalysisText"));
    QVERIFY(text && QTest::qWaitForWindowExposed(text->window()));
    int verdicts = 0;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        const QColor ink = block.charFormat().foreground().color();
        QTextCursor at(block);
        at.movePosition(QTextCursor::NextCharacter);
        if (at.charFormat().fontWeight() != QFont::Bold)
            continue;
        ++verdicts;
        text->setTextCursor(at);
        text->ensureCursorVisible();
        const QRect line = text->cursorRect(at);
        const QImage shown = text->viewport()->grab().toImage();
        const QRect area(0, line.top(), shown.width(), line.height());
        QVERIFY2(textContrast(shown, area) >= 4.5,
                 qPrintable(block.text() + QStringLiteral(": %1").arg(textContrast(shown, area))));
        QVERIFY(ink != Qt::white);
    }
    QVERIFY(verdicts > 0);

    QApplication::setPalette(light);
    QApplication::setStyle(QStyleFactory::create(styleName));
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
