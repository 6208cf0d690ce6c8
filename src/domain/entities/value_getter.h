#pragma once

#include <functional>
#include <optional>

namespace qm {

// A copyWith argument for a nullable field: when given, copyWith calls it once and stores what it returns,
// which may be nothing, so that a field can be set back to null. An empty function means "keep the field".
template <typename T> using ValueGetter = std::function<std::optional<T>()>;

// A getter that always yields `value`, e.g. valueGetter<QString>(std::nullopt) to clear a field.
template <typename T> ValueGetter<T> valueGetter(std::optional<T> value) {
    return [value = std::move(value)] { return value; };
}

namespace detail {

template <typename T> void replaceIfGiven(T& field, const std::optional<T>& value) {
    if (value)
        field = *value;
}

template <typename T> void replaceIfGiven(std::optional<T>& field, const ValueGetter<T>& getter) {
    if (getter)
        field = getter();
}

} // namespace detail
} // namespace qm
