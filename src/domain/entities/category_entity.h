/*
 * Holds one category as a value: the constructor moves in a filled Fields struct, and the string
 * getters return references into it, valid only while the entity lives.
 */
#pragma once

#include <QString>

#include <optional>

namespace qm {

// A topic that a link may carry; the catalogue categories have no workspace.
class CategoryEntity {
public:
    struct Fields {
        QString id;
        std::optional<QString> workspaceId;
        QString name;
        std::optional<QString> color;
        std::optional<QString> icon;
        int linkCount = 0;
    };

    explicit CategoryEntity(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const std::optional<QString>& workspaceId() const { return m.workspaceId; }
    const QString& name() const { return m.name; }
    const std::optional<QString>& color() const { return m.color; }
    const std::optional<QString>& icon() const { return m.icon; }
    int linkCount() const { return m.linkCount; }
    const Fields& fields() const { return m; }

    // Two values with the same id are equal even when name, color or linkCount differ, so this
    // comparison cannot reveal an edit.
    friend bool operator==(const CategoryEntity& a, const CategoryEntity& b) { return a.m.id == b.m.id; }
    QString toString() const;

private:
    Fields m;
};

size_t qHash(const CategoryEntity& category, size_t seed = 0) noexcept;

} // namespace qm
