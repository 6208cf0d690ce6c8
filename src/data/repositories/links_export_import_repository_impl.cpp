/*
 * Sends a links import one of two ways: a guest's document goes to the local applier, a signed-in
 * user's to the remote source. On the signed-in path the document is filtered before the request,
 * and the number of links taken out is carried past the call and added to the summary that comes
 * back.
 */
#include "data/repositories/links_export_import_repository_impl.h"

#include "core/errors/programming_error.h"
#include "core/utils/ordered_json_object.h"
#include "core/utils/web_url_policy.h"
#include "data/export/links_import_guest_applier.h"
#include "data/remote/link_actions_import_remote_source.h"
#include "domain/argument_error.h"

#include <QJsonArray>

namespace qm {

namespace {

// The document without links whose URL is no web address, and how many were taken out.
std::pair<OrderedJsonObject, int> withWebLinksOnly(const QJsonObject& document) {
    OrderedJsonObject ordered(document);
    const QJsonValue links = document.value(QLatin1String("links"));
    // Without a "links" array there is nothing to filter, so the document passes through whole
    // with a count of 0.
    if (!links.isArray())
        return {ordered, 0};
    QJsonArray kept;
    int removed = 0;
    for (const QJsonValue& link : links.toArray()) {
        const QJsonValue url = link.toObject().value(QLatin1String("url"));
        // Only an object whose url is a string that fails the check is dropped; entries of another
        // shape stay in. Trimming serves the check alone, so a kept link keeps its url text as
        // given.
        if (link.isObject() && url.isString() && !isSafeWebUrl(url.toString().trimmed())) {
            ++removed;
            continue;
        }
        kept.append(link);
    }
    ordered.insert(QStringLiteral("links"), kept);
    return {ordered, removed};
}

} // namespace

LinksExportImportRepositoryImpl::LinksExportImportRepositoryImpl(
    std::shared_ptr<LinksImportRemoteSource> remote, std::unique_ptr<LinksImportGuestApplier> guestApplier)
    : m_remote(std::move(remote)), m_guestApplier(std::move(guestApplier)) {}

// Defined here because the unique_ptr member needs the complete applier type, which the header
// only forward-declares.
LinksExportImportRepositoryImpl::~LinksExportImportRepositoryImpl() = default;

QCoro::Task<LinksImportSummary> LinksExportImportRepositoryImpl::importGuest(LinksExportDocument document,
                                                                             QString workspaceId,
                                                                             QString userId) {
    co_return co_await m_guestApplier->apply(std::move(document), workspaceId, userId);
}

QCoro::Task<LinksImportSummary>
LinksExportImportRepositoryImpl::importSignedIn(bool processPrivate, std::optional<QString> workspaceId,
                                                SignedInImportSource source) {
    if (!m_remote)
        throw ProgrammingError("LinksImportRemoteSource required for signed-in import");
    // An empty URL counts as none, both in the check below and in the request.
    const bool hasUrl = source.sourceUrl && !source.sourceUrl->isEmpty();
    if (!source.exportDocument && !hasUrl)
        throw ArgumentError(QStringLiteral("sourceUrl"), QStringLiteral("Provide sourceUrl and/or export"));
    std::optional<OrderedJsonObject> document;
    int refused = 0;
    if (source.exportDocument) {
        auto [kept, removed] = withWebLinksOnly(*source.exportDocument);
        document = std::move(kept);
        refused = removed;
    }
    const std::optional<QString> sourceUrl = hasUrl ? source.sourceUrl : std::nullopt;
    const LinksImportSummary summary =
        co_await m_remote->importLinks(document, processPrivate, sourceUrl, workspaceId);
    // The server never saw the refused links, so its count lacks them: 2 refused here and 1
    // skipped there give 3.
    LinksImportSummary::Fields fields = summary.fields();
    fields.skipped += refused;
    co_return LinksImportSummary(fields);
}

} // namespace qm
