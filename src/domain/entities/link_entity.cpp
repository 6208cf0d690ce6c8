/*
 * Makes changed copies of a link and derives what a list shows for it. Both copy methods edit a
 * copy of the fields and pass it to copyOf, which attaches the snapshot that readAs() returns.
 * Building the result with the public constructor instead would lose that snapshot, and an update
 * would then write the whole row.
 */
#include "domain/entities/link_entity.h"

#include "core/utils/unicode_text.h"
#include "domain/text_rules.h"

#include <QHashFunctions>

namespace qm {

using detail::replaceIfGiven;

LinkEntity LinkEntity::copyWith(const CopyWith& c) const {
    Fields f = m;
    // Field order matters: callers may rely on the getters being called in it.
    replaceIfGiven(f.url, c.url);
    replaceIfGiven(f.title, c.title);
    replaceIfGiven(f.description, c.description);
    replaceIfGiven(f.contentSummary, c.contentSummary);
    replaceIfGiven(f.categoryId, c.categoryId);
    replaceIfGiven(f.sourceType, c.sourceType);
    replaceIfGiven(f.localMediaPath, c.localMediaPath);
    replaceIfGiven(f.originalFileName, c.originalFileName);
    replaceIfGiven(f.aiTags, c.aiTags);
    replaceIfGiven(f.isFavorite, c.isFavorite);
    replaceIfGiven(f.isPrivate, c.isPrivate);
    replaceIfGiven(f.isRead, c.isRead);
    replaceIfGiven(f.readAt, c.readAt);
    replaceIfGiven(f.syncedAt, c.syncedAt);
    replaceIfGiven(f.updatedAt, c.updatedAt);
    replaceIfGiven(f.rawInformation, c.rawInformation);
    replaceIfGiven(f.aiProcessingState, c.aiProcessingState);
    replaceIfGiven(f.aiProcessedAt, c.aiProcessedAt);
    replaceIfGiven(f.aiModelUsed, c.aiModelUsed);
    replaceIfGiven(f.contentHash, c.contentHash);
    replaceIfGiven(f.contentFormat, c.contentFormat);
    replaceIfGiven(f.contentAccess, c.contentAccess);
    replaceIfGiven(f.extractedUrls, c.extractedUrls);
    replaceIfGiven(f.aiProcessingError, c.aiProcessingError);
    replaceIfGiven(f.bodyHash, c.bodyHash);
    replaceIfGiven(f.contentLanguage, c.contentLanguage);
    return copyOf(std::move(f));
}

LinkEntity LinkEntity::copyWithoutRemoteMedia() const {
    Fields f = m;
    // copyWith has no entry for this field, so clearing it needs a method of its own.
    f.remoteMediaPath.reset();
    return copyOf(std::move(f));
}

LinkEntity LinkEntity::copyOf(Fields fields) const {
    LinkEntity copy(std::move(fields));
    // The first copy snapshots this link's fields and later copies share that snapshot. When A is
    // copied to B and B to C, C.readAs() still gives A's fields, so the changes of both steps show
    // as differences.
    copy.m_readAs = m_readAs ? m_readAs : std::make_shared<const Fields>(m);
    return copy;
}

bool LinkEntity::isTeamLink() const {
    // A missing or empty workspace id counts as personal, and so does one equal to the user id.
    return m.workspaceId && !m.workspaceId->isEmpty() && *m.workspaceId != m.userId;
}

QString LinkEntity::listTitle() const {
    if (m.displayTitle) {
        // An overlay of nothing but whitespace trims to empty and falls through to the plain
        // title, which is returned untrimmed.
        const QString trimmed = unicodeTrimmed(*m.displayTitle);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return m.title;
}

bool LinkEntity::showsContentAccessNotice() const {
    if (!m.contentAccess)
        return false;
    const QString& access = *m.contentAccess;
    // The match is exact and case-sensitive; any other text shows no notice.
    return access == u"paywall" || access == u"blocked" || access == u"unavailable";
}

QString LinkEntity::toString() const {
    return QStringLiteral("LinkEntity(id: ") + m.id + QStringLiteral(", title: ") + m.title +
           QLatin1Char(')');
}

size_t qHash(const LinkEntity& link, size_t seed) noexcept {
    return qHash(link.id(), seed);
}

} // namespace qm
