#pragma once

#include "presentation/state/link_detail_actions.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace qm {

class ApiCallLogRepository;
class Clock;
class CurrentUser;
class DetailTranslationNotifier;
class LinkApiCallLogState;
class LinkDetailState;
class LinkRepository;
class WorkspaceWriteAccess;

// Everything the screens hold about one link: the stored row, its actions, its translation, its processing
// call log and whether the user may write in its workspace. (The address of the link open on screen is
// published by the page's OpenLinkOriginalUrlBinding.) Made by LinkStateFamily and shared by every holder of
// the same link id.
class LinkState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A link's state is made by the application state")
    Q_PROPERTY(QString linkId READ linkId CONSTANT)
    // Loading until the first read; then found or not (missing or deleted), or failed.
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool found READ isFound NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // The title as shown: the translation's while it is shown, else the display title, else the stored one.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString workspaceId READ workspaceId NOTIFY changed)
    Q_PROPERTY(bool favorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(bool read READ isRead NOTIFY changed)
    Q_PROPERTY(QString processingState READ processingState NOTIFY changed)
    Q_PROPERTY(QString processingError READ processingError NOTIFY changed)
    // An action is running; the message of the last failed action (empty when none).
    Q_PROPERTY(bool busy READ isBusy NOTIFY actionsChanged)
    Q_PROPERTY(QString actionError READ actionError NOTIFY actionsChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY writeAccessChanged)
    Q_PROPERTY(bool translationShown READ isTranslationShown NOTIFY translationChanged)
    Q_PROPERTY(bool translationLoading READ isTranslationLoading NOTIFY translationChanged)
    Q_PROPERTY(int callLogCount READ callLogCount NOTIFY callLogChanged)
public:
    // What the parts of a link's state share; every function may be empty.
    struct Services {
        LinkRepository& links;
        ApiCallLogRepository& callLog;
        CurrentUser& user;
        const Clock& clock;
        // The detail actions' collaborators (the readers' invalidations are filled in by the link state).
        LinkDetailServices actions;
        // Whether the user may write in a workspace; empty: the user's own library, always writable.
        std::function<std::unique_ptr<WorkspaceWriteAccess>(const QString& workspaceId)> writeAccess;
    };

    LinkState(QString linkId, Services services, QObject* parent = nullptr);
    ~LinkState() override;

    const QString& linkId() const { return m_linkId; }
    LinkDetailState& detail() const { return *m_detail; }
    LinkDetailActionsNotifier& actions() const { return *m_actions; }
    DetailTranslationNotifier& translation() const { return *m_translation; }
    LinkApiCallLogState& callLog() const { return *m_callLog; }

    bool isLoading() const;
    bool isFound() const;
    QString errorMessage() const;
    QString title() const;
    QString url() const;
    QString workspaceId() const;
    bool isFavorite() const;
    bool isRead() const;
    QString processingState() const;
    QString processingError() const;
    bool isBusy() const;
    QString actionError() const;
    bool canWrite() const;
    bool isTranslationShown() const;
    bool isTranslationLoading() const;
    int callLogCount() const;

    // Reads the link (and its call log) again.
    Q_INVOKABLE void refresh();
    // The actions, started without waiting; their failures are logged and shown through actionError.
    Q_INVOKABLE void markRead();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void reProcess();
    Q_INVOKABLE void deleteLink();
    Q_INVOKABLE void setContentLanguage(const QString& language);
    Q_INVOKABLE void toggleTranslation(const QString& language);

Q_SIGNALS:
    void changed();
    void actionsChanged();
    void writeAccessChanged();
    void translationChanged();
    void callLogChanged();

private:
    void followWorkspace();

    QString m_linkId;
    Services m_services;
    std::unique_ptr<LinkDetailState> m_detail;
    std::unique_ptr<LinkDetailActionsNotifier> m_actions;
    std::unique_ptr<DetailTranslationNotifier> m_translation;
    std::unique_ptr<LinkApiCallLogState> m_callLog;
    std::unique_ptr<WorkspaceWriteAccess> m_writeAccess;
    QString m_writeAccessWorkspace;
};

// The link states by link id: one state per id while anybody holds it, made again after the last holder
// let go. Reading a link's detail or call log again reaches the live state of that id, if any.
class LinkStateFamily {
public:
    // How a state is made from the container's collaborators.
    using Make = std::function<std::unique_ptr<LinkState>(const QString& linkId)>;

    explicit LinkStateFamily(Make make);
    ~LinkStateFamily();
    LinkStateFamily(const LinkStateFamily&) = delete;
    LinkStateFamily& operator=(const LinkStateFamily&) = delete;

    // The shared state of the link, made at the first request.
    std::shared_ptr<LinkState> acquire(const QString& linkId);
    // The live state of the link, or null when nobody holds one.
    LinkState* find(const QString& linkId) const;
    int liveCount() const;

private:
    Make m_make;
    QHash<QString, std::weak_ptr<LinkState>> m_states;
};

} // namespace qm
