/*
 * Forwards the two follow-up calls for a stored link to the entry creation service and to the push
 * callback, adding no state or error handling of its own.
 */
#include "data/processing/processing_link_follow_up.h"

#include "data/processing/entry_creation_service.h"

namespace qm {

ProcessingLinkFollowUp::ProcessingLinkFollowUp(EntryCreationService& entryCreation, Push push)
    : m_entryCreation(entryCreation), m_push(std::move(push)) {}

QCoro::Task<bool> ProcessingLinkFollowUp::onEntryCreated(QString linkId) {
    co_return co_await m_entryCreation.onEntryCreated(std::move(linkId));
}

QCoro::Task<bool> ProcessingLinkFollowUp::pushLinkToRemoteIfOnline(QString linkId) {
    // Without a callback the answer is false, the link not having been pushed.
    if (!m_push)
        co_return false;
    co_return co_await m_push(std::move(linkId));
}

} // namespace qm
