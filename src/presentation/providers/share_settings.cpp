/*
 * Keeps two share preferences in memory, backed by the preference store: what a share does, and
 * the default save workspace. Both setters change the value and signal first and store afterwards,
 * but a failing store differs: the behaviour setter lets the exception through, the workspace
 * setter swallows it. The workspace key depends on the current user, so reload() has to run after
 * a change of user.
 */
#include "presentation/providers/share_settings.h"

#include "core/storage/preference_store.h"
#include "domain/entities/user_entity.h"

namespace qm {

ShareBehaviourNotifier::ShareBehaviourNotifier(PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_behaviour(read(preferences)) {}

ShareBehaviour ShareBehaviourNotifier::read(const PreferenceStore& preferences) {
    try {
        // An absent entry counts as 1, so only a stored 0 gives directAdd; a stored 7 reads as
        // showDialog.
        return preferences.getInt(kPrefsKey).value_or(1) == 0 ? ShareBehaviour::directAdd
                                                              : ShareBehaviour::showDialog;
    } catch (const std::exception&) {
        return ShareBehaviour::showDialog;
    }
}

void ShareBehaviourNotifier::setBehaviour(ShareBehaviour behaviour) {
    if (m_behaviour != behaviour) {
        m_behaviour = behaviour;
        Q_EMIT behaviourChanged();
    }
    // Stored even when the value is unchanged, so setting it again retries a store that failed
    // before.
    m_preferences.setInt(kPrefsKey, static_cast<int>(behaviour));
    m_preferences.sync();
}

DefaultSaveWorkspaceNotifier::DefaultSaveWorkspaceNotifier(PreferenceStore& preferences,
                                                           UserIdReader currentUserId, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_currentUserId(std::move(currentUserId)) {
    reload();
}

QString DefaultSaveWorkspaceNotifier::prefsKey(const QString& userId) {
    return QStringLiteral("default_save_workspace_id_") + userId;
}

QString DefaultSaveWorkspaceNotifier::userKey() const {
    const std::optional<QString> user = m_currentUserId ? m_currentUserId() : std::nullopt;
    return prefsKey(user.value_or(kGuestUserId));
}

void DefaultSaveWorkspaceNotifier::reload() {
    std::optional<QString> stored;
    try {
        stored = m_preferences.getString(userKey());
    } catch (const std::exception&) {
        // An unreadable entry counts as no choice, so the previous user's workspace does not stay
        // in force.
        stored.reset();
    }
    if (stored != m_workspaceId) {
        m_workspaceId = stored;
        Q_EMIT workspaceIdChanged();
    }
}

void DefaultSaveWorkspaceNotifier::setWorkspaceId(const std::optional<QString>& workspaceId) {
    if (workspaceId != m_workspaceId) {
        m_workspaceId = workspaceId;
        Q_EMIT workspaceIdChanged();
    }
    try {
        if (workspaceId)
            m_preferences.setString(userKey(), *workspaceId);
        else
            m_preferences.remove(userKey());
        m_preferences.sync();
    } catch (const std::exception&) {
        // A lost default only sends the next capture to the personal workspace.
    }
}

} // namespace qm
