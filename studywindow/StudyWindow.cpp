/*
 * Builds a window of four tabs, three plots and the circuit analysis, over a Study that holds the
 * results and whose signals bring the views up to date. Box texts enter through present() or
 * refresh() and reach the Study in follow(), at once or after a pause in typing. choices() gathers
 * the check boxes, ranges and cursors, and picture() turns them into what is painted, tabled or
 * saved. Mouse gestures end in setAxes(), which marks a view zoomed; automatic fits then leave it
 * alone until fit() is asked for.
 */
#include "studywindow/StudyWindow.h"

#include "analysisview/AnalysisView.h"
#include "exports/PictureFile.h"
#include "files/SaveFile.h"
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/NumberText.h"
#include "studywindow/PlotView.h"
#include "texts/MeasurementText.h"
#include "widgets/Accessibility.h"
#include "widgets/ErrorBox.h"
#include "widgets/FramePlacement.h"
#include "widgets/Keys.h"
#include "widgets/SaveFileDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorvek {
namespace {

constexpr QSize kSize(980, 680);
// The controls beside each plot, at most.
constexpr int kControlsWidth = 196;
// Typing pauses this long before the views follow the boxes.
constexpr int kFollowDelayMs = 150;
// The step slider: a hundredth of the box's step to a hundred times it, in
// hundredths of a decade.
constexpr int kSliderCentre = 200;
// Slider steps to a factor of ten: 300 is one decade above the centre at 200 and multiplies the
// step by 10, 100 divides it by 10.
constexpr int kSliderDecade = 100;
// Passes the length along, since a string_view need not end in a zero byte.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Rounds to three significant digits by scaling them in front of the point: for 0.0123456 the
// logarithm's floor is -2, the scale 10000, and 123.456 becomes 123 and then 0.0123. Zero and
// non-finite values come back unchanged, because they have no usable logarithm.
double roundedToThree(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(std::fabs(value))));
    return std::round(value * scale) / scale;
}

// Stacks the widgets from top to bottom in the order given. The stretch at the end takes the spare
// height, so the controls stay together at the top, and the layout makes the holder their parent.
QWidget *column(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return holder;
}

// The controls beside a plot, scrolled when the window is too low for them.
QScrollArea *controlsPane(QWidget *parent, QWidget *controls)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(controls);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controls->setMaximumWidth(kControlsWidth);
    // Sideways scrolling is off, so the pane has to be wide enough by itself: it takes the width
    // the controls ask for, up to kControlsWidth, and 16 pixels more.
    scroll->setMinimumWidth(std::min(controls->sizeHint().width(), kControlsWidth) + 16);
    // Fixed across, so that the width gained by enlarging the window goes to the plot.
    scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return scroll;
}

// A view's controls and plot side by side, close to the tab's frame: on a
// small screen every pixel goes to the plot.
QHBoxLayout *pageLayout(QWidget *page)
{
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    return layout;
}

// The boxes are made with the page as parent; adding them to this layout hands them to the group
// box, while the window keeps plain pointers to them.
QGroupBox *group(QWidget *parent, const QString &title, const std::vector<QCheckBox *> &boxes)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    for (QCheckBox *check : boxes)
        layout->addWidget(check);
    return box;
}

// A table of results under a plot: read only, its rows a line of text high
// so that a few show in the room a small screen leaves; Tab leaves it, the
// arrows go from cell to cell.
QTableWidget *readOnlyTable(QWidget *parent)
{
    auto *table = new QTableWidget(parent);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setTabKeyNavigation(false);
    return table;
}

// The ampersand marks the shortcut letter in the caption and is taken out of the accessible name.
// The description serves as tool tip and as accessible text, so one wording covers both.
QPushButton *button(QWidget *parent, const QString &caption, const QString &description)
{
    auto *created = new QPushButton(caption, parent);
    created->setAutoDefault(false);
    created->setToolTip(description);
    describe(created, QString(caption).remove(QLatin1Char('&')), description);
    pressOnEnter(created);
    return created;
}

// Sets the state before the caller connects toggled, so that building the window sets off no
// redraw.
QCheckBox *check(QWidget *parent, const QString &caption, bool checked, const QString &description)
{
    auto *created = new QCheckBox(caption, parent);
    created->setChecked(checked);
    describe(created, QString(caption).remove(QLatin1Char('&')), description);
    return created;
}

} // namespace

QRect studyWindowFrame(const QRect &available, const QRect &ownerFrame, const std::optional<QRect> &scopeFrame,
                       QSize preferred, QSize minimum)
{
    return frameBeside(available, ownerFrame, scopeFrame, preferred, minimum);
}

QString boxNumberText(double value, std::string_view decimalSeparator)
{
    value = roundedToThree(value);
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    // Enough decimals for three digits and never fewer than none: 0.0123 has a floor of -2 and
    // gets 4 decimals, 1230 has a floor of 3, which would give -1, and gets 0.
    const int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(std::fabs(value)))));
    // Room for a double in fixed notation: the largest has 309 digits before the point, and the
    // least needs 326 decimals by the sum above.
    std::array<char, 400> buffer{};
    char *const end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals).ptr;
    std::string written(buffer.data(), end);
    // Zeros are stripped only behind a point, otherwise 100 would shrink to 1. So 2.50 becomes
    // 2.5, and 3.00 loses its point as well.
    if (written.find('.') != std::string::npos) {
        while (written.back() == '0')
            written.pop_back();
        if (written.back() == '.')
            written.pop_back();
    }
    // The separator goes in last, because the trimming above looks for a point; it may be longer
    // than one character.
    const std::size_t point = written.find('.');
    if (point != std::string::npos)
        written.replace(point, 1, decimalSeparator);
    return QString::fromStdString(written);
}

// Keeps references to study and runs, so both have to outlive the window. The views are made
// first, then the buttons, and the signals are connected once the widgets their handlers touch
// exist. No run is started here; that waits for present().
StudyWindow::StudyWindow(QWidget *owner, const QWidget *oscilloscope, Study &study, Runs &runs)
    : QWidget(owner, Qt::Window), m_study(study), m_runs(runs), m_boxes(study.boxes()), m_following(new QTimer(this)),
      m_placement(
          new FramePlacement(this,
                             [this, owner, oscilloscope](QMargins margins) {
                                 // The oscilloscope is considered only while it is on the screen;
                                 // a hidden one leaves its place free. The lambda reads the frames
                                 // when the placement asks, not when the window is built.
                                 const std::optional<QRect> scope = oscilloscope && oscilloscope->isVisible()
                                                                        ? std::optional(oscilloscope->frameGeometry())
                                                                        : std::nullopt;
                                 return studyWindowFrame(owner->screen()->availableGeometry(), owner->frameGeometry(),
                                                         scope, kSize.grownBy(margins), minimumSize().grownBy(margins));
                             })),
      m_views(new QTabWidget(this))
{
    setObjectName(QStringLiteral("StudyWindow"));
    setWindowTitle(QStringLiteral("Исследование"));
    // One shot for one pause: refresh() starts it again with each change, and follow() runs when
    // the changes stop.
    m_following->setSingleShot(true);
    m_following->setInterval(kFollowDelayMs);
    connect(m_following, &QTimer::timeout, this, [this] { guarded([this] { follow(); }); });

    m_plotMenu = new QMenu(this);
    // The order of these four calls is the order of the tabs. currentView() casts a tab's index to
    // View, so the three plots come first, in View's order, and the analysis comes last.
    createResponseView();
    createErrorView();
    createRegionView();
    createAnalysisView();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_views);
    createButtons();
    describe(m_views, QStringLiteral("Виды исследования"),
             QStringLiteral("Отклик, ошибка от шага, область устойчивости и анализ цепи"));
    // Connected only now, because adding the first tab already changes the current index, and
    // tabChanged() would then meet a window half built.
    connect(m_views, &QTabWidget::currentChanged, this, [this] { guarded([this] { tabChanged(); }); });
    // As small as its plots and controls allow, and no smaller.
    setMinimumSize(minimumSizeHint());
    // The preferred size, unless the plots and controls need more in either direction.
    resize(kSize.expandedTo(minimumSize()));
    connect(&m_study, &Study::runChanged, this, [this] { guarded([this] { presentRunChanged(); }); });
    connect(&m_study, &Study::measurementsChanged, this, [this] { guarded([this] { updateMeasurements(); }); });
    connect(&m_study, &Study::heldChanged, this, [this] { guarded([this] { heldRunsChanged(); }); });
    connect(&m_study, &Study::ladderChanged, this, [this] { guarded([this] { ladderChanged(); }); });
    connect(&m_study, &Study::ladderProgressed, this, [this] { ladderProgressed(); });
    for (const View view : {View::Response, View::Error, View::Region})
        connectPlot(view);
    // The window adds the platform's close shortcut itself, as an action without a menu; it closes
    // through QWidget::close like the frame's button.
    auto *closeKey = new QAction(this);
    closeKey->setShortcut(QKeySequence::Close);
    addAction(closeKey);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
}

// Lays out the tab for the present run: controls on the left, the plot above the measurements on
// the right. The widgets are filled before their signals are connected, so that setting them up
// starts no run and no redraw.
void StudyWindow::createResponseView()
{
    auto *page = new QWidget(m_views);
    m_method = new QComboBox(page);
    // Items are added in the order of kMethods, and the handler below casts the chosen index back
    // to Method, so that order has to match the enumerators' values.
    for (const MethodInfo &info : kMethods)
        m_method->addItem(text(info.shownAs));
    describe(m_method, QStringLiteral("Метод"), QStringLiteral("Метод интегрирования текущего расчёта"));
    auto *methodLabel = new QLabel(QStringLiteral("&Метод:"), page);
    methodLabel->setBuddy(m_method);
    std::vector<QCheckBox *> signalChecks;
    for (const SignalInfo &info : kSignals) {
        // Stored by the signal's own value rather than by its place in kSignals, so a lookup by
        // Signal works whatever the table's order. IL6 alone starts checked.
        m_signals[static_cast<std::size_t>(info.signal)] = check(page, text(info.name), info.signal == Signal::IL6,
                                                                 QStringLiteral("Показывать ") + text(info.shownAs));
        signalChecks.push_back(m_signals[static_cast<std::size_t>(info.signal)]);
    }
    m_exact = check(page, QStringLiteral("&Точное решение"), true,
                    QStringLiteral("Показывать точное решение, вычисленное в каждой точке графика"));
    m_cursors = check(page, QStringLiteral("Ку&рсоры"), false,
                      QStringLiteral("Два курсора: стрелки двигают активный, пробел меняет активный"));
    m_runProgress = new QProgressBar(page);
    // An empty range makes Qt show a moving busy bar: a single run reports no progress, so there
    // is no share to show.
    m_runProgress->setRange(0, 0);
    m_runProgress->setFormat(QStringLiteral("Расчёт…"));
    m_runProgress->setVisible(false);
    describe(m_runProgress, QStringLiteral("Идёт расчёт"), QStringLiteral("Текущий расчёт выполняется"));
    m_fit = button(page, QStringLiteral("&Вписать"), QStringLiteral("Показать все кривые целиком (Ctrl+0)"));
    m_hold = button(page, QStringLiteral("&Запомнить"),
                    QStringLiteral("Запомнить текущий расчёт, чтобы сравнить с другими (Ctrl+M)"));
    auto *heldLabel = new QLabel(QStringLiteral("Запомне&нные расчёты:"), page);
    m_heldList = new QListWidget(page);
    m_heldList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_heldList->setMinimumHeight(60);
    heldLabel->setBuddy(m_heldList);
    describe(m_heldList, QStringLiteral("Запомненные расчёты"),
             QStringLiteral("Запомненные расчёты; Delete удаляет выбранные"));
    m_remove = button(page, QStringLiteral("&Удалить"), QStringLiteral("Удалить выбранные запомненные расчёты"));
    // Nothing to hold before a run arrives and nothing to remove before a row is selected;
    // heldRunsChanged() and the selection handler switch these on.
    m_hold->setEnabled(false);
    m_remove->setEnabled(false);

    QWidget *controls =
        column(page, {methodLabel, m_method, group(page, QStringLiteral("Переменные"), signalChecks), m_exact,
                      m_cursors, m_runProgress, m_fit, m_hold, heldLabel, m_heldList, m_remove});
    m_plots[0] = new PlotView(page);
    m_plots[0]->setObjectName(QStringLiteral("ResponsePlot"));
    m_plots[0]->setMinimumSize(kPlotMinimum);
    describe(m_plots[0], QStringLiteral("График отклика"),
             QStringLiteral("Текущий расчёт, запомненные расчёты и точное решение. Колесо мыши масштабирует, "
                            "рамка левой кнопкой увеличивает, правая или средняя кнопка сдвигает"));
    m_measurements = readOnlyTable(page);
    m_measurements->setObjectName(QStringLiteral("Measurements"));
    describe(m_measurements, QStringLiteral("Показатели переходного процесса"),
             QStringLiteral("Пик, перерегулирование, время нарастания и установления текущего расчёта и точного "
                            "решения для показанных переменных; Ctrl+C копирует"));
    auto *copyMeasurements = new QAction(QStringLiteral("Копировать показатели"), m_measurements);
    copyMeasurements->setShortcut(QKeySequence::Copy);
    // Limited to the table's own focus, because the plot has a copy action on the same keys and
    // each should copy its own content.
    copyMeasurements->setShortcutContext(Qt::WidgetShortcut);
    m_measurements->addAction(copyMeasurements);
    connect(copyMeasurements, &QAction::triggered, this, [this] { guarded([this] { this->copyMeasurements(); }); });
    auto *split = new QSplitter(Qt::Vertical, page);
    split->addWidget(m_plots[0]);
    split->addWidget(m_measurements);
    // The plot gets three parts of any added height for each part the table gets; neither can be
    // dragged shut.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto *layout = pageLayout(page);
    layout->addWidget(controlsPane(page, controls));
    layout->addWidget(split, 1);
    m_views->addTab(page, studyViewName(StudyView::Response));

    // Connected after the combo box is filled, since adding the first item changes its index and
    // would start a run too early.
    connect(m_method, &QComboBox::currentIndexChanged, this, [this](int index) {
        guarded([this, index] {
            // Qt gives -1 when nothing is chosen; that is taken as the first method.
            m_study.setMethod(static_cast<Method>(std::max(0, index)));
            m_study.computeRun();
            // Shown here because the study sends no signal when a run starts; presentRunChanged()
            // hides it again.
            m_runProgress->setVisible(true);
        });
    });
    for (QCheckBox *box : m_signals)
        connect(box, &QCheckBox::toggled, this, [this] {
            guarded([this] {
                // The table lists the checked variables only, so it has to be filled again along
                // with the plot.
                updateMeasurements();
                redraw();
            });
        });
    connect(m_exact, &QCheckBox::toggled, this, [this] { guarded([this] { redraw(); }); });
    connect(m_cursors, &QCheckBox::toggled, this, [this](bool on) { guarded([this, on] { showCursors(on); }); });
    connect(m_fit, &QPushButton::clicked, this, [this] { guarded([this] { fit(View::Response); }); });
    connect(m_hold, &QPushButton::clicked, this, [this] { guarded([this] { hold(); }); });
    connect(m_remove, &QPushButton::clicked, this, [this] { guarded([this] { removeHeld(); }); });
    // Follows the selection as the user makes it; updateHeldList() sets the button once more after
    // it has filled the list anew.
    connect(m_heldList, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_heldList->selectedItems().isEmpty()); });
    auto *removeKey = new QAction(m_heldList);
    removeKey->setShortcut(QKeySequence::Delete);
    // Delete removes runs only while the list has the focus, so it keeps its ordinary meaning
    // elsewhere in the window.
    removeKey->setShortcutContext(Qt::WidgetShortcut);
    m_heldList->addAction(removeKey);
    connect(removeKey, &QAction::triggered, this, [this] { guarded([this] { removeHeld(); }); });
    // A function rather than a signal, because the plot needs the answer during the press to
    // choose between moving a cursor and drawing a zoom box.
    m_plots[0]->takeCursor = [this](QPointF at) { return takeCursor(at); };
    connect(m_plots[0], &PlotView::cursorDragged, this,
            [this](QPointF at) { guarded([this, at] { dragCursor(at); }); });
    connect(m_plots[0], &PlotView::cursorKey, this, [this](int key, Qt::KeyboardModifiers modifiers) {
        guarded([this, key, modifiers] { cursorKey(key, modifiers); });
    });
}

// Lays out the tab for the step study: which methods and variables to show, the range of steps,
// progress and cancelling, with the error plot above its table. Building it computes nothing; the
// study starts once the tab is shown or its steps are edited there.
void StudyWindow::createErrorView()
{
    auto *page = new QWidget(m_views);
    std::vector<QCheckBox *> methods, signalChecks;
    for (const MethodInfo &info : kMethods) {
        m_errorMethods[static_cast<std::size_t>(info.method)] =
            check(page, text(info.shownAs), true, QStringLiteral("Показывать метод ") + text(info.shownAs));
        methods.push_back(m_errorMethods[static_cast<std::size_t>(info.method)]);
    }
    for (const SignalInfo &info : kSignals) {
        m_errorSignals[static_cast<std::size_t>(info.signal)] =
            check(page, text(info.name), info.signal == Signal::IL6,
                  QStringLiteral("Показывать погрешность переменной ") + text(info.name));
        signalChecks.push_back(m_errorSignals[static_cast<std::size_t>(info.signal)]);
    }
    m_studyProgress = new QProgressBar(page);
    // Qt puts the bar's value and its maximum in these places, for example 12 of 60, so the range
    // has to be the number of runs and not 100.
    m_studyProgress->setFormat(QStringLiteral("%v из %m"));
    m_studyProgress->setVisible(false);
    describe(m_studyProgress, QStringLiteral("Ход расчёта"), QStringLiteral("Сколько расчётов из всех выполнено"));
    m_cancelStudy = button(page, QStringLiteral("&Отмена"), QStringLiteral("Остановить расчёт погрешностей"));
    // Enabled by ladderChanged() for as long as a study is being computed.
    m_cancelStudy->setEnabled(false);
    m_restartStudy = button(page, QStringLiteral("&Пересчитать"), QStringLiteral("Рассчитать погрешности заново"));
    auto *fitButton = button(page, QStringLiteral("&Вписать"), QStringLiteral("Показать все точки целиком (Ctrl+0)"));
    // The study's steps, as the step box writes them; both empty: its own range.
    auto *steps = new QGroupBox(QStringLiteral("Шаги, ") + text(typesetUnit(boxUnit(Box::Step))), page);
    auto *stepsLayout = new QFormLayout(steps);
    m_stepsFrom = new QLineEdit(steps);
    m_stepsTo = new QLineEdit(steps);
    for (QLineEdit *edit : {m_stepsFrom, m_stepsTo})
        edit->setPlaceholderText(QStringLiteral("авто"));
    stepsLayout->addRow(QStringLiteral("&от"), m_stepsFrom);
    stepsLayout->addRow(QStringLiteral("д&о"), m_stepsTo);
    describe(m_stepsFrom, QStringLiteral("Наименьший шаг"),
             QStringLiteral("Наименьший шаг исследования в единицах поля шага; пусто — подобрать самому"));
    describe(m_stepsTo, QStringLiteral("Наибольший шаг"),
             QStringLiteral("Наибольший шаг исследования в единицах поля шага; пусто — подобрать самому"));
    auto *copyButton = button(page, QStringLiteral("Копировать &таблицу"),
                              QStringLiteral("Скопировать таблицу погрешностей в буфер обмена"));
    QWidget *controls = column(page, {group(page, QStringLiteral("Методы"), methods),
                                      group(page, QStringLiteral("Переменные"), signalChecks), steps, m_studyProgress,
                                      m_cancelStudy, m_restartStudy, fitButton, copyButton});

    m_plots[1] = new PlotView(page);
    m_plots[1]->setObjectName(QStringLiteral("ErrorPlot"));
    m_plots[1]->setMinimumSize(kPlotMinimum);
    describe(m_plots[1], QStringLiteral("График ошибки от шага"),
             QStringLiteral("Наибольшая погрешность каждого метода в зависимости от шага, в логарифмическом масштабе"));
    m_table = readOnlyTable(page);
    describe(m_table, QStringLiteral("Таблица погрешностей"),
             QStringLiteral("Шаги, числа отсчётов, устойчивость и погрешности; Ctrl+C копирует"));
    auto *copyTable = new QAction(QStringLiteral("Копировать таблицу"), m_table);
    copyTable->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies the table only while the table has the focus; the button beside the plot does
    // the same from anywhere.
    copyTable->setShortcutContext(Qt::WidgetShortcut);
    m_table->addAction(copyTable);
    connect(copyTable, &QAction::triggered, this, [this] { guarded([this] { this->copyTable(); }); });
    connect(copyButton, &QPushButton::clicked, this, [this] { guarded([this] { this->copyTable(); }); });
    auto *split = new QSplitter(Qt::Vertical, page);
    split->addWidget(m_plots[1]);
    split->addWidget(m_table);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto *layout = pageLayout(page);
    layout->addWidget(controlsPane(page, controls));
    layout->addWidget(split, 1);
    m_views->addTab(page, studyViewName(StudyView::Error));

    // Showing or hiding a method or a variable only selects from the finished study; nothing is
    // computed again.
    for (QCheckBox *box : m_errorMethods)
        connect(box, &QCheckBox::toggled, this, [this] {
            guarded([this] {
                updateTable();
                redraw();
            });
        });
    for (QCheckBox *box : m_errorSignals)
        connect(box, &QCheckBox::toggled, this, [this] {
            guarded([this] {
                updateTable();
                redraw();
            });
        });
    connect(m_cancelStudy, &QPushButton::clicked, this, [this] { guarded([this] { m_study.cancelLadder(); }); });
    // Qt sends editingFinished on Enter and also when the field loses the focus. Leaving a field
    // unchanged costs little, as setLadderSteps() returns at once for equal steps.
    for (QLineEdit *edit : {m_stepsFrom, m_stepsTo})
        connect(edit, &QLineEdit::editingFinished, this, [this] { guarded([this] { stepsEdited(); }); });
    // Starts the study whatever its state, which is the way on after a cancelled or failed one,
    // since computeLadderIfStale() leaves those alone.
    connect(m_restartStudy, &QPushButton::clicked, this, [this] { guarded([this] { m_study.computeLadder(); }); });
    connect(fitButton, &QPushButton::clicked, this, [this] { guarded([this] { fit(View::Error); }); });
}

// Lays out the tab for the stability regions and the points of the circuit. The slider tries other
// steps on the picture alone; the step in the boxes changes only through applyStep().
void StudyWindow::createRegionView()
{
    auto *page = new QWidget(m_views);
    std::vector<QCheckBox *> methods;
    for (const MethodInfo &info : kMethods) {
        m_regionMethods[static_cast<std::size_t>(info.method)] =
            check(page, text(info.shownAs), true, QStringLiteral("Показывать область метода ") + text(info.shownAs));
        methods.push_back(m_regionMethods[static_cast<std::size_t>(info.method)]);
    }
    auto *sliderLabel = new QLabel(QStringLiteral("&Шаг для точек hλ:"), page);
    m_stepSlider = new QSlider(Qt::Horizontal, page);
    // From 0 to 400 with the centre at 200: the ends stand for factors of 0.01 and 100, two
    // decades to either side.
    m_stepSlider->setRange(0, 2 * kSliderCentre);
    m_stepSlider->setValue(kSliderCentre);
    m_stepSlider->setSingleStep(5);
    m_stepSlider->setPageStep(kSliderDecade);
    m_stepSlider->setTickPosition(QSlider::TicksBelow);
    m_stepSlider->setTickInterval(kSliderDecade);
    sliderLabel->setBuddy(m_stepSlider);
    describe(m_stepSlider, QStringLiteral("Шаг"),
             QStringLiteral("Шаг для точек hλ, от сотой доли шага в поле до стократного; поле не меняется"));
    m_stepLabel = new QLabel(page);
    m_stepLabel->setWordWrap(true);
    m_stepLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_applyStep = button(page, QStringLiteral("П&рименить шаг"), QStringLiteral("Записать этот шаг в поле шага"));
    auto *boxStep = button(page, QStringLiteral("Шаг из &поля"), QStringLiteral("Вернуть ползунок к шагу в поле"));
    auto *fitButton =
        button(page, QStringLiteral("&Вписать"), QStringLiteral("Показать области и все точки целиком (Ctrl+0)"));
    QWidget *controls = column(page, {group(page, QStringLiteral("Методы"), methods), sliderLabel, m_stepSlider,
                                      m_stepLabel, m_applyStep, boxStep, fitButton});
    m_plots[2] = new PlotView(page);
    m_plots[2]->setObjectName(QStringLiteral("RegionPlot"));
    m_plots[2]->setMinimumSize(kPlotMinimum);
    describe(m_plots[2], QStringLiteral("Область устойчивости"),
             QStringLiteral("Плоскость z = hλ: области устойчивости методов и точки hλ собственных значений цепи"));
    auto *layout = pageLayout(page);
    layout->addWidget(controlsPane(page, controls));
    layout->addWidget(m_plots[2], 1);
    m_views->addTab(page, studyViewName(StudyView::Region));

    for (QCheckBox *box : m_regionMethods)
        connect(box, &QCheckBox::toggled, this, [this] {
            guarded([this] {
                // A view the user has zoomed keeps its ranges when a method is shown or hidden;
                // otherwise the ranges follow the methods checked.
                if (!m_ranges[2].zoomed)
                    fit(View::Region);
                redraw();
            });
        });
    connect(m_stepSlider, &QSlider::valueChanged, this, [this] { guarded([this] { sliderMoved(); }); });
    connect(m_applyStep, &QPushButton::clicked, this, [this] { guarded([this] { applyStep(); }); });
    // Moving the slider sends valueChanged, so sliderMoved() updates the label and the plot; at
    // the centre already, nothing is sent.
    connect(boxStep, &QPushButton::clicked, this, [this] { m_stepSlider->setValue(kSliderCentre); });
    connect(fitButton, &QPushButton::clicked, this, [this] { guarded([this] { fit(View::Region); }); });
}

// This tab has no entry among the plots, so code that deals with plots asks analysisShown() or
// goes through currentView(). It has to be added last, behind the three plot tabs.
void StudyWindow::createAnalysisView()
{
    m_analysis = new AnalysisView(m_views, m_runs);
    m_views->addTab(m_analysis, QStringLiteral("Анализ цепи"));
}

// Makes the row of buttons under the tabs and the plots' shared menu, both calling the same
// methods. It needs the plots, which get the copy action, and the window's layout, so it runs
// after both are made.
void StudyWindow::createButtons()
{
    auto *row = new QHBoxLayout;
    QPushButton *copy = button(this, QStringLiteral("&Копировать картинку"),
                               QStringLiteral("Скопировать картинку вида в буфер обмена (PNG и SVG)"));
    QPushButton *save = button(this, QStringLiteral("&Сохранить картинку…"),
                               QStringLiteral("Сохранить картинку вида в файл PNG или SVG"));
    QPushButton *data = button(this, QStringLiteral("Сохранить &данные (CSV)…"),
                               QStringLiteral("Сохранить то, что показывает вид, в файл CSV"));
    row->addWidget(copy);
    row->addWidget(save);
    row->addWidget(data);
    // Kept so that tabChanged() can disable all three on the analysis tab, which has no plot to
    // copy or save.
    m_pictureButtons = {copy, save, data};
    row->addStretch();
    // The cast relies on the vertical layout that the constructor has set just before.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    connect(copy, &QPushButton::clicked, this, [this] { guarded([this] { copyPicture(); }); });
    connect(save, &QPushButton::clicked, this, [this] { guarded([this] { savePictureFile(); }); });
    connect(data, &QPushButton::clicked, this, [this] { guarded([this] { saveData(); }); });

    QAction *copyAction = m_plotMenu->addAction(QStringLiteral("Копировать картинку"));
    copyAction->setShortcut(QKeySequence::Copy);
    connect(copyAction, &QAction::triggered, this, [this] { guarded([this] { copyPicture(); }); });
    connect(m_plotMenu->addAction(QStringLiteral("Сохранить картинку…")), &QAction::triggered, this,
            [this] { guarded([this] { savePictureFile(); }); });
    connect(m_plotMenu->addAction(QStringLiteral("Сохранить данные (CSV)…")), &QAction::triggered, this,
            [this] { guarded([this] { saveData(); }); });
    m_plotMenu->addSeparator();
    QAction *fitAction = m_plotMenu->addAction(QStringLiteral("Вписать"));
    fitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(fitAction, &QAction::triggered, this, [this] { guarded([this] { fitCurrent(); }); });
    QAction *holdAction = m_plotMenu->addAction(QStringLiteral("Запомнить"));
    holdAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(holdAction, &QAction::triggered, this, [this] { guarded([this] { hold(); }); });
    // Fit and hold anywhere in the window; the picture's copy only where the
    // plot has the focus, so that the table keeps its own.
    for (QAction *action : {fitAction, holdAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        // An action in a menu that is closed does not answer its shortcut everywhere in the
        // window; adding it to the window itself makes it do so.
        addAction(action);
    }
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    for (PlotView *plot : m_plots)
        plot->addAction(copyAction);
}

// Gives one plot its painter and routes its gestures. The view is captured by value, so the same
// handlers serve all three plots, while the menu is shared.
void StudyWindow::connectPlot(View view)
{
    PlotView *plot = m_plots[static_cast<std::size_t>(view)];
    // The picture is made anew at each painting from the study and the choices of that moment.
    // That is why a change anywhere needs no more than redraw() to be seen.
    plot->setPainter(
        [this, view](QPainter &painter, QSize size) { return paintStudyPicture(painter, size, picture(view)); });
    connect(plot, &PlotView::zoomed, this, [this, view](std::size_t pane, QPointF at, double factor) {
        guarded([&] { zoom(view, pane, at, factor); });
    });
    connect(plot, &PlotView::boxed, this,
            [this, view](std::size_t pane, QRectF area) { guarded([&] { zoomInto(view, pane, area); }); });
    connect(plot, &PlotView::panned, this,
            [this, view](std::size_t pane, QPointF by) { guarded([&] { pan(view, pane, by); }); });
    connect(plot, &PlotView::menuRequested, this, [this](QPoint at) { m_plotMenu->popup(at); });
}

// On the analysis tab this answers Response, so callers always get a view with a plot; where the
// difference matters, as in tabChanged(), they ask analysisShown(). A tab index of -1 is taken as
// the first view.
StudyWindow::View StudyWindow::currentView() const
{
    return analysisShown() ? View::Response : static_cast<View>(std::max(0, m_views->currentIndex()));
}

bool StudyWindow::analysisShown() const { return m_views->currentIndex() == kAnalysisTab; }

PlotView *StudyWindow::plot(View view) const { return m_plots.at(static_cast<std::size_t>(view)); }

QCheckBox *StudyWindow::signalBox(Signal signal) const { return m_signals.at(static_cast<std::size_t>(signal)); }

QCheckBox *StudyWindow::errorMethodBox(Method method) const
{
    return m_errorMethods.at(static_cast<std::size_t>(method));
}

QCheckBox *StudyWindow::errorSignalBox(Signal signal) const
{
    return m_errorSignals.at(static_cast<std::size_t>(signal));
}

QCheckBox *StudyWindow::regionMethodBox(Method method) const
{
    return m_regionMethods.at(static_cast<std::size_t>(method));
}

// Leaves the analysis for the response, but keeps whichever plot tab was open last, so opening the
// study again returns to it.
void StudyWindow::showFor(const ParameterSource &boxes)
{
    if (analysisShown())
        m_views->setCurrentIndex(static_cast<int>(View::Response));
    present(boxes);
}

// The tab is chosen before the boxes are presented, so follow() sees the analysis tab and does not
// start the step study.
void StudyWindow::showAnalysisFor(const ParameterSource &boxes)
{
    m_views->setCurrentIndex(kAnalysisTab);
    present(boxes);
}

// Shows the window for these boxes and computes at once, without the typing pause. The copy comes
// first, because the analysis and follow() both read m_boxes.
void StudyWindow::present(const ParameterSource &boxes)
{
    m_boxes = BoxTexts::copyOf(boxes);
    m_analysis->write(m_boxes);
    // Owned by the main window, but not kept above it as its dialogs are;
    // Qt gives a window its parent's again whenever it is shown.
    create();
    // windowHandle() is null until create() has made the native window, and the parent has to be
    // cleared before show() for the window to appear on its own.
    windowHandle()->setTransientParent(nullptr);
    show();
    // Placed on the first showing only; after that the window stays where the user has put it.
    if (!m_placed) {
        m_placement->place();
        m_placed = true;
    }
    bringToFront(this);
    follow();
}

// Called as the boxes change. A hidden window only remembers the texts and computes nothing;
// present() brings everything up to date when it is shown.
void StudyWindow::refresh(const ParameterSource &boxes)
{
    m_boxes = BoxTexts::copyOf(boxes);
    if (!isVisible())
        return;
    m_analysis->write(m_boxes);
    // Starting a running timer begins its wait again, so keys struck 100 ms apart lead to one run,
    // 150 ms after the last of them.
    m_following->start();
}

// Writes the analysis alone: m_boxes, the study and the timer are left as they are, so no run
// follows from it.
void StudyWindow::refreshAnalysis(const ParameterSource &boxes)
{
    if (isVisible())
        m_analysis->write(boxes);
}

// The step study is started here when its tab is first opened or its result has gone stale, so
// that it costs nothing while nobody looks at it.
void StudyWindow::tabChanged()
{
    for (QPushButton *button : m_pictureButtons)
        button->setEnabled(!analysisShown());
    computeLadderIfStale();
    redraw();
}

// Brings the study up to the window's boxes. setBoxes() has to come first: the run, the slider's
// step and the step study are all taken from the boxes it stores. The run arrives later, so the
// redraw at the end still shows the earlier curve.
void StudyWindow::follow()
{
    // present() comes here directly; a timer left running from earlier typing would make the same
    // run a second time.
    m_following->stop();
    m_study.setBoxes(m_boxes);
    m_study.computeRun();
    m_runProgress->setVisible(true);
    // The slider has not moved, but the step it multiplies has just been read anew, so the label,
    // the points and the apply button have to follow.
    sliderMoved();
    computeLadderIfStale();
    redraw();
}

// Starts the step study only where it is seen and only when there is none or it is out of date. A
// cancelled or failed study is not started again by itself, or cancelling would last only until
// the next tab change.
void StudyWindow::computeLadderIfStale()
{
    const Study::LadderState state = m_study.ladderState();
    if (currentView() == View::Error &&
        (state == Study::LadderState::NotComputed || state == Study::LadderState::Stale))
        m_study.computeLadder();
}

// Two empty fields leave the range to the study. With one filled, both texts are passed on as they
// stand, the empty one included.
void StudyWindow::stepsEdited()
{
    const QString from = m_stepsFrom->text().trimmed(), to = m_stepsTo->text().trimmed();
    if (from.isEmpty() && to.isEmpty())
        m_study.setLadderSteps(std::nullopt);
    else
        m_study.setLadderSteps(StudySteps{from.toStdString(), to.toStdString()});
    computeLadderIfStale();
    redraw();
}

// Runs when a run has arrived or failed. The fit comes before the table and the list, so that the
// ranges already match the new run when the plot is painted.
void StudyWindow::presentRunChanged()
{
    m_runProgress->setVisible(m_study.runComputing());
    if (!m_ranges[0].zoomed)
        fit(View::Response);
    // The new run may have another step, and the cursors have to stand on samples: each goes to
    // the nearest sample of the new run.
    if (m_cursorTimes)
        m_cursorTimes = std::array<double, 2>{snapped((*m_cursorTimes)[0]), snapped((*m_cursorTimes)[1])};
    updateMeasurements();
    // The hold button depends on there being a present run, and the styles and labels in the list
    // come from the picture, which has just changed.
    heldRunsChanged();
}

// The heading, the rows of the checked variables and a last row of one cell with the damped
// period; empty until measurements arrive. The table and the clipboard both take their rows from
// here, so they agree.
std::vector<QStringList> StudyWindow::measurementTable() const
{
    const std::optional<MeasurementComparison> &measured = m_study.measurements();
    if (!measured)
        return {};
    const std::vector<QStringList> rows = measurementRows(*measured, m_boxes.decimalSeparator());
    // Behind the heading come equally many rows for each signal, in the order of m_signals. With
    // 13 rows and 3 signals that is 4 each, and row 5 gives (5 - 1) / 4 = 1, the second signal.
    const std::size_t perSignal = (rows.size() - 1) / kSignals.size();
    std::vector<QStringList> shown{rows.front()};
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (m_signals[(r - 1) / perSignal]->isChecked())
            shown.push_back(rows[r]);
    shown.push_back({dampedPeriodText(*measured, m_boxes.decimalSeparator())});
    return shown;
}

void StudyWindow::updateMeasurements()
{
    const std::vector<QStringList> rows = measurementTable();
    m_measurements->clear();
    // The first row is the heading and goes into the header, so the table has one row fewer than
    // the list; with no measurements both counts become 0.
    m_measurements->setRowCount(rows.empty() ? 0 : static_cast<int>(rows.size()) - 1);
    m_measurements->setColumnCount(rows.empty() ? 0 : static_cast<int>(rows.front().size()));
    if (rows.empty())
        return;
    // The labels need the column count set above, and they are set anew each time because clear()
    // has removed them.
    m_measurements->setHorizontalHeaderLabels(rows.front());
    for (std::size_t r = 1; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            m_measurements->setItem(static_cast<int>(r) - 1, static_cast<int>(c), new QTableWidgetItem(rows[r][c]));
        // The damped period's sentence across the row.
        if (rows[r].size() == 1)
            m_measurements->setSpan(static_cast<int>(r) - 1, 0, 1, m_measurements->columnCount());
    }
    m_measurements->resizeColumnsToContents();
}

// Cells are parted by tabs and rows by line ends, which spreadsheets split into cells. The whole
// table is copied, heading included, whatever is selected.
void StudyWindow::copyMeasurements()
{
    QStringList lines;
    for (const QStringList &row : measurementTable())
        lines << row.join(QLatin1Char('\t'));
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Also called by presentRunChanged(), because holding is possible only with a present run and
// fewer than kMaxHeld held ones.
void StudyWindow::heldRunsChanged()
{
    m_hold->setEnabled(m_study.canHold());
    updateHeldList();
    redraw();
}

// Follows each change of the study's state. Only a finished study sets the ranges; while one is
// computed, cancelled or stale the axes stay where they were, and a zoomed view keeps its own.
void StudyWindow::ladderChanged()
{
    const bool computing = m_study.ladderState() == Study::LadderState::Computing;
    m_studyProgress->setVisible(computing);
    m_cancelStudy->setEnabled(computing);
    if (computing) {
        // Busy without a number until ladderProgressed() brings the total; the study is in this
        // state before the first of its runs is done.
        m_studyProgress->setRange(0, 0);
        m_studyProgress->setValue(0);
    }
    if (m_study.ladderState() == Study::LadderState::Done && !m_ranges[1].zoomed)
        fit(View::Error);
    updateTable();
    redraw();
}

void StudyWindow::ladderProgressed()
{
    // The total is set with each report, because ladderChanged() has put the range back to busy at
    // the start.
    m_studyProgress->setRange(0, static_cast<int>(m_study.ladderRunsTotal()));
    m_studyProgress->setValue(static_cast<int>(m_study.ladderRunsDone()));
}

double StudyWindow::sliderStep() const
{
    const double factor = unitFactorAsDouble(Box::Step);
    const double exponent = static_cast<double>(m_stepSlider->value() - kSliderCentre) / kSliderDecade;
    return roundedToThree(m_study.boxStep() / factor * std::pow(10.0, exponent)) * factor;
}

// Shows the step twice, in seconds with a prefix and in the unit of the box, and moves the points
// with it. Also called by follow(), when the box's step has changed under a slider at rest.
void StudyWindow::sliderMoved()
{
    const std::string &separator = m_boxes.separator;
    const double step = sliderStep();
    m_stepLabel->setText(
        QStringLiteral("h = %1\n(%2)")
            .arg(QString::fromStdString(formatWithPrefix(step, "с", separator)),
                 QString::fromStdString(formatWithPrefix(step / unitFactorAsDouble(Box::Step),
                                                         typesetUnit(boxUnit(Box::Step)), separator))));
    // At the centre the step is the box's own, so there is nothing to apply; without eigenvalues
    // or readable boxes the step has no points to be judged by.
    m_applyStep->setEnabled(m_study.regionFailure().isEmpty() && m_stepSlider->value() != kSliderCentre);
    if (!m_ranges[2].zoomed)
        fit(View::Region);
    redraw();
}

// The step is read and sent before the slider goes back to the centre; the other way round, the
// box's old step would be sent. With the new step in the box, the centre stands for it.
void StudyWindow::applyStep()
{
    emit stepApplied(boxNumberText(sliderStep() / unitFactorAsDouble(Box::Step), m_boxes.separator));
    m_stepSlider->setValue(kSliderCentre);
}

// The result keeps the order of kSignals, not the order of clicking. paneKey() counts panes by
// this order, so the panes have to be painted in it as well.
std::vector<Signal> StudyWindow::checkedSignals(const std::array<QCheckBox *, 3> &boxes) const
{
    std::vector<Signal> shown;
    for (const SignalInfo &info : kSignals)
        if (boxes[static_cast<std::size_t>(info.signal)]->isChecked())
            shown.push_back(info.signal);
    return shown;
}

// In the order of kMethods, whatever the order in which the boxes were checked.
std::vector<Method> StudyWindow::checkedMethods(const std::array<QCheckBox *, kMethods.size()> &boxes) const
{
    std::vector<Method> chosen;
    for (const MethodInfo &info : kMethods)
        if (boxes[static_cast<std::size_t>(info.method)]->isChecked())
            chosen.push_back(info.method);
    return chosen;
}

// Takes a snapshot of all the controls, for all three views at once. Pictures are made from this
// value and not from the widgets, so fit() can alter its copy without touching the window.
StudyChoices StudyWindow::choices() const
{
    StudyChoices chosen;
    chosen.responseSignals = checkedSignals(m_signals);
    chosen.exact = m_exact->isChecked();
    chosen.cursors = m_cursorTimes;
    chosen.activeCursor = m_activeCursor;
    chosen.errorMethods = checkedMethods(m_errorMethods);
    chosen.errorSignals = checkedSignals(m_errorSignals);
    chosen.regionMethods = checkedMethods(m_regionMethods);
    chosen.regionStep = sliderStep();
    for (std::size_t view = 0; view < m_ranges.size(); ++view)
        chosen.ranges[view] = m_ranges[view];
    return chosen;
}

StudyPicture StudyWindow::picture(View view) const { return studyPicture(m_study, view, choices()); }

// An error picture only when it can stand for the boxes as they are now. It compares with the
// window's own texts, which during the typing pause are newer than the study's, so a study about
// to go stale already counts as outdated.
std::optional<ErrorPicture> StudyWindow::finishedErrorPicture() const
{
    if (!m_study.ladderCurrentFor(m_boxes))
        return std::nullopt;
    ErrorPicture shown = errorPicture();
    // A finished study with no method or no variable checked has nothing to show, and is answered
    // like no study.
    if (shown.methods.empty() || shown.shown.empty())
        return std::nullopt;
    return shown;
}

// std::get throws if the content is of another kind, so this relies on studyPicture() answering a
// view with that view's own content; the two below rely on the same.
ResponsePicture StudyWindow::responsePicture() const
{
    return std::get<ResponsePicture>(picture(View::Response).content);
}

ErrorPicture StudyWindow::errorPicture() const { return std::get<ErrorPicture>(picture(View::Error).content); }

RegionPicture StudyWindow::regionPicture() const { return std::get<RegionPicture>(picture(View::Region).content); }

// Makes the picture once with no ranges set for this view, takes the ranges it chose and stores
// them. From then on the view counts as not zoomed, so later results may fit it again.
void StudyWindow::fit(View view)
{
    StudyChoices fitting = choices();
    const auto at = static_cast<std::size_t>(view);
    // With the stored ranges left in, the picture would give them straight back and nothing would
    // be fitted.
    fitting.ranges[at].reset();
    // The error view fits every method's runs, whichever are shown.
    if (view == View::Error)
        fitting.errorMethods = everyMethod();
    // Assigns the base part alone, the ranges; the zoomed mark belongs to the derived type and is
    // cleared on its own below.
    static_cast<ViewRanges &>(m_ranges[at]) = rangesOf(studyPicture(m_study, view, fitting));
    m_ranges[at].zoomed = false;
    redraw();
}

void StudyWindow::fitCurrent() { fit(currentView()); }

// Vertical ranges are stored by signal and not by pane, so a signal keeps its range when another
// is hidden and the panes move up. With the signals valued 1 and 2 shown, pane 0 has key 1. The
// region has a single pane and uses key 0, as does a pane that is out of range.
std::size_t StudyWindow::paneKey(View view, std::size_t pane) const
{
    if (view == View::Region)
        return 0;
    const std::vector<Signal> shown = checkedSignals(view == View::Response ? m_signals : m_errorSignals);
    return pane < shown.size() ? static_cast<std::size_t>(shown[pane]) : 0;
}

// The one way by which zooming, boxing and panning change ranges. Unusable axes are refused as a
// pair, so the view stays as it was instead of moving in one direction only.
void StudyWindow::setAxes(View view, std::size_t pane, const PlotAxis &x, const PlotAxis &y)
{
    const auto usable = [](const PlotAxis &axis) {
        const double span = axis.high() - axis.low();
        const double size = std::max(std::fabs(axis.low()), std::fabs(axis.high()));
        // The span has to stand out from rounding: around 1 a span of 1e-13 is refused, since
        // neighbouring pixels could no longer be told apart. It also has to be positive, and a
        // logarithmic axis cannot reach zero or below.
        return std::isfinite(axis.low()) && std::isfinite(axis.high()) && span > 1e-12 * size && span > 0 &&
               (axis.scale() == AxisScale::Linear || axis.low() > 0);
    };
    if (!usable(x) || !usable(y))
        return;
    Ranges &ranges = m_ranges[static_cast<std::size_t>(view)];
    ranges.x = {x.low(), x.high()};
    ranges.y[paneKey(view, pane)] = {y.low(), y.high()};
    ranges.zoomed = true;
    // Several wheel or move events can come before the next painting. Each starts from the plot's
    // last layout, so without this the later ones would start from old axes and undo the earlier
    // ones.
    plot(view)->moveAxes(pane, x, y);
    redraw();
}

// The point keeps its value while the axes shrink or grow around it. A factor below 1 zooms in:
// 0.8 leaves four fifths of the span.
void StudyWindow::zoom(View view, std::size_t pane, QPointF at, double factor)
{
    const PlotLayout &layout = plot(view)->lastLayout();
    if (pane >= layout.panes.size())
        return;
    const PlacedPane &placed = layout.panes[pane];
    setAxes(view, pane, placed.x.zoomedAbout(at.x(), factor), placed.y.zoomedAbout(at.y(), factor));
}

void StudyWindow::zoomInto(View view, std::size_t pane, const QRectF &area)
{
    const PlotLayout &layout = plot(view)->lastLayout();
    // A box may count as a drag and still be a mere line: 40 by 1 pixels passes the plot's test
    // for a click but would stretch one axis enormously, so both sides need 4 pixels.
    if (pane >= layout.panes.size() || area.width() < 4 || area.height() < 4)
        return;
    const PlacedPane &placed = layout.panes[pane];
    setAxes(view, pane, placed.x.between(area.left(), area.right()), placed.y.between(area.top(), area.bottom()));
}

// The shift is in pixels since the last move, and the axes turn it into values, which also suits a
// logarithmic scale. It adds up over a drag because setAxes() updates the layout each time.
void StudyWindow::pan(View view, std::size_t pane, QPointF by)
{
    const PlotLayout &layout = plot(view)->lastLayout();
    if (pane >= layout.panes.size())
        return;
    const PlacedPane &placed = layout.panes[pane];
    setAxes(view, pane, placed.x.pannedBy(by.x()), placed.y.pannedBy(by.y()));
}

// The time of the nearest sample of the present run or, without one, of the first held run, so a
// cursor reads a computed value and not a place between two. With no run at all the time comes
// back unchanged.
double StudyWindow::snapped(double time) const
{
    const SharedRun &present = m_study.presentRun();
    const std::vector<SharedRun> &held = m_study.heldRuns();
    const Run *reference = present ? &present->run : held.empty() ? nullptr : &held.front()->run;
    if (!reference || reference->sampleCount() == 0)
        return time;
    return reference->timeOf(nearestSample(*reference, time));
}

// Puts the cursors at one and two thirds of the visible range, so both are in sight even when
// zoomed: a range from 0 to 9 gives 3 and 6, moved to the nearest samples. Switching off forgets
// their places.
void StudyWindow::showCursors(bool on)
{
    if (on) {
        const auto &[t0, t1] = m_ranges[0].x;
        m_cursorTimes = std::array<double, 2>{snapped(t0 + (t1 - t0) / 3), snapped(t0 + 2 * (t1 - t0) / 3)};
        m_activeCursor = 0;
        // The arrow keys go to the plot only while it has the focus, so it gets the focus without
        // waiting for a click.
        m_plots[0]->setFocus(Qt::OtherFocusReason);
    } else {
        m_cursorTimes.reset();
    }
    redraw();
}

// Decides whether a press takes a cursor, and which: the nearer one within 5 pixels. It also makes
// that cursor the active one, so the keys go on with the cursor last touched.
bool StudyWindow::takeCursor(QPointF at)
{
    if (!m_cursorTimes)
        return false;
    const PlotLayout &layout = m_plots[0]->lastLayout();
    const auto pane = m_plots[0]->paneAt(at);
    if (!pane)
        return false;
    const PlotAxis &x = layout.panes[*pane].x;
    int nearest = -1;
    double distance = 5;
    for (int i = 0; i < 2; ++i) {
        const double d = std::fabs(x.pixelOf((*m_cursorTimes)[static_cast<std::size_t>(i)]) - at.x());
        // At equal distance the second cursor wins; when both stand on the same sample, that is
        // the one a drag takes.
        if (d <= distance) {
            nearest = i;
            distance = d;
        }
    }
    // Stored even when it is -1, so that dragCursor() does not go on moving the cursor of an
    // earlier drag.
    m_draggedCursor = nearest;
    if (nearest >= 0) {
        m_activeCursor = nearest;
        redraw();
    }
    return nearest >= 0;
}

void StudyWindow::dragCursor(QPointF at)
{
    const PlotLayout &layout = m_plots[0]->lastLayout();
    if (!m_cursorTimes || m_draggedCursor < 0 || layout.panes.empty())
        return;
    const PlacedPane &pane = layout.panes.front();
    // The pointer may leave the pane during a drag; the cursor then stops at the pane's edge. The
    // first pane serves for all of them, since moveAxes() and the stored ranges give every pane
    // the same x axis.
    const double x = std::clamp(at.x(), pane.area.left(), pane.area.right());
    (*m_cursorTimes)[static_cast<std::size_t>(m_draggedCursor)] = snapped(pane.x.valueAt(x));
    redraw();
}

// Space changes the active cursor, the arrows move it, and Shift makes the move ten times as long.
// The plot sends no other keys here, so what is neither Space nor left is right.
void StudyWindow::cursorKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_cursorTimes)
        return;
    if (key == Qt::Key_Space) {
        m_activeCursor = 1 - m_activeCursor;
        redraw();
        return;
    }
    const PlotLayout &layout = m_plots[0]->lastLayout();
    if (layout.panes.empty())
        return;
    const PlacedPane &pane = layout.panes.front();
    // A pixel column's time, or ten, but never less than a sample.
    const double direction = key == Qt::Key_Left ? -1 : 1;
    const double columns = modifiers & Qt::ShiftModifier ? 10 : 1;
    // The time one pixel stands for: 10 s over 500 pixels is 0.02 s a press, or 0.2 s with Shift.
    // Zooming in makes the steps finer by itself.
    const double perColumn = (pane.x.high() - pane.x.low()) / pane.area.width();
    double &time = (*m_cursorTimes)[static_cast<std::size_t>(m_activeCursor)];
    double moved = snapped(time + direction * columns * perColumn);
    const SharedRun &present = m_study.presentRun();
    // Zoomed in far enough, a pixel is less than half a sample, and snapping brings the cursor
    // back to where it was. It then moves by one whole step instead; the absolute value keeps the
    // direction of the arrow even for a negative step.
    if (moved == time && present && present->run.IntegrationStep != 0)
        moved = snapped(time + direction * std::fabs(present->run.IntegrationStep));
    time = moved;
    redraw();
}

void StudyWindow::hold() { m_study.hold(); }

// A row in the list is the position of the run in the study, because updateHeldList() adds them in
// that order. The order of selection does not matter: the study sorts the positions itself.
void StudyWindow::removeHeld()
{
    std::vector<std::size_t> rows;
    for (const QListWidgetItem *item : m_heldList->selectedItems())
        if (const int row = m_heldList->row(item); row >= 0)
            rows.push_back(static_cast<std::size_t>(row));
    m_study.removeHeld(std::move(rows));
}

// Builds the list anew from the response picture, so that names, labels and line styles are those
// of the plot. Clearing the list drops the selection with it.
void StudyWindow::updateHeldList()
{
    const ResponsePicture picture = responsePicture();
    m_heldList->clear();
    // The present run comes first; the held ones, which may be the same run, follow.
    for (std::size_t i = m_study.presentRun() ? 1 : 0; i < picture.curves.size(); ++i) {
        const ResponseCurve &curve = picture.curves[i];
        // In device pixels, so the line stays sharp: 24 by 12 at a ratio of 1.5 is 36 by 18. The
        // ratio set below lets the painting use 24 by 12 again.
        QPixmap swatch(qRound(24 * devicePixelRatioF()), qRound(12 * devicePixelRatioF()));
        swatch.setDevicePixelRatio(devicePixelRatioF());
        swatch.fill(Qt::transparent);
        {
            // The painter lives in a block of its own, so that it has finished with the pixmap
            // before the icon is made from it.
            QPainter painter(&swatch);
            paintSwatch(painter, QPointF(0, 6), 24, curve.style);
        }
        m_heldList->addItem(new QListWidgetItem(QIcon(swatch), curve.name + QStringLiteral(": ") + curve.label));
    }
    m_remove->setEnabled(!m_heldList->selectedItems().isEmpty());
}

// Fills the table with the methods and variables now checked; the first row goes into the header,
// so row r of the list is row r - 1 of the table. The table owns the items it is given, and
// clear() deletes the earlier ones.
void StudyWindow::updateTable()
{
    const std::vector<std::vector<QString>> rows = errorTable(errorPicture());
    m_table->clear();
    if (rows.empty())
        return;
    m_table->setColumnCount(static_cast<int>(rows.front().size()));
    m_table->setRowCount(static_cast<int>(rows.size()) - 1);
    QStringList header;
    for (const QString &cell : rows.front())
        header << cell;
    m_table->setHorizontalHeaderLabels(header);
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            m_table->setItem(static_cast<int>(r) - 1, static_cast<int>(c), new QTableWidgetItem(rows[r][c]));
    m_table->resizeColumnsToContents();
}

// Asks all three plots to paint again. Qt only notes the request and paints once control returns
// to the event loop, so several calls in one handler cost one painting, and hidden tabs are not
// painted.
void StudyWindow::redraw()
{
    for (PlotView *plot : m_plots)
        plot->update();
}

QImage StudyWindow::currentPicture(qreal ratio) const { return plot(currentView())->picture(ratio); }

// The number of columns follows the width of the response plot as last painted, one more than its
// pixels, so that the file is about as fine as the picture. Before the first painting it is 500.
std::string StudyWindow::currentCsv() const
{
    const PlotLayout &layout = m_plots[0]->lastLayout();
    const int columns = layout.panes.empty() ? 500 : static_cast<int>(layout.panes.front().area.width()) + 1;
    return studyCsv(picture(currentView()), columns);
}

// Puts the picture on the clipboard in two forms, pixels and SVG, so that the program pasting it
// can take the one it knows.
void StudyWindow::copyPicture()
{
    PlotView *shown = plot(currentView());
    const QImage image = currentPicture(devicePixelRatioF());
    auto *data = new QMimeData;
    data->setImageData(image);
    // The SVG as the picture's files are written.
    const QTemporaryDir folder;
    // Saving writes to a path, so the SVG goes through a file in a temporary folder that is
    // deleted when this method ends; the bytes are read into data before that. Without a folder
    // the pixels are copied alone.
    if (folder.isValid()) {
        const QString path = folder.filePath(QStringLiteral("picture.svg"));
        savePicture(path, image, shown->size(), studyViewName(currentView()),
                    [shown](QPainter &painter) { shown->paintOn(painter); });
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            data->setData(QStringLiteral("image/svg+xml"), file.readAll());
    }
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Copies the selected cells or, with nothing selected, the whole table. The heading goes along
// complete, with all its columns, even when only some of them are selected.
void StudyWindow::copyTable()
{
    // The shown table's cells, as a spreadsheet reads them.
    const std::vector<std::vector<QString>> rows = errorSheet(errorPicture());
    QStringList lines;
    const QList<QTableWidgetSelectionRange> selected = m_table->selectedRanges();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const bool chosen =
                selected.isEmpty() || r == 0 ||
                std::any_of(selected.begin(), selected.end(), [&](const QTableWidgetSelectionRange &range) {
                    // The sheet has the heading as row 0 and the table does not, so sheet row 3 is
                    // compared as table row 2.
                    return static_cast<int>(r) - 1 >= range.topRow() && static_cast<int>(r) - 1 <= range.bottomRow() &&
                           static_cast<int>(c) >= range.leftColumn() && static_cast<int>(c) <= range.rightColumn();
                });
            if (chosen)
                cells << rows[r][c];
        }
        // Rows without a selected cell are left out, so a selection of two rows far apart gives
        // the heading and two lines with no empty ones between.
        if (r == 0 || cells.size() > 0)
            lines << cells.join(QLatin1Char('\t'));
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Made on first use and then kept, so later calls return the same dialog. The window is its parent
// and deletes it.
QFileDialog *StudyWindow::pictureDialog()
{
    if (!m_pictureDialog) {
        m_pictureDialog = new SaveFileDialog(this, QStringLiteral("Картинка PNG (*.png);;Картинка SVG (*.svg)"),
                                             QStringLiteral("png"), QStringLiteral("Study.png"));
        m_pictureDialog->setObjectName(QStringLiteral("StudyPictureDialog"));
    }
    return m_pictureDialog;
}

QFileDialog *StudyWindow::dataDialog()
{
    if (!m_dataDialog) {
        m_dataDialog = new SaveFileDialog(this, QStringLiteral("Данные CSV (*.csv)"), QStringLiteral("csv"),
                                          QStringLiteral("Study.csv"));
        m_dataDialog->setObjectName(QStringLiteral("StudyDataDialog"));
    }
    return m_dataDialog;
}

void StudyWindow::savePictureFile()
{
    // No path means that nothing is to be saved, and the picture is not even made. The view is
    // read after the dialog has closed, so what is saved is what the window shows then.
    const auto path = askForPath(*pictureDialog());
    if (!path)
        return;
    PlotView *shown = plot(currentView());
    // Hands over both the finished pixels and a function that paints the plot again, since PNG
    // needs the one and SVG the other; the path decides between them in savePicture().
    savePicture(*path, currentPicture(devicePixelRatioF()), shown->size(), studyViewName(currentView()),
                [shown](QPainter &painter) { shown->paintOn(painter); });
}

void StudyWindow::saveData()
{
    const auto path = askForPath(*dataDialog());
    if (!path)
        return;
    // Made after the path is known, and kept in a variable because the byte array is built from
    // its pointer and length.
    const std::string csv = currentCsv();
    saveFile(QByteArray(csv.data(), static_cast<qsizetype>(csv.size())), *path);
}

} // namespace zorvek
