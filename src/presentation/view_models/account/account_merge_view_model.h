#pragma once

#include "presentation/base/view_model.h"

#include <memory>

namespace qm {

class AccountMergeController;
class Navigator;
class AuthActions;
class SecureStorageService;

// The three pages of the account merge: the explanation ("/profile/account-link"), the waiting page
// ("…/confirm") and the progress page ("…/progress"). All follow the one merge flow of the application;
// the merge and the sign-out after its start keep running when a page closes.
class AccountMergeViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router for the merge pages")
    Q_PROPERTY(QString provider READ provider CONSTANT)
    Q_PROPERTY(QString providerLabel READ providerLabel NOTIFY flowChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    // The flow's stage by name ("idle", "executing", "done", "failed", "cancelled", …).
    Q_PROPERTY(QString stage READ stage NOTIFY flowChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY flowChanged)
    // The running step as a sentence of the catalogue; the server's own label goes to the log only.
    Q_PROPERTY(QString phase READ phase NOTIFY flowChanged)
    Q_PROPERTY(int done READ done NOTIFY flowChanged)
    Q_PROPERTY(int total READ total NOTIFY flowChanged)
    // "Step 3 of 8" while the server reports a total, else empty.
    Q_PROPERTY(QString stepText READ stepText NOTIFY flowChanged)
    // done / total, or -1 while the total is unknown (an indeterminate ring).
    Q_PROPERTY(double fraction READ fraction NOTIFY flowChanged)
    Q_PROPERTY(bool backAllowed READ backAllowed NOTIFY flowChanged)
    Q_PROPERTY(bool pendingLinkHint READ pendingLinkHint NOTIFY pendingLinkHintChanged)
public:
    enum class Page { info, confirm, progress };

    struct Services {
        AccountMergeController* merge = nullptr;
        AuthActions* auth = nullptr;
        std::shared_ptr<SecureStorageService> storage;
        std::shared_ptr<Navigator> navigator;
    };

    // `provider`: "google", "apple" or another name (shown as "Unknown").
    AccountMergeViewModel(Prompter& prompter, PlatformActions& platform, Services services, Page page,
                          QString provider, QObject* parent = nullptr);
    ~AccountMergeViewModel() override;

    QString provider() const { return m_provider; }
    QString providerLabel() const;
    bool starting() const { return m_starting; }
    QString stage() const;
    QString errorMessage() const;
    QString phase() const;
    // The sentence for a step the server names `serverPhase`; empty for none.
    static QString phaseSentence(const QString& serverPhase);
    int done() const;
    int total() const;
    QString stepText() const;
    double fraction() const;
    bool backAllowed() const;
    bool pendingLinkHint() const { return m_pendingLinkHint; }

    // Explanation page: starts the merge, then signs out so the user signs in with the other login.
    Q_INVOKABLE void continueMerge();
    Q_INVOKABLE void cancel();
    // Progress page: runs the ticket again; the stop ("Cancel") cancels the merge and goes to the profile.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void stopMerge();
    Q_INVOKABLE void finish();
    // Waiting page: back.
    Q_INVOKABLE void back();

    // The last started step, for tests.
    QCoro::Task<void> stepFinished();

Q_SIGNALS:
    void startingChanged();
    void flowChanged();
    void pendingLinkHintChanged();

private:
    QCoro::Task<void> runContinue();
    QCoro::Task<void> readPendingLink();
    void onFlowChanged();

    Services m_services;
    Page m_page;
    QString m_provider;
    bool m_starting = false;
    bool m_pendingLinkHint = false;
    // A retry that found no ticket: shown as the failed view's message.
    QString m_localError;
    bool m_leaving = false;
    std::optional<QCoro::Task<void>> m_task;
    std::optional<QCoro::Task<void>> m_pendingRead;
};

} // namespace qm
