/*
 * Checks the lenient conversion of JSON values and QVariants to integers, booleans, strings and
 * times. The OrNull forms report an unusable value as nullopt, and the plain forms put a fallback
 * in its place, so several tables run both against the same expectation. Values are parsed from
 * JSON text by j, and expected times are built by utc. LocalZone fixes the process time zone for
 * the one test whose results depend on it.
 */
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qm;

namespace {
// The value is wrapped in an array because a document's root is an array or object, then taken out
// again. Text that does not parse leaves an empty array, and at(0) then gives an undefined value.
QJsonValue j(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Runs a test body with the process's local zone set, restoring it afterwards.
class LocalZone {
public:
    // The old value and whether it existed are read in the initialisers, before the body
    // overwrites TZ.
    explicit LocalZone(const char* tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        // Makes the C library reread TZ; changing the variable alone may leave the previous zone
        // in effect.
        tzset();
    }
    ~LocalZone() {
        // An unset variable and an empty one both read back as an empty byte array, so the flag is
        // needed to restore the right one.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

TEST(JsonCoerce, Integers) {
    struct Case {
        const char* json;
        std::optional<qint64> expected;
    };
    // Numbers lose their fraction towards zero, so 4.9 gives 4 and -4.9 gives -4, but text must be
    // a whole integer: "4.2" is refused. Text is trimmed, including no-break space and byte order
    // mark, and may carry a sign and a 0x prefix. Values outside the 64-bit range are refused
    // rather than wrapped: 0x8000000000000000 is 2^63, one above the maximum.
    const Case cases[] = {
        {"42", 42},
        {"\" 42 \"", 42},
        {"\"\\u00a042\\ufeff\"", 42},
        {"\"+7\"", 7},
        {"\"-7\"", -7},
        {"\"0x10\"", 16},
        {"\"0XfF\"", 255},
        {"\"-0x10\"", -16},
        {"\"4.2\"", std::nullopt},
        {"4.9", 4},
        {"-4.9", -4},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"0x\"", std::nullopt},
        {"\"12abc\"", std::nullopt},
        {"\"9223372036854775807\"", std::numeric_limits<qint64>::max()},
        {"\"-9223372036854775808\"", std::numeric_limits<qint64>::min()},
        {"\"9223372036854775808\"", std::nullopt},
        {"\"0x8000000000000000\"", std::nullopt},
        {"1e300", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(coerceIntOrNull(j(c.json)), c.expected);
        // No row expects -99, so this result can come from the fallback alone.
        EXPECT_EQ(coerceInt(j(c.json), -99), c.expected.value_or(-99));
    }
    EXPECT_EQ(coerceInt(nullptr), 0);
    EXPECT_EQ(coerceInt(QVariant(std::nan("")), 5), 5);
}

TEST(JsonCoerce, Booleans) {
    struct Case {
        const char* json;
        std::optional<bool> expected;
    };
    // Text counts only as true, false, 1 or 0, after trimming and in any letter case; "yes" and
    // "no" are unknown. A number is true unless it is zero, so 2 and -0.5 are both true.
    const Case cases[] = {
        {"true", true},   {"false", false}, {"\"TRUE \"", true}, {"\" 1\"", true},  {"\"False\"", false},
        {"\"0\"", false}, {"\"yes\"", {}},  {"\"no\"", {}},      {"2", true},       {"0", false},
        {"0.0", false},   {"-0.5", true},   {"[true]", {}},      {"{\"a\":1}", {}}, {"null", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(coerceBoolOrNull(j(c.json)), c.expected);
        // Running with both fallbacks shows that an unknown value follows the fallback and a
        // recognised one ignores it.
        EXPECT_EQ(coerceBool(j(c.json), true), c.expected.value_or(true));
        EXPECT_EQ(coerceBool(j(c.json)), c.expected.value_or(false));
    }
    // An empty optional does not equal false, so this also proves that the zero was recognised.
    EXPECT_EQ(coerceBoolOrNull(QVariant(0.0)), false);
}

TEST(JsonCoerce, Strings) {
    EXPECT_EQ(coerceString(j("3")), QStringLiteral("3"));
    // A double held in a QVariant keeps its fractional form, unlike the JSON number 3 above.
    EXPECT_EQ(coerceString(QVariant(3.0)), QStringLiteral("3.0"));
    EXPECT_EQ(coerceString(j("false")), QStringLiteral("false"));
    // Containers are not serialised to text; they yield the fallback as null does.
    EXPECT_EQ(coerceString(j("{}"), QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(coerceString(j("[1]"), QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(coerceString(j("null"), QStringLiteral("manual")), QStringLiteral("manual"));
    EXPECT_EQ(coerceString(j("\"  padded \"")), QStringLiteral("  padded "));
    EXPECT_EQ(coerceStringOrNull(j("null")), std::nullopt);

    EXPECT_EQ(coerceNonBlankString(j("\" \\t \""), QStringLiteral("Unnamed")), QStringLiteral("Unnamed"));
    // Unlike coerceString, which keeps the padding, this form trims what it returns and treats
    // whitespace alone as missing.
    EXPECT_EQ(coerceNonBlankString(j("\"  Work \""), QStringLiteral("Unnamed")), QStringLiteral("Work"));
    EXPECT_EQ(coerceNonBlankString(j("null"), QStringLiteral("Unnamed")), QStringLiteral("Unnamed"));
    EXPECT_EQ(coerceNonBlankString(j("[\"x\"]"), std::nullopt), std::nullopt);
    EXPECT_EQ(coerceNonBlankString(j("7"), std::nullopt), QStringLiteral("7"));
}

TEST(JsonCoerce, DoubleTextForm) {
    // Whole values keep a ".0" and negative zero keeps its sign. Plain notation reaches up to 1e20
    // and down to 0.000001; 1e21 and 1e-7 are the first powers of ten in exponent form, which gets
    // no added ".0".
    const std::pair<double, const char*> cases[] = {
        {2.0, "2.0"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {123.456, "123.456"},
        {1e-7, "1e-7"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(doubleToJsonText(value), QString::fromLatin1(text));
    }
}

TEST(JsonCoerce, TimesFromNumbersAndValues) {
    EXPECT_EQ(coerceDateTimeOrNull(j("0")), jsonEpoch());
    // QDateTime equality compares instants, so the UTC form has to be checked separately.
    EXPECT_EQ(coerceDateTimeOrNull(j("0"))->timeSpec(), Qt::UTC);
    EXPECT_EQ(coerceDateTimeOrNull(j("1700000000123")), utc(2023, 11, 14, 22, 13, 20, 123));
    // Numbers are milliseconds since the epoch, truncated towards zero: 1500.9 becomes 1500, and
    // -1500.9 becomes -1500, which is 1.5 s before midnight.
    EXPECT_EQ(coerceDateTimeOrNull(j("1500.9")), utc(1970, 1, 1, 0, 0, 1, 500));
    EXPECT_EQ(coerceDateTimeOrNull(j("-1500.9")), utc(1969, 12, 31, 23, 59, 58, 500));
    // At the edge of the representable range, and beyond it: null, never an exception.
    // Times with an ISO text only: the years 0-9999.
    EXPECT_EQ(coerceDateTimeOrNull(j("253402300799999")), utc(9999, 12, 31, 23, 59, 59, 999));
    // One millisecond after the last accepted instant, this would be the start of the year 10000.
    EXPECT_EQ(coerceDateTimeOrNull(j("253402300800000")), std::nullopt);
    // QDate has no year 0, so the ISO year 0 is written as -1.
    EXPECT_EQ(coerceDateTimeOrNull(j("-62167219200000")), QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(coerceDateTimeOrNull(j("-62167219200001")), std::nullopt);
    EXPECT_EQ(coerceDateTimeOrNull(j("8640000000000000")), std::nullopt);
    EXPECT_EQ(coerceDateTimeOrNull(j("8640000000000001")), std::nullopt);
    EXPECT_EQ(coerceDateTimeOrNull(j("-8640000000000001")), std::nullopt);
    EXPECT_EQ(coerceDateTimeOrNull(j("1e300")), std::nullopt);
    EXPECT_EQ(coerceDateTime(j("1e300")), jsonEpoch());
    EXPECT_EQ(coerceDateTime(QVariant(std::nan(""))), jsonEpoch());

    // The offset is in seconds east of UTC, so 10:00 here is 09:00 UTC.
    const QDateTime zoned(QDate(2024, 3, 1), QTime(10, 0), QTimeZone(3600));
    EXPECT_EQ(coerceDateTimeOrNull(QVariant(zoned)), utc(2024, 3, 1, 9));
    EXPECT_EQ(coerceDateTimeOrNull(QVariant(zoned))->timeSpec(), Qt::UTC);
    EXPECT_EQ(coerceDateTime(nullptr), jsonEpoch());
    EXPECT_EQ(coerceDateTime(j("true")), jsonEpoch());
}

TEST(JsonCoerce, TimesFromIsoText) {
    // The object must be named: a temporary would restore the old zone before any text is parsed.
    const LocalZone zone("Europe/Berlin");
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Fractions are cut to milliseconds, so .123456 gives 123 and ",5" gives 500. Offsets are
    // subtracted: 10:30-0130 is 12:00 UTC. The year limit applies to the UTC instant, so
    // 23:00-02:00 on the last day of 9999 is refused because it falls at 01:00 in the year 10000.
    // An offset hour needs two digits, which rules out "+2:00".
    const Case cases[] = {
        {"2024-05-06T10:00:00+02:00", utc(2024, 5, 6, 8)},
        {"2024-05-06T10:00:00Z", utc(2024, 5, 6, 10)},
        {"  2024-05-06T10:00:00z  ", utc(2024, 5, 6, 10)},
        {"2024-05-06 10:00:00.123456Z", utc(2024, 5, 6, 10, 0, 0, 123)},
        {"2024-05-06T10:00:00,5Z", utc(2024, 5, 6, 10, 0, 0, 500)},
        {"20240506T100000Z", utc(2024, 5, 6, 10)},
        {"2024-05-06T10Z", utc(2024, 5, 6, 10)},
        {"2024-05-06T10:30-0130", utc(2024, 5, 6, 12)},
        {"2024-05-06T10:30:00 +05", utc(2024, 5, 6, 5, 30)},
        // Only the years 0-9999 (the ISO year 0 is Qt's -1): nothing beyond has a text to export it with.
        {"9999-12-31T23:59:59.999Z", utc(9999, 12, 31, 23, 59, 59, 999)},
        {"0000-01-01T00:00:00Z", QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC)},
        {"9999-12-31T23:00:00-02:00", std::nullopt},
        {"+012024-05-06T00:00:00Z", std::nullopt},
        {"-000001-12-31T00:00:00Z", std::nullopt},
        {"+275760-09-13T00:00:00Z", std::nullopt},
        {"-271821-04-20T00:00:00Z", std::nullopt},
        // Zone-less text is the device's local time (Berlin: +01:00 in winter, +02:00 in summer).
        {"2024-01-15", utc(2024, 1, 14, 23)},
        {"2024-07-15T12:00:00", utc(2024, 7, 15, 10)},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-05-06T25:00:00Z", std::nullopt},
        {"2024-05-06T10:00:00+2:00", std::nullopt},
        {"2024-05-06X10:00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = coerceDateTimeOrNull(QJsonValue(QString::fromUtf8(c.text)));
        EXPECT_EQ(result, c.expected);
        // Rows that expect nullopt have no value to dereference.
        if (result) {
            EXPECT_EQ(result->timeSpec(), Qt::UTC);
        }
    }
}

TEST(JsonCoerce, ReadsStraightFromDocumentAccessors) {
    QJsonObject object = QJsonDocument::fromJson(R"({"n":"5","b":1,"list":[true,"0"]})").object();
    // Indexing a non-const object gives a reference proxy and a const one gives a plain value;
    // both must be accepted without a cast.
    EXPECT_EQ(coerceInt(object[QStringLiteral("n")]), 5);
    EXPECT_TRUE(coerceBool(std::as_const(object)[QStringLiteral("b")]));
    // A missing key reads as an undefined value, which takes the fallback.
    EXPECT_EQ(coerceInt(object.value(QStringLiteral("missing")), 3), 3);
    const QJsonArray list = object[QStringLiteral("list")].toArray();
    std::vector<bool> flags;
    for (const auto& v : list)
        flags.push_back(coerceBool(v, true));
    // The fallback is true, so the false can come only from the text "0".
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}
