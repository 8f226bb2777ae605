#include "documents/VariantsTable.h"

#include "documents/DocumentError.h"
#include "documents/SpreadsheetText.h"
#include "model/CircuitParams.h"
#include "model/NumberText.h"

#include <QFile>
#include <QHashFunctions>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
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
    // Named only in a refusal: most rows have none.
    const auto column = [box] { return quotedText(QString::fromUtf8(boxName(box))); };
    if (text.find_first_not_of(' ') == std::string::npos)
        return QStringLiteral("нет значения в столбце %1").arg(column());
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
        return QStringLiteral("в столбце %1 не число: %2").arg(column(), quotedText(QString::fromStdString(text)));
    } catch (const Error &) {
        return QStringLiteral("в столбце %1 число вне диапазона: %2")
            .arg(column(), quotedText(QString::fromStdString(text)));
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

// The variants read so far by their labels, so that a repeated label is
// found at once however long the table. The hash kept beside each index
// spares reading the labels of other variants, which lie all over memory.
class LabelIndex {
public:
    LabelIndex() : m_slots(64) {}

    // The label's hash, its slot fetched into the cache meanwhile: in a long
    // table the slot lies far from anything read lately, and the rest of the
    // row is read by the time earlier() looks at it. The process's own seed
    // keeps a file from choosing labels that all share a slot.
    std::uint32_t expect(const QString &label) const
    {
        const auto hash = static_cast<std::uint32_t>(qHash(label, QHashSeed::globalSeed()));
        __builtin_prefetch(&m_slots[hash & mask()]);
        return hash;
    }

    // The variant before the last one that is labelled as the last one is,
    // or nothing, in which case the last one is known by its label, of the
    // hash expect gave, from now on.
    const Variant *earlier(const std::vector<Variant> &variants, std::uint32_t hash)
    {
        const QString &label = variants.back().label;
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot slot = m_slots[at];
            if (slot.index < 0)
                break;
            if (slot.hash == hash && variants[static_cast<std::size_t>(slot.index)].label == label)
                return &variants[static_cast<std::size_t>(slot.index)];
        }
        // Half full at most, so that a search ends within a few slots.
        if (2 * (m_used + 1) > m_slots.size())
            grow();
        place({hash, static_cast<std::int32_t>(variants.size() - 1)});
        ++m_used;
        return nullptr;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t index = -1;
    };

    std::size_t mask() const { return m_slots.size() - 1; }

    void place(Slot slot)
    {
        std::size_t at = slot.hash & mask();
        while (m_slots[at].index >= 0)
            at = (at + 1) & mask();
        m_slots[at] = slot;
    }

    void grow()
    {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot slot : old) {
            if (slot.index >= 0)
                place(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

// The header's columns up to its first fault, if it has one.
struct Header {
    std::vector<Column> columns;
    std::vector<Box> boxes; // the named boxes, in the file's order
    QString fault;          // why the column after the last of columns is wrong, if one is
    // The unnamed columns, right only when they are empty in every row: a
    // spreadsheet saves the empty columns after the last one too.
    std::vector<qsizetype> unnamed;

    bool hasVariant() const
    {
        return std::any_of(columns.begin(), columns.end(), [](const Column &c) { return c.variant; });
    }
};

Header headerOf(const CsvRecord &record)
{
    Header header;
    for (qsizetype i = 0; i < record.fields.size(); ++i) {
        const QString name = record.fields[i].trimmed();
        Column column;
        if (name.isEmpty()) {
            header.unnamed.push_back(i);
        } else if (namesVariant(name)) {
            if (header.hasVariant()) {
                header.fault = QStringLiteral("столбец %1 встречается дважды").arg(quotedText(name));
                break;
            }
            column.variant = true;
        } else if (const auto box = boxNamed(name)) {
            if (std::find(header.boxes.begin(), header.boxes.end(), *box) != header.boxes.end()) {
                header.fault = QStringLiteral("столбец %1 встречается дважды").arg(quotedText(name));
                break;
            }
            column.box = box;
            header.boxes.push_back(*box);
        } else {
            header.fault =
                QStringLiteral("неизвестный столбец %1 (известны: %2)").arg(quotedText(name), knownColumns());
            break;
        }
        header.columns.push_back(column);
    }
    return header;
}

// The row as the table's next variant, with the reason it cannot be chosen.
void addVariant(VariantsTable &table, LabelIndex &labels, const std::vector<Column> &columns, const CsvRecord &row,
                std::string_view separator)
{
    Variant &variant = table.variants.emplace_back();
    variant.line = row.line;
    const auto given = std::min(row.fields.size(), static_cast<qsizetype>(columns.size()));
    for (qsizetype i = 0; i < given; ++i) {
        const Column &column = columns[static_cast<std::size_t>(i)];
        if (column.variant)
            variant.label = row.fields[i].trimmed();
        else if (column.box)
            variant.values.set(*column.box, inUserSeparator(row.fields[i], separator));
    }
    for (auto i = static_cast<std::size_t>(given); i < columns.size(); ++i) {
        if (columns[i].box)
            variant.values.set(*columns[i].box, std::string());
    }
    const bool extra = std::any_of(row.fields.begin() + given, row.fields.end(),
                                   [](const QString &f) { return !f.trimmed().isEmpty(); });
    const std::uint32_t hash = labels.expect(variant.label);
    // The values first, while the label's slot is fetched.
    QString refusedValue;
    for (const Box box : table.boxes) {
        if (refusedValue.isEmpty())
            refusedValue = refusalOf(box, *variant.values[box], separator);
    }
    const Variant *earlier = labels.earlier(table.variants, hash);
    if (variant.label.isEmpty())
        variant.refusal = QStringLiteral("нет номера варианта");
    else if (earlier)
        variant.refusal =
            QStringLiteral("вариант %1 уже есть в строке %2").arg(quotedText(variant.label)).arg(earlier->line);
    else if (extra)
        variant.refusal = QStringLiteral("значений больше, чем столбцов (десятичная запятая там, где поля "
                                         "разделены запятыми?)");
    else
        variant.refusal = refusedValue;
}

// Records between two looks at whether the read is cancelled.
constexpr std::size_t kRecordsBetweenLooks = 4096;

} // namespace

std::optional<std::string> VariantValues::operator[](Box box) const
{
    const auto found =
        std::find_if(m_texts.begin(), m_texts.end(), [box](const auto &text) { return text.first == box; });
    if (found == m_texts.end())
        return std::nullopt;
    return found->second;
}

void VariantValues::set(Box box, std::string text)
{
    const auto found =
        std::find_if(m_texts.begin(), m_texts.end(), [box](const auto &text) { return text.first == box; });
    if (found == m_texts.end())
        m_texts.emplace_back(box, std::move(text));
    else
        found->second = std::move(text);
}

BoxValues VariantValues::boxValues() const
{
    BoxValues values;
    for (const auto &[box, text] : m_texts)
        values[box] = text;
    return values;
}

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

VariantsTable readVariantsTable(const FilePath &path, std::string_view decimalSeparator, Pipes pipes)
{
    return *readVariantsTable(path, decimalSeparator, ReadFollower{}, pipes);
}

std::optional<VariantsTable> readVariantsTable(const FilePath &path, std::string_view decimalSeparator,
                                               const ReadFollower &follower, Pipes pipes)
{
    const QString pattern = QStringLiteral("Не удалось открыть таблицу вариантов «%1»: %2");
    const auto refused = [&path, &pattern](const QString &fault) { return DocumentError(pattern, path, fault); };
    const QByteArray bytes = readDocument(path, pattern, pipes);

    const QString text = decodeSpreadsheetText(bytes);
    CsvReader reader(text, csvSeparatorOf(text));
    const auto next = [&reader, &refused](CsvRecord &record) {
        try {
            return reader.next(record);
        } catch (const CsvQuoteError &open) {
            throw refused(QStringLiteral("кавычки, открытые в строке %1, не закрыты").arg(open.line()));
        }
    };
    CsvRecord record;
    if (!next(record))
        throw refused(QStringLiteral("файл пуст"));

    // The rows are read whatever the header: a quote left open anywhere is
    // told first, and an unnamed column is right only if every row leaves it
    // empty. The faults follow in the header's order.
    const Header header = headerOf(record);
    const bool readable = header.fault.isEmpty() && header.hasVariant() && !header.boxes.empty();
    VariantsTable table;
    table.path = QFile::decodeName(QByteArray::fromStdString(path.bytes()));
    table.boxes = header.boxes;
    LabelIndex labels;
    std::optional<qsizetype> namelessWithValues;
    std::size_t rows = 0;
    while (next(record)) {
        if (++rows % kRecordsBetweenLooks == 0) {
            if (follower.cancelled && follower.cancelled())
                return std::nullopt;
            if (follower.progress)
                follower.progress(static_cast<std::size_t>(reader.position()), static_cast<std::size_t>(text.size()));
        }
        // The first of them that holds a value is the one told.
        for (const qsizetype column : header.unnamed) {
            if (namelessWithValues && column >= *namelessWithValues)
                break;
            if (!record.fields.value(column).trimmed().isEmpty()) {
                namelessWithValues = column;
                break;
            }
        }
        if (readable && !namelessWithValues)
            addVariant(table, labels, header.columns, record, decimalSeparator);
    }
    if (namelessWithValues)
        throw refused(QStringLiteral("у столбца %1 нет названия").arg(*namelessWithValues + 1));
    if (!header.fault.isEmpty())
        throw refused(header.fault);
    if (!header.hasVariant())
        throw refused(QStringLiteral("нет столбца «Вариант» (или «Variant»)"));
    if (table.boxes.empty())
        throw refused(QStringLiteral("нет ни одного столбца значений (%1)").arg(knownColumns()));
    if (rows == 0)
        throw refused(QStringLiteral("в таблице нет ни одного варианта"));
    if (follower.progress)
        follower.progress(static_cast<std::size_t>(text.size()), static_cast<std::size_t>(text.size()));
    return table;
}

} // namespace zorvek
