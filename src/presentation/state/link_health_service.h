#pragma once

#include "presentation/state/current_user_reader.h"
#include "presentation/state/link_health_check.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qm {

class Clock;
class LinkRepository;
class TagRepository;

// Checks on the device whether saved web links still answer: one batch asks each due link's address with a
// HEAD request, stores the time and status on the link and keeps the "invalid-link" tag in step with the
// answer. One batch at a time; a single address never fails the batch.
class LinkHealthService {
public:
    static inline const QString kUserAgent = QStringLiteral("Mozilla/5.0 (compatible; Quillmere/1.0)");
    static constexpr std::chrono::milliseconds kConnectTimeout{10'000};
    static constexpr std::chrono::milliseconds kResponseTimeout{10'000};
    static constexpr std::chrono::milliseconds kPause{2'000};
    static constexpr int kMaxRedirects = 5;

    // Where a batch reads and writes; every call may fail (a failure ends the batch).
    struct Callbacks {
        std::function<QCoro::Task<QList<HealthCheckCandidate>>()> candidates;
        std::function<QCoro::Task<void>(QString linkId, QDateTime checkedAt, std::optional<int> statusCode)>
            healthUpdate;
        std::function<QCoro::Task<QString>()> invalidTagId;
        std::function<QCoro::Task<void>(QString linkId, QString tagId)> addTag;
        std::function<QCoro::Task<void>(QString linkId, QString tagId)> removeTag;
        std::function<QCoro::Task<bool>(QString linkId, QString tagId)> hasTag;
        // Whether the device is online; empty: always. Offline nothing is asked, and an address that could
        // not be reached while the device went offline counts as not checked.
        std::function<bool()> isOnline;
    };

    struct Options {
        Clock* clock = nullptr; // null: the system clock
        std::chrono::milliseconds connectTimeout = kConnectTimeout;
        std::chrono::milliseconds responseTimeout = kResponseTimeout;
        std::chrono::milliseconds pause = kPause;
        int maxRedirects = kMaxRedirects;
    };

    LinkHealthService(Callbacks callbacks, Options options);

    // The links due, the health updates and the tag of the owner (the signed-in user, or the guest when
    // nobody is signed in, read at every call). The tag's id is looked up, or the tag created, once per
    // user and remembered until the user changes.
    static Callbacks repositoryCallbacks(LinkRepository& links, TagRepository& tags,
                                         CurrentUserReader currentUser, Clock& clock);

    // How many links were examined: 0 when another batch runs, nothing is due, or the batch failed.
    QCoro::Task<int> runBatch();
    // Never fails: every failure is an unhealthy result without a status.
    QCoro::Task<HealthCheckResult> checkUrl(HealthCheckCandidate candidate);
    QCoro::Task<void> applyResult(HealthCheckResult result, QString tagId);

    bool isRunning() const { return m_running; }

private:
    QCoro::Task<int> runCandidates();
    Clock& clock() const;

    Callbacks m_callbacks;
    Options m_options;
    bool m_running = false;
};

} // namespace qm
