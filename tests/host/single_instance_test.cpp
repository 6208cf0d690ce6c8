#include "host/single_instance.h"

#include "support/temp_environment.h"

#include <QFile>
#include <QThread>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using qm::host::OpenRequest;
using qm::host::SingleInstance;

namespace {

QString serverPath() {
    return qmtest::tempRoot() + QStringLiteral("/runtime/test.host");
}

TEST(SingleInstance, ALeftoverSocketWithoutARunningInstanceStartsANewOne) {
    {
        QFile leftover(serverPath());
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    SingleInstance first(serverPath());
    EXPECT_EQ(first.claimOrForward({}), SingleInstance::Role::Primary);
}

TEST(SingleInstance, TheHandOverIsDoneOnceWrittenWithoutWaitingForTheRunningInstance) {
    SingleInstance running(serverPath());
    ASSERT_EQ(running.claimOrForward({}), SingleInstance::Role::Primary);
    QSignalSpy received(&running, &SingleInstance::requestsReceived);
    const QList<OpenRequest> requests{{OpenRequest::Kind::Url, QStringLiteral("quillmere://join/abc")},
                                      {OpenRequest::Kind::File, QStringLiteral("/tmp/a b.webloc")}};

    // The running instance's event loop does not turn during the call: it cannot answer.
    SingleInstance second(serverPath());
    EXPECT_EQ(second.claimOrForward(requests), SingleInstance::Role::Forwarded);
    EXPECT_EQ(received.count(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() > 0; }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].value<QList<OpenRequest>>(), requests);
}

// A closing instance: a launch meanwhile is not handed to it (its window would come back with nothing left in
// it) but waits and runs as the first instance once the closing one is gone; a hand-over written just before
// the close and not yet read is dropped, not reported.
TEST(SingleInstance, AClosingInstanceTakesNoHandOverAndALaterLaunchRunsOnceItIsGone) {
    auto running = std::make_unique<SingleInstance>(serverPath());
    ASSERT_EQ(running->claimOrForward({}), SingleInstance::Role::Primary);
    QSignalSpy received(running.get(), &SingleInstance::requestsReceived);
    const QList<OpenRequest> requests{{OpenRequest::Kind::Url, QStringLiteral("quillmere://join/abc")}};

    SingleInstance early(serverPath());
    ASSERT_EQ(early.claimOrForward(requests), SingleInstance::Role::Forwarded);
    running->refuseHandOvers();

    // The later launch runs beside this event loop, which ends the closing instance after a while.
    std::atomic<int> role{-1};
    std::unique_ptr<QThread> launch(QThread::create([&] {
        SingleInstance later(serverPath());
        role = static_cast<int>(later.claimOrForward(requests));
    }));
    launch->start();
    QTest::qWait(400);
    EXPECT_EQ(role.load(), -1) << "the later launch did not wait for the closing instance";
    EXPECT_EQ(received.count(), 0);
    running.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return launch->isFinished(); }, 10000));
    EXPECT_EQ(role.load(), static_cast<int>(SingleInstance::Role::Primary));
    EXPECT_EQ(received.count(), 0);
}

} // namespace
