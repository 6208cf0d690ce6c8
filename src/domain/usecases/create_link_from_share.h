#pragma once

#include "domain/entities/link_entity.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace qm {

class Clock;
class LinkRepository;

// What the share intake hands over for one item it decided to save directly.
struct CreateLinkFromShareRequest {
    QString userId;                     // the signed-in user, or the guest
    std::optional<QString> workspaceId; // the capture workspace
    std::optional<QString> url;
    QString title; // never empty: the intake has its fallbacks
    std::optional<QString> description;
    QString sourceType;
    std::optional<QString> localMediaPath;
    std::optional<QString> originalFileName; // the name the shared file had
    std::optional<QString> contentHash; // nothing when none could be computed
    bool isPrivate = false;
};

// A new link was stored.
struct CreateLinkSaved {
    QString linkId;
    QString title;
};

// Nothing was stored: this link already has the item's content hash.
struct CreateLinkDuplicate {
    LinkEntity existing;
};

using CreateLinkFromShareResult = std::variant<CreateLinkSaved, CreateLinkDuplicate>;

// Stores a shared item as a new link unless its workspace already holds it, and returns as soon as the row
// is written: processing and the first push run afterwards, unawaited.
class CreateLinkFromShare {
public:
    // Takes a link id; answers whether something was done (the answer is not used for the push).
    using PushCallback = std::function<QCoro::Task<bool>(QString linkId)>;
    // Takes a link id; true when processing of the entry started (which pushes the link itself).
    using EntryCreatedCallback = std::function<QCoro::Task<bool>(QString linkId)>;

    // `links` and `clock` must outlive every call; `onEntryCreated` may be empty.
    CreateLinkFromShare(LinkRepository& links, PushCallback push, EntryCreatedCallback onEntryCreated,
                        Clock& clock);

    // Fails only when the new link cannot be saved (with the repository's error); then nothing runs later.
    QCoro::Task<CreateLinkFromShareResult> call(CreateLinkFromShareRequest request);

private:
    LinkRepository& m_links;
    PushCallback m_push;
    EntryCreatedCallback m_onEntryCreated;
    Clock& m_clock;
};

} // namespace qm
