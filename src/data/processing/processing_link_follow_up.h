#pragma once

#include "platform/share_intent/link_follow_up.h"

#include <functional>

namespace qm {

class EntryCreationService;

// Hands a stored link to entry creation (the backend's processing) and pushes it to the server when
// processing did not start.
class ProcessingLinkFollowUp final : public LinkFollowUp {
public:
    using Push = std::function<QCoro::Task<bool>(QString)>;

    // `push` empty: nothing is pushed (no server side yet).
    ProcessingLinkFollowUp(EntryCreationService& entryCreation, Push push);

    QCoro::Task<bool> onEntryCreated(QString linkId) override;
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString linkId) override;

private:
    EntryCreationService& m_entryCreation;
    Push m_push;
};

} // namespace qm
