#pragma once

#include "documents/RecentFiles.h"
#include "files/FilePath.h"
#include "jobs/Jobs.h"
#include "protocol/Protocol.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QFileDialog;
class QMenu;
class QMimeData;
class QProgressDialog;
class QWidget;

namespace zorvek {

struct BoxValues;
class ParameterSource;
struct VariantsTable;

// What the main window's schematic menu offers to keep the work: values
// files opened and saved (Ctrl+O, Ctrl+S anywhere in the window) with the
// recent ones, a variant from the teacher's table, and the protocol as PDF.
// Each item asks for a file, reads or writes it and hands the result over;
// a failure is shown in the error box and leaves the boxes as they were. A
// large table of variants is read off the interface thread, with a progress
// dialog that can cancel it.
class DocumentActions : public QObject {
    Q_OBJECT

public:
    // window: where the dialogs open and the shortcuts work; boxes: what a
    // save writes; fillBoxes: puts texts into the boxes as if typed;
    // protocol: what a protocol shows now.
    DocumentActions(QWidget *window, const ParameterSource &boxes, std::function<void(const BoxValues &)> fillBoxes,
                    std::function<ProtocolInputs()> protocol);

    // Adds the items, after what the menu holds.
    void addTo(QMenu *menu);

    // Opens the values file: its texts go into the boxes and it heads the
    // recent files; a refused file is shown in the error box.
    void openValuesFile(const FilePath &path);
    // As above, with the texts that read gives, or the refusal it throws: a
    // file read before the windows opened (valuesReadNow).
    void openValuesFile(const FilePath &path, const std::function<BoxValues()> &read);

    QAction *openValuesAction() const { return m_openValues; }
    QAction *saveValuesAction() const { return m_saveValues; }
    QMenu *recentMenu() const { return m_recentMenu; }
    QAction *variantAction() const { return m_variant; }
    QAction *protocolAction() const { return m_protocol; }
    const RecentFiles &recentFiles() const { return m_recent; }
    // A table of variants is being read in the background.
    bool readingVariants() const { return m_variantsRead.busy(); }

    // The dialogs, each made when first asked for.
    QFileDialog *openValuesDialog();
    QFileDialog *saveValuesDialog();
    QFileDialog *variantsTableDialog();
    QFileDialog *protocolDialog();
    QProgressDialog *variantsProgress();

private:
    void openValues();
    void saveValues();
    void chooseVariant();
    void readVariantsInBackground(const QString &path);
    void showVariants(VariantsTable table);
    void writeProtocol();
    void listRecent();

    QWidget *m_window;
    const ParameterSource &m_boxes;
    std::function<void(const BoxValues &)> m_fillBoxes;
    std::function<ProtocolInputs()> m_protocolNow;
    RecentFiles m_recent;
    QAction *m_openValues;
    QAction *m_saveValues;
    QMenu *m_recentMenu;
    QAction *m_variant;
    QAction *m_protocol;
    QFileDialog *m_openValuesDialog = nullptr;
    QFileDialog *m_saveValuesDialog = nullptr;
    QFileDialog *m_variantsTableDialog = nullptr;
    QFileDialog *m_protocolDialog = nullptr;
    QProgressDialog *m_variantsProgress = nullptr;
    // Last, so that a read under way ends before anything it reports to.
    JobTracker m_variantsRead;
};

// The values file that a drag carries: one local file named *.zorvek.
std::optional<QString> draggedValuesFile(const QMimeData *data);

} // namespace zorvek
