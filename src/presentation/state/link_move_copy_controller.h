#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class CurrentUser;
class LinkRepository;
class RequestCancel;

// Why a move or copy was not sent.
enum class LinkMoveCopyBlockReason { guest, moveRequiresOnline };
// "LinkMoveCopyBlockReason.guest"
QString toString(LinkMoveCopyBlockReason reason);

struct LinkMoveCopyState {
    bool isSubmitting = false;
    std::exception_ptr error;
    std::optional<LinkMoveCopyBlockReason> blockReason;
    std::optional<QString> lastLinkId;
    bool wasCopy = false;
};

// Moves or copies one link into another workspace through the server, one request at a time, each sent
// exactly once (no retry: the server creates or moves on its own answer). The repository stores the
// server's record and carries the tags over. A guest or an offline application never reaches the server.
class LinkMoveCopyController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Moving and copying belong to the application state")
    Q_PROPERTY(bool submitting READ isSubmitting NOTIFY changed)
    // "guest" or "moveRequiresOnline"; empty when nothing was blocked.
    Q_PROPERTY(QString blockReason READ blockReasonText NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // The id of the link the last move or copy gave; empty before one.
    Q_PROPERTY(QString lastLinkId READ lastLinkIdText NOTIFY changed)
    Q_PROPERTY(bool wasCopy READ wasCopy NOTIFY changed)
public:
    bool isSubmitting() const { return m_state.isSubmitting; }
    QString blockReasonText() const;
    QString errorMessage() const;
    QString lastLinkIdText() const { return m_state.lastLinkId.value_or(QString()); }
    bool wasCopy() const { return m_state.wasCopy; }
    // `checkOnline`: a fresh connectivity check; true when online.
    LinkMoveCopyController(LinkRepository& links, CurrentUser& user,
                           std::function<QCoro::Task<bool>()> checkOnline, QObject* parent = nullptr);
    ~LinkMoveCopyController() override;

    const LinkMoveCopyState& state() const { return m_state; }

    // The new link's id; none when blocked or cancelled. Failures are kept in the state and rethrown.
    QCoro::Task<std::optional<QString>> copyLink(QString linkId, QString targetWorkspaceId,
                                                 bool preservePrivate);
    // The moved link's id; as copyLink otherwise.
    QCoro::Task<std::optional<QString>> moveLink(QString linkId, QString targetWorkspaceId,
                                                 bool preservePrivate);
    Q_INVOKABLE void cancelActive();
    Q_INVOKABLE void clearResult();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<QString>> submit(QString linkId, QString targetWorkspaceId,
                                               bool preservePrivate, bool copy);
    void setState(LinkMoveCopyState state);

    LinkRepository& m_links;
    CurrentUser& m_user;
    std::function<QCoro::Task<bool>()> m_checkOnline;
    LinkMoveCopyState m_state;
    std::shared_ptr<RequestCancel> m_active;
};

// A link's workspace is a team's unless it is empty, the user's own id or the known personal workspace.
bool linkSourceIsTeamWorkspace(const std::optional<QString>& linkWorkspaceId,
                               const std::optional<QString>& personalWorkspaceId, const QString& userId);
// Out of a team only its owner may move a link; out of the personal workspace anyone.
bool canMoveLinkOutOfWorkspace(const std::optional<QString>& role, bool sourceIsTeam);

} // namespace qm
