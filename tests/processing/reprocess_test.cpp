// A user's re-process from the link's actions over the real queue: a link the queue gave up on after too
// many failures is taken again, its failure count started afresh.

#include "processing/processing_fixture.h"

#include "data/processing/processing_queue_service.h"
#include "data/repositories/link_repository_impl.h"
#include "domain/entities/link_processing_state.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_actions.h"
#include "support/run_task.h"

#include <QJsonObject>

using namespace qm;

namespace {

class ReprocessTest : public proctest::ProcessingFixture {};

TEST_F(ReprocessTest, AReprocessOfALinkGivenUpAfterTooManyFailuresProcessesItAgain) {
    // The defaults of SeedLink give a pending website link named "link-1", owned by the guest.
    seed({});
    ContentProcessingService* processing = &service();
    // The queue is local and the service belongs to the fixture, so the captured pointer outlives
    // the queue's use of it.
    ProcessingQueueService queue(makeProcessingQueueSteps(
        environment(), [processing](QString id) { return processing->processEntry(std::move(id)); }));
    server.setProcessAnswer(QJsonObject{{"link_id", "link-1"},
                                        {"transaction_id", "t"},
                                        {"state", "failed"},
                                        {"state_message", "the page could not be read"}});
    // One failed attempt per run. The last one reaches the threshold, and the link then carries
    // the retry-limit error instead of the server's message.
    for (int run = 0; run < LoopDetector::kThreshold; ++run)
        qmtest::runTask(queue.runQueue());
    ASSERT_EQ(row(QStringLiteral("link-1"))->aiProcessingError,
              QString(LinkProcessingState::retryLimitReachedError));

    // Drops the scripted failure, so the next request gets the fake server's own answer and can
    // complete.
    server.setProcessAnswer(std::nullopt);
    LinkRepositoryImpl links(LinkRepositoryImpl::Collaborators{db->linksDao(), db->tagsDao(), clock});
    CurrentUser user;
    LinkDetailServices services;
    // Both callbacks lead to the queue that gave up on the link. Without the reset its streak
    // would still stand at the threshold and the triggered run would skip the link.
    services.triggerProcessingIfIdle = [&queue] { return queue.triggerIfIdle(); };
    services.forgetProcessingFailures = [&queue](const QString& id) { queue.loopDetector().reset(id); };
    LinkDetailActionsNotifier actions(QStringLiteral("link-1"), links, user, clock, services);
    EXPECT_TRUE(qmtest::runTask(actions.reProcess()));
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
    EXPECT_FALSE(stored->aiProcessingError.has_value());
    // The threshold's failed calls plus one: had the link been skipped, the count would have
    // stayed at the threshold.
    EXPECT_EQ(processCalls(), LoopDetector::kThreshold + 1);
}

} // namespace
