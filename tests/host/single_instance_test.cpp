#include "host/single_instance.h"

#include "support/temp_environment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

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

} // namespace
