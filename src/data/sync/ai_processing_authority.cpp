/*
 * Settles, field by field, whether the local or the server's AI processing result survives when a
 * pulled link meets a stored one. Small predicates sort the states into groups, and the merging
 * methods build on them, working either on a database row about to be written or on a JSON map.
 * There is no shared state: the row methods change the row they are given, and the map method
 * returns a copy.
 */
#include "data/sync/ai_processing_authority.h"

#include "core/errors/programming_error.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing state becomes an empty text, the same as a blank one; " Completed " becomes
// "completed".
QString normalized(const std::optional<QString>& state) {
    return state ? state->trimmed().toLower() : QString();
}

// Just the state is normalized, so the listed values must already be lower-case and trimmed. Whole
// texts are compared: "pending_reprocess" does not match "pending".
bool isOneOf(const std::optional<QString>& state, std::initializer_list<QStringView> states) {
    if (!state)
        return false;
    const QString value = normalized(state);
    return std::find(states.begin(), states.end(), QStringView(value)) != states.end();
}

} // namespace

bool AiProcessingAuthority::isNonTerminalAiProcessingState(const std::optional<QString>& state) {
    return isOneOf(state, {u"pending", u"processing", u"pending_reprocess"});
}

bool AiProcessingAuthority::isTerminalAiProcessingState(const std::optional<QString>& state) {
    return isOneOf(state, {u"completed", u"failed", u"partial", u"none"});
}

bool AiProcessingAuthority::isSuccessfulAiProcessingState(const std::optional<QString>& state) {
    return isOneOf(state, {u"completed", u"partial"});
}

bool AiProcessingAuthority::isPendingReprocess(const std::optional<QString>& state) {
    return isOneOf(state, {u"pending_reprocess"});
}

// A local "failed" gives way to a remote "partial", but not to "none", which is final without
// being a success.
bool AiProcessingAuthority::shouldHealFailedLocalFromRemote(const std::optional<QString>& localState,
                                                            const std::optional<QString>& remoteState) {
    return isOneOf(localState, {u"failed"}) && isSuccessfulAiProcessingState(remoteState);
}

// A local "failed" stays against a blank remote state, but not against "pending", where the server
// has work under way.
bool AiProcessingAuthority::keepsLocalOutcome(const std::optional<QString>& localState,
                                              const std::optional<QString>& remoteState) {
    return isOneOf(localState, {u"completed", u"partial", u"failed"}) &&
           (!remoteState || normalized(remoteState).isEmpty() || isOneOf(remoteState, {u"none"}));
}

void AiProcessingAuthority::keepLocalOutcome(LinksCompanion& row, const LinkEntry& local,
                                             const std::optional<QString>& remoteState) {
    if (!keepsLocalOutcome(local.aiProcessingState, remoteState))
        return;
    // The four columns move together, so the row does not pair one run's state with another run's
    // time, model or error.
    row.aiProcessingState = local.aiProcessingState;
    row.aiProcessedAt = Value<QDateTime>::fromOptional(local.aiProcessedAt);
    row.aiModelUsed = Value<QString>::fromOptional(local.aiModelUsed);
    row.aiProcessingError = Value<QString>::fromOptional(local.aiProcessingError);
}

// "pending_reprocess" counts as waiting, so it has to be excluded separately.
bool AiProcessingAuthority::shouldOverlayTerminalRemoteAi(const std::optional<QString>& localState,
                                                          const std::optional<QString>& remoteState) {
    return isNonTerminalAiProcessingState(localState) && !isPendingReprocess(localState) &&
           isTerminalAiProcessingState(remoteState);
}

void AiProcessingAuthority::keepPendingLocalEdits(LinksCompanion& row, const LinkEntry& local) {
    row.title = local.title;
    row.contentEdited = local.contentEdited;
    // Without the edited flag the description is not the person's own, so the pulled one stays in
    // the row. An absent category or blank language below likewise leaves the pulled value.
    if (local.contentEdited)
        row.description = Value<QString>::fromOptional(local.description);
    if (local.categoryId)
        row.categoryId = *local.categoryId;
    if (local.contentLanguage && !local.contentLanguage->trimmed().isEmpty())
        row.contentLanguage = *local.contentLanguage;
}

OrderedJsonObject
AiProcessingAuthority::overlayTerminalRemoteAiFields(const OrderedJsonObject& merged, bool titleLocked,
                                                     const std::optional<QString>& localState,
                                                     const OrderedJsonObject& remote) {
    const QJsonValue stateValue = remote.value(u"ai_processing_state");
    std::optional<QString> remoteState;
    if (stateValue.isString())
        remoteState = stateValue.toString();
    else if (!stateValue.isNull() && !stateValue.isUndefined())
        throw ProgrammingError("ai_processing_state must be text or null");

    // Comes after the type check above, so a malformed remote state throws even for a link waiting
    // for re-processing.
    if (isPendingReprocess(localState)) {
        OrderedJsonObject copy = merged;
        copy.insert(u"ai_processing_state"_s, u"pending_reprocess"_s);
        return copy;
    }
    if (!shouldOverlayTerminalRemoteAi(localState, remoteState))
        return merged;
    OrderedJsonObject copy = merged;
    static const QString fields[] = {
        u"ai_processing_state"_s, u"ai_processed_at"_s, u"ai_model_used"_s,    u"title"_s,  u"description"_s,
        u"content_summary"_s,     u"category_id"_s,     u"content_language"_s, u"ai_tags"_s};
    for (const QString& field : fields) {
        if (field == u"title"_s && titleLocked)
            continue;
        // Tests for the key, not the value: a remote null clears the merged field, while an absent
        // key leaves it alone.
        if (remote.contains(field))
            copy.insert(field, remote.value(field));
    }
    return copy;
}

} // namespace qm
