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
