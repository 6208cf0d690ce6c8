#pragma once

#include "core/network/cancel_token.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

class MobileApiClient;
class MobileLinkRecord;

// The link actions of the link repository: copy and move to another workspace, a translation, the content
// language. Each forwards to the endpoint of the same kind; failures reach the caller unchanged
// (QuillmereApiException, MobileApiNotFoundException, type errors).
class MobileLinkActionsRemoteSource {
public:
    explicit MobileLinkActionsRemoteSource(std::shared_ptr<MobileApiClient> api);

    QCoro::Task<MobileLinkRecord> copyLink(QString linkId, std::optional<CancelToken> cancelToken,
                                           bool preservePrivate, QString targetWorkspaceId);
    QCoro::Task<MobileLinkRecord> moveLink(QString linkId, std::optional<CancelToken> cancelToken,
                                           bool preservePrivate, QString targetWorkspaceId);
    // The answer as a map; the caller reads "locale", "body_hash", "title", "content_summary",
    // "description" and "source_language".
    QCoro::Task<QJsonObject> requestTranslation(QString linkId, QString locale);
    QCoro::Task<void> setContentLanguage(QString linkId, std::optional<QString> languageCode);

private:
    std::shared_ptr<MobileApiClient> m_api;
};

} // namespace qm
