#pragma once

#include "core/utils/link_share_messages.h"
#include "core/utils/team_invite_link.h"

namespace qm {

// The link-sharing and team-invite texts, read from the catalogue of the current interface language at the
// moment they are asked for, so a language change applies to the next share.
class CatalogMessages final : public LinkShareMessages, public TeamInviteMessages {
public:
    QString linkShareFailed() const override;
    QString linkShareExportHeadingUrl() const override;
    QString linkShareExportHeadingSummary() const override;
    QString linkShareExportHeadingContent() const override;
    QString linkShareExportHeadingExtractedUrls() const override;

    QString teamInviteEmailSubject(const QString& teamName, const QString& productName) const override;
    QString teamInviteShareMessage(const QString& teamName, const QString& productName,
                                   const QString& link) const override;
    QString teamInviteEmailHello() const override;
    QString teamInviteEmailBody(const QString& teamName, const QString& productName, const QString& sender,
                                const QString& link) const override;
};

} // namespace qm
