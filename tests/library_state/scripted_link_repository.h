/*
 * Wraps an in-memory link repository for tests that need both local rows and a controllable
 * server. Reads, saves and other local work are passed straight to the inner repository, while the
 * server calls are answered from the public fields. A test sets those fields, starts a call, and
 * may leave it suspended on Hold until release() resumes it. Holding matters at the moment the
 * call reaches its wait: raising a flag later does not stop a call that has gone past it.
 */
#pragma once

#include "fakes/fake_link_repository.h"

#include <QList>
#include <QStringList>

#include <coroutine>
#include <functional>
#include <vector>

namespace qmtest {

// The in-memory link repository with the server side scripted: copy and move answer with a given id or
// error (and can be held until released, to cancel meanwhile), translations come from a store and a
// scripted server answer, the content language call can fail. Every server call is counted.
class ScriptedLinkRepository final : public qm::LinkRepository {
public:
    // Public so that a test can fill or inspect the rows behind the forwarded calls; the scripted
    // server calls do not change it.
    FakeLinkRepository local;

    // Server answers.
    QString moveCopyAnswer = QStringLiteral("server-id");
    // Null means success. The error stays in place after it is thrown, so later calls fail as well
    // until it is reset.
    std::exception_ptr moveCopyError;
    // Set this before the call that is to wait; release() switches both hold flags off, so later
    // calls go through unless it is set again.
    bool holdMoveCopy = false;
    bool holdTranslation = false;
    // Empty stands for no stored translation at all.
    std::optional<qm::LinkLocaleTexts> storedTranslation; // with its "body_hash"
    qm::LinkLocaleTexts translationAnswer;
    std::exception_ptr translationError;
    std::exception_ptr contentLanguageError;

    // Counts calls as they begin, so held and failing ones are included, and a copy and a move add
    // to the same number.
    int moveCopyCalls = 0;
    int translationRequests = 0;
    QStringList contentLanguageSent;
    // Belongs to the latest copy or move and is null before the first; a test can look at it while
    // that call is held.
    std::shared_ptr<qm::RequestCancel> lastCancel;
    void release(); // lets a held move, copy or translation answer

    QCoro::Task<QString> saveLink(qm::LinkEntity link) override { return local.saveLink(std::move(link)); }
    QCoro::Task<bool> updateLink(qm::LinkEntity link) override { return local.updateLink(std::move(link)); }
    QCoro::Task<int> deleteLink(QString id, QString user) override { return local.deleteLink(id, user); }
    QCoro::Task<std::optional<qm::LinkEntity>> getLinkById(QString id, QString user) override {
        return local.getLinkById(id, user);
    }
    QCoro::Task<std::optional<qm::LinkEntity>> findByContentHash(QString hash, QString user,
                                                                 std::optional<QString> ws) override {
        return local.findByContentHash(hash, user, ws);
    }
    // The watch comes from the inner repository, so changes made to local are what its readers
    // follow.
    qm::LinkListWatch watchAllLinks(QString user, qm::LinkListScope scope) override {
        return local.watchAllLinks(user, scope);
    }
    qm::LinkListWatch watchFavorites(QString user, qm::LinkListScope scope) override {
        return local.watchFavorites(user, scope);
    }
    qm::LinkListWatch watchLinksByCategory(QString category, QString user, qm::LinkListScope scope) override {
        return local.watchLinksByCategory(category, user, scope);
    }
    qm::LinkListWatch watchSearchResults(QString query, QString user, qm::LinkListScope scope) override {
        return local.watchSearchResults(query, user, scope);
    }
    QCoro::Task<int> countLinksInWorkspace(QString user, QString ws, bool legacy) override {
        return local.countLinksInWorkspace(user, ws, legacy);
    }
    QCoro::Task<std::optional<QString>> getProcessingState(QString id, QString user) override {
        return local.getProcessingState(id, user);
    }
    QCoro::Task<QStringList> getPendingProcessingIds(QString user) override {
        return local.getPendingProcessingIds(user);
    }
    QCoro::Task<int> resetStaleProcessingEntries(QString user) override {
        return local.resetStaleProcessingEntries(user);
    }
    QCoro::Task<void> markProcessingPermanentlyFailed(QString id, QString user) override {
        return local.markProcessingPermanentlyFailed(id, user);
    }
    QCoro::Task<QList<qm::LinkEntity>> getLinksNeedingHealthCheck(QString user) override {
        return local.getLinksNeedingHealthCheck(user);
    }
    QCoro::Task<void> updateHealthCheck(QString id, QString user, QDateTime at,
                                        std::optional<int> status) override {
        return local.updateHealthCheck(id, user, at, status);
    }
    QCoro::Task<int> getFileEntryCount(QString user) override { return local.getFileEntryCount(user); }
    QCoro::Task<qm::ProcessingStats> getProcessingStats(QString user) override {
        return local.getProcessingStats(user);
    }
    QCoro::Task<std::optional<QString>> getOptimizedMediaPath(QString id, QString user) override {
        return local.getOptimizedMediaPath(id, user);
    }

    QCoro::Task<QString> copyLink(QString linkId, QString target, std::shared_ptr<qm::RequestCancel> cancel,
                                  bool preservePrivate) override;
    QCoro::Task<QString> moveLink(QString linkId, QString target, std::shared_ptr<qm::RequestCancel> cancel,
                                  bool preservePrivate) override;
    QCoro::Task<qm::LinkLocaleTexts> requestTranslation(QString linkId, QString locale) override;
    QCoro::Task<std::optional<qm::LinkLocaleTexts>>
    freshTranslation(QString linkId, QString locale, std::optional<QString> bodyHash) override;
    QCoro::Task<void> setContentLanguage(QString linkId, std::optional<QString> language,
                                         bool relabelOnly) override;

private:
    // Suspends the calling coroutine if its flag was up when the awaiter was made. The flag is
    // copied, so clearing the repository's own flag does not wake a waiting call; only resuming
    // its handle does.
    struct Hold {
        ScriptedLinkRepository* repository;
        bool held;
        bool await_ready() const noexcept { return !held; }
        void await_suspend(std::coroutine_handle<> handle) { repository->m_held.push_back(handle); }
        void await_resume() const noexcept {}
    };
    QCoro::Task<QString> answerMoveCopy(std::shared_ptr<qm::RequestCancel> cancel);
    // Copies, moves and translations wait in this one list, so release() lets all of them go, in
    // the order in which they arrived.
    std::vector<std::coroutine_handle<>> m_held;
};

} // namespace qmtest
