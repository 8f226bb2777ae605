/*
 * Builds the main window, a fixed-size schematic with boxes for the element values, and turns its
 * controls into runs and oscilloscope pictures. The window is itself the source of parameters:
 * runs, the drawing, the study window and the documents read the boxes through it when they need
 * them. A change in a box or of the signal clears the shared TraceReady flag and redraws the bare
 * graticule; the run key integrates and draws the trace. Controls are made first, then handlers
 * are connected, so setting up triggers none of them. Failures in the handlers are shown through
 * guarded.
 */
#include "mainwindow/Unit1.h"

#include "assets/Assets.h"
#include "documents/BoxValues.h"
#include "mainwindow/DocumentActions.h"
#include "mainwindow/Unit2.h"
#include "model/Runs.h"
#include "oscilloscope/ScopeDrawing.h"
#include "oscilloscope/Unit3.h"
#include "protocol/Protocol.h"
#include "scope/Faces.h"
#include "scope/Palette.h"
#include "scope/ScopePicture.h"
#include "studywindow/StudyWindow.h"
#include "widgets/Accessibility.h"
#include "widgets/Colours.h"
#include "widgets/ErrorBox.h"
#include "widgets/FocusRing.h"
#include "widgets/Keys.h"
#include "zorvek/Version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStringDecoder>
#include <QWindow>

#include <limits>

TForm1 *Form1 = nullptr;

using zorvek::Box;
using zorvek::designFont;
using zorvek::Face;
using zorvek::guarded;
using zorvek::setColours;

namespace {

constexpr QSize kClientSize(647, 406);
constexpr QSize kSchematicSize(470, 388);
constexpr QColor kCream(255, 251, 240);
constexpr int kBottomMargin = 40;

// Restores the cursor however the run ends.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so each push needs exactly one pop; a copy would pop
    // twice.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

TForm1::TForm1(const QString &decimalSeparator, zorvek::Runs &runs, zorvek::Study &study)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_decimalSeparator(decimalSeparator.toStdString()), m_runs(runs), m_study(study),
      m_placement(new zorvek::FramePlacement(this, [](const QRect &desktop, QSize frame) {
          // Puts the window at the left edge with its frame 40 pixels above the bottom: a desktop
          // from y 0 with height 1040 and a frame 440 high give y = 0 + 1040 - 440 - 40 = 560.
          return QPoint(desktop.left(), desktop.top() + desktop.height() - frame.height() - kBottomMargin);
      }))
{
    // Set before the controls are made, so that code reached during construction can already find
    // the window through the global.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zorvek v.%1").arg(QLatin1String(zorvek::kVersion)));
    setFixedSize(kClientSize);
    setFont(designFont(Face::WindowSans, 11));
    setColours(this, Qt::black, Qt::white);

    // The handlers need the controls to exist, and connecting them last keeps the default texts
    // and slider positions set on the way from being handled as changes by the user.
    createControls();
    FormCreate();
    connectHandlers();
}

QLineEdit *TForm1::edit(Box box) const
{
    // The array follows the numbering of Box, which starts at 1: the value 3 picks index 2, Edit3.
    // There is no range check, so a new box needs its entry here at the matching place.
    QLineEdit *const boxes[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10};
    return boxes[static_cast<int>(box) - 1];
}

// The text goes out as UTF-8 and unparsed, as it stands in the box at the moment of the call.
std::string TForm1::boxText(Box box) const { return edit(box)->text().toStdString(); }

std::string TForm1::decimalSeparator() const { return m_decimalSeparator; }

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *created = new QLabel(text, parent);
    created->setObjectName(QLatin1String(name));
    created->setGeometry(geometry);
    return created;
}

// Labels grow to their text, so that a wider stand-in face never cuts one.
void fitText(QLabel *label) { label->resize(std::max(label->width(), label->sizeHint().width()), label->height()); }

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, QRect geometry, const QString &hint)
{
    auto *created = new QPushButton(text, parent);
    created->setObjectName(QLatin1String(name));
    created->setGeometry(geometry);
    created->setToolTip(hint);
    created->setAutoDefault(false);
    return created;
}

QSlider *makeSlider(QWidget *parent, const char *name, QRect geometry, const zorvek::SliderRange &range)
{
    auto *created = new QSlider(Qt::Horizontal, parent);
    created->setObjectName(QLatin1String(name));
    created->setGeometry(geometry);
    // The range is set before the value, because QSlider clamps a value to the range it has at
    // that moment, 0 to 99 for a new slider.
    created->setRange(range.minimum, range.maximum);
    created->setTickPosition(QSlider::TicksBelow);
    created->setTickInterval(range.tickInterval);
    created->setValue(range.initial);
    return created;
}

QString labelOf(Box box) { return QString::fromUtf8(zorvek::boxInfo(box).label); }

} // namespace

QLineEdit *TForm1::createEdit(QWidget *parent, const char *name, Box box, QRect geometry)
{
    // The default is written with the user's decimal separator, the same one that is handed to the
    // step/time rule when the boxes are read back.
    auto *created = new QLineEdit(QString::fromStdString(zorvek::defaultBoxText(box, m_decimalSeparator)), parent);
    created->setObjectName(QLatin1String(name));
    created->setGeometry(geometry);
    created->setLayoutDirection(Qt::LeftToRight);
    // The reader takes a text of any length: a pasted one is kept whole.
    created->setMaxLength(std::numeric_limits<int>::max());
    return created;
}

void TForm1::createControls()
{
    // The schematic comes first: its picture is the window's first child, so the boxes, labels and
    // radio buttons made later lie on top of it. Everything after these four calls works on the
    // finished controls.
    createSchematic();
    createButtons();
    createPanel();
    createElementControls();

    QWidget *const tabOrder[] = {BitBtn2,   BitBtn3, BitBtn1,      Button1,      Edit1,       Edit2, TrackBar1,
                                 TrackBar2, Edit3,   Edit4,        Edit5,        Edit6,       Edit7, Edit8,
                                 Edit9,     Edit10,  RadioButton1, RadioButton2, RadioButton3};
    QWidget *previous = nullptr;
    for (QWidget *widget : tabOrder) {
        // setTabOrder links two widgets, so the chain is built pair by pair: BitBtn2 to BitBtn3,
        // then BitBtn3 to BitBtn1, and so on. The first widget has no predecessor and is only
        // remembered.
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    BitBtn2->setFocus();
    describeControls();
    for (QPushButton *pushButton : {BitBtn2, BitBtn3, BitBtn1, Button1})
        zorvek::pressOnEnter(pushButton);
    ringFocus();

    m_schematicMenu = new QMenu(this);
    connect(m_schematicMenu->addAction(QStringLiteral("Анализ цепи…")), &QAction::triggered, this,
            &TForm1::showAnalysis);
    connect(m_schematicMenu->addAction(QStringLiteral("Исследование…")), &QAction::triggered, this, &TForm1::showStudy);
    // The window passes itself twice, as the place for dialogs and as the source of box texts.
    // Both callbacks capture this and run only when an item is used, so they see the controls as
    // they are at that time.
    m_documents = new zorvek::DocumentActions(
        this, *this, [this](const zorvek::BoxValues &values) { setBoxTexts(values); },
        [this] {
            // Form3 is created after this window, and the study window on first demand, so either
            // may be missing here; default options and choices then take their place.
            zorvek::ProtocolInputs protocol =
                zorvek::protocolOf(m_runs, *this, scopeInputs(), Form3 ? Form3->options() : zorvek::ScopeOptions{});
            // An empty result adds no figure to the protocol.
            if (auto figure = zorvek::studyFigure(m_study, *this,
                                                  m_studyWindow ? m_studyWindow->choices() : zorvek::StudyChoices{}))
                protocol.figures.push_back(std::move(*figure));
            return protocol;
        });
    // Called after the two items above are in the menu, so these stay at its head.
    m_documents->addTo(m_schematicMenu);
    zorvek::menuFromKeyboard(this);
    // A values file dropped anywhere on the window opens, on a box too.
    setAcceptDrops(true);
    // The filter sees the boxes' menu and drag events before the boxes do; what it does not handle
    // goes on to them.
    for (const zorvek::BoxInfo &box : zorvek::kBoxes)
        edit(box.box)->installEventFilter(this);
}

void TForm1::createSchematic()
{
    Image1 = makeLabel(this, "Image1", QString(), QRect(QPoint(8, 8), kSchematicSize));
    // Rendered for the screen's pixel ratio, so that the picture stays sharp where one logical
    // pixel covers several device pixels.
    Image1->setPixmap(zorvek::renderAsset(QStringLiteral("schematic"), kSchematicSize, devicePixelRatioF(), Qt::white));

    const auto unitLabel = [this](const char *name, Box box, QRect geometry) {
        QLabel *created = makeLabel(this, name, labelOf(box), geometry);
        created->setFont(designFont(Face::Arial, 16, true));
        setColours(created, Qt::white, Qt::black);
        // The width needed depends on the font, so this comes after setFont. A label made 19 wide
        // whose text needs 24 becomes 24 wide; one whose text needs 15 stays at 19. The left edge
        // and the height do not move.
        fitText(created);
        return created;
    };
    Label5 = unitLabel("Label5", Box::E1, {44, 145, 12, 19});
    Label6 = unitLabel("Label6", Box::L6, {124, 9, 19, 19});
    Label7 = unitLabel("Label7", Box::R3, {220, 57, 31, 19});
    Label8 = unitLabel("Label8", Box::C2, {196, 105, 33, 19});
    Label9 = unitLabel("Label9", Box::R4, {228, 249, 31, 19});
    Label10 = unitLabel("Label10", Box::L7, {380, 9, 19, 19});
    Label11 = unitLabel("Label11", Box::R6, {380, 105, 23, 19});
    Label12 = unitLabel("Label12", Box::I8, {348, 161, 22, 19});
}

void TForm1::createButtons()
{
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("В&ыход"), {535, 320, 81, 41}, QStringLiteral("ВЫХОД"));
    // Our own glyph: the style's is a set of bitmaps, scaled at other ratios
    // and slow to load at start-up.
    BitBtn2->setIcon(QIcon(QStringLiteral(":/assets/close.svg")));
    BitBtn3 =
        makeButton(this, "BitBtn3", QStringLiteral("НАЖМИ МЕНЯ!"), {56, 344, 105, 33}, QStringLiteral("Дать скачок!"));
    BitBtn3->setFont(designFont(Face::TimesNewRoman, 11, true));
    faceRunKey();
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("&О программе"), {512, 368, 105, 33},
                         QStringLiteral("Пара слов о программе"));
    BitBtn1->setIcon(QIcon(QStringLiteral(":/assets/help.svg")));
    Button1 = makeButton(this, "Button1", QStringLiteral("ВКЛ."), {304, 336, 73, 25},
                         QStringLiteral("Показать окно осциллографа"));
    Button1->setFont(designFont(Face::Arial, 11, true));
}

void TForm1::createPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(488, 8, 153, 273);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    setColours(Panel1, Qt::black, Qt::white);

    const QFont panelFont = designFont(Face::Arial, 13);
    const auto panelLabel = [&](const char *name, const QString &text, QRect geometry) {
        QLabel *created = makeLabel(Panel1, name, text, geometry);
        created->setFont(panelFont);
        // Only the text colour changes in the label's copy of the palette; the panel's black stays
        // as the background.
        QPalette palette = created->palette();
        palette.setColor(QPalette::WindowText, Qt::yellow);
        created->setPalette(palette);
        fitText(created);
        return created;
    };
    Label1 = panelLabel("Label1", QStringLiteral("Шаг интегрирования:"), {12, 9, 125, 16});
    Label2 = panelLabel("Label2", labelOf(Box::Step), {84, 33, 49, 16});
    Label3 = panelLabel("Label3", QStringLiteral("Время анализа:"), {12, 65, 95, 16});
    Label4 = panelLabel("Label4", labelOf(Box::AnalysisTime), {84, 89, 16, 16});
    Edit1 = createEdit(Panel1, "Edit1", Box::Step, {16, 32, 65, 21});
    Edit2 = createEdit(Panel1, "Edit2", Box::AnalysisTime, {16, 88, 65, 21});

    // A child of Panel1, so its place counts from there: Panel1 at (488, 8) and Panel2 at (16,
    // 120) put the corner at (504, 128) in the window. The labels and sliders below count from
    // Panel2 in turn.
    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(16, 120, 121, 137);
    Panel2->setFrameStyle(QFrame::Box | QFrame::Raised);
    Panel2->setLineWidth(3);
    Panel2->setMidLineWidth(0);
    // The default palette's text on the cream, whatever the palette.
    setColours(Panel2, kCream, Qt::black);
    const QFont sliderFont = designFont(Face::Arial, 13, true);
    Label13 = makeLabel(Panel2, "Label13", QStringLiteral("Усиление:"), {24, 8, 67, 16});
    Label13->setFont(sliderFont);
    fitText(Label13);
    Label14 = makeLabel(Panel2, "Label14", QStringLiteral("Сдвиг по Y:"), {24, 64, 74, 16});
    Label14->setFont(sliderFont);
    fitText(Label14);
    TrackBar1 = makeSlider(Panel2, "TrackBar1", {16, 24, 89, 25}, zorvek::kGainSlider);
    TrackBar2 = makeSlider(Panel2, "TrackBar2", {16, 80, 89, 25}, zorvek::kShiftSlider);
}

void TForm1::createElementControls()
{
    // These boxes are children of the window rather than of a panel, so the coordinates are the
    // window's own, like those of the unit labels beside them.
    Edit3 = createEdit(this, "Edit3", Box::E1, {16, 144, 25, 21});
    Edit4 = createEdit(this, "Edit4", Box::L6, {88, 8, 33, 21});
    Edit5 = createEdit(this, "Edit5", Box::R3, {192, 56, 25, 21});
    Edit6 = createEdit(this, "Edit6", Box::C2, {160, 104, 33, 21});
    Edit7 = createEdit(this, "Edit7", Box::R4, {200, 248, 25, 21});
    Edit8 = createEdit(this, "Edit8", Box::L7, {336, 8, 33, 21});
    Edit9 = createEdit(this, "Edit9", Box::R6, {376, 80, 33, 21});
    Edit10 = createEdit(this, "Edit10", Box::I8, {344, 136, 25, 21});

    const auto radio = [this](const char *name, QRect geometry) {
        auto *created = new QRadioButton(this);
        created->setObjectName(QLatin1String(name));
        created->setGeometry(geometry);
        setColours(created, Qt::white, Qt::black);
        return created;
    };
    RadioButton1 = radio("RadioButton1", {72, 16, 17, 17});
    RadioButton2 = radio("RadioButton2", {408, 16, 17, 17});
    RadioButton3 = radio("RadioButton3", {160, 136, 17, 17});
    // One signal is selected from the start, so scopeInputs finds a checked button before the
    // first click.
    markChecked(RadioButton1);
}

void TForm1::ringFocus()
{
    using zorvek::kFocusOnDark;
    using zorvek::kFocusOnLight;
    // What lies around each: the schematic is white, the panels black and cream.
    for (QWidget *onDark : {static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(BitBtn1),
                            static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2)})
        new zorvek::FocusRing(onDark, kFocusOnDark);
    // The casts give the list one element type; the compiler could not deduce it from a mix of
    // buttons, sliders and radio buttons.
    for (QWidget *onLight :
         {static_cast<QWidget *>(BitBtn3), static_cast<QWidget *>(Button1), static_cast<QWidget *>(TrackBar1),
          static_cast<QWidget *>(TrackBar2), static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2),
          static_cast<QWidget *>(RadioButton3)})
        new zorvek::FocusRing(onLight, kFocusOnLight);
    for (QLineEdit *box : {Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10})
        new zorvek::FocusRing(box, kFocusOnLight);
}

void TForm1::faceRunKey()
{
    // The exercise's red reads at 5:1 on black and at no more than 4:1 on
    // any light face: a dark palette's face turns black, a light one stays.
    const QColor text(Qt::red);
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, text);
    // Pure red has a relative luminance of about 0.21. A face of #404040, about 0.05, is darker
    // and is replaced by black; one of #f0f0f0, about 0.87, is kept.
    if (zorvek::relativeLuminance(colours.color(QPalette::Button)) < zorvek::relativeLuminance(text))
        colours.setColor(QPalette::Button, Qt::black);
    BitBtn3->setPalette(colours);
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard, whichever control has the focus.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        m_schematicMenu->popup(event->globalPos());
        return;
    }
    // The unit labels and radio buttons on the schematic pass their right
    // clicks up to here; the edit boxes keep their own menus.
    if (!Image1->geometry().contains(event->pos())) {
        // The position and the picture's geometry are both in the window's coordinates. Outside
        // the picture the event is left unhandled and no menu opens.
        event->ignore();
        return;
    }
    m_schematicMenu->popup(event->globalPos());
}

void TForm1::describeControls()
{
    using zorvek::describe;
    describe(Image1, QStringLiteral("Схема цепи"),
             QStringLiteral("Схема исследуемой цепи с полями значений элементов"));
    // An edit box by its element and unit, as the labels beside it show them.
    for (const zorvek::BoxInfo &box : zorvek::kBoxes)
        describe(edit(box.box), QString::fromStdString(zorvek::boxCaption(box.box)),
                 QString::fromUtf8(box.description));
    describe(TrackBar1, QStringLiteral("Усиление"), QStringLiteral("Усиление осциллографа"));
    describe(TrackBar2, QStringLiteral("Сдвиг по Y"), QStringLiteral("Сдвиг луча осциллографа по вертикали"));
    describe(RadioButton1, QStringLiteral("Ток через L6"), QStringLiteral("Показывать на осциллографе ток через L6"));
    describe(RadioButton2, QStringLiteral("Ток через L7"), QStringLiteral("Показывать на осциллографе ток через L7"));
    describe(RadioButton3, QStringLiteral("Напряжение на C2"),
             QStringLiteral("Показывать на осциллографе напряжение на C2"));
    describe(Panel1, QStringLiteral("Шаг и время анализа"),
             QStringLiteral("Шаг интегрирования, время анализа и ползунки осциллографа"));
    describe(Panel2, QStringLiteral("Ползунки осциллографа"), QStringLiteral("Усиление и сдвиг по Y"));
    // The ampersand only marks the shortcut letter and must not become part of the name: "В&ыход"
    // is described as "Выход".
    for (QPushButton *pushButton : {BitBtn2, BitBtn3, BitBtn1, Button1})
        describe(pushButton, QString(pushButton->text()).remove(QLatin1Char('&')), pushButton->toolTip());
}

void TForm1::connectHandlers()
{
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    // textChanged also comes when the program sets a text, not only on typing. Code that must
    // change a box without being handled has to block its signals, as setBoxTexts does.
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TForm1::Edit2Change);
    connect(Edit3, &QLineEdit::textChanged, this, &TForm1::Edit3Change);
    connect(Edit4, &QLineEdit::textChanged, this, &TForm1::Edit4Change);
    connect(Edit5, &QLineEdit::textChanged, this, &TForm1::Edit5Change);
    connect(Edit6, &QLineEdit::textChanged, this, &TForm1::Edit6Change);
    connect(Edit7, &QLineEdit::textChanged, this, &TForm1::Edit7Change);
    connect(Edit8, &QLineEdit::textChanged, this, &TForm1::Edit8Change);
    connect(Edit9, &QLineEdit::textChanged, this, &TForm1::Edit9Change);
    connect(Edit10, &QLineEdit::textChanged, this, &TForm1::Edit10Change);
    // A click on the checked button changes nothing, so only a new check counts.
    const auto onCheck = [this](QRadioButton *button, void (TForm1::*handler)()) {
        // Choosing another button toggles two of them: the old one reports false and is passed
        // over, the new one reports true and calls its handler once.
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                (this->*handler)();
        });
    };
    onCheck(RadioButton1, &TForm1::RadioButton1Click);
    onCheck(RadioButton2, &TForm1::RadioButton2Click);
    onCheck(RadioButton3, &TForm1::RadioButton3Click);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TForm1::TrackBar2Change);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Installing again is harmless, and watches a window made anew.
    if (QWindow *surface = windowHandle())
        surface->installEventFilter(this);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the window then keeps the place the user gave it.
    if (!event->spontaneous())
        FormShow();
}

// Sees the events of the edit boxes and of the window's native surface before they do. Returning
// true ends an event here; returning false, as QWidget does by default, lets it go on to the
// watched object.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The menu key in a box: the box's own menu, then the window's.
    if (auto *box = qobject_cast<QLineEdit *>(watched); box && event->type() == QEvent::ContextMenu) {
        const auto *request = static_cast<QContextMenuEvent *>(event);
        if (request->reason() == QContextMenuEvent::Keyboard) {
            // The box makes a new menu for each request, so it is deleted when closed. The
            // window's actions are only lent to it: addActions takes no ownership, and they live
            // on in the schematic menu.
            QMenu *menu = box->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addSeparator();
            menu->addActions(m_schematicMenu->actions());
            menu->popup(request->globalPos());
            return true;
        }
    }
    // A box would take a dropped file's path as its text.
    if (qobject_cast<QLineEdit *>(watched) &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        // The cast holds for all three events, since the drag enter and drag move events derive
        // from QDropEvent. Enter and move are accepted here too, or the box would judge the drag
        // by its own rules. A drag that carries no values file falls through to the box as usual.
        auto *drop = static_cast<QDropEvent *>(event);
        if (const auto path = zorvek::draggedValuesFile(drop->mimeData())) {
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop)
                m_documents->openValuesFile(*path);
            return true;
        }
    }
    // The window's own surface shown or uncovered: a child control that
    // repaints itself is no reason to draw the oscilloscope again.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        FormPaint();
    // The expose event is only observed and still passes on, since Qt needs it to paint the
    // window.
    return QWidget::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag of anything else is left unaccepted, so the window does not offer itself as a target
    // for it.
    if (zorvek::draggedValuesFile(event->mimeData()))
        event->acceptProposedAction();
}

// Handles drops on the window outside the boxes, whose drops eventFilter takes. Both give the path
// to the same method, so a dropped file is opened like one chosen from the menu.
void TForm1::dropEvent(QDropEvent *event)
{
    if (const auto path = zorvek::draggedValuesFile(event->mimeData())) {
        event->acceptProposedAction();
        m_documents->openValuesFile(*path);
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The oscilloscope and the about box do not keep the program alive.
    QCoreApplication::quit();
}

// Collects what the drawing needs from the controls as they stand at the call, so there is no
// second copy of the settings to keep in step with them.
zorvek::ScopeInputs TForm1::scopeInputs() const
{
    // The buttons stand in the signals' order.
    const QRadioButton *const radios[] = {RadioButton1, RadioButton2, RadioButton3};
    std::optional<zorvek::Signal> signal;
    // Stops at the first checked button. With RadioButton3 checked, i is 2 and the third entry of
    // kSignals is taken; with none checked, signal stays empty. A new button must have the same
    // index here as its signal has in kSignals.
    for (std::size_t i = 0; i < std::size(radios) && !signal; ++i) {
        if (radios[i]->isChecked())
            signal = zorvek::kSignals.at(i).signal;
    }
    return zorvek::scopeInputsOf(*this, TrackBar1->value(), TrackBar2->value(), signal);
}

// The flag lives in the runs, not in the window, so a new window clears it in order to start
// without a trace.
void TForm1::FormCreate() { m_runs.state().TraceReady = false; }

void TForm1::FormShow() { m_placement->place(); }

// Called when the window's surface is exposed. The graticule is drawn whatever the state, the
// trace only while TraceReady is set, that is, while no box or signal has changed since it was.
void TForm1::FormPaint()
{
    guarded([this] {
        DrawGraticule(scopeInputs());
        if (m_runs.state().TraceReady)
            DrawTrace(scopeInputs());
    });
}

void TForm1::BitBtn3Click()
{
    guarded([this] {
        {
            // The inner scope ends the wait cursor before the drawing, and also before the error
            // box if integrate throws. A throw skips the drawing as well.
            const WaitCursor waiting;
            m_runs.integrate(*this);
        }
        DrawGraticule(scopeInputs());
        DrawTrace(scopeInputs());
    });
    // Outside guarded, so an open study window is refreshed even after a run that failed.
    refreshAnalysis();
}

void TForm1::Edit1Change() { stepTimeRule(); }

void TForm1::Edit2Change() { stepTimeRule(); }

// Handles a change in either of the two boxes, since the rule needs both texts. The trace is
// invalidated first, so it stays invalid even if the rule or the drawing throws.
void TForm1::stepTimeRule()
{
    guarded([this] {
        m_runs.state().TraceReady = false;
        const auto replacement =
            zorvek::stepTimeRule(boxText(Box::Step), boxText(Box::AnalysisTime), m_decimalSeparator);
        // Setting the text emits textChanged and enters this method again through Edit1Change,
        // before the drawing below. The nested pass works on the new text, and the recursion stops
        // once the rule gives no replacement or gives the text that the box already holds. A
        // change to the rule must keep it settling like this.
        if (replacement)
            Edit1->setText(QString::fromStdString(*replacement));
        DrawGraticule(scopeInputs());
    });
    refreshStudy();
}

// The step/time rule does not read the element boxes, so here it is enough to drop the trace,
// which belongs to the old values, and to redraw the graticule. An open study window is told last,
// outside guarded, so a failed drawing does not hold it back.
void TForm1::parameterBoxChange()
{
    guarded([this] {
        m_runs.state().TraceReady = false;
        DrawGraticule(scopeInputs());
    });
    refreshStudy();
}

void TForm1::setBoxTexts(const zorvek::BoxValues &values)
{
    // Set quietly, then handled once as if typed: the step/time rule sees
    // the new pair together, never a new text beside an old one.
    for (const zorvek::BoxInfo &info : zorvek::kBoxes) {
        // A box without an entry in values keeps its text, while an entry that is present but
        // empty clears the box.
        if (const auto &text = values[info.box]) {
            const QSignalBlocker quiet(edit(info.box));
            // Whole: QString::fromStdString drops a leading byte order mark,
            // and a text the box refuses would open as one it takes.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            // The decoder keeps state between calls, so each box gets its own. The length is
            // passed explicitly, so a null character within the text does not cut it short.
            edit(info.box)->setText(utf8(QByteArrayView(text->data(), static_cast<qsizetype>(text->size()))));
        }
    }
    // One pass serves the whole set: values with a step and E1 run stepTimeRule once, values with
    // E1 alone run parameterBoxChange. The blockers are gone by now, so a step that the rule
    // replaces is handled like any other change.
    if (values[Box::Step] || values[Box::AnalysisTime])
        stepTimeRule();
    else
        parameterBoxChange();
}

// Called once the oscilloscope window exists, which is after this constructor has run; that is why
// these connections are not made in connectHandlers.
void TForm1::connectOscilloscope(TForm3 *scope)
{
    connect(scope, &TForm3::optionsChanged, this, &TForm1::redrawScope);
    connect(scope, &TForm3::analysisRequested, this, &TForm1::showAnalysis);
    connect(scope, &TForm3::studyRequested, this, &TForm1::showStudy);
}

void TForm1::showAnalysis()
{
    guarded([this] { studyWindow()->showAnalysisFor(*this); });
}

void TForm1::refreshAnalysis()
{
    // A refresh does not create the window: until it has been asked for there is nothing to keep
    // up to date. refreshStudy follows the same rule.
    if (m_studyWindow)
        guarded([this] { m_studyWindow->refreshAnalysis(*this); });
}

zorvek::StudyWindow *TForm1::studyWindow()
{
    if (!m_studyWindow) {
        // Form3 is passed on as it is now, so the first call has to come after createWindows has
        // made it. Later calls return the same window, with the choices made in it.
        m_studyWindow = new zorvek::StudyWindow(this, Form3, m_study, m_runs);
        // The window's step goes into the step box, as if typed there.
        connect(m_studyWindow, &zorvek::StudyWindow::stepApplied, Edit1, &QLineEdit::setText);
    }
    return m_studyWindow;
}

void TForm1::showStudy()
{
    // The window is fetched inside guarded, so a failure while building it on first use is shown
    // too.
    guarded([this] { studyWindow()->showFor(*this); });
}

void TForm1::refreshStudy()
{
    if (m_studyWindow)
        guarded([this] { m_studyWindow->refresh(*this); });
}

void TForm1::RadioButton1Click() { selectSignal(RadioButton1); }

void TForm1::RadioButton2Click() { selectSignal(RadioButton2); }

void TForm1::RadioButton3Click() { selectSignal(RadioButton3); }

void TForm1::selectSignal(QRadioButton *selected)
{
    guarded([this, selected] {
        // The present trace belongs to the signal selected before, so the flag is cleared and only
        // the graticule is drawn here.
        m_runs.state().TraceReady = false;
        // After a click Qt has already moved the check; this call brings the tab stop along with
        // it.
        markChecked(selected);
        DrawGraticule(scopeInputs());
    });
}

void TForm1::markChecked(QRadioButton *selected)
{
    // Only the checked button is a tab stop; the stop moves with the check.
    for (QRadioButton *button : {RadioButton1, RadioButton2, RadioButton3}) {
        // Without the blocker, a setChecked(true) that changes the button would emit toggled and
        // come back here through the click handler.
        const QSignalBlocker quiet(button);
        button->setChecked(button == selected);
        button->setFocusPolicy(button == selected ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TForm1::TrackBar1Change() { redrawScope(); }

void TForm1::TrackBar2Change() { redrawScope(); }

// Gain, shift and the oscilloscope's options change only how the picture is drawn, so TraceReady
// is left alone and no new run is needed.
void TForm1::redrawScope()
{
    guarded([this] {
        DrawGraticule(scopeInputs());
        DrawTrace(scopeInputs());
    });
}

void TForm1::Button1Click()
{
    guarded([this] {
        // The oscilloscope is shown first, so that the graticule is drawn for a window that is
        // already up.
        Form3->showOscilloscope();
        DrawGraticule(scopeInputs());
    });
}

void TForm1::BitBtn1Click()
{
    guarded([] { AboutBox->showAbout(); });
}
