#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

struct YouTubeCaptionTrack;

// Choosing the caption track that matches the application language. Only the primary language counts:
// "zh_HK" and "zh" both want any "zh" or "zh-..." track.

// The primary language code of a tag ("pt-BR" gives "pt"); none unless it has two or three letters.
std::optional<QString> primaryLanguageCode(const QString& languageTag);

// Whether a track's language code belongs to the primary language ("zh-Hant" to "zh", "ptx" not to "pt").
bool matchesPrimaryLanguage(const QString& trackCode, const QString& primary);

// Of the manifest's tracks: the first manual track in the language, else the first auto-generated one,
// else the machine translation of the first track; none for an empty manifest or an unusable language.
std::optional<YouTubeCaptionTrack> pickCaptionTrack(const QList<YouTubeCaptionTrack>& tracks,
                                                    const QString& appLanguage);

// Of the player's caption tracks (JSON objects with "languageCode" and "baseUrl"): the first in the language,
// else a copy of the first one set to translate into it.
std::optional<QJsonObject> pickInnertubeTrack(const QJsonArray& tracks, const QString& appLanguage);

} // namespace qm
