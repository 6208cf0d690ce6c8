/*
 * Implements two message interfaces by forwarding to the current catalogue, so code that knows
 * only those interfaces still gets localised wording. The methods share no stored state: each one
 * goes through catalog() and returns its own QString.
 */
#include "presentation/helpers/catalog_messages.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

namespace qm {

namespace {
// Looked up anew at each call; callers use the reference only within their own return statement
// and do not keep it.
const AppLocalizations& catalog() {
    return L10n::instance().current();
}
} // namespace

QString CatalogMessages::linkShareFailed() const { return catalog().linkShareFailed(); }
QString CatalogMessages::linkShareExportHeadingUrl() const { return catalog().linkShareExportHeadingUrl(); }
QString CatalogMessages::linkShareExportHeadingSummary() const { return catalog().linkShareExportHeadingSummary(); }
QString CatalogMessages::linkShareExportHeadingContent() const { return catalog().linkShareExportHeadingContent(); }
QString CatalogMessages::linkShareExportHeadingExtractedUrls() const {
    return catalog().linkShareExportHeadingExtractedUrls();
}

QString CatalogMessages::teamInviteEmailSubject(const QString& teamName, const QString& productName) const {
    return catalog().teamInviteEmailSubject(teamName, productName);
}
QString CatalogMessages::teamInviteShareMessage(const QString& teamName, const QString& productName,
                                                const QString& link) const {
    return catalog().teamInviteShareMessage(teamName, productName, link);
}
QString CatalogMessages::teamInviteEmailHello() const { return catalog().teamInviteEmailHello(); }
// The sender precedes the link here, whereas the share message takes the link third. All are
// QStrings, so the compiler would not notice two of them swapped.
QString CatalogMessages::teamInviteEmailBody(const QString& teamName, const QString& productName,
                                             const QString& sender, const QString& link) const {
    return catalog().teamInviteEmailBody(teamName, productName, sender, link);
}

} // namespace qm
