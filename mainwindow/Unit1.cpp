#include "mainwindow/Unit1.h"

#include "analysiswindow/AnalysisWindow.h"
#include "mainwindow/Unit2.h"
#include "model/RunRecord.h"
#include "model/Transient.h"
#include "oscilloscope/ScopeDrawing.h"
#include "oscilloscope/Unit3.h"
#include "scope/Faces.h"
#include "scope/ScopePicture.h"
#include "widgets/Assets.h"
#include "widgets/Colours.h"
#include "widgets/ErrorBox.h"
#include "widgets/Keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWindow>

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
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

TForm1::TForm1(const QString &decimalSeparator)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_decimalSeparator(decimalSeparator.toStdString()),
      m_placement(new zorvek::FramePlacement(this, [](const QRect &desktop, QSize frame) {
          return QPoint(desktop.left(), desktop.top() + desktop.height() - frame.height() - kBottomMargin);
      }))
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zorvek v.1.1"));
    setFixedSize(kClientSize);
    setFont(designFont(Face::WindowSans, 11));
    setColours(this, Qt::black, Qt::white);

    createControls();
    FormCreate();
    connectHandlers();
}

QLineEdit *TForm1::edit(Box box) const
{
    QLineEdit *const boxes[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10};
    return boxes[static_cast<int>(box) - 1];
}

std::string TForm1::boxText(Box box) const { return edit(box)->text().toStdString(); }

std::string TForm1::decimalSeparator() const { return m_decimalSeparator; }

void TForm1::createControls()
{
    const auto label = [](QWidget *parent, const char *name, const QString &text, QRect geometry) {
        auto *created = new QLabel(text, parent);
        created->setObjectName(QLatin1String(name));
        created->setGeometry(geometry);
        return created;
    };
    // Labels grow to their text, so that a wider stand-in face never cuts one.
    const auto fitText = [](QLabel *label) {
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    };
    const auto unitLabel = [&](const char *name, const QString &text, QRect geometry) {
        QLabel *created = label(this, name, text, geometry);
        created->setFont(designFont(Face::Arial, 16, true));
        setColours(created, Qt::white, Qt::black);
        fitText(created);
        return created;
    };
    const auto button = [](QWidget *parent, const char *name, const QString &text, QRect geometry,
                           const QString &hint) {
        auto *created = new QPushButton(text, parent);
        created->setObjectName(QLatin1String(name));
        created->setGeometry(geometry);
        created->setToolTip(hint);
        created->setAutoDefault(false);
        return created;
    };
    const auto edit = [&](QWidget *parent, const char *name, Box box, QRect geometry) {
        auto *created = new QLineEdit(QString::fromStdString(zorvek::defaultBoxText(box, m_decimalSeparator)), parent);
        created->setObjectName(QLatin1String(name));
        created->setGeometry(geometry);
        created->setLayoutDirection(Qt::LeftToRight);
        return created;
    };
    const auto radio = [this](const char *name, QRect geometry) {
        auto *created = new QRadioButton(this);
        created->setObjectName(QLatin1String(name));
        created->setGeometry(geometry);
        setColours(created, Qt::white, Qt::black);
        return created;
    };

    Image1 = label(this, "Image1", QString(), QRect(QPoint(8, 8), kSchematicSize));
    Image1->setPixmap(zorvek::renderAsset(QStringLiteral("schematic"), kSchematicSize, devicePixelRatioF(), Qt::white));

    Label5 = unitLabel("Label5", QStringLiteral("B"), {44, 145, 12, 19});
    Label6 = unitLabel("Label6", QStringLiteral("Гн"), {124, 9, 19, 19});
    Label7 = unitLabel("Label7", QStringLiteral("кОм"), {220, 57, 31, 19});
    Label8 = unitLabel("Label8", QStringLiteral("мкФ"), {196, 105, 33, 19});
    Label9 = unitLabel("Label9", QStringLiteral("кОм"), {228, 249, 31, 19});
    Label10 = unitLabel("Label10", QStringLiteral("Гн"), {380, 9, 19, 19});
    Label11 = unitLabel("Label11", QStringLiteral("Ом"), {380, 105, 23, 19});
    Label12 = unitLabel("Label12", QStringLiteral("мА"), {348, 161, 22, 19});

    BitBtn2 = button(this, "BitBtn2", QStringLiteral("В&ыход"), {535, 320, 81, 41}, QStringLiteral("ВЫХОД"));
    // Our own glyph: the style's is a set of bitmaps, scaled at other ratios
    // and slow to load at start-up.
    BitBtn2->setIcon(QIcon(QStringLiteral(":/assets/close.svg")));
    BitBtn3 =
        button(this, "BitBtn3", QStringLiteral("НАЖМИ МЕНЯ!"), {56, 344, 105, 33}, QStringLiteral("Дать скачок!"));
    BitBtn3->setFont(designFont(Face::TimesNewRoman, 11, true));
    {
        QPalette palette = BitBtn3->palette();
        palette.setColor(QPalette::ButtonText, Qt::red);
        BitBtn3->setPalette(palette);
    }
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("&О программе"), {512, 368, 105, 33},
                     QStringLiteral("Пара слов о программе"));
    BitBtn1->setIcon(QIcon(QStringLiteral(":/assets/help.svg")));
    Button1 = button(this, "Button1", QStringLiteral("ВКЛ."), {304, 336, 73, 25},
                     QStringLiteral("Показать окно осциллографа"));
    Button1->setFont(designFont(Face::Arial, 11, true));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(488, 8, 153, 273);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    setColours(Panel1, Qt::black, Qt::white);

    const QFont panelFont = designFont(Face::Arial, 13);
    const auto panelLabel = [&](const char *name, const QString &text, QRect geometry) {
        QLabel *created = label(Panel1, name, text, geometry);
        created->setFont(panelFont);
        QPalette palette = created->palette();
        palette.setColor(QPalette::WindowText, Qt::yellow);
        created->setPalette(palette);
        fitText(created);
        return created;
    };
    Label1 = panelLabel("Label1", QStringLiteral("Шаг интегрирования:"), {12, 9, 125, 16});
    Label2 = panelLabel("Label2", QStringLiteral("x 10^(-8)"), {84, 33, 49, 16});
    Label3 = panelLabel("Label3", QStringLiteral("Время анализа:"), {12, 65, 95, 16});
    Label4 = panelLabel("Label4", QStringLiteral("мс"), {84, 89, 16, 16});
    Edit1 = edit(Panel1, "Edit1", Box::Step, {16, 32, 65, 21});
    Edit2 = edit(Panel1, "Edit2", Box::AnalysisTime, {16, 88, 65, 21});

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(16, 120, 121, 137);
    Panel2->setFrameStyle(QFrame::Box | QFrame::Raised);
    Panel2->setLineWidth(3);
    Panel2->setMidLineWidth(0);
    setColours(Panel2, kCream, QApplication::palette().color(QPalette::WindowText));
    const QFont sliderFont = designFont(Face::Arial, 13, true);
    Label13 = label(Panel2, "Label13", QStringLiteral("Усиление:"), {24, 8, 67, 16});
    Label13->setFont(sliderFont);
    fitText(Label13);
    Label14 = label(Panel2, "Label14", QStringLiteral("Сдвиг по Y:"), {24, 64, 74, 16});
    Label14->setFont(sliderFont);
    fitText(Label14);
    const auto slider = [this](const char *name, QRect geometry, int minimum, int maximum, int tick, int position) {
        auto *created = new QSlider(Qt::Horizontal, Panel2);
        created->setObjectName(QLatin1String(name));
        created->setGeometry(geometry);
        created->setRange(minimum, maximum);
        created->setTickPosition(QSlider::TicksBelow);
        created->setTickInterval(tick);
        created->setValue(position);
        return created;
    };
    TrackBar1 = slider("TrackBar1", {16, 24, 89, 25}, 1, 2000, 100, 1000);
    TrackBar2 = slider("TrackBar2", {16, 80, 89, 25}, 0, 100, 10, 50);

    Edit3 = edit(this, "Edit3", Box::E1, {16, 144, 25, 21});
    Edit4 = edit(this, "Edit4", Box::L6, {88, 8, 33, 21});
    Edit5 = edit(this, "Edit5", Box::R3, {192, 56, 25, 21});
    Edit6 = edit(this, "Edit6", Box::C2, {160, 104, 33, 21});
    Edit7 = edit(this, "Edit7", Box::R4, {200, 248, 25, 21});
    Edit8 = edit(this, "Edit8", Box::L7, {336, 8, 33, 21});
    Edit9 = edit(this, "Edit9", Box::R6, {376, 80, 33, 21});
    Edit10 = edit(this, "Edit10", Box::I8, {344, 136, 25, 21});

    RadioButton1 = radio("RadioButton1", {72, 16, 17, 17});
    RadioButton2 = radio("RadioButton2", {408, 16, 17, 17});
    RadioButton3 = radio("RadioButton3", {160, 136, 17, 17});
    markChecked(RadioButton1);

    QWidget *const tabOrder[] = {BitBtn2,   BitBtn3, BitBtn1,      Button1,      Edit1,       Edit2, TrackBar1,
                                 TrackBar2, Edit3,   Edit4,        Edit5,        Edit6,       Edit7, Edit8,
                                 Edit9,     Edit10,  RadioButton1, RadioButton2, RadioButton3};
    QWidget *previous = nullptr;
    for (QWidget *widget : tabOrder) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    BitBtn2->setFocus();
    describeControls();
    for (QPushButton *pushButton : {BitBtn2, BitBtn3, BitBtn1, Button1})
        zorvek::pressOnEnter(pushButton);

    m_schematicMenu = new QMenu(this);
    connect(m_schematicMenu->addAction(QStringLiteral("Анализ цепи…")), &QAction::triggered, this,
            &TForm1::showAnalysis);
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    // The unit labels and radio buttons on the schematic pass their right
    // clicks up to here; the edit boxes keep their own menus.
    if (!Image1->geometry().contains(event->pos())) {
        event->ignore();
        return;
    }
    m_schematicMenu->popup(event->globalPos());
}

void TForm1::describeControls()
{
    // Read by screen readers: what each control is, in the window's language.
    const auto describe = [](QWidget *control, const QString &name, const QString &description) {
        control->setAccessibleName(name);
        control->setAccessibleDescription(description);
    };
    describe(Image1, QStringLiteral("Схема цепи"),
             QStringLiteral("Схема исследуемой цепи с полями значений элементов"));
    // An edit box by its element and unit, as the labels beside it show them.
    const std::pair<Box, const char16_t *> boxes[] = {
        {Box::Step, u"Шаг интегрирования в единицах 10^(-8) секунды"},
        {Box::AnalysisTime, u"Время анализа в миллисекундах"},
        {Box::E1, u"Напряжение источника E1 в вольтах"},
        {Box::L6, u"Индуктивность катушки L6 в генри"},
        {Box::R3, u"Сопротивление резистора R3 в килоомах"},
        {Box::C2, u"Ёмкость конденсатора C2 в микрофарадах"},
        {Box::R4, u"Сопротивление резистора R4 в килоомах"},
        {Box::L7, u"Индуктивность катушки L7 в генри"},
        {Box::R6, u"Сопротивление резистора R6 в омах"},
        {Box::I8, u"Ток источника I8 в миллиамперах"},
    };
    for (const auto &[box, description] : boxes)
        describe(edit(box), QString::fromStdString(zorvek::boxCaption(box)), QString::fromUtf16(description));
    describe(TrackBar1, QStringLiteral("Усиление"), QStringLiteral("Усиление осциллографа"));
    describe(TrackBar2, QStringLiteral("Сдвиг по Y"), QStringLiteral("Сдвиг луча осциллографа по вертикали"));
    describe(RadioButton1, QStringLiteral("Ток через L6"), QStringLiteral("Показывать на осциллографе ток через L6"));
    describe(RadioButton2, QStringLiteral("Ток через L7"), QStringLiteral("Показывать на осциллографе ток через L7"));
    describe(RadioButton3, QStringLiteral("Напряжение на C2"),
             QStringLiteral("Показывать на осциллографе напряжение на C2"));
    describe(Panel1, QStringLiteral("Шаг и время анализа"),
             QStringLiteral("Шаг интегрирования, время анализа и ползунки осциллографа"));
    describe(Panel2, QStringLiteral("Ползунки осциллографа"), QStringLiteral("Усиление и сдвиг по Y"));
    for (QPushButton *pushButton : {BitBtn2, BitBtn3, BitBtn1, Button1})
        describe(pushButton, QString(pushButton->text()).remove(QLatin1Char('&')), pushButton->toolTip());
}

void TForm1::connectHandlers()
{
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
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
    if (!event->spontaneous())
        FormShow();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own surface shown or uncovered: a child control that
    // repaints itself is no reason to draw the oscilloscope again.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        FormPaint();
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The oscilloscope and the about box do not keep the program alive.
    QCoreApplication::quit();
}

zorvek::ScopeInputs TForm1::scopeInputs() const
{
    const std::optional<zorvek::Signal> signal = RadioButton1->isChecked()   ? std::optional(zorvek::Signal::IL6)
                                                 : RadioButton2->isChecked() ? std::optional(zorvek::Signal::IL7)
                                                 : RadioButton3->isChecked() ? std::optional(zorvek::Signal::UC2)
                                                                             : std::nullopt;
    return zorvek::scopeInputsOf(*this, TrackBar1->value(), TrackBar2->value(), signal);
}

void TForm1::FormCreate() { zorvek::simulationState().TraceReady = false; }

void TForm1::FormShow() { m_placement->place(); }

void TForm1::FormPaint()
{
    guarded([this] {
        DrawGraticule(scopeInputs());
        if (zorvek::simulationState().TraceReady)
            DrawTrace(scopeInputs());
    });
}

void TForm1::BitBtn3Click()
{
    guarded([this] {
        {
            const WaitCursor waiting;
            zorvek::lastRun().started();
            zorvek::RunTransient(zorvek::simulationState(), *this);
            zorvek::lastRun().completed(zorvek::readCircuitParams(*this));
        }
        DrawGraticule(scopeInputs());
        DrawTrace(scopeInputs());
    });
    refreshAnalysis();
}

void TForm1::Edit1Change() { stepTimeRule(); }

void TForm1::Edit2Change() { stepTimeRule(); }

void TForm1::stepTimeRule()
{
    guarded([this] {
        zorvek::simulationState().TraceReady = false;
        const auto replacement =
            zorvek::stepTimeRule(boxText(Box::Step), boxText(Box::AnalysisTime), m_decimalSeparator);
        if (replacement)
            Edit1->setText(QString::fromStdString(*replacement));
        DrawGraticule(scopeInputs());
    });
    refreshAnalysis();
}

void TForm1::parameterBoxChange()
{
    guarded([this] {
        zorvek::simulationState().TraceReady = false;
        DrawGraticule(scopeInputs());
    });
    refreshAnalysis();
}

void TForm1::connectOscilloscope(TForm3 *scope)
{
    connect(scope, &TForm3::optionsChanged, this, &TForm1::redrawScope);
    connect(scope, &TForm3::analysisRequested, this, &TForm1::showAnalysis);
}

AnalysisWindow *TForm1::analysisWindow()
{
    if (!m_analysisWindow)
        m_analysisWindow = new AnalysisWindow(this);
    return m_analysisWindow;
}

void TForm1::showAnalysis()
{
    guarded([this] { analysisWindow()->showFor(*this); });
}

void TForm1::refreshAnalysis()
{
    if (m_analysisWindow)
        guarded([this] { m_analysisWindow->refresh(*this); });
}

void TForm1::RadioButton1Click() { selectSignal(RadioButton1); }

void TForm1::RadioButton2Click() { selectSignal(RadioButton2); }

void TForm1::RadioButton3Click() { selectSignal(RadioButton3); }

void TForm1::selectSignal(QRadioButton *selected)
{
    guarded([this, selected] {
        zorvek::simulationState().TraceReady = false;
        markChecked(selected);
        DrawGraticule(scopeInputs());
    });
}

void TForm1::markChecked(QRadioButton *selected)
{
    // Only the checked button is a tab stop; the stop moves with the check.
    for (QRadioButton *button : {RadioButton1, RadioButton2, RadioButton3}) {
        const QSignalBlocker quiet(button);
        button->setChecked(button == selected);
        button->setFocusPolicy(button == selected ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TForm1::TrackBar1Change() { redrawScope(); }

void TForm1::TrackBar2Change() { redrawScope(); }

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
        Form3->showOscilloscope();
        DrawGraticule(scopeInputs());
    });
}

void TForm1::BitBtn1Click()
{
    guarded([] { AboutBox->showAbout(); });
}
