#pragma once

#include <QString>

#include <stdexcept>

namespace qm {

// A caller passed an argument that the operation cannot accept. Like every std::logic_error it is a fault
// of the caller and passes unchanged through code that wraps failures into AppExceptions.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(QString name, QString message, QString invalidValue = {});

    const QString& name() const noexcept { return m_name; }
    const QString& message() const noexcept { return m_message; }
    const QString& invalidValue() const noexcept { return m_invalidValue; }

private:
    QString m_name;
    QString m_message;
    QString m_invalidValue;
};

} // namespace qm
