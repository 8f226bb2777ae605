/*
 * Builds a fixed-size dialog with a picture, a yellow title panel, a read-only help memo and an OK
 * button, all placed by pixel coordinates. The constructor makes the widgets, but the picture and
 * the position wait for the first show event, when the window is about to appear. OK hides the
 * dialog instead of destroying it, so the drawn picture, the placed flag and the window's position
 * serve the next showing. An event filter on the memo decides what Enter does there.
 */
#include "mainwindow/Unit2.h"

#include "assets/Assets.h"
#include "scope/Faces.h"
#include "widgets/Accessibility.h"
#include "widgets/Colours.h"
#include "widgets/FramePlacement.h"
#include "zorvek/Version.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

// Null until a TAboutBox is constructed; the constructor stores its own address here, so a second
// box would replace the first.
TAboutBox *AboutBox = nullptr;

using zorvek::designFont;
using zorvek::Face;

namespace {

// The widget rectangles below are written against this size. The OK button, for example, ends at x
// = 144 + 218 = 362 of 373 and y = 264 + 29 = 293 of 301, so a change here means moving them too.
constexpr QSize kClientSize(373, 301);
// Used twice, for the label's rectangle and for rendering the asset, so the picture fills its
// label without scaling. From x = 8 it ends at 138, just short of the column at 144.
constexpr QSize kPictureSize(130, 286);

} // namespace

// The line breaks are part of the text, set by hand for the narrow memo. A longer line would be
// wrapped again by the memo and leave a short remainder.
QString zorvek::aboutHelpText()
{
    return QStringLiteral("Эту программу я написал для\n"
                          "лабораторной работы №1 по курсу\n"
                          "компьютерного проектирования и\n"
                          "моделирования РЭС: анализ\n"
                          "электронных схем методом\n"
                          "переменных состояния, вариант 9.\n"
                          "Была задумка сделать версию на\n"
                          "низкоуровневой графике, но я от\n"
                          "неё отказался ;-)\n"
                          "\n"
                          "Как пользоваться: после любого\n"
                          "изменения параметров на схеме\n"
                          "жмите пусковую кнопку генератора\n"
                          "импульсов, и осциллограф покажет\n"
                          "переходный процесс. Маленькие\n"
                          "радиокнопки у катушек и у\n"
                          "конденсатора выбирают сигнал:\n"
                          "ток через L6, ток через L7 или\n"
                          "напряжение на C2. Если график не\n"
                          "влезает в окно, двигайте ползунки\n"
                          "усиления и сдвига по Y. Если время\n"
                          "анализа больше шага\n"
                          "интегрирования, шаг сам станет\n"
                          "равным ему: раньше при больших\n"
                          "значениях всё падало с ошибкой ;-)\n"
                          "Не обещаю, что программа\n"
                          "запустится и правильно посчитает\n"
                          "на любой машине: написана она\n"
                          "примерно за один вечер, в\n"
                          "формулах могут быть ошибки, и за\n"
                          "результат я никакой\n"
                          "ответственности не несу ;-)\n"
                          "\n"
                          "Формулы выведены по методике,\n"
                          "принятой на кафедре.");
}

TAboutBox::TAboutBox(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint),
      // Centred on the whole desktop.
      m_placement(new zorvek::FramePlacement(this, [](const QRect &desktop, QSize frame) {
          // The offset is half the free space: a desktop 1920 wide and a frame 380 wide give x =
          // 770. A frame larger than the desktop gets 0, not a negative offset that would push its
          // title bar off the screen.
          return QPoint(std::max(0, (desktop.width() - frame.width()) / 2),
                        std::max(0, (desktop.height() - frame.height()) / 2));
      }))
{
    AboutBox = this;
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе !"));
    setModal(false);
    setFixedSize(kClientSize);
    // Set before the children are made, and copied by font() below for the OK button, which then
    // differs in weight alone.
    setFont(designFont(Face::WindowSans, 11));
    zorvek::setColours(this, Qt::black, Qt::white);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(QRect(QPoint(8, 8), kPictureSize));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(144, 8, 217, 57);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(5);
    zorvek::setColours(Panel1, Qt::black, Qt::yellow);

    // A child of Panel1, so its coordinates count from the panel's corner, not the dialog's.
    Label1 = new QLabel(QStringLiteral("-=ZORVEK v.%1=-").arg(QLatin1String(zorvek::kVersion)), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(40, 8, 138, 16);
    Label1->setFont(designFont(Face::WindowSans, 13, true));
    Label2 = new QLabel(QStringLiteral("(Лаба по ОКПиМ РЭС)"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(56, 32, 112, 13);
    Label2->setFont(designFont(Face::WindowSans, 11));
    // Grown to the text, so that a wider stand-in face never cuts it.
    for (QLabel *title : {Label1, Label2})
        title->resize(std::max(title->width(), title->sizeHint().width()), title->height());

    Memo1 = new QPlainTextEdit(zorvek::aboutHelpText(), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(144, 72, 217, 177);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->installEventFilter(this);

    OKButton = new QPushButton(QStringLiteral("О-Кей!!!"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(144, 264, 218, 29);
    QFont bold = font();
    bold.setBold(true);
    OKButton->setFont(bold);
    // Enter presses this button from elsewhere in the dialog, except where the event filter takes
    // the key.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    using zorvek::describe;
    describe(Image1, QStringLiteral("Картинка"), QStringLiteral("Картинка окна о программе"));
    describe(Panel1, Label1->text(), QStringLiteral("Название и версия программы"));
    describe(Memo1, QStringLiteral("Справка"), QStringLiteral("Как пользоваться программой"));
    describe(OKButton, OKButton->text(), QStringLiteral("Закрыть окно о программе"));

    // Reverses the order of creation, in which the memo would come before the button.
    setTabOrder(OKButton, Memo1);
    Panel1->setFocusPolicy(Qt::NoFocus);
}

void TAboutBox::showAbout()
{
    zorvek::bringToFront(this);
    // Done at each call, since the box is reused and the focus may have been left in the memo.
    OKButton->setFocus();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Drawn at the first showing rather than at start, which it would slow.
    if (Image1->pixmap().isNull())
        Image1->setPixmap(zorvek::renderAsset(QStringLiteral("about"), kPictureSize, devicePixelRatioF(), Qt::black));
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored, and must not move the box.
    if (m_placed || event->spontaneous())
        return;
    // Centred the first time; later where it was left.
    m_placement->place();
    m_placed = true;
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // The memo keeps Enter to itself, so it does not press the OK button.
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        // Qt reports the main Enter key and the keypad's as different codes, so both are tested.
        // Returning true ends the event's handling here; other keys still reach the memo for
        // scrolling.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::OKButtonClick() { hide(); }
