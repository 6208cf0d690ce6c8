/*
 * Shows the team flow's popups and turns the way each one closes into a coroutine result. A show
 * method refuses a guest, gets a view model from its maker in m_deps where the sheet has one,
 * passes it to createPopup, then waits on PromptHost::awaitResolved and converts the QVariant that
 * comes back. The open methods start these coroutines without waiting for them. Outcomes the
 * caller needs come back later, through moveCopyFinished or a call on the join view model.
 */
#include "presentation/view_models/team/team_sheets.h"

#include "core/utils/app_logger.h"
#include "core/utils/qml_factory_singleton.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/qml_singleton_source.h"
#include "presentation/view_models/team/join_team_view_model.h"
#include "presentation/view_models/team/move_copy_link_view_model.h"
#include "presentation/view_models/team/qr_scan_view_model.h"
#include "presentation/view_models/team/workspace_switcher_view_model.h"

#include <QPointer>

#include <QQmlEngine>

namespace qm {

namespace {

const QString kTag = QStringLiteral("TeamSheets");

} // namespace

TeamSheets::TeamSheets(TeamSheetsDependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)) {}

TeamSheets::~TeamSheets() = default;

QM_QML_FACTORY_SINGLETON(TeamSheets);

TeamSheets* TeamSheets::create(QQmlEngine*, QJSEngine*) {
    // Owned by the QML engine; made over the running application's services, else inert.
    TeamSheets* sheets = QmlSingletonSource<TeamSheets>::make();
    // With empty dependencies isGuest() is true, so the show methods return before they reach an
    // empty maker.
    return sheets ? sheets : new TeamSheets(TeamSheetsDependencies{});
}

bool TeamSheets::cameraAvailable() const {
    return qrCameraAvailable();
}

bool TeamSheets::isGuest() const {
    // This test must stay ahead of any maker call: calling an empty std::function throws.
    if (!m_deps.isGuest)
        return true;
    try {
        return m_deps.isGuest();
    } catch (...) {
        return true;
    }
}

// Takes over `viewModel` on both paths: it is deleted when no popup was made and becomes the
// popup's child otherwise. A caller that gets null back must not use it again.
QObject* TeamSheets::createPopup(const QString& file, QVariantMap properties, QObject* viewModel) {
    PromptHost* host = PromptHost::current();
    if (viewModel)
        properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(viewModel));
    QObject* popup = host ? host->createPopupAt(
                                QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/workspace_sheets/") +
                                     file),
                                properties)
                          : nullptr;
    if (!popup) {
        AppLogger::log(QStringLiteral("Sheet not shown: ") + file, kTag);
        // Nothing has parented the view model yet, so without this it would leak.
        delete viewModel;
        return nullptr;
    }
    // The view model goes with its popup.
    if (viewModel)
        viewModel->setParent(popup);
    return popup;
}

QCoro::Task<void> TeamSheets::showWorkspaceSwitcherSheet() {
    if (isGuest())
        co_return;
    // The sheet may stay open for any length of time, and this object can be destroyed meanwhile;
    // the pointer is tested after the wait.
    QPointer<TeamSheets> self(this);
    WorkspaceSwitcherViewModel* viewModel = m_deps.workspaceSwitcher();
    QObject* popup = createPopup(QStringLiteral("WorkspaceSwitcherSheet.qml"), {}, viewModel);
    if (!popup)
        co_return;
    const QVariant result = co_await PromptHost::awaitResolved(popup);
    if (self && result.toInt() == WorkspaceSwitcherViewModel::JoinTeamFollowUp)
        co_await self->showJoinTeamDialog();
}

QCoro::Task<bool> TeamSheets::showMoveCopyLinkSheet(QString linkId, QString currentWorkspaceId, bool copy,
                                                    bool isPrivate, QString sourceType) {
    if (isGuest() || linkId.isEmpty())
        co_return false;
    MoveCopyLinkViewModel::Arguments arguments;
    arguments.linkId = linkId;
    // An empty id or source type leaves the field as Arguments initialises it instead of setting
    // it to an empty string.
    if (!currentWorkspaceId.isEmpty())
        arguments.currentWorkspaceId = currentWorkspaceId;
    arguments.copy = copy;
    arguments.isPrivate = isPrivate;
    if (!sourceType.isEmpty())
        arguments.sourceType = sourceType;
    MoveCopyLinkViewModel* viewModel = m_deps.moveCopyLink(std::move(arguments));
    QObject* popup = createPopup(QStringLiteral("MoveCopyLinkSheet.qml"), {}, viewModel);
    if (!popup)
        co_return false;
    const QVariant result = co_await PromptHost::awaitResolved(popup);
    // A popup closed without a result gives an invalid QVariant, which converts to false.
    co_return result.toBool();
}

QCoro::Task<void> TeamSheets::showJoinTeamDialog() {
    if (isGuest())
        co_return;
    JoinTeamViewModel* viewModel = m_deps.joinTeam(qrCameraAvailable());
    QObject* popup = createPopup(QStringLiteral("JoinTeamDialog.qml"), {}, viewModel);
    if (!popup)
        co_return;
    co_await PromptHost::awaitResolved(popup);
}

QCoro::Task<void> TeamSheets::showQrInviteSheet(QString link, QString teamName) {
    if (isGuest() || link.isEmpty())
        co_return;
    QObject* popup = createPopup(QStringLiteral("QrInviteSheet.qml"),
                                 {{QStringLiteral("link"), link}, {QStringLiteral("teamName"), teamName}}, nullptr);
    if (!popup)
        co_return;
    co_await PromptHost::awaitResolved(popup);
}

QCoro::Task<std::optional<QString>> TeamSheets::showQrScanSheet() {
    if (isGuest() || !qrCameraAvailable())
        co_return std::nullopt;
    QrScanViewModel* viewModel = m_deps.qrScan();
    QObject* popup = createPopup(QStringLiteral("QrScanSheet.qml"), {}, viewModel);
    if (!popup)
        co_return std::nullopt;
    const QVariant result = co_await PromptHost::awaitResolved(popup);
    // An invalid QVariant converts to an empty string, so closing without a scan and an empty
    // token both end as no token.
    const QString token = result.toString();
    if (token.isEmpty())
        co_return std::nullopt;
    co_return token;
}

void TeamSheets::openWorkspaceSwitcher() {
    (void)showWorkspaceSwitcherSheet();
}

// The lambda captures nothing and takes its values as parameters: those are copied into the
// coroutine frame, while captures would die with the temporary lambda and the references with the
// caller's strings.
void TeamSheets::openMoveCopyLink(const QString& linkId, const QString& currentWorkspaceId, bool copy,
                                  bool isPrivate, const QString& sourceType) {
    (void)[](QPointer<TeamSheets> self, QString linkId, QString current, bool copy, bool isPrivate,
       QString sourceType) -> QCoro::Task<void> {
        // Also false when no sheet opened, as for a guest or an empty link id, so the signal then
        // still follows.
        const bool succeeded = co_await self->showMoveCopyLinkSheet(linkId, current, copy, isPrivate, sourceType);
        if (self)
            Q_EMIT self->moveCopyFinished(linkId, succeeded);
    }(this, linkId, currentWorkspaceId, copy, isPrivate, sourceType);
}

void TeamSheets::openJoinTeamDialog() {
    (void)showJoinTeamDialog();
}

void TeamSheets::openQrInvite(const QString& link, const QString& teamName) {
    (void)showQrInviteSheet(link, teamName);
}

void TeamSheets::openQrScanFor(JoinTeamViewModel* join) {
    (void)[](QPointer<TeamSheets> self, QPointer<JoinTeamViewModel> join) -> QCoro::Task<void> {
        const std::optional<QString> token = co_await self->showQrScanSheet();
        // The join dialog may have closed during the scan, taking its view model with it; the
        // token is then dropped.
        if (join && token)
            join->scanned(*token);
    }(this, join);
}

} // namespace qm

