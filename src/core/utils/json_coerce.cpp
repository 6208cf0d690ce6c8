/*
 * Converts loosely typed JSON values into integers, booleans, strings and UTC times. A JsonInput
 * constructor first sorts the incoming value into one Kind and stores it in the matching field;
 * the readers then switch on that kind and refuse what they cannot convert. For each target type,
 * the reader ending in OrNull holds the rules and its plain partner only adds a fallback. Text
 * times try a fixed-position parser first and a regular expression second, and all times then pass
 * the same year check.
 */
#include "core/utils/json_coerce.h"

#include "core/utils/unicode_text.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace qm {

namespace {
// Beyond this many milliseconds from the epoch a time is not representable (100,000,000 days).
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000LL;

// Converting a double outside the range of the integer type is undefined behaviour, so callers
// test here before they cast. The upper bound is excluded because 2^63 is one more than the
// largest qint64; NaN and infinities fail as well.
bool fitsInt64(double d) {
    // 2^63 is exactly representable; every double below it in magnitude truncates into range.
    return std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

// Reads an optional sign followed by decimal digits, or by hexadecimal digits after 0x, and the
// whole text must fit that form. " -0x1F " gives -31, while "12.5", "+" and "0x" give null.
std::optional<qint64> parseIntText(const QString& raw) {
    const QString text = unicodeTrimmed(raw);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
        (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum of the range reads too.
    qint64 value = 0;
    // For "42" the value goes from 0 to -4 to -42, and the final negation returns 42.
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // The builtins return true when the result does not fit, so a number that is too long is
        // refused instead of wrapping around.
        if (__builtin_mul_overflow(value, qint64(base), &value) ||
            __builtin_sub_overflow(value, digit, &value))
            return std::nullopt;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart: "-9223372036854775808" has already been returned
    // above, and the same digits without the minus sign are refused here.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

bool isRepresentable(qint64 ms) {
    return ms <= kMaxEpochMs && ms >= -kMaxEpochMs;
}

std::optional<QDateTime> fromEpochMs(qint64 ms) {
    if (!isRepresentable(ms))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Its callers pass captured ASCII digits, six at most with an optional sign, so the conversion
// cannot overflow.
int toInt(const QString& digits) {
    return digits.toInt();
}
} // namespace

// Null and Undefined leave the member defaults in place, so a missing key reads just like an
// explicit null.
JsonInput::JsonInput(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        m_kind = Kind::boolean;
        m_bool = value.toBool();
        break;
    case QJsonValue::Double: {
        // Qt keeps integral numbers as 64-bit integers; only a true fraction (or a huge value) is a double.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong) {
            m_kind = Kind::integer;
            m_int = v.toLongLong();
        } else {
            m_kind = Kind::floating;
            m_double = value.toDouble();
        }
        break;
    }
    case QJsonValue::String:
        m_kind = Kind::text;
        m_text = value.toString();
        break;
    // Containers get a kind that no reader below converts, so they end in null or the fallback.
    case QJsonValue::Array:
    case QJsonValue::Object:
        m_kind = Kind::other;
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
}

JsonInput::JsonInput(const QJsonValueConstRef& value) : JsonInput(QJsonValue(value)) {}

// Sorts by the stored type alone, so text that looks like a number stays text until a reader
// parses it.
JsonInput::JsonInput(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        break;
    case QMetaType::Bool:
        m_kind = Kind::boolean;
        m_bool = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        m_kind = Kind::integer;
        m_int = value.toLongLong();
        break;
    // Values above the qint64 maximum are kept as doubles: the magnitude survives with less
    // precision, and coerceIntOrNull then refuses them as out of range.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
            m_kind = Kind::integer;
            m_int = value.toLongLong();
        } else {
            m_kind = Kind::floating;
            m_double = value.toDouble();
        }
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_kind = Kind::floating;
        m_double = value.toDouble();
        break;
    case QMetaType::QString:
        m_kind = Kind::text;
        m_text = value.toString();
        break;
    case QMetaType::QDateTime:
        m_kind = Kind::dateTime;
        m_dateTime = value.toDateTime();
        break;
    // Unwrapped by the QJsonValue constructor, so a value inside a variant follows the same rules
    // as a bare one.
    case QMetaType::QJsonValue:
        *this = JsonInput(value.toJsonValue());
        break;
    default:
        m_kind = Kind::other;
        break;
    }
}

QDateTime jsonEpoch() {
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// Booleans are not numbers here: true gives null, not 1.
std::optional<qint64> coerceIntOrNull(const JsonInput& value) {
    switch (value.kind()) {
    case JsonInput::Kind::integer:
        return value.integer();
    case JsonInput::Kind::floating:
        if (!fitsInt64(value.floating()))
            return std::nullopt;
        // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(std::trunc(value.floating()));
    case JsonInput::Kind::text:
        return parseIntText(value.text());
    default:
        return std::nullopt;
    }
}

// The fallback replaces only unreadable values; a readable 0 is returned as 0.
qint64 coerceInt(const JsonInput& value, qint64 fallback) {
    return coerceIntOrNull(value).value_or(fallback);
}

// Numbers and text follow different rules: any number other than zero is true, so 2 is true, but
// text must be one of four spellings, so "2" and "yes" give null.
std::optional<bool> coerceBoolOrNull(const JsonInput& value) {
    switch (value.kind()) {
    case JsonInput::Kind::boolean:
        return value.boolean();
    case JsonInput::Kind::integer:
        return value.integer() != 0;
    case JsonInput::Kind::floating:
        return value.floating() != 0.0;
    case JsonInput::Kind::text: {
        const QString text = unicodeTrimmed(value.text()).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool coerceBool(const JsonInput& value, bool fallback) {
    return coerceBoolOrNull(value).value_or(fallback);
}

// Takes the shortest digits from std::to_chars and places the decimal point itself, because the
// switch to exponent form has fixed limits here. The sign is split off first, and the rest works
// on the absolute value.
QString doubleToJsonText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // signbit also sees the sign of negative zero, which a comparison with 0 would miss; it comes
    // out as "-0.0".
    const bool negative = std::signbit(value);
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (value == 0)
        return sign + QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]xx".
    char buf[64];
    // to_chars writes no terminating null, hence the explicit length on the next line.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const QString sci = QString::fromLatin1(buf, res.ptr - buf);
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    const QString mantissa = sci.left(e);
    const int exponent = sci.mid(e + 1).toInt();

    const double magnitude = std::fabs(value);
    // The exponent is written again from its number, which drops the padding zero: 1.5e-07 becomes
    // "1.5e-7".
    if (magnitude >= 1e21 || magnitude < 1e-6) {
        return sign + mantissa + QStringLiteral("e") +
               (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QString::number(std::abs(exponent));
    }
    QString digits = mantissa;
    digits.remove(QLatin1Char('.'));
    const qsizetype pointAt = exponent + 1; // digits before the decimal point
    // For 0.00015 the digits are "15" and the exponent is -4, so pointAt is -3 and three zeros go
    // in front: "0.00015".
    if (pointAt <= 0)
        return sign + QStringLiteral("0.") + QString(-pointAt, QLatin1Char('0')) + digits;
    // For 1500 the digits are "15" and pointAt is 4, so two zeros and a fraction follow: "1500.0".
    // For 12.5, with digits "125" and pointAt 2, the last return splits the digits instead.
    if (pointAt >= digits.size())
        return sign + digits + QString(pointAt - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
    return sign + digits.left(pointAt) + QLatin1Char('.') + digits.mid(pointAt);
}

// Text comes back untrimmed. An integer 2 gives "2" but a floating 2 gives "2.0", so the kind
// chosen by the constructor shows in the result. Times give null.
std::optional<QString> coerceStringOrNull(const JsonInput& value) {
    switch (value.kind()) {
    case JsonInput::Kind::text:
        return value.text();
    case JsonInput::Kind::integer:
        return QString::number(value.integer());
    case JsonInput::Kind::floating:
        return doubleToJsonText(value.floating());
    case JsonInput::Kind::boolean:
        return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

QString coerceString(const JsonInput& value, const QString& fallback) {
    return coerceStringOrNull(value).value_or(fallback);
}

// Numbers and booleans count as text too, so 7 gives "7". The fallback is returned as it is,
// without trimming.
std::optional<QString> coerceNonBlankString(const JsonInput& value, const std::optional<QString>& fallback) {
    if (const auto text = coerceStringOrNull(value)) {
        const QString trimmed = unicodeTrimmed(*text);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return fallback;
}

namespace {

// Reads exactly count characters, which the caller must know to exist. Anything but an ASCII digit
// gives -1, a value no digits can produce, so callers test for a negative result.
int digits(const QChar* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseServerTimeUtc(const QString& text) {
    const qsizetype size = text.size();
    // The shortest form is 19 characters of date and time plus "Z". This minimum is also what
    // makes the fixed positions below, up to index 19, valid to read.
    if (size < 20 || size > 40)
        return std::nullopt;
    const QChar* c = text.constData();
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':')
        return std::nullopt;
    const int year = digits(c, 4);
    const int month = digits(c + 5, 2);
    const int day = digits(c + 8, 2);
    const int hour = digits(c + 11, 2);
    const int minute = digits(c + 14, 2);
    const int second = digits(c + 17, 2);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    qsizetype at = 19;
    int ms = 0;
    // Missing places count as zeros: ".5" gives 5, 50, 500, and ".123987" gives 123. Afterwards
    // the position stands on the zone.
    if (c[at] == u'.') {
        const qsizetype start = ++at;
        while (at < size && c[at] >= u'0' && c[at] <= u'9')
            ++at;
        if (at == start)
            return std::nullopt;
        // Milliseconds from the first three digits; further digits are dropped.
        for (qsizetype i = start; i < start + 3; ++i)
            ms = ms * 10 + (i < at ? c[i].unicode() - u'0' : 0);
    }
    qint64 offsetSecs = 0;
    // The zone must end the text. The position is compared first, so nothing is read past the end
    // when the fraction runs up to it.
    if (at == size - 1 && c[at] == u'Z') {
        // UTC
    } else if (at == size - 6 && (c[at] == u'+' || c[at] == u'-') && c[at + 3] == u':') {
        const int offHours = digits(c + at + 1, 2);
        const int offMinutes = digits(c + at + 4, 2);
        if (offHours < 0 || offMinutes < 0 || offHours > 23 || offMinutes > 59)
            return std::nullopt;
        // The offset is subtracted at the end: 10:00+02:00 gives 7200 seconds and becomes 08:00
        // UTC.
        offsetSecs = (offHours * 3600 + offMinutes * 60) * (c[at] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    // digits only proved that the fields are numbers; this refuses 30 February, hour 24 and second
    // 60.
    if (!date.isValid() || !QTime::isValid(hour, minute, second, ms))
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second, ms), Qt::UTC).addSecs(-offsetSecs);
}


std::optional<QDateTime> parseIsoDateTimeUtc(const QString& text) {
    // The servers' own form first: most times read are theirs, and this costs no pattern match.
    if (auto time = parseServerTimeUtc(text))
        return time;
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the whole zone and 9 to 11
    // its sign, hours and minutes. The separators are optional, so "20240501T1020" reads too, but
    // a zone is accepted only after a time.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    // ISO years count a year 0 (1 BC); QDate does not.
    int year = toInt(m.captured(1));
    // Shifts year 0 to -1 and year -1 to -2, which is how QDate numbers the same years.
    if (year <= 0)
        year -= 1;
    const QDate date(year, toInt(m.captured(2)), toInt(m.captured(3)));
    const int hour = m.captured(4).isEmpty() ? 0 : toInt(m.captured(4));
    const int minute = m.captured(5).isEmpty() ? 0 : toInt(m.captured(5));
    const int second = m.captured(6).isEmpty() ? 0 : toInt(m.captured(6));
    // Cutting to three digits before the conversion keeps a long fraction from overflowing;
    // padding turns ".5" into 500.
    const int ms =
        m.captured(7).isEmpty() ? 0 : toInt(m.captured(7).left(3).leftJustified(3, QLatin1Char('0')));
    // Out-of-range fields are refused rather than rolled over into another day.
    if (!date.isValid() || !QTime::isValid(hour, minute, second, ms))
        return std::nullopt;
    const QTime time(hour, minute, second, ms);

    // With no zone the result depends on the time zone of the device, and a bare date means local
    // midnight.
    if (m.captured(8).isEmpty()) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local.toUTC();
    }
    qint64 offsetSecs = 0;
    // Group 9 is empty for "Z", which leaves the offset at 0. An offset of hours alone, such as
    // "+02", has 0 minutes.
    if (!m.captured(9).isEmpty()) {
        const int offHours = toInt(m.captured(10));
        const int offMinutes = m.captured(11).isEmpty() ? 0 : toInt(m.captured(11));
        if (offHours > 23 || offMinutes > 59)
            return std::nullopt;
        // For 10:00-05:30 this is -19800 seconds, and subtracting it gives 15:30 UTC.
        offsetSecs = (offHours * 3600 + offMinutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSecs);
    if (!utc.isValid())
        return std::nullopt;
    return utc;
}

namespace {

// A time with an ISO text: a UTC year of 0-9999 (Qt counts no year 0: the ISO year 0 is its -1). Anything
// further out is no time a server or a file means, and no export could write it again.
std::optional<QDateTime> withinIsoYears(std::optional<QDateTime> time) {
    if (!time)
        return std::nullopt;
    // The year is taken in UTC, so an offset can carry a time over the limit:
    // 9999-12-31T23:30-01:00 falls in the year 10000 and is refused.
    const int year = time->toUTC().date().year();
    if (year == -1 || (year >= 1 && year <= 9999))
        return time;
    return std::nullopt;
}

// Handles the conversion for each kind and leaves the year limits to withinIsoYears. The kind
// matters: the text "20240501" is 1 May 2024, while the number 20240501 is a count of
// milliseconds, less than six hours after the epoch.
std::optional<QDateTime> anyDateTimeOrNull(const JsonInput& value) {
    switch (value.kind()) {
    case JsonInput::Kind::dateTime:
        if (!value.dateTime().isValid())
            return std::nullopt;
        return value.dateTime().toUTC();
    case JsonInput::Kind::integer:
        return fromEpochMs(value.integer());
    case JsonInput::Kind::floating:
        if (!fitsInt64(value.floating()))
            return std::nullopt;
        return fromEpochMs(qint64(std::trunc(value.floating())));
    case JsonInput::Kind::text: {
        // Trimmed here because both parsers match from the first character to the last.
        const QString text = unicodeTrimmed(value.text());
        if (text.isEmpty())
            return std::nullopt;
        // Six-digit years reach past the range that epoch numbers are held to; keep both alike.
        const auto time = parseIsoDateTimeUtc(text);
        if (!time || !isRepresentable(time->toMSecsSinceEpoch()))
            return std::nullopt;
        return time;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// The year check applies to all kinds alike: the number 253402300799999 is the last millisecond of
// 9999 and passes, and one more gives null.
std::optional<QDateTime> coerceDateTimeOrNull(const JsonInput& value) {
    return withinIsoYears(anyDateTimeOrNull(value));
}

// A real 1970-01-01T00:00:00Z looks the same as the fallback; callers that need the difference use
// coerceDateTimeOrNull.
QDateTime coerceDateTime(const JsonInput& value) {
    return coerceDateTimeOrNull(value).value_or(jsonEpoch());
}

} // namespace qm
