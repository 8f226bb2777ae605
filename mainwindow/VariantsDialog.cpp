/*
 * Shows a loaded variants table as a list and lets the user pick one usable row. The constructor
 * fills the list, giving each item its index in the table, and disables the rows that carry a
 * refusal. The enabled flag then governs everything else: the initial highlight, the fill button
 * and chosen(), which maps the current item back to its variant. The dialog changes no boxes
 * itself; its caller reads chosen() after acceptance.
 */
#include "mainwindow/VariantsDialog.h"

#include "widgets/Accessibility.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvek {
namespace {

// The row's index in the table, kept on its item.
constexpr int kIndexRole = Qt::UserRole;

} // namespace

// Keeps a reference to the table, not a copy, so the table must outlive the dialog and stay
// unchanged while it is open; the pointer from chosen() leads into it as well.
VariantsDialog::VariantsDialog(QWidget *parent, const VariantsTable &table)
    : QDialog(parent), m_table(table), m_list(new QTreeWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("VariantsDialog"));
    setWindowTitle(QStringLiteral("Вариант — %1").arg(QFileInfo(table.path).fileName()));
    setModal(true);

    auto *hint = new QLabel(QStringLiteral("Выберите вариант: его значения попадут в поля схемы, остальные поля "
                                           "не изменятся. Серые строки выбрать нельзя, причина — в последнем "
                                           "столбце."),
                            this);
    hint->setWordWrap(true);
    hint->setBuddy(m_list);

    // The columns are the label, one for each of the table's boxes, then the note. The cells of
    // every row below are built in this same order, so the two must change together.
    QStringList headers{QStringLiteral("Вариант")};
    for (const Box box : table.boxes)
        headers.append(QString::fromStdString(boxCaption(box)));
    headers.append(QStringLiteral("Примечание"));
    m_list->setObjectName(QStringLiteral("VariantsList"));
    m_list->setHeaderLabels(headers);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    describe(m_list, QStringLiteral("Варианты"),
             QStringLiteral("Строки таблицы вариантов с их значениями; строку с неверным значением выбрать нельзя"));

    // Added at once: one by one, each would be told to the list's view.
    QList<QTreeWidgetItem *> items;
    items.reserve(static_cast<qsizetype>(table.variants.size()));
    for (std::size_t i = 0; i < table.variants.size(); ++i) {
        const Variant &variant = table.variants[i];
        QStringList cells{variant.label};
        // A box the variant gives no value for shows as an empty cell, which keeps the later
        // columns aligned.
        for (const Box box : table.boxes)
            cells.append(QString::fromStdString(variant.values[box].value_or(std::string())));
        cells.append(variant.usable() ? QString() : variant.refusal);
        auto *item = new QTreeWidgetItem(cells);
        // chosen() finds the variant by this index, not by the row's text, so equal labels do no
        // harm.
        item->setData(0, kIndexRole, static_cast<int>(i));
        if (!variant.usable()) {
            // Without flags the row is greyed and cannot be selected, and chosen() rejects it too.
            // The reason is repeated as a tooltip on the last column: with 8 boxes there are 10
            // cells, so column 9.
            item->setFlags(Qt::NoItemFlags);
            item->setToolTip(static_cast<int>(cells.size()) - 1, variant.refusal);
        }
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // The first row that can be chosen starts highlighted.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->flags() & Qt::ItemIsEnabled) {
            m_list->setCurrentItem(m_list->topLevelItem(i));
            break;
        }
    }

    QPushButton *fill = m_buttons->button(QDialogButtonBox::Ok);
    fill->setText(QStringLiteral("Заполнить поля"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    describe(fill, QStringLiteral("Заполнить поля"), QStringLiteral("Занести значения выбранного варианта в поля"));
    describe(m_buttons->button(QDialogButtonBox::Cancel), QStringLiteral("Отмена"),
             QStringLiteral("Закрыть окно, не меняя полей"));
    // The highlight was set before the signal below is connected, so the first state is set by
    // hand. With no usable row the button starts disabled.
    fill->setEnabled(chosen() != nullptr);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this, fill] { fill->setEnabled(chosen() != nullptr); });
    // Activation bypasses the fill button and its disabled state, so the choice is tested again
    // here.
    connect(m_list, &QTreeWidget::itemActivated, this, [this] {
        if (chosen())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_list);
    layout->addWidget(m_buttons);
    // Wide enough for every column, the reasons too, within the screen.
    const QAbstractItemView *view = m_list; // where the column's hint is public
    int wide = 2 * m_list->frameWidth() + 40;
    for (int column = 0; column < m_list->columnCount(); ++column)
        wide += std::max(view->sizeHintForColumn(column), m_list->header()->sectionSizeHint(column));
    // Without a parent there is no screen to ask, so a nominal size stands in.
    const QRect screen = parent ? parent->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // With the nominal 1024 the limit is 921: columns needing 300 give a width of 480, and columns
    // needing 1500 give 921, with the list scrolling sideways.
    resize(std::clamp(wide, 480, screen.width() * 9 / 10), 360);
    m_list->setFocus();
}

// Tests the flag as well as the item, because a current item need not be an enabled one. The
// result is null when nothing usable is highlighted, so callers must check it.
const Variant *VariantsDialog::chosen() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return nullptr;
    return &m_table.variants.at(static_cast<std::size_t>(item->data(0, kIndexRole).toInt()));
}

} // namespace zorvek
