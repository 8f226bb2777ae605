/*
 * Runs the file items of the schematic menu: an action asks for a path, reads or writes there, and
 * passes what it read to the callback that fills the boxes. The work runs inside guarded, so a
 * throw ends the action and is shown, and the steps are ordered so that nothing is listed or
 * filled before the file itself has been dealt with. Opening and saving share the recent list,
 * which is rebuilt as a menu after a change. A large table of variants goes through a background
 * job whose callbacks rejoin the direct path in showVariants.
 */
#include "mainwindow/DocumentActions.h"

#include "documents/BoxValues.h"
#include "documents/ValuesFile.h"
#include "documents/VariantsTable.h"
#include "mainwindow/VariantsDialog.h"
#include "model/Boxes.h"
#include "widgets/ErrorBox.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/SaveFileDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace zorvek {
namespace {

const char *const kValuesFilter = "Значения Zorvek (*.zorvek)";

// Beyond this a table of variants is read in the background: a class's table
// is a few kilobytes, and this much is read in a blink.
constexpr qint64 kReadAtOnceBytes = qint64{256} << 10;
// Progress is shown in thousandths, so counts beyond the dialog's int range still fit.
constexpr int kProgressSteps = 1000;

} // namespace

// The source is kept by reference and the window by pointer, so both must stay valid for as long
// as an action can run. The window is also the parent, so this object is deleted with it. The
// actions belong to this object, the recent menu to the window.
DocumentActions::DocumentActions(QWidget *window, const ParameterSource &boxes,
                                 std::function<void(const BoxValues &)> fillBoxes,
                                 std::function<ProtocolInputs()> protocol)
    : QObject(window), m_window(window), m_boxes(boxes), m_fillBoxes(std::move(fillBoxes)),
      m_protocolNow(std::move(protocol)), m_openValues(new QAction(QStringLiteral("Открыть значения…"), this)),
      m_saveValues(new QAction(QStringLiteral("Сохранить значения…"), this)),
      m_recentMenu(new QMenu(QStringLiteral("Недавние"), window)),
      m_variant(new QAction(QStringLiteral("Вариант…"), this)),
      m_protocol(new QAction(QStringLiteral("Протокол (PDF)…"), this))
{
    m_openValues->setShortcut(QKeySequence::Open);
    m_saveValues->setShortcut(QKeySequence::Save);
    // The window holds them too, so that the keys work without the menu.
    for (QAction *action : {m_openValues, m_saveValues}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // Each slot goes through guarded because the work reports failure by throwing, and an
    // exception must not leave a slot into Qt's event loop.
    connect(m_openValues, &QAction::triggered, this, [this] { guarded([this] { openValues(); }); });
    connect(m_saveValues, &QAction::triggered, this, [this] { guarded([this] { saveValues(); }); });
    connect(m_variant, &QAction::triggered, this, [this] { guarded([this] { chooseVariant(); }); });
    connect(m_protocol, &QAction::triggered, this, [this] { guarded([this] { writeProtocol(); }); });
    m_recentMenu->setObjectName(QStringLiteral("RecentMenu"));
    listRecent();
}

void DocumentActions::addTo(QMenu *menu)
{
    menu->addSeparator();
    menu->addAction(m_openValues);
    menu->addMenu(m_recentMenu);
    menu->addAction(m_saveValues);
    menu->addAction(m_variant);
    menu->addSeparator();
    menu->addAction(m_protocol);
}

// Like the other dialog accessors, builds on first use and returns the same object afterwards, so
// names and settings are applied once and a caller may reach the dialog before any action does.
QFileDialog *DocumentActions::openValuesDialog()
{
    if (!m_openValuesDialog) {
        m_openValuesDialog =
            new OpenFileDialog(m_window, QStringLiteral("Открыть значения"), QString::fromUtf8(kValuesFilter));
        m_openValuesDialog->setObjectName(QStringLiteral("OpenValuesDialog"));
    }
    return m_openValuesDialog;
}

QFileDialog *DocumentActions::saveValuesDialog()
{
    if (!m_saveValuesDialog) {
        m_saveValuesDialog = new SaveFileDialog(m_window, QString::fromUtf8(kValuesFilter), QStringLiteral("zorvek"),
                                                QStringLiteral("Values.zorvek"));
        m_saveValuesDialog->setObjectName(QStringLiteral("SaveValuesDialog"));
        m_saveValuesDialog->setWindowTitle(QStringLiteral("Сохранить значения"));
    }
    return m_saveValuesDialog;
}

QFileDialog *DocumentActions::variantsTableDialog()
{
    if (!m_variantsTableDialog) {
        m_variantsTableDialog = new OpenFileDialog(m_window, QStringLiteral("Таблица вариантов"),
                                                   QStringLiteral("Таблица вариантов CSV (*.csv)"));
        m_variantsTableDialog->setObjectName(QStringLiteral("VariantsTableDialog"));
    }
    return m_variantsTableDialog;
}

QFileDialog *DocumentActions::protocolDialog()
{
    if (!m_protocolDialog) {
        m_protocolDialog = new SaveFileDialog(m_window, QStringLiteral("Протокол PDF (*.pdf)"), QStringLiteral("pdf"),
                                              QStringLiteral("Protocol.pdf"));
        m_protocolDialog->setObjectName(QStringLiteral("ProtocolDialog"));
        m_protocolDialog->setWindowTitle(QStringLiteral("Сохранить протокол"));
    }
    return m_protocolDialog;
}

QProgressDialog *DocumentActions::variantsProgress()
{
    if (!m_variantsProgress) {
        m_variantsProgress = new QProgressDialog(QStringLiteral("Читаю таблицу вариантов…"), QStringLiteral("Отмена"),
                                                 0, kProgressSteps, m_window);
        m_variantsProgress->setObjectName(QStringLiteral("VariantsProgress"));
        m_variantsProgress->setWindowTitle(QStringLiteral("Таблица вариантов"));
        m_variantsProgress->setWindowModality(Qt::WindowModal);
        m_variantsProgress->setMinimumDuration(300);
        // A progress dialog shows itself a while after it is made, read or no read.
        m_variantsProgress->reset();
        // Connected once, with the dialog, and acting on whichever read is current, so later reads
        // need no connection of their own.
        connect(m_variantsProgress, &QProgressDialog::canceled, this, [this] { m_variantsRead.cancel(); });
    }
    return m_variantsProgress;
}

void DocumentActions::openValuesFile(const FilePath &path)
{
    // Capturing the path by reference holds because the other overload calls read before it
    // returns.
    openValuesFile(path, [this, &path] { return readValuesFile(path, m_boxes.decimalSeparator()); });
}

void DocumentActions::openValuesFile(const FilePath &path, const std::function<BoxValues()> &read)
{
    guarded([this, &path, &read] {
        // Reading comes first: if it throws, neither the recent list nor the boxes have been
        // touched. The list is updated before the boxes are filled, so a failure while filling
        // still leaves the file among the recent ones.
        const BoxValues values = read();
        // The path comes as raw bytes; decodeName turns them into a QString by the rule Qt uses
        // for file names.
        m_recent.add(QFile::decodeName(QByteArray::fromStdString(path.bytes())));
        listRecent();
        m_fillBoxes(values);
    });
}

void DocumentActions::openValues()
{
    if (const auto path = askForPath(*openValuesDialog()))
        openValuesFile(*path);
}

void DocumentActions::saveValues()
{
    const auto path = askForPath(*saveValuesDialog());
    if (!path)
        return;
    // Saved before it is listed: a save that throws leaves the recent list as it was.
    saveValuesFile(*path, m_boxes);
    m_recent.add(*path);
    listRecent();
}

void DocumentActions::chooseVariant()
{
    const auto path = askForPath(*variantsTableDialog());
    if (!path)
        return;
    // The limit is 256 * 1024 = 262144 bytes, and a table of exactly that size is still read at
    // once. QFileInfo gives 0 for a file that does not exist, so that case takes the direct read
    // too.
    if (QFileInfo(*path).size() > kReadAtOnceBytes)
        readVariantsInBackground(*path);
    else
        showVariants(readVariantsTable(*path, m_boxes.decimalSeparator()));
}

void DocumentActions::readVariantsInBackground(const QString &path)
{
    QProgressDialog *progress = variantsProgress();
    // The dialog is reused, so reset first clears the cancelled state and the value of an earlier
    // read; setValue(0) then starts the timing that decides whether the dialog needs to appear.
    progress->reset();
    progress->setValue(0);
    // The job gets its own copies of the path and the separator, since it runs on after this
    // method has returned and must not reach into the window from another thread.
    m_variantsRead.start<VariantsTable>(
        [path = FilePath(path), separator = m_boxes.decimalSeparator()](const JobControl &control) {
            const ReadFollower follower{
                [&control] { return control.cancelled(); },
                [&control](std::size_t done, std::size_t total) { control.progress(done, total); }};
            // Cancelled, the read is dropped whatever it gives.
            return readVariantsTable(path, separator, follower).value_or(VariantsTable{});
        },
        {[this, progress](VariantsTable &&table) {
             progress->reset();
             // The menu action's guarded has returned by now, so the callback needs its own to
             // show a failure in the dialog or in filling the boxes.
             guarded([this, &table] { showVariants(std::move(table)); });
         },
         [progress](std::exception_ptr failure) {
             progress->reset();
             // Rethrown inside guarded, a failure from the job is shown in the same way as one
             // from a direct read.
             guarded([&failure] { std::rethrow_exception(failure); });
         },
         [progress](std::size_t done, std::size_t total) {
             // Scaled to the dialog's 0 to 1000: 512 of 2048 gives 512 * 1000 / 2048 = 250.
             // Multiplying first keeps the fraction that integer division would lose, and a total
             // of 0 is taken as 1 to avoid dividing by zero.
             progress->setValue(static_cast<int>(done * kProgressSteps / std::max<std::size_t>(total, 1)));
         }});
}

void DocumentActions::showVariants(VariantsTable table)
{
    std::optional<BoxValues> chosen;
    {
        // The inner scope destroys the dialog before the table it was given is moved away. The
        // chosen texts are taken out first, so filling the boxes needs neither.
        VariantsDialog dialog(m_window, table);
        if (dialog.exec() == QDialog::Accepted && dialog.chosen())
            chosen = dialog.chosen()->values.boxValues();
    }
    // A table of a million rows takes a while to free.
    releaseLater(std::move(table));
    if (chosen)
        m_fillBoxes(*chosen);
}

void DocumentActions::writeProtocol()
{
    const auto path = askForPath(*protocolDialog());
    if (!path)
        return;
    // The inputs are gathered only after a path is chosen, so they show the state at the time of
    // writing and a cancelled dialog costs nothing.
    saveProtocol(*path, m_protocolNow());
}

void DocumentActions::listRecent()
{
    // Later: the item that opened a file may be the one running now.
    for (QAction *old : m_recentMenu->actions()) {
        // The item leaves the menu at once, while the object itself lives until control is back in
        // the event loop.
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    m_recentMenu->setEnabled(!m_recent.paths().isEmpty());
    int number = 1;
    for (const QString &path : m_recent.paths()) {
        // The number is the item's key; an ampersand in a name is shown as itself.
        const QString shown = QDir::toNativeSeparators(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
        // A first path /a/b.zorvek gives "&1 /a/b.zorvek". The path is put in last, so a %1 within
        // a file's name stays as it is.
        QAction *item = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(shown));
        connect(item, &QAction::triggered, this, [this, path] { openValuesFile(path); });
    }
}

// Gives nothing for null data, several files or a remote address. Only the last suffix counts, in
// upper or lower case: A.ZORVEK passes, a.zorvek.txt does not. Whether the file exists is not
// checked here.
std::optional<QString> draggedValuesFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return std::nullopt;
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile() ||
        QFileInfo(url.toLocalFile()).suffix().compare(QLatin1String("zorvek"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url.toLocalFile();
}

} // namespace zorvek
