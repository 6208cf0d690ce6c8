/*
 * Plays the server for copying, moving, translating and setting the content language. Copy and
 * move share one path, which counts the call, waits if it is held, and then throws or answers as
 * scripted.
 */
#include "scripted_link_repository.h"

#include "domain/entities/request_cancel.h"

namespace qmtest {

void ScriptedLinkRepository::release() {
    holdMoveCopy = false;
    holdTranslation = false;
    // Resuming runs each coroutine at once, and it may start another held call, so the list is
    // emptied before the loop.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto handle : held)
        handle.resume();
}

QCoro::Task<QString> ScriptedLinkRepository::answerMoveCopy(std::shared_ptr<qm::RequestCancel> cancel) {
    ++moveCopyCalls;
    lastCancel = cancel;
    // The call is counted and its cancel object kept before the wait, while error and answer are
    // read after it, so a test can still choose the outcome during the hold.
    co_await Hold{this, holdMoveCopy};
    if (moveCopyError)
        std::rethrow_exception(moveCopyError);
    const QString answer = moveCopyAnswer; // a copy: co_return may move from what it is given
    co_return answer;
}

QCoro::Task<QString> ScriptedLinkRepository::copyLink(QString, QString,
                                                      std::shared_ptr<qm::RequestCancel> cancel, bool) {
    return answerMoveCopy(std::move(cancel));
}

QCoro::Task<QString> ScriptedLinkRepository::moveLink(QString, QString,
                                                      std::shared_ptr<qm::RequestCancel> cancel, bool) {
    return answerMoveCopy(std::move(cancel));
}

QCoro::Task<qm::LinkLocaleTexts> ScriptedLinkRepository::requestTranslation(QString, QString) {
    ++translationRequests;
    co_await Hold{this, holdTranslation};
    if (translationError)
        std::rethrow_exception(translationError);
    const qm::LinkLocaleTexts answer = translationAnswer;
    co_return answer;
}

QCoro::Task<std::optional<qm::LinkLocaleTexts>>
ScriptedLinkRepository::freshTranslation(QString, QString, std::optional<QString> bodyHash) {
    // A stored translation counts as fresh only if the caller gives a non-empty hash equal to its
    // "body_hash".
    if (!storedTranslation || !bodyHash || bodyHash->isEmpty() ||
        storedTranslation->value(QStringLiteral("body_hash")) != bodyHash)
        co_return std::nullopt;
    const std::optional<qm::LinkLocaleTexts> stored = storedTranslation;
    co_return stored;
}

QCoro::Task<void> ScriptedLinkRepository::setContentLanguage(QString, std::optional<QString> language, bool) {
    contentLanguageSent << language.value_or(QStringLiteral("<none>"));
    if (contentLanguageError)
        std::rethrow_exception(contentLanguageError);
    co_return;
}

} // namespace qmtest
