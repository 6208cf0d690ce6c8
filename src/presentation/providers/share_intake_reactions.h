#pragma once

#include "platform/share_intent/share_processing_result.h"
#include "presentation/providers/add_link_session.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace qm {

class AddLinkSessionNotifier;
class AiConsentNotifier;
class ShareIntentService;

// The user's AI consent and the processing queue's trigger (a run when idle). Without a consent notifier
// nothing is offered and a Re-process goes ahead.
struct ShareIntakeConsent {
    AiConsentNotifier* consent = nullptr;
    std::function<QCoro::Task<void>()> triggerProcessing;
};

// Where the add-link editor lives: the router's location of the page on top, closing that page, and opening
// the editor for a prefill. Without it a prefill that the session opens stays active in the session (logged).
struct ShareIntakeEditorHost {
    std::function<QString()> currentLocation;
    std::function<void()> popTop;
    std::function<void(const PendingAddLinkPrefill& prefill)> openEditor;
};

// What the root view does with every share result: notices, the duplicate notice with its Re-process
// action, the AI-consent offer after a save, and the prefilled add-link editor through the add-link session:
// the session's active prefill opens the editor once; a new share replaces an untouched editor and waits
// behind one with changes. QML reads the running application's instance as the singleton ShareIntake.
//
// Consent: while the user has not answered, a save (or a Re-process) asks the root view for the consent
// dialog through aiConsentRequested(); the dialog answers with answerAiConsent(), which stores the answer.
// Requests that arrive while the dialog is open wait for the same answer.
class ShareIntakeReactions : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShareIntake)
    QML_SINGLETON
    Q_PROPERTY(bool returnPending READ returnPending NOTIFY returnPendingChanged)
    // The last notice raised and its action's label, in the interface language of the moment: a change of
    // language while it is shown words it again. A title or error detail it quotes stays as given.
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeActionLabel READ noticeActionLabel NOTIFY noticeChanged)
public:
    // Sets a link back to "pending_reprocess" with its enrichment cleared; false when there is no such link.
    using Reprocess = std::function<QCoro::Task<bool>(QString linkId)>;

    using Consent = ShareIntakeConsent;

    // How long a share that replaces an untouched editor waits for that editor's page to go.
    static constexpr std::chrono::milliseconds kEditorCloseBound{10000};

    ShareIntakeReactions(ShareIntentService* service, AddLinkSessionNotifier* session, Reprocess reprocess,
                         Consent consent = {}, QObject* parent = nullptr);
    ~ShareIntakeReactions() override;

    // The running application's reactions (owned by its container), or an inert stand-in owned by QML.
    static ShareIntakeReactions* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool returnPending() const { return m_returnPending; }
    QString noticeText() const { return m_noticeText ? m_noticeText() : QString(); }
    QString noticeActionLabel() const { return m_noticeAction ? m_noticeAction() : QString(); }
    Q_INVOKABLE void clearReturnPending();
    // Starts listening to the host's share channels (once).
    Q_INVOKABLE void start();
    // The Re-process action of the duplicate notice.
    Q_INVOKABLE void reprocess(const QString& linkId);

    // The consent dialog's answer (accepted or declined); it is stored. Ignored while no dialog was asked
    // for.
    Q_INVOKABLE void answerAiConsent(bool accepted);
    bool isAiConsentPending() const { return m_consentPending; }

    void onShareResult(const ShareProcessingResult& result);
    void setEditorHost(ShareIntakeEditorHost host) { m_editorHost = std::move(host); }
    // The router's location is the add-link editor ("/link/new", with a query or below it).
    static bool isOnLinkAdd(const QString& location);
    // The add-link editor or a link's edit page.
    static bool isOnLinkEditor(const QString& location);
    // Granted: true at once; denied: false at once; not asked yet: the answer of the consent dialog.
    QCoro::Task<bool> ensureAiConsent();

Q_SIGNALS:
    // A notice that times out; `text` is noticeText as it reads now.
    void snackRequested(const QString& text);
    // A notice that stays until dismissed, with an action that calls reprocess(linkId).
    void duplicateNoticeRequested(const QString& linkId, const QString& text, const QString& actionLabel);
    void noticeChanged();
    void returnPendingChanged();
    // The root view shows the non-dismissible consent dialog and answers with answerAiConsent().
    void aiConsentRequested();
    void aiConsentAnswered(bool accepted);

private:
    // Raises a notice worded by `word` (the duplicate notice: also its action's label by `wordAction`).
    void raiseNotice(std::function<QString()> word);
    void raiseDuplicateNotice(const QString& linkId, std::function<QString()> word,
                              std::function<QString()> wordAction);
    QCoro::Task<void> runReprocess(QString linkId);
    void onSessionChanged(const AddLinkSessionState& previous);
    QCoro::Task<void> openAddLinkOnce(PendingAddLinkPrefill prefill);
    QCoro::Task<void> replaceUnchangedEditor(PendingAddLinkPrefill prefill);
    // The share waits behind an editor that cannot be replaced now, with the busy notice.
    void waitBehindEditor(const PendingAddLinkPrefill& prefill);
    // A share that is not opened because the same one already waits: its own copied file goes.
    void dropDuplicate(const PendingAddLinkPrefill& prefill);
    QCoro::Task<void> offerAiConsentAfterShare();
    void markReturnPending();

    ShareIntentService* m_service;
    AddLinkSessionNotifier* m_session;
    Reprocess m_reprocess;
    Consent m_consent;
    ShareIntakeEditorHost m_editorHost;
    bool m_consentPending = false;
    bool m_returnPending = false;
    bool m_started = false;
    std::function<QString()> m_noticeText;
    std::function<QString()> m_noticeAction;
};

} // namespace qm
