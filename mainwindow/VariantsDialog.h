#pragma once

#include "documents/VariantsTable.h"

#include <QDialog>

class QDialogButtonBox;
class QTreeWidget;

namespace zorvek {

// The teacher's table of variants as a list, one row each with the texts it
// puts in the boxes; a row that cannot be chosen is greyed, with the reason
// in its last column. Enter or a double click takes the highlighted row.
class VariantsDialog : public QDialog {
    Q_OBJECT

public:
    VariantsDialog(QWidget *parent, const VariantsTable &table);

    // The highlighted row when it can be chosen, or nullptr: once the dialog
    // is accepted, the row taken.
    const Variant *chosen() const;

    QTreeWidget *list() const { return m_list; }

private:
    const VariantsTable &m_table;
    QTreeWidget *m_list;
    QDialogButtonBox *m_buttons;
};

} // namespace zorvek
