#include "presentation/providers/share_intake_reactions.h"

#include "app/app_container.h"
#include "app/app_shell.h"
#include "core/utils/app_logger.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "platform/share_intent/share_intent_diag.h"
#include "platform/share_intent/share_intent_service.h"
#include "presentation/providers/add_link_session.h"

#include <QPointer>
#include <QQmlEngine>

namespace qm {

namespace {

const QString kIntakeTag = QStringLiteral("ShareIntake");

const AppLocalizations& texts() {
    return L10n::instance().current();
}

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

ShareIntakeReactions::ShareIntakeReactions(ShareIntentService* service, AddLinkSessionNotifier* session,
                                           Reprocess reprocess, QObject* parent)
    : QObject(parent), m_service(service), m_session(session), m_reprocess(std::move(reprocess)) {
    if (m_service)
        connect(m_service, &ShareIntentService::result, this, &ShareIntakeReactions::onShareResult);
}

ShareIntakeReactions::~ShareIntakeReactions() = default;

ShareIntakeReactions* ShareIntakeReactions::create(QQmlEngine* qmlEngine, QJSEngine*) {
    if (AppContainer* container = AppShell::instance().container()) {
        try {
            ShareIntakeReactions* reactions = &container->shareIntake();
            QQmlEngine::setObjectOwnership(reactions, QQmlEngine::CppOwnership);
            return reactions;
        } catch (const std::exception&) {
            // Already reported by the container's observer; the frame still shows, without share intake.
        }
    }
    auto* inert = new ShareIntakeReactions(nullptr, nullptr, {});
    if (qmlEngine)
        QQmlEngine::setObjectOwnership(inert, QQmlEngine::JavaScriptOwnership);
    return inert;
}

void ShareIntakeReactions::start() {
    if (m_started || !m_service)
        return;
    m_started = true;
    m_service->initialize();
    AppLogger::log(QStringLiteral("ShareIntentService initialized"), QStringLiteral("ShareIntentProvider"));
}

void ShareIntakeReactions::markReturnPending() {
    if (m_returnPending)
        return;
    m_returnPending = true;
    Q_EMIT returnPendingChanged();
}

void ShareIntakeReactions::clearReturnPending() {
    if (!m_returnPending)
        return;
    m_returnPending = false;
    Q_EMIT returnPendingChanged();
}

void ShareIntakeReactions::onShareResult(const ShareProcessingResult& result) {
    AppLogger::log(QStringLiteral("Share result: ") + shareResultKind(result) + QStringLiteral(" — ") +
                       describeShareResult(result),
                   QStringLiteral("ShareIntentProvider"));
    std::visit(
        Overloaded{
            [this](const ShareOpenPrefillDialog& r) {
                PendingAddLinkPrefill prefill;
                prefill.url = r.url;
                prefill.title = r.title;
                prefill.text = r.description;
                prefill.sourceType = r.sourceType.value_or(QStringLiteral("share_intent"));
                prefill.attachmentPath = r.localPath;
                prefill.hasAttachment = r.localPath.has_value();
                AppLogger::log(QStringLiteral("intake ShareOpenPrefillDialog key=") + prefill.identityKey() +
                                   QStringLiteral(" url=") + ShareIntentDiag::clip(r.url),
                               kIntakeTag);
                markReturnPending();
                if (!m_session)
                    return;
                AddLinkIntakeOutcome outcome = m_session->request(prefill);
                if (outcome == AddLinkIntakeOutcome::replaceUnchanged) {
                    AppLogger::log(QStringLiteral("nav REPLACE_UNCHANGED key=") + prefill.identityKey() +
                                       QStringLiteral(" url=") + ShareIntentDiag::clip(r.url),
                                   kIntakeTag);
                    m_session->abandonActive();
                    // No editor page exists to close yet, so the editor is taken as closed at once.
                    m_session->unregisterEditor();
                    outcome = m_session->request(prefill);
                    if (outcome != AddLinkIntakeOutcome::opened)
                        AppLogger::log(QStringLiteral("nav REPLACE_UNCHANGED follow-up=") +
                                           QString::number(int(outcome)),
                                       kIntakeTag);
                }
                switch (outcome) {
                case AddLinkIntakeOutcome::opened:
                    AppLogger::log(
                        QStringLiteral("Add-link editor not available yet; prefill kept for it: ") +
                            prefill.identityKey(),
                        kIntakeTag);
                    break;
                case AddLinkIntakeOutcome::queued:
                    Q_EMIT snackRequested(texts().shareAddLinkBusySnackbar());
                    break;
                case AddLinkIntakeOutcome::ignoredDuplicate:
                    AppLogger::log(QStringLiteral("Ignoring duplicate share prefill: ") +
                                       prefill.identityKey(),
                                   kIntakeTag);
                    break;
                case AddLinkIntakeOutcome::replaceUnchanged:
                    break;
                }
            },
            [this](const ShareSaved& r) {
                markReturnPending();
                Q_EMIT snackRequested(texts().shareSavedSnackbar(r.title));
            },
            [this](const ShareDuplicate& r) {
                Q_EMIT duplicateNoticeRequested(r.existingId, texts().duplicateDialogContent(r.title),
                                                texts().duplicateDialogReprocess());
            },
            [this](const ShareInvalidPayload& r) {
                Q_EMIT snackRequested(texts().shareInvalidPayloadSnackbar(r.message));
            },
            [this](const ShareError& r) { Q_EMIT snackRequested(texts().shareErrorSnackbar(r.message)); },
            [this](const ShareUnsupportedType&) {
                Q_EMIT snackRequested(texts().shareUnsupportedTypeSnackbar());
            },
            [this](const ShareTooLarge&) { Q_EMIT snackRequested(texts().shareTooLargeSnackbar()); },
            [](const ShareEmpty&) {},
        },
        result);
}

void ShareIntakeReactions::reprocess(const QString& linkId) {
    runReprocess(linkId);
}

QCoro::Task<void> ShareIntakeReactions::runReprocess(QString linkId) {
    QPointer<ShareIntakeReactions> self(this);
    if (!m_reprocess)
        co_return;
    auto reprocess = m_reprocess;
    try {
        const bool done = co_await reprocess(linkId);
        if (self && done)
            Q_EMIT snackRequested(texts().detailReProcessSuccess());
    } catch (...) {
        AppLogger::error(QStringLiteral("Reprocess from share failed"), QStringLiteral("App"),
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace qm
