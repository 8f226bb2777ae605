#include "documents/ValuesFile.h"

#include "documents/DocumentError.h"
#include "files/SaveFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <optional>

namespace zorvek {
namespace {

constexpr QLatin1String kVersionKey("version");
constexpr QLatin1String kBoxesKey("boxes");

QString keyOf(Box box) { return QString::fromUtf8(boxInfo(box).option); }

std::optional<Box> boxWithKey(const QString &key)
{
    for (const BoxInfo &info : kBoxes)
        if (key == QString::fromUtf8(info.option))
            return info.box;
    return std::nullopt;
}

QString tooLong(Box box)
{
    return QStringLiteral("значение %1 длиннее %2 знаков").arg(quotedText(keyOf(box))).arg(kMaxValueTextLength);
}

// A JSON string: quotes, the backslash and control characters escaped, the
// rest as UTF-8.
void appendJsonString(QByteArray &out, const std::string &text)
{
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

QByteArray valuesFileBytes(const ParameterSource &boxes, const QString &path)
{
    const std::string separator = boxes.decimalSeparator();
    QByteArray out = "{\n    \"version\": " + QByteArray::number(kValuesFileVersion) + ",\n    \"boxes\": {\n";
    // In the order the legend lists them, as a teacher reads them.
    for (std::size_t i = 0; i < kListingOrder.size(); ++i) {
        const Box box = kListingOrder[i];
        const std::string text = boxes.boxText(box);
        if (QString::fromStdString(text).size() > kMaxValueTextLength)
            throw DocumentError(QStringLiteral("Не удалось сохранить файл значений «%1»: %2"), path, tooLong(box));
        out += "        ";
        appendJsonString(out, std::string(boxInfo(box).option));
        out += ": ";
        appendJsonString(out, withSeparator(text, separator, "."));
        out += i + 1 < kListingOrder.size() ? ",\n" : "\n";
    }
    out += "    }\n}\n";
    return out;
}

void saveValuesFile(const QString &path, const ParameterSource &boxes) { saveFile(valuesFileBytes(boxes, path), path); }

BoxValues readValuesFile(const QString &path, std::string_view decimalSeparator)
{
    const QString pattern = QStringLiteral("Не удалось открыть файл значений «%1»: %2");
    const auto refused = [&path, &pattern](const QString &fault) { return DocumentError(pattern, path, fault); };
    const QByteArray bytes = readDocument(path, pattern);

    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        throw refused(QStringLiteral("это не JSON (ошибка у байта %1)").arg(parse.offset));
    if (!document.isObject())
        throw refused(QStringLiteral("это не объект JSON с полями «version» и «boxes»"));
    const QJsonObject top = document.object();
    for (auto field = top.begin(); field != top.end(); ++field)
        if (field.key() != kVersionKey && field.key() != kBoxesKey)
            throw refused(QStringLiteral("неизвестное поле %1").arg(quotedText(field.key())));
    if (!top.contains(kVersionKey))
        throw refused(QStringLiteral("нет версии формата (поле «version»)"));
    const QJsonValue version = top.value(kVersionKey);
    if (!version.isDouble())
        throw refused(QStringLiteral("версия формата не число"));
    if (version.toDouble() != kValuesFileVersion)
        throw refused(QStringLiteral("неизвестная версия формата %1; программа читает версию %2")
                          .arg(version.toDouble())
                          .arg(kValuesFileVersion));
    if (!top.value(kBoxesKey).isObject())
        throw refused(QStringLiteral("нет значений полей (объект «boxes»)"));

    const QJsonObject texts = top.value(kBoxesKey).toObject();
    for (auto field = texts.begin(); field != texts.end(); ++field)
        if (!boxWithKey(field.key()))
            throw refused(QStringLiteral("неизвестное поле %1").arg(quotedText(field.key())));
    BoxValues values;
    for (const Box box : kListingOrder) {
        const QString key = keyOf(box);
        if (!texts.contains(key))
            throw refused(QStringLiteral("нет значения поля %1").arg(quotedText(key)));
        const QJsonValue text = texts.value(key);
        if (!text.isString())
            throw refused(QStringLiteral("значение поля %1 не строка в кавычках").arg(quotedText(key)));
        if (text.toString().size() > kMaxValueTextLength)
            throw refused(tooLong(box));
        values[box] = withSeparator(text.toString().toStdString(), ".", decimalSeparator);
    }
    return values;
}

} // namespace zorvek
