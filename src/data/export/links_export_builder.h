#pragma once

#include "domain/entities/links_export_app_type.h"
#include "domain/entities/links_export_document.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

class LinkEntity;

// Turns saved links into the content of an export file.
class LinksExportBuilder {
public:
    struct Input {
        LinksExportAppType appType = LinksExportAppType::mobile;
        QString appVersion;
        QDateTime exportedAt;
        bool includePrivate = false;
        QList<LinkEntity> links;
        std::optional<QString> userId;
        std::optional<QString> username;
        QList<LinksExportWorkspaceRef> workspaces;
    };

    // Schema "1.0"; private links only with includePrivate; links without a URL are left out, URLs are
    // trimmed; times in UTC; empty content hashes and workspace ids are left out.
    static LinksExportDocument build(const Input& input);
};

} // namespace qm
