#include "domain/usecases/create_link_from_share.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "domain/entities/link_processing_state.h"
#include "domain/repositories/link_repository.h"

#include <QUuid>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("CreateLinkFromShare");

// Any failure of the lookup (storage, several matches, anything else) means "no known duplicate": the
// share must not be lost because the check could not run.
QCoro::Task<std::optional<LinkEntity>> findDuplicate(LinkRepository& links, QString contentHash,
                                                     QString userId, std::optional<QString> workspaceId) {
    try {
        co_return co_await links.findByContentHash(contentHash, userId, workspaceId);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Runs detached after the call has returned. Private items never go to processing. When processing does
// not start (no consent, offline, or a failure) the link is pushed as it is. Nothing here may escape: a
// failed push is logged like any other uncaught background failure.
QCoro::Task<void> followUp(QString linkId, bool isPrivate, CreateLinkFromShare::PushCallback push,
                           CreateLinkFromShare::EntryCreatedCallback onEntryCreated) {
    try {
        if (!isPrivate && onEntryCreated) {
            bool processingStarted = false;
            try {
                processingStarted = co_await onEntryCreated(linkId);
            } catch (...) {
                processingStarted = false;
            }
            if (processingStarted)
                co_return;
        }
        co_await push(linkId);
    } catch (...) {
        AppLogger::error(QStringLiteral("Push after share failed for ") + linkId, kLogTag,
                         {.error = std::current_exception()});
    }
}

} // namespace

CreateLinkFromShare::CreateLinkFromShare(LinkRepository& links, PushCallback push,
                                         EntryCreatedCallback onEntryCreated, Clock& clock)
    : m_links(links), m_push(std::move(push)), m_onEntryCreated(std::move(onEntryCreated)), m_clock(clock) {}

QCoro::Task<CreateLinkFromShareResult> CreateLinkFromShare::call(CreateLinkFromShareRequest request) {
    if (request.contentHash) {
        auto duplicate =
            co_await findDuplicate(m_links, *request.contentHash, request.userId, request.workspaceId);
        if (duplicate)
            co_return CreateLinkDuplicate{std::move(*duplicate)};
    }

    const QDateTime now = m_clock.now().toLocalTime();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    LinkEntity link({
        .id = id,
        .userId = request.userId,
        .workspaceId = request.workspaceId,
        .url = request.url,
        .title = request.title,
        .description = request.description,
        .sourceType = request.sourceType,
        .localMediaPath = request.localMediaPath,
        .originalFileName = request.originalFileName,
        .isFavorite = false,
        .isPrivate = request.isPrivate,
        .isRead = false,
        .createdAt = now,
        .updatedAt = now,
        .aiProcessingState = LinkProcessingState::pending,
        .contentHash = request.contentHash,
    });
    co_await m_links.saveLink(std::move(link));

    // Deliberately not awaited: the caller reports the saved item at once.
    followUp(id, request.isPrivate, m_push, m_onEntryCreated);

    co_return CreateLinkSaved{id, request.title};
}

} // namespace qm
