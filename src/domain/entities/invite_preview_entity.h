#pragma once

#include <QString>

#include <optional>

namespace qm {

// What an invite token leads to, read before joining. A full team cannot be joined.
class InvitePreviewEntity {
public:
    struct Fields {
        QString teamName; // empty when the server sent none
        std::optional<QString> inviterDisplayName;
        int memberCount = 0;
        bool isFull = false;
    };

    explicit InvitePreviewEntity(Fields fields) : m(std::move(fields)) {}

    const QString& teamName() const { return m.teamName; }
    const std::optional<QString>& inviterDisplayName() const { return m.inviterDisplayName; }
    int memberCount() const { return m.memberCount; }
    bool isFull() const { return m.isFull; }
    const Fields& fields() const { return m; }

    friend bool operator==(const InvitePreviewEntity& a, const InvitePreviewEntity& b) {
        return a.m.teamName == b.m.teamName && a.m.inviterDisplayName == b.m.inviterDisplayName &&
               a.m.memberCount == b.m.memberCount && a.m.isFull == b.m.isFull;
    }

private:
    Fields m;
};

size_t qHash(const InvitePreviewEntity& preview, size_t seed = 0) noexcept;

} // namespace qm
