#pragma once

#include "data/database/tables/link_locale_texts_table.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class AppDatabase;

// The translated texts of links (`link_locale_texts`, one row per link and locale) as the link repository
// reads and writes them.
class LinkLocaleTextsStore {
public:
    static constexpr qsizetype kIdChunkSize = 400;

    explicit LinkLocaleTextsStore(AppDatabase& database) : m_db(database) {}

    // Stores the row of a map with "link_id", "locale", "body_hash", "title", "content_summary",
    // "description" and "source_language" (texts or null), replacing the row of the same link and locale.
    // Stores nothing when the link id, the locale or the body hash is empty.
    QCoro::Task<void> upsert(QJsonObject row);
    QCoro::Task<std::optional<LinkLocaleText>> find(QString linkId, QString locale);
    // The rows of the locale for these links, by link id.
    QCoro::Task<QHash<QString, LinkLocaleText>> forLinks(QString locale, QStringList linkIds);

    // The trimmed translated text for a list, or nothing: only in the "translated" mode, for a row whose
    // body hash is not empty and equals the one the translation was made for, and when the text is not
    // blank.
    static std::optional<QString> translatedListTitle(const std::optional<QString>& rowBodyHash,
                                                      const QString& mode,
                                                      const std::optional<QString>& overlayBodyHash,
                                                      const std::optional<QString>& text);

private:
    AppDatabase& m_db;
};

} // namespace qm
