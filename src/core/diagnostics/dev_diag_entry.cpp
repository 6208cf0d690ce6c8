/*
 * Converts a diagnostic entry to and from its JSON line, and to readable text for people. encode()
 * and decode() are a pair: both use the category table and the same local time format, so a stored
 * entry reads back with the same fields except the id, which the caller gives. decode() is lenient
 * about the types of text fields but rejects a line without a usable time or category.
 */
#include "core/diagnostics/dev_diag_entry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace qm {

namespace {
// Serves both directions of the name lookup. A category without a row would be stored with an
// empty name, and decode() would then reject its line. Changing a name makes stored lines with the
// old one unreadable.
constexpr std::array<std::pair<DevDiagCategory, const char*>, 6> kCategoryNames{{
    {DevDiagCategory::Timer, "timer"},
    {DevDiagCategory::Communication, "communication"},
    {DevDiagCategory::Sync, "sync"},
    {DevDiagCategory::Share, "share"},
    {DevDiagCategory::BackendError, "backendError"},
    {DevDiagCategory::AppError, "appError"},
}};

// A JSON string literal with JSON's escaping.
QString jsonString(const QString& text) {
    // A bare string is wrapped in an array because QJsonDocument takes only an array or an object
    // at the top. Compact output is then ["text"], and cutting one byte at each end leaves the
    // escaped literal with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The text form of a JSON value as a dynamic language would print it: strings as they are, null as nothing.
QString textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are printed without a fraction or exponent: 1000000 stays "1000000", where
        // QString::number(double) would give "1e+06".
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Array:
    case QJsonValue::Object: {
        const QJsonDocument doc =
            value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    }
    default:
        return {};
    }
}
} // namespace

QString devDiagCategoryName(DevDiagCategory category) {
    for (const auto& [value, name] : kCategoryNames) {
        if (value == category)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<DevDiagCategory> devDiagCategoryFromName(const QString& name) {
    for (const auto& [value, text] : kCategoryNames) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

QString DevDiagEntry::isoTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString DevDiagEntry::encode() const {
    // Put together by hand because QJsonObject sorts its keys by name, which would place detail
    // before tag and message.
    return QStringLiteral("{\"at\":") + jsonString(isoTime(at)) + QStringLiteral(",\"category\":") +
           jsonString(devDiagCategoryName(category)) + QStringLiteral(",\"tag\":") + jsonString(tag) +
           QStringLiteral(",\"message\":") + jsonString(message) + QStringLiteral(",\"detail\":") +
           (detail ? jsonString(*detail) : QStringLiteral("null")) + QStringLiteral(",\"isError\":") +
           (isError ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('}');
}

std::optional<DevDiagEntry> DevDiagEntry::decode(const QString& line, qint64 id) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject obj = doc.object();

    // A missing key gives an undefined value, which textForm() turns into empty text; that is no
    // valid time, so the line is rejected.
    const QString atText = textForm(obj.value(QLatin1String("at")));
    QDateTime at = QDateTime::fromString(atText, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    const auto category = devDiagCategoryFromName(textForm(obj.value(QLatin1String("category"))));
    if (!category)
        return std::nullopt;

    DevDiagEntry entry;
    entry.id = id;
    // A time without a zone is parsed as local, which matches what isoTime() writes. One with a
    // zone, such as a trailing Z, is converted here.
    entry.at = at.toLocalTime();
    entry.category = *category;
    entry.tag = textForm(obj.value(QLatin1String("tag")));
    entry.message = textForm(obj.value(QLatin1String("message")));
    const QJsonValue detail = obj.value(QLatin1String("detail"));
    // An absent or null detail stays unset, while an empty string is kept as a detail that is
    // present but empty.
    if (!detail.isNull() && !detail.isUndefined())
        entry.detail = textForm(detail);
    const QJsonValue isError = obj.value(QLatin1String("isError"));
    // Only a JSON true counts; the text "true" or the number 1 gives false.
    entry.isError = isError.isBool() && isError.toBool();
    return entry;
}

QString DevDiagEntry::line() const {
    QString text = isoTime(at) + QStringLiteral(" [") + devDiagCategoryName(category) +
                   QStringLiteral("] [") + tag + QStringLiteral("] ") + message;
    if (detail)
        text += QLatin1Char('\n') + *detail;
    return text;
}

} // namespace qm
