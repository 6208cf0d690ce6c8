#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

class QJsonValue;
class QJsonValueConstRef;

namespace qm {

// One decoded JSON value for the tolerant readers below: a QJsonValue straight from a parsed document, or a
// QVariant (which can also carry a QDateTime made by an earlier step, or a double that Qt's JSON model would
// have folded into an integer).
class JsonInput {
public:
    JsonInput(const QJsonValue& value);         // NOLINT(google-explicit-constructor)
    JsonInput(const QJsonValueConstRef& value); // NOLINT(google-explicit-constructor): also QJsonValueRef
    JsonInput(const QVariant& value);           // NOLINT(google-explicit-constructor)
    JsonInput(std::nullptr_t) {}                // NOLINT(google-explicit-constructor)

    enum class Kind { null, boolean, integer, floating, text, dateTime, other };
    Kind kind() const { return m_kind; }
    bool boolean() const { return m_bool; }
    qint64 integer() const { return m_int; }
    double floating() const { return m_double; }
    const QString& text() const { return m_text; }
    const QDateTime& dateTime() const { return m_dateTime; }

private:
    Kind m_kind = Kind::null;
    bool m_bool = false;
    qint64 m_int = 0;
    double m_double = 0;
    QString m_text;
    QDateTime m_dateTime;
};

// 1970-01-01T00:00:00Z, the fallback of coerceDateTime.
QDateTime jsonEpoch();

// The wire format does not always keep declared types (numbers as text, flags as 0/1 or "true", times as ISO
// text or epoch milliseconds). These readers convert what can be converted and fall back otherwise; none of
// them throws.
std::optional<qint64> coerceIntOrNull(const JsonInput& value);
qint64 coerceInt(const JsonInput& value, qint64 fallback = 0);

std::optional<bool> coerceBoolOrNull(const JsonInput& value);
bool coerceBool(const JsonInput& value, bool fallback = false);

std::optional<QString> coerceStringOrNull(const JsonInput& value);
QString coerceString(const JsonInput& value, const QString& fallback = {});
// The trimmed text when it is not blank, else the fallback.
std::optional<QString> coerceNonBlankString(const JsonInput& value, const std::optional<QString>& fallback);

// Always UTC. Zone-less ISO text is read as the device's local time; numbers are epoch milliseconds.
// Times more than 100,000,000 days from the epoch, as numbers or as text, give null.
std::optional<QDateTime> coerceDateTimeOrNull(const JsonInput& value);
QDateTime coerceDateTime(const JsonInput& value);

// Text form of a double: shortest round-trip digits, always with a fraction ("2.0"), exponent form from 1e21
// upward and below 1e-6 ("1e+21", "1.5e-7").
QString doubleToJsonText(double value);

// Reads an ISO-8601 date with optional time and zone; null when the text does not read so.
std::optional<QDateTime> parseIsoDateTimeUtc(const QString& text);
// The strict form servers send, "yyyy-MM-ddTHH:mm:ss[.f+](Z|+HH:MM|-HH:MM)" with ASCII digits and a year
// from 1, read without a pattern match; null for anything else (which parseIsoDateTimeUtc may still read,
// to the same time when both do).
std::optional<QDateTime> parseServerTimeUtc(const QString& text);

} // namespace qm
