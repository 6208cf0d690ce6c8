#pragma once

#include "platform/share_intent/share_processing_result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace qm {

class AddLinkSessionNotifier;
class ShareIntentService;

// What the root view does with every share result: notices, the duplicate notice with its Re-process
// action, and the prefilled add-link editor through the add-link session. Until the editor screen exists a
// prefill that the session opens stays active in the session (logged) and waits for it. QML reads the
// running application's instance as the singleton ShareIntake.
class ShareIntakeReactions : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShareIntake)
    QML_SINGLETON
    Q_PROPERTY(bool returnPending READ returnPending NOTIFY returnPendingChanged)
public:
    // Sets a link back to "pending_reprocess" with its enrichment cleared; false when there is no such link.
    using Reprocess = std::function<QCoro::Task<bool>(QString linkId)>;

    ShareIntakeReactions(ShareIntentService* service, AddLinkSessionNotifier* session, Reprocess reprocess,
                         QObject* parent = nullptr);
    ~ShareIntakeReactions() override;

    // The running application's reactions (owned by its container), or an inert stand-in owned by QML.
    static ShareIntakeReactions* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool returnPending() const { return m_returnPending; }
    Q_INVOKABLE void clearReturnPending();
    // Starts listening to the host's share channels (once).
    Q_INVOKABLE void start();
    // The Re-process action of the duplicate notice.
    Q_INVOKABLE void reprocess(const QString& linkId);

    void onShareResult(const ShareProcessingResult& result);

Q_SIGNALS:
    void snackRequested(const QString& text);
    // A notice that stays until dismissed, with an action that calls reprocess(linkId).
    void duplicateNoticeRequested(const QString& linkId, const QString& text, const QString& actionLabel);
    void returnPendingChanged();

private:
    QCoro::Task<void> runReprocess(QString linkId);
    void markReturnPending();

    ShareIntentService* m_service;
    AddLinkSessionNotifier* m_session;
    Reprocess m_reprocess;
    bool m_returnPending = false;
    bool m_started = false;
};

} // namespace qm
