#include "domain/repositories/watch.h"

#include "support/run_task.h"

#include "core/errors/app_exception.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;

TEST(WatchTest, EverySetEmitsAndReplacesTheValue) {
    auto watch = Watch<QStringList>::create();
    QSignalSpy spy(watch.get(), &WatchBase::changed);
    EXPECT_FALSE(watch->hasValue());
    EXPECT_THROW(watch->current(), ProgrammingError);

    watch->set({"a"});
    watch->set({"a"}); // an unchanged result is still announced: the data beneath it was written
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(watch->current(), QStringList{"a"});
}

TEST(WatchTest, AFailureKeepsTheLastValueUntilTheNextOne) {
    auto watch = Watch<int>::of(1);
    watch->fail(std::make_exception_ptr(DatabaseException(QStringLiteral("Failed"))));
    EXPECT_TRUE(watch->error());
    EXPECT_EQ(watch->current(), 1);
    watch->set(2);
    EXPECT_FALSE(watch->error());
    EXPECT_EQ(qmtest::runTask(firstValue(watch)), 2);
}

TEST(WatchTest, FirstValueWaitsForTheFirstDelivery) {
    auto watch = Watch<std::optional<QString>>::create();
    bool done = false;
    std::optional<QString> received = QStringLiteral("unset");
    auto reader = [](std::shared_ptr<Watch<std::optional<QString>>> w, bool* done,
                     std::optional<QString>* out) -> QCoro::Task<void> {
        *out = co_await firstValue(w);
        *done = true;
    };
    auto task = reader(watch, &done, &received);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);

    watch->set(std::nullopt); // "no row" is a value
    qmtest::runTask(std::move(task));
    EXPECT_TRUE(done);
    EXPECT_EQ(received, std::nullopt);
}

TEST(WatchTest, FirstValueWakesOnceWhenSeveralChangesQueueUpInOneTurn) {
    // A producer may announce more than once before the reader's loop turns (a value, a newer one, the end):
    // the reader takes the newest value once, and the announcements queued behind the first find its wait
    // over, also after the reader has finished and its frames are gone.
    auto watch = Watch<int>::create();
    int reads = 0;
    std::optional<int> received;
    auto reader = [](std::shared_ptr<Watch<int>> w, int* reads,
                     std::optional<int>* out) -> QCoro::Task<void> {
        *out = co_await firstValue(w);
        ++*reads;
    };
    auto task = reader(watch, &reads, &received);
    QCoreApplication::processEvents();
    ASSERT_EQ(reads, 0);

    watch->set(1);
    watch->set(2);
    watch->complete();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(received, 2);
}

TEST(WatchTest, FirstValueRethrowsAFailureAndRejectsAnEmptyEnd) {
    auto failing = Watch<int>::create();
    failing->fail(std::make_exception_ptr(DatabaseException(QStringLiteral("Failed"))));
    EXPECT_THROW(qmtest::runTask(firstValue(failing)), DatabaseException);

    auto ended = Watch<int>::create();
    ended->complete();
    EXPECT_TRUE(ended->isCompleted());
    EXPECT_THROW(qmtest::runTask(firstValue(ended)), ProgrammingError);
}

TEST(WatchTest, KeptResourcesLiveAsLongAsTheWatch) {
    auto resource = std::make_shared<int>(7);
    std::weak_ptr<int> weak = resource;
    auto watch = Watch<int>::create();
    watch->keepAlive(std::move(resource));
    EXPECT_FALSE(weak.expired());
    watch.reset();
    EXPECT_TRUE(weak.expired());
}
