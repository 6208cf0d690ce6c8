#pragma once

#include "presentation/view_models/team/move_copy_link_view_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace qm {

class JoinTeamViewModel;
class QrScanViewModel;
class WorkspaceSwitcherViewModel;

// How the sheets' view models are made, over the running application's services.
struct TeamSheetsDependencies {
    // Whether the user is a guest; a throw counts as a guest.
    std::function<bool()> isGuest;
    std::function<WorkspaceSwitcherViewModel*()> workspaceSwitcher;
    std::function<MoveCopyLinkViewModel*(MoveCopyLinkViewModel::Arguments arguments)> moveCopyLink;
    std::function<JoinTeamViewModel*(bool cameraAvailable)> joinTeam;
    std::function<QrScanViewModel*()> qrScan;
};

// Opens the sheets and dialogs of the team flow over the application window, each with a view model of
// its own that goes with the popup: the workspace switcher (whose "Join team" opens the join dialog once it
// has closed), the move or copy sheet, the join dialog, the QR invite sheet and the QR scan sheet. Nothing
// opens for a guest, nor without the makers (the inert form). QML reads the running application's instance
// as the singleton TeamSheets.
class TeamSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("presentation/view_models/team/join_team_view_model.h")
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
public:
    // Without makers in `deps` the sheets are the inert form.
    explicit TeamSheets(TeamSheetsDependencies deps, QObject* parent = nullptr);
    ~TeamSheets() override;

    static TeamSheets* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool cameraAvailable() const;

    // The QML forms: each returns at once.
    Q_INVOKABLE void openWorkspaceSwitcher();
    // `copy` false moves the link. moveCopyFinished reports the outcome.
    Q_INVOKABLE void openMoveCopyLink(const QString& linkId, const QString& currentWorkspaceId, bool copy,
                                      bool isPrivate, const QString& sourceType);
    Q_INVOKABLE void openJoinTeamDialog();
    Q_INVOKABLE void openQrInvite(const QString& link, const QString& teamName);
    // The join dialog's scan: the token read goes back to `join` while it still exists.
    Q_INVOKABLE void openQrScanFor(qm::JoinTeamViewModel* join);

    // The C++ forms complete when the popup has closed.
    QCoro::Task<void> showWorkspaceSwitcherSheet();
    // True after a successful move or copy.
    QCoro::Task<bool> showMoveCopyLinkSheet(QString linkId, QString currentWorkspaceId, bool copy, bool isPrivate,
                                            QString sourceType);
    QCoro::Task<void> showJoinTeamDialog();
    QCoro::Task<void> showQrInviteSheet(QString link, QString teamName);
    // The token read, or none when the sheet closed without one.
    QCoro::Task<std::optional<QString>> showQrScanSheet();

Q_SIGNALS:
    void moveCopyFinished(const QString& linkId, bool succeeded);

private:
    bool isGuest() const;
    // Creates a popup of the sheets' folder over the window with its initial properties; null when there
    // is no window. `viewModel`, when given, goes with the popup.
    QObject* createPopup(const QString& file, QVariantMap properties, QObject* viewModel);

    TeamSheetsDependencies m_deps;
};

} // namespace qm
