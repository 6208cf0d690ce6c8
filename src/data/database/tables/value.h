#pragma once

#include "data/database/connection/sql_value.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace qm {

// One column of a partial row (a Companion): absent (the write leaves the column alone; an insert uses
// its default), present with a value, or present as NULL. Absent and present-NULL are different writes.
//   LinksCompanion{.title = QStringLiteral("Read me"), .categoryId = Value<QString>::null()}
template <typename T>
class Value {
public:
    Value() = default; // absent
    Value(T value) : m_state(State::Present), m_value(std::move(value)) {}
    Value(std::nullopt_t) : m_state(State::Null) {}

    static Value absent() { return Value(); }
    static Value null() { return Value(std::nullopt); }
    // Present: the value, or NULL when the optional is empty.
    static Value fromOptional(std::optional<T> value) {
        return value ? Value(std::move(*value)) : Value(std::nullopt);
    }

    bool isPresent() const { return m_state != State::Absent; }
    bool isAbsent() const { return m_state == State::Absent; }
    bool isNull() const { return m_state == State::Null; }
    // The present value; empty when absent or NULL.
    std::optional<T> toOptional() const { return m_state == State::Present ? std::optional<T>(m_value) : std::nullopt; }
    // The present, non-NULL value (T() otherwise).
    const T& value() const { return m_value; }

    // The column's storage form: empty when absent, NULL, or the stored value.
    std::optional<SqlValue> toSql() const {
        switch (m_state) {
        case State::Absent:
            return std::nullopt;
        case State::Null:
            return SqlValue{};
        case State::Present:
            break;
        }
        return toSqlValue(m_value);
    }

    // "Value(<text>)" when present (NULL reads "null"), "Value.absent()" when absent.
    QString toString() const {
        if (m_state == State::Absent)
            return QStringLiteral("Value.absent()");
        return QStringLiteral("Value(") + (isNull() ? QStringLiteral("null") : text(m_value)) + QLatin1Char(')');
    }

    bool operator==(const Value& other) const {
        return m_state == other.m_state && (m_state != State::Present || m_value == other.m_value);
    }

private:
    static QString text(const QString& v) { return v; }
    static QString text(qint64 v) { return QString::number(v); }
    static QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString text(const QDateTime& v) { return v.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

    enum class State { Absent, Null, Present };
    State m_state = State::Absent;
    T m_value{};
};

} // namespace qm
