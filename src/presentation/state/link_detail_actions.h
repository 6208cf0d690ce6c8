#pragma once

#include "domain/entities/link_entity.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qm {

class Clock;
class CurrentUser;
class LinkRepository;

// What the detail actions need besides the link repository. Each function may be empty (then skipped).
struct LinkDetailServices {
    // The sync trigger's triggerSync.
    std::function<QCoro::Task<void>()> triggerSync;
    // The processing queue's triggerIfIdle.
    std::function<QCoro::Task<void>()> triggerProcessingIfIdle;
    // Forgets the queue's count of the link's failures: a user's re-process starts it afresh.
    std::function<void(const QString& linkId)> forgetProcessingFailures;
    // The queue's state in its text form ("QueueState.idle"), for the log.
    std::function<QString()> queueState;
    // Tells the readers of the link's detail and of its call log to read them again.
    std::function<void(const QString& linkId)> invalidateDetail;
    std::function<void(const QString& linkId)> invalidateCallLog;
    // Hides the translation of the link (its content language changed).
    std::function<void(const QString& linkId)> resetTranslation;
};

// The actions of the detail screen and the list's context menu on one link. Each writes the local row
// through the repository (the whole row it read, with the changed fields), then lets the sync push it.
// State: data (idle), loading while an action runs, or the error of the last action; markRead leaves it
// alone and lets its failures reach the caller.
class LinkDetailActionsNotifier : public QObject {
    Q_OBJECT
public:
    enum class Status { data, loading, error };

    LinkDetailActionsNotifier(QString linkId, LinkRepository& links, CurrentUser& user, const Clock& clock,
                              LinkDetailServices services, QObject* parent = nullptr);

    const QString& linkId() const { return m_linkId; }
    Status status() const { return m_status; }
    const std::exception_ptr& error() const { return m_error; }

    QCoro::Task<void> markRead();
    QCoro::Task<void> toggleFavorite();
    // True when the link was queued for processing again.
    QCoro::Task<bool> reProcess();
    // True when the link was deleted; otherwise the state holds why not.
    QCoro::Task<bool> deleteLink();
    // The language trimmed and lower-cased (blank: none); nothing when it is already the link's.
    QCoro::Task<void> setContentLanguage(QString language);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<LinkEntity>> readLink();
    void setStatus(Status status, std::exception_ptr error = {});
    void invalidate();

    QString m_linkId;
    LinkRepository& m_links;
    CurrentUser& m_user;
    const Clock& m_clock;
    LinkDetailServices m_services;
    Status m_status = Status::data;
    std::exception_ptr m_error;
};

// The URL of the link open in a detail view, for the clipboard detection. A view claims a token when it
// is made; only the latest claim may publish.
class OpenLinkOriginalUrlNotifier : public QObject {
    Q_OBJECT
public:
    explicit OpenLinkOriginalUrlNotifier(QObject* parent = nullptr);

    const std::optional<QString>& url() const { return m_url; }
    int claim();
    void setUrl(int token, std::optional<QString> url);

Q_SIGNALS:
    void urlChanged();

private:
    std::optional<QString> m_url;
    int m_claims = 0;
};

} // namespace qm
