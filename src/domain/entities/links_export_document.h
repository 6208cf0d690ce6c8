/*
 * Carries a whole links export in memory: who exported it, when and from which kind of app,
 * followed by the workspaces and the link records. The constructor moves in a filled Fields struct
 * and checks nothing, so whoever builds the document must supply sound values. After that the
 * getters give read-only access.
 */
#pragma once

#include "domain/entities/links_export_app_type.h"
#include "domain/entities/links_export_link_record.h"
#include "domain/entities/links_export_workspace_ref.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

// The content of a links export file. No value equality.
class LinksExportDocument {
public:
    struct Fields {
        QString schemaVersion;
        QDateTime exportedAt; // UTC
        std::optional<QString> username;
        std::optional<QString> userId;
        // A builder that leaves this unset gets mobile, so a web export would be reported as a
        // mobile one.
        LinksExportAppType appType = LinksExportAppType::mobile;
        QString applicationVersion;
        QList<LinksExportWorkspaceRef> workspaces;
        QList<LinksExportLinkRecord> links;
        // Links left out when the file was read or built (a date outside the years 0-9999).
        int skippedLinks = 0;
    };

    explicit LinksExportDocument(Fields fields) : m(std::move(fields)) {}

    const QString& schemaVersion() const { return m.schemaVersion; }
    const QDateTime& exportedAt() const { return m.exportedAt; }
    const std::optional<QString>& username() const { return m.username; }
    const std::optional<QString>& userId() const { return m.userId; }
    LinksExportAppType appType() const { return m.appType; }
    const QString& applicationVersion() const { return m.applicationVersion; }
    const QList<LinksExportWorkspaceRef>& workspaces() const { return m.workspaces; }
    const QList<LinksExportLinkRecord>& links() const { return m.links; }
    // Counts links that are missing from links(): 8 records with 2 skipped stand for 10 links.
    int skippedLinks() const { return m.skippedLinks; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
