/*
 * Reads the JSON that a video page embeds in one script element and turns it into a flat record.
 * fromPage finds the script by its id, walks down four nested objects to the video's item and
 * hands that to recordOf. The helpers signal an unusable kind of value by throwing
 * UnexpectedShape, which fromPage catches and answers with no record, so the exception does not
 * leave these functions. Missing optional parts just leave their fields unset.
 */
#include "data/remote/video/tiktok_rehydration_data.h"

#include "data/remote/video/html_script_element.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace {

const QString kScriptId = QStringLiteral("__UNIVERSAL_DATA_FOR_REHYDRATION__");

// Data of another shape than the page normally has.
struct UnexpectedShape {};

// A missing key gives an undefined value, which is no object either, so absence and a wrong kind
// both throw.
QJsonObject objectMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        throw UnexpectedShape{};
    return value.toObject();
}

// A text member that may be missing or null; any other kind is unexpected.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw UnexpectedShape{};
    return value.toString();
}

// Unlike optionalText this keeps a JSON null as a value and accepts every kind, so whoever prints
// it has to deal with null.
std::optional<QJsonValue> optionalValue(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return std::nullopt;
    return value;
}

// Missing or oddly shaped containers give no address, but a "Url" that is neither text, null nor
// missing throws and so costs the whole record.
std::optional<QString> subtitleAddress(const QJsonObject& item) {
    const QJsonValue video = item.value(QStringLiteral("video"));
    if (!video.isObject())
        return std::nullopt;
    const QJsonValue infos = video.toObject().value(QStringLiteral("subtitleInfos"));
    if (!infos.isArray() || infos.toArray().isEmpty())
        return std::nullopt;
    const QJsonArray list = infos.toArray();
    for (const QJsonValue& entry : list) {
        if (!entry.isObject())
            continue;
        const QJsonObject info = entry.toObject();
        const QString language = info.value(QStringLiteral("LanguageCode")).toString();
        if (language != QStringLiteral("en-US") && language != QStringLiteral("en"))
            continue;
        if (auto url = optionalText(info, QStringLiteral("Url")); url && !url->isEmpty())
            return url;
        // Only the first English entry is tried. When its address is missing or empty, the search
        // stops and the first entry of the list is used, whatever its language.
        break;
    }
    if (!list.first().isObject())
        return std::nullopt;
    auto url = optionalText(list.first().toObject(), QStringLiteral("Url"));
    if (url && url->isEmpty())
        return std::nullopt;
    return url;
}

TikTokRehydrationData recordOf(const QJsonObject& item) {
    TikTokRehydrationData record;
    record.description = optionalText(item, QStringLiteral("desc"));
    // An author, stats or challenges member of another kind is treated as absent and does not
    // discard the record; a wrong kind of nickname or uniqueId inside the author does.
    const QJsonValue author = item.value(QStringLiteral("author"));
    if (author.isObject()) {
        record.creator = optionalText(author.toObject(), QStringLiteral("nickname"));
        record.creatorId = optionalText(author.toObject(), QStringLiteral("uniqueId"));
    }
    const QJsonValue stats = item.value(QStringLiteral("stats"));
    if (stats.isObject()) {
        record.views = optionalValue(stats.toObject(), QStringLiteral("playCount"));
        record.likes = optionalValue(stats.toObject(), QStringLiteral("diggCount"));
        record.commentCount = optionalValue(stats.toObject(), QStringLiteral("commentCount"));
    }
    const QJsonValue challenges = item.value(QStringLiteral("challenges"));
    if (challenges.isArray()) {
        QStringList tags;
        for (const QJsonValue& challenge : challenges.toArray()) {
            // toObject() gives an empty object for an entry of another kind, so such entries have
            // no title and drop out here.
            const QJsonValue title = challenge.toObject().value(QStringLiteral("title"));
            if (title.isString() && !title.toString().isEmpty())
                tags.append(u'#' + title.toString());
        }
        if (!tags.isEmpty())
            record.tags = tags;
    }
    record.subtitleUrl = subtitleAddress(item);
    return record;
}

} // namespace

std::optional<TikTokRehydrationData> TikTokRehydrationData::fromPage(const QByteArray& page) {
    for (const HtmlScriptElement& script : HtmlScriptElement::allIn(page)) {
        if (script.id != kScriptId)
            continue;
        // The first script with the id decides: when its text is not a JSON object, later scripts
        // are not looked at.
        const QJsonDocument document = QJsonDocument::fromJson(script.text.trimmed().toUtf8());
        if (!document.isObject())
            return std::nullopt;
        try {
            const QJsonObject item =
                objectMember(objectMember(objectMember(objectMember(document.object(),
                                                                    QStringLiteral("__DEFAULT_SCOPE__")),
                                                       QStringLiteral("webapp.video-detail")),
                                          QStringLiteral("itemInfo")),
                             QStringLiteral("itemStruct"));
            return recordOf(item);
        } catch (const UnexpectedShape&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace qm
