#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/team/team_dependencies.h"
#include "presentation/view_models/team/team_navigation.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace qm {

class ConnectivityState;
class LinkState;
class WorkspaceEntity;

// The sheet that moves a saved link into another workspace, or copies it there, through the server. The
// current workspace is never offered; a target that already holds the same content is blocked; a private
// link asks before it goes to a team; a file may be kept out of AI in the target. Offline the button is
// disabled and nothing is sent; each press sends one request.
class MoveCopyLinkViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the move or copy sheet")
    Q_PROPERTY(bool guest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool copy READ isCopy CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    // The drop-down: {id, label, team, disabled} choices, the chosen index and the closed box's label.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QString closedLabel READ closedLabel NOTIFY changed)
    Q_PROPERTY(bool closedIsTeam READ closedIsTeam NOTIFY changed)
    // "This link is already in …" while the target is blocked; empty otherwise.
    Q_PROPERTY(QString blockedNote READ blockedNote NOTIFY changed)
    Q_PROPERTY(bool fileCapture READ isFileCapture CONSTANT)
    Q_PROPERTY(bool keepOutOfAi READ keepOutOfAi WRITE setKeepOutOfAi NOTIFY changed)
    Q_PROPERTY(bool showPrivateWarning READ showPrivateWarning CONSTANT)
    Q_PROPERTY(bool online READ isOnline NOTIFY changed)
    Q_PROPERTY(bool submitting READ isSubmitting NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
public:
    struct Arguments {
        QString linkId;
        std::optional<QString> currentWorkspaceId;
        bool copy = false;
        bool isPrivate = false;
        std::optional<QString> sourceType;
    };

    MoveCopyLinkViewModel(MoveCopyLinkDependencies deps, TeamNavigation navigation, Arguments arguments,
                          QObject* parent = nullptr);
    ~MoveCopyLinkViewModel() override;

    bool isGuest() const;
    bool isCopy() const { return m_args.copy; }
    QString title() const;
    QString buttonLabel() const;
    QVariantList choices() const;
    int selectedIndex() const;
    QString closedLabel() const;
    bool closedIsTeam() const;
    QString blockedNote() const;
    bool isFileCapture() const;
    bool keepOutOfAi() const { return m_keepOutOfAi; }
    void setKeepOutOfAi(bool keep);
    bool showPrivateWarning() const { return m_args.isPrivate && !isFileCapture(); }
    bool isOnline() const;
    bool isSubmitting() const;
    bool canSubmit() const;
    // The blocked targets: target workspace id -> the id of the link with the same content there.
    const QHash<QString, QString>& blockedTargets() const { return m_blocked; }
    // The target the button would use, if any.
    std::optional<QString> preferredTarget() const;

    Q_INVOKABLE void choose(const QString& workspaceId);
    Q_INVOKABLE void submit();
    // Aborts a running request and closes the sheet without a result.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    // The sheet closes; `succeeded` after a move or copy went through.
    void finished(bool succeeded);

private:
    QList<WorkspaceEntity> options() const;
    std::optional<WorkspaceEntity> findWorkspace(const QString& id) const;
    QString workspaceName(const std::optional<WorkspaceEntity>& workspace) const;
    QCoro::Task<void> refreshBlocked();
    QCoro::Task<void> run(QString targetId);
    void showAlready(const std::optional<WorkspaceEntity>& target, const std::optional<QString>& existingId);

    MoveCopyLinkDependencies m_deps;
    ConnectivityState& m_connectivity;
    TeamNavigation m_navigation;
    Arguments m_args;
    std::shared_ptr<LinkState> m_link;
    std::optional<QString> m_selected;
    QHash<QString, QString> m_blocked;
    std::optional<QString> m_blockedHash;
    bool m_keepOutOfAi = false;
};

} // namespace qm
