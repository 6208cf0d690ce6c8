#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/database/tables/links_table.h"

#include <QString>

#include <optional>

namespace qm {

// Who decides a link's AI processing outcome: a final state on the server is never lost to a stale local
// "waiting" state, even where the conflict rule keeps the local row. States are compared trimmed and
// lower-cased; a missing state is neither waiting nor final.
class AiProcessingAuthority {
public:
    // "pending", "processing", "pending_reprocess".
    static bool isNonTerminalAiProcessingState(const std::optional<QString>& state);
    // "completed", "failed", "partial", "none".
    static bool isTerminalAiProcessingState(const std::optional<QString>& state);
    // "completed", "partial".
    static bool isSuccessfulAiProcessingState(const std::optional<QString>& state);
    static bool isPendingReprocess(const std::optional<QString>& state);
    // A local failure that the server has since processed successfully.
    static bool shouldHealFailedLocalFromRemote(const std::optional<QString>& localState,
                                                const std::optional<QString>& remoteState);
    // The local row still waits (not for re-processing) and the server's outcome is final.
    static bool shouldOverlayTerminalRemoteAi(const std::optional<QString>& localState,
                                              const std::optional<QString>& remoteState);

    // A pulled row whose server side never ran processing ("none", or no state) over a local outcome
    // ("completed", "partial", "failed"): the local outcome and its results stay. A link processed on this
    // device before the server had it (a guest's link taken over at sign-in) keeps them, since no push
    // carries them.
    static bool keepsLocalOutcome(const std::optional<QString>& localState,
                                  const std::optional<QString>& remoteState);
    // Writes the local outcome's own columns (state, time, model, error) into the pulled `row` when
    // keepsLocalOutcome says so.
    static void keepLocalOutcome(LinksCompanion& row, const LinkEntry& local,
                                 const std::optional<QString>& remoteState);
    // A local row that won its conflict (its edit waits for the server) while the server's processing outcome
    // is laid over it: what the person wrote stays as stored here (the title, a description of their own,
    // a chosen category and language, and the flag that marks their description), and only processing's own
    // results land. The push sends the local row as it was, and the row stays pending until that push is
    // confirmed, so a server value laid over the person's would be sent back over their edit by the next push.
    static void keepPendingLocalEdits(LinksCompanion& row, const LinkEntry& local);

    // The map the sync writes locally: a link waiting for re-processing keeps that state; a waiting link
    // whose server outcome is final takes the server's AI result fields that the server map carries (null
    // included), the title only when not locked; otherwise `merged` unchanged. Throws ProgrammingError when
    // the remote "ai_processing_state" is neither text nor null.
    static OrderedJsonObject overlayTerminalRemoteAiFields(const OrderedJsonObject& merged, bool titleLocked,
                                                           const std::optional<QString>& localState,
                                                           const OrderedJsonObject& remote);
};

} // namespace qm
