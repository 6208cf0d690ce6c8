#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qm::detail {

// Names of an enumeration's values, indexed by the value.
template <typename E, std::size_t N> struct EnumNames {
    const char* typeName;
    std::array<const char*, N> valueNames;

    QString nameOf(E value) const { return QString::fromLatin1(valueNames.at(std::size_t(value))); }
    // "<Type>.<value>"
    QString toString(E value) const {
        return QString::fromLatin1(typeName) + QLatin1Char('.') + nameOf(value);
    }
    // The value whose name equals `name` exactly (case matters).
    std::optional<E> fromName(const QString& name) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (name == QLatin1String(valueNames[i]))
                return E(i);
        }
        return std::nullopt;
    }
};

} // namespace qm::detail
