/*
 * Passes each link action on to the shared mobile API client and awaits its answer. Nothing is
 * remembered between calls, and with no try block here an exception from the client leaves through
 * the awaiting caller.
 */
#include "data/remote/link_actions_remote_source.h"

#include "core/models/mobile_link_record.h"
#include "core/network/mobile_api_client.h"

namespace qm {

MobileLinkActionsRemoteSource::MobileLinkActionsRemoteSource(std::shared_ptr<MobileApiClient> api)
    : m_api(std::move(api)) {}

QCoro::Task<MobileLinkRecord> MobileLinkActionsRemoteSource::copyLink(QString linkId,
                                                                      std::optional<CancelToken> cancelToken,
                                                                      bool preservePrivate,
                                                                      QString targetWorkspaceId) {
    // The target workspace comes second for the client but last in this method; both ids are
    // QString, so swapping them would still compile. An absent cancel token becomes a
    // default-constructed one, because the client is handed a token in either case.
    co_return co_await m_api->copyLink(std::move(linkId), std::move(targetWorkspaceId), preservePrivate,
                                       cancelToken.value_or(CancelToken()));
}

QCoro::Task<MobileLinkRecord> MobileLinkActionsRemoteSource::moveLink(QString linkId,
                                                                      std::optional<CancelToken> cancelToken,
                                                                      bool preservePrivate,
                                                                      QString targetWorkspaceId) {
    // Same argument reordering and token default as in copyLink; only the client call differs.
    co_return co_await m_api->moveLink(std::move(linkId), std::move(targetWorkspaceId), preservePrivate,
                                       cancelToken.value_or(CancelToken()));
}

QCoro::Task<QJsonObject> MobileLinkActionsRemoteSource::requestTranslation(QString linkId, QString locale) {
    co_return co_await m_api->postLinkTranslation(std::move(linkId), std::move(locale));
}

QCoro::Task<void> MobileLinkActionsRemoteSource::setContentLanguage(QString linkId,
                                                                    std::optional<QString> languageCode) {
    // An empty optional is forwarded as it is, so the client can tell no language from an empty
    // code.
    co_await m_api->postLinkLanguage(std::move(linkId), std::move(languageCode));
}

} // namespace qm
