#include "documents/VariantsTable.h"

#include "documents/DocumentError.h"
#include "documents/SpreadsheetText.h"
#include "model/CircuitParams.h"
#include "model/NumberText.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace zorvek {
namespace {

constexpr std::array<const char *, 2> kVariantNames = {"Вариант", "Variant"};

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool namesVariant(const QString &header)
{
    return std::any_of(kVariantNames.begin(), kVariantNames.end(),
                       [&header](const char *name) { return sameName(header, QString::fromUtf8(name)); });
}

std::optional<Box> boxNamed(const QString &header)
{
    for (const BoxInfo &info : kBoxes) {
        for (const std::string &name : {std::string(info.name), std::string(info.option), boxCaption(info.box)})
            if (sameName(header, QString::fromStdString(name)))
                return info.box;
    }
    return std::nullopt;
}

QString knownColumns()
{
    QStringList names{QString::fromUtf8(kVariantNames[0]), QString::fromUtf8(kVariantNames[1])};
    for (const Box box : kListingOrder)
        names.append(QString::fromUtf8(boxInfo(box).option));
    return names.join(QStringLiteral(", "));
}

// What a column of the file holds.
struct Column {
    std::optional<Box> box; // nothing for the variant column and an unnamed one
    bool variant = false;
};

// Why the box refuses the text, as a run reads it, or nothing.
QString refusalOf(Box box, const std::string &text, std::string_view separator)
{
    const QString column = quotedText(QString::fromUtf8(boxName(box)));
    if (text.find_first_not_of(' ') == std::string::npos)
        return QStringLiteral("нет значения в столбце %1").arg(column);
    BoxTexts boxes;
    boxes.separator = std::string(separator);
    boxes[box] = text;
    CircuitParams params;
    try {
        if (storedValueOf(params, box))
            readStoredValue(boxes, box);
        else
            readNumber(text, separator);
    } catch (const ConversionError &) {
        return QStringLiteral("в столбце %1 не число: %2").arg(column, quotedText(QString::fromStdString(text)));
    } catch (const Error &) {
        return QStringLiteral("в столбце %1 число вне диапазона: %2")
            .arg(column, quotedText(QString::fromStdString(text)));
    }
    return {};
}

// The cell's number with whichever decimal separator the spreadsheet wrote
// turned into the user's.
std::string inUserSeparator(const QString &cell, std::string_view separator)
{
    const std::string text = cell.toStdString();
    return withSeparator(withSeparator(text, ",", separator), ".", separator);
}

} // namespace

const Variant &VariantsTable::usable(const QString &label) const
{
    const auto found = std::find_if(variants.begin(), variants.end(),
                                    [&label](const Variant &variant) { return variant.label == label; });
    if (found == variants.end())
        throw DocumentError(QStringLiteral("В таблице вариантов «%1» %2"), path,
                            QStringLiteral("нет варианта %1").arg(quotedText(label)));
    if (!found->usable())
        throw DocumentError(QStringLiteral("В таблице вариантов «%1» %2"), path,
                            QStringLiteral("вариант %1 не годится: %2").arg(quotedText(label), found->refusal));
    return *found;
}

VariantsTable readVariantsTable(const QString &path, std::string_view decimalSeparator)
{
    const QString pattern = QStringLiteral("Не удалось открыть таблицу вариантов «%1»: %2");
    const auto refused = [&path, &pattern](const QString &fault) { return DocumentError(pattern, path, fault); };
    const QByteArray bytes = readDocument(path, pattern);

    const QString text = decodeSpreadsheetText(bytes);
    std::vector<CsvRecord> records;
    try {
        records = csvRecords(text, csvSeparatorOf(text));
    } catch (const CsvQuoteError &open) {
        throw refused(QStringLiteral("кавычки, открытые в строке %1, не закрыты").arg(open.line()));
    }
    if (records.empty())
        throw refused(QStringLiteral("файл пуст"));

    VariantsTable table;
    table.path = path;
    const CsvRecord &header = records.front();
    std::vector<Column> columns;
    for (qsizetype i = 0; i < header.fields.size(); ++i) {
        const QString name = header.fields[i].trimmed();
        Column column;
        if (name.isEmpty()) {
            // A spreadsheet saves the empty columns after the last one too.
            const bool empty = std::all_of(records.begin() + 1, records.end(), [i](const CsvRecord &row) {
                return row.fields.value(i).trimmed().isEmpty();
            });
            if (!empty)
                throw refused(QStringLiteral("у столбца %1 нет названия").arg(i + 1));
        } else if (namesVariant(name)) {
            if (std::any_of(columns.begin(), columns.end(), [](const Column &c) { return c.variant; }))
                throw refused(QStringLiteral("столбец %1 встречается дважды").arg(quotedText(name)));
            column.variant = true;
        } else if (const auto box = boxNamed(name)) {
            if (std::find(table.boxes.begin(), table.boxes.end(), *box) != table.boxes.end())
                throw refused(QStringLiteral("столбец %1 встречается дважды").arg(quotedText(name)));
            column.box = box;
            table.boxes.push_back(*box);
        } else {
            throw refused(
                QStringLiteral("неизвестный столбец %1 (известны: %2)").arg(quotedText(name), knownColumns()));
        }
        columns.push_back(column);
    }
    if (std::none_of(columns.begin(), columns.end(), [](const Column &c) { return c.variant; }))
        throw refused(QStringLiteral("нет столбца «Вариант» (или «Variant»)"));
    if (table.boxes.empty())
        throw refused(QStringLiteral("нет ни одного столбца значений (%1)").arg(knownColumns()));
    if (records.size() == 1)
        throw refused(QStringLiteral("в таблице нет ни одного варианта"));

    for (auto row = records.begin() + 1; row != records.end(); ++row) {
        Variant variant;
        variant.line = row->line;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QString cell = row->fields.value(static_cast<qsizetype>(i));
            if (columns[i].variant)
                variant.label = cell.trimmed();
            else if (columns[i].box)
                variant.values[*columns[i].box] = inUserSeparator(cell, decimalSeparator);
        }
        const bool extra =
            std::any_of(row->fields.begin() + std::min(row->fields.size(), static_cast<qsizetype>(columns.size())),
                        row->fields.end(), [](const QString &f) { return !f.trimmed().isEmpty(); });
        const auto earlier = std::find_if(table.variants.begin(), table.variants.end(),
                                          [&variant](const Variant &v) { return v.label == variant.label; });
        if (variant.label.isEmpty())
            variant.refusal = QStringLiteral("нет номера варианта");
        else if (earlier != table.variants.end())
            variant.refusal =
                QStringLiteral("вариант %1 уже есть в строке %2").arg(quotedText(variant.label)).arg(earlier->line);
        else if (extra)
            variant.refusal = QStringLiteral("значений больше, чем столбцов (десятичная запятая там, где поля "
                                             "разделены запятыми?)");
        for (const Box box : table.boxes) {
            if (variant.refusal.isEmpty())
                variant.refusal = refusalOf(box, *variant.values[box], decimalSeparator);
        }
        table.variants.push_back(std::move(variant));
    }
    return table;
}

} // namespace zorvek
