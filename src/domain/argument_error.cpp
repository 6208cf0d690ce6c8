/*
 * Builds the what() text of an argument error once, at construction, while the parts stay readable
 * separately.
 */
#include "domain/argument_error.h"

namespace qm {

namespace {

std::string describe(const QString& name, const QString& message, const QString& invalidValue) {
    QString text = QStringLiteral("Invalid argument");
    if (!name.isEmpty())
        text += QStringLiteral(" (") + name + QStringLiteral(")");
    text += QStringLiteral(": ") + message;
    // Only a null value is left out; an empty one still adds ": ". Name "n", message "too big",
    // value "7" give "Invalid argument (n): too big: 7".
    if (!invalidValue.isNull())
        text += QStringLiteral(": ") + invalidValue;
    return text.toStdString();
}

} // namespace

ArgumentError::ArgumentError(QString name, QString message, QString invalidValue)
    : std::invalid_argument(describe(name, message, invalidValue)), m_name(std::move(name)),
      m_message(std::move(message)), m_invalidValue(std::move(invalidValue)) {}

} // namespace qm
