#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class PreferenceStore;

// Whether a shared item is stored at once or opens the prefilled add-link editor; stored as its position.
enum class ShareBehaviour { directAdd = 0, showDialog = 1 };

// The share behaviour setting ("shareBehaviour"): absent or unknown values mean showDialog.
class ShareBehaviourNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString kPrefsKey = QStringLiteral("shareBehaviour");

    explicit ShareBehaviourNotifier(PreferenceStore& preferences, QObject* parent = nullptr);

    ShareBehaviour behaviour() const { return m_behaviour; }
    // Changes the state at once, then stores it; a failing store reaches the caller (state already set).
    void setBehaviour(ShareBehaviour behaviour);

    static ShareBehaviour read(const PreferenceStore& preferences);

Q_SIGNALS:
    void behaviourChanged();

private:
    PreferenceStore& m_preferences;
    ShareBehaviour m_behaviour;
};

// The default save workspace of the current user ("default_save_workspace_id_" + user id, the guest user
// id when nobody is signed in). Reading and writing fail quietly.
class DefaultSaveWorkspaceNotifier : public QObject {
    Q_OBJECT
public:
    using UserIdReader = std::function<std::optional<QString>()>;

    DefaultSaveWorkspaceNotifier(PreferenceStore& preferences, UserIdReader currentUserId,
                                 QObject* parent = nullptr);

    static QString prefsKey(const QString& userId);

    const std::optional<QString>& workspaceId() const { return m_workspaceId; }
    void setWorkspaceId(const std::optional<QString>& workspaceId);
    // Reads the stored choice again, for a change of user.
    void reload();

Q_SIGNALS:
    void workspaceIdChanged();

private:
    QString userKey() const;

    PreferenceStore& m_preferences;
    UserIdReader m_currentUserId;
    std::optional<QString> m_workspaceId;
};

} // namespace qm
