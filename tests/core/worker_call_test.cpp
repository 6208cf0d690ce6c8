// Work handed to a worker thread comes back to the coroutine that awaits it, in that coroutine's thread, with
// its value or its failure; a request shared through a future reaches every caller.

#include "core/errors/app_exception.h"
#include "core/utils/shared_future_wait.h"
#include "core/utils/worker_call.h"
#include "support/run_task.h"

#include <QPromise>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Reports the thread it ran on, so that the test can tell where the work was done.
std::pair<QThread*, QString> threadAndText(const QString& text) {
    return {QThread::currentThread(), text + QStringLiteral(" back")};
}

int refuse(const QString& path) {
    throw qm::StorageException(QStringLiteral("Cannot read ") + path);
}

// Both pointers are written after the wait, so their targets must outlive the task. The caller's
// locals do, since runTask returns only once the task is done.
QCoro::Task<QThread*> resumedOn(QThread** workedOn, QString* answer) {
    const QString text = QStringLiteral("sent");
    const std::pair<QThread*, QString> result = co_await qm::runOnWorker(&threadAndText, text);
    *workedOn = result.first;
    *answer = result.second;
    // Evaluated after the co_await, so this is the thread in which the coroutine was resumed.
    co_return QThread::currentThread();
}

TEST(WorkerCall, TheWorkRunsOffTheAwaitingThreadAndItsResultComesBackThere) {
    QThread* workedOn = nullptr;
    QString answer;
    QThread* resumed = qmtest::runTask(resumedOn(&workedOn, &answer));
    EXPECT_EQ(resumed, QThread::currentThread());
    // Without this check a pointer that was never set would pass the comparison below, since null
    // also differs from the current thread.
    ASSERT_NE(workedOn, nullptr);
    EXPECT_NE(workedOn, QThread::currentThread());
    EXPECT_EQ(answer, QStringLiteral("sent back"));
}

TEST(WorkerCall, WhatTheWorkThrowsIsThrownToTheAwaitingCoroutine) {
    const QString path = QStringLiteral("/nowhere/file.pdf");
    // The exception must cross threads with its type intact, not as a general failure.
    EXPECT_THROW(qmtest::runTask(qm::runOnWorker(&refuse, path)), qm::StorageException);
}

QCoro::Task<QStringList> bothCallers(QFuture<QString> shared) {
    // QCoro tasks start when they are created, so both callers are already waiting on the
    // unfinished future before the first is awaited.
    QCoro::Task<QString> first = qm::awaitSharedFuture(shared);
    QCoro::Task<QString> second = qm::awaitSharedFuture(shared);
    QStringList answers;
    answers.append(co_await std::move(first));
    answers.append(co_await std::move(second));
    co_return answers;
}

TEST(SharedFutureWait, EveryCallerGetsTheAnswerOrTheFailureOfTheOneRequest) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "answers");
        QPromise<QString> promise;
        promise.start();
        // The timer fires only once runTask runs the event loop, by which time both callers are
        // waiting. The lambda refers to the local promise, which stays alive because runTask
        // cannot return before the future is finished.
        QTimer::singleShot(5, [&promise, fails] {
            if (fails)
                promise.setException(std::make_exception_ptr(qm::NetworkException(QStringLiteral("offline"))));
            else
                promise.addResult(QStringLiteral("token-") + QString::number(7));
            // Needed on both paths, as it marks the future as finished.
            promise.finish();
        });
        if (fails) {
            EXPECT_THROW(qmtest::runTask(bothCallers(promise.future())), qm::NetworkException);
        } else {
            EXPECT_EQ(qmtest::runTask(bothCallers(promise.future())),
                      (QStringList{QStringLiteral("token-7"), QStringLiteral("token-7")}));
        }
    }
}

} // namespace
