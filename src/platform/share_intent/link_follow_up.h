#pragma once

#include <QCoroTask>
#include <QString>

namespace qm {

// What happens to a stored link afterwards: the backend's processing of a new entry and the first push of
// the link to the server. Both are plugged in by later services; until then nothing happens.
class LinkFollowUp {
public:
    virtual ~LinkFollowUp() = default;
    // True when processing of the entry started (which pushes the link itself).
    virtual QCoro::Task<bool> onEntryCreated(QString linkId) = 0;
    // True when the link reached the server.
    virtual QCoro::Task<bool> pushLinkToRemoteIfOnline(QString linkId) = 0;
};

// Does nothing (logged at debug level): no processing service and no server push exist yet.
class NoLinkFollowUp final : public LinkFollowUp {
public:
    QCoro::Task<bool> onEntryCreated(QString linkId) override;
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString linkId) override;
};

} // namespace qm
