/*
 * Pairs a workspace's id with its name and compares by both.
 */
#pragma once

#include <QString>

namespace qm {

// A workspace named in a links export document.
class LinksExportWorkspaceRef {
public:
    LinksExportWorkspaceRef(QString id, QString name) : m_id(std::move(id)), m_name(std::move(name)) {}

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }

    friend bool operator==(const LinksExportWorkspaceRef& a, const LinksExportWorkspaceRef& b) {
        // The name counts too: the same id under a new name is a different reference, unlike
        // categories, which compare by id alone.
        return a.m_id == b.m_id && a.m_name == b.m_name;
    }

private:
    QString m_id;
    QString m_name;
};

size_t qHash(const LinksExportWorkspaceRef& ref, size_t seed = 0) noexcept;

} // namespace qm
