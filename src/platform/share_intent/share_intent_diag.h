#pragma once

#include <QString>

#include <optional>

namespace qm {

// The share intake's log helpers.
class ShareIntentDiag {
public:
    static inline const QString kTag = QStringLiteral("ShareIntentService");

    ShareIntentDiag() = delete;

    // The message, and on a new line the detail when there is one.
    static void log(const QString& message, const QString& detail = {}, const QString& tag = kTag);
    // The trimmed text, "(empty)" when empty, cut to `max` characters with a final "…".
    static QString clip(const std::optional<QString>& text, int max = 120);
};

} // namespace qm
