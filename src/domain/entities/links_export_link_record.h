/*
 * Holds one exported link as a value that is compared and hashed by content, since the record has
 * no id of its own. The constructor moves in a filled Fields struct without checking it.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

// One link of a links export document.
class LinksExportLinkRecord {
public:
    struct Fields {
        QString url;
        QString title;
        bool isPrivate = false;
        bool isFavorite = false;
        QDateTime createdAt; // UTC
        QDateTime updatedAt; // UTC
        std::optional<QString> contentHash;
        std::optional<QString> workspaceId;
    };

    explicit LinksExportLinkRecord(Fields fields) : m(std::move(fields)) {}

    const QString& url() const { return m.url; }
    const QString& title() const { return m.title; }
    bool isPrivate() const { return m.isPrivate; }
    bool isFavorite() const { return m.isFavorite; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const QDateTime& updatedAt() const { return m.updatedAt; }
    const std::optional<QString>& contentHash() const { return m.contentHash; }
    const std::optional<QString>& workspaceId() const { return m.workspaceId; }
    const Fields& fields() const { return m; }

    // Equal in all eight fields; times compare as instants, whatever their zone.
    friend bool operator==(const LinksExportLinkRecord& a, const LinksExportLinkRecord& b) {
        // 10:00 UTC equals 12:00 at UTC+2. An absent contentHash or workspaceId differs from one
        // that is present but empty.
        return a.m.url == b.m.url && a.m.title == b.m.title && a.m.isPrivate == b.m.isPrivate &&
               a.m.isFavorite == b.m.isFavorite && a.m.createdAt == b.m.createdAt &&
               a.m.updatedAt == b.m.updatedAt && a.m.contentHash == b.m.contentHash &&
               a.m.workspaceId == b.m.workspaceId;
    }

private:
    Fields m;
};

// Times are hashed as milliseconds since the epoch, to agree with equality. An absent contentHash
// or workspaceId hashes like an empty one although equality tells them apart; that costs only a
// collision.
size_t qHash(const LinksExportLinkRecord& record, size_t seed = 0) noexcept;

} // namespace qm
