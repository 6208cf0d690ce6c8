/*
 * Drives the add-link session through requests, editor events and releases, and checks each
 * outcome together with the state left behind. A request either opens, queues, replaces an
 * untouched editor or is ignored as a duplicate, depending on what is active at that moment. Each
 * release ends the active entry and hands out the next queued one, if there is one. The fixture
 * gives every test a fresh session and gathers the attachment paths it discards.
 */
#include "presentation/providers/add_link_session.h"

#include "intake_support.h"

#include <gtest/gtest.h>

namespace {

using qm::AddLinkIntakeOutcome;
using qm::PendingAddLinkPrefill;

PendingAddLinkPrefill urlPrefill(const QString& url) {
    PendingAddLinkPrefill prefill;
    prefill.url = url;
    return prefill;
}

class AddLinkSessionTest : public ::testing::Test {
protected:
    intaketest::LogCapture log;
    QStringList discarded;
    // The callback writes to discarded, which is declared above the session so that it is built
    // first and destroyed last.
    qm::AddLinkSessionNotifier session{[this](const QString& path) { discarded << path; }};
};

TEST_F(AddLinkSessionTest, SameLinkWhileOpeningOrQueuedIsIgnored) {
    EXPECT_EQ(session.request(urlPrefill(QStringLiteral("https://a.example"))), AddLinkIntakeOutcome::opened);
    EXPECT_EQ(session.request(urlPrefill(QStringLiteral(" HTTPS://A.example "))),
              AddLinkIntakeOutcome::ignoredDuplicate);
    EXPECT_EQ(session.request(urlPrefill(QStringLiteral("https://b.example"))), AddLinkIntakeOutcome::queued)
        << "a navigation is still under way";
    EXPECT_EQ(session.request(urlPrefill(QStringLiteral("https://b.example"))),
              AddLinkIntakeOutcome::ignoredDuplicate);
    EXPECT_TRUE(session.state().isNavigating);
}

TEST_F(AddLinkSessionTest, UntouchedEditorIsReplacedAndDirtyOneQueuesUntilRelease) {
    session.request(urlPrefill(QStringLiteral("https://a.example")));
    session.confirmOpened();
    session.registerEditor();
    // A late claim does not displace the active link; the key checked next is still that of
    // a.example.
    session.claimOpen(urlPrefill(QStringLiteral("https://other.example")));
    EXPECT_EQ(session.state().activePrefill->identityKey(), QStringLiteral("url:https://a.example"));
    const qm::AddLinkSessionState before = session.state();
    EXPECT_EQ(session.request(urlPrefill(QStringLiteral("https://b.example"))),
              AddLinkIntakeOutcome::replaceUnchanged);
    EXPECT_TRUE(session.state().queue.isEmpty());
    EXPECT_EQ(session.state().editorOpen, before.editorOpen);

    session.setEditorDirty();
    // The same link is queued now instead of ignored, so the replaceUnchanged answer above neither
    // stored it nor made it active.
    EXPECT_EQ(session.request(urlPrefill(QStringLiteral("https://b.example"))), AddLinkIntakeOutcome::queued);
    const auto next = session.release();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->url, QStringLiteral("https://b.example"));
    EXPECT_TRUE(session.state().isNavigating);
    EXPECT_FALSE(session.state().editorOpen);
    session.unregisterEditor(); // already clear: no change
    EXPECT_TRUE(session.state().isNavigating);
    // With the queue empty, release returns nothing and leaves the session idle; a further release
    // on an idle session is harmless.
    EXPECT_EQ(session.release(), std::nullopt);
    EXPECT_TRUE(session.isIdle());
    EXPECT_EQ(session.release(), std::nullopt);
}

TEST_F(AddLinkSessionTest, AbandoningKeepsTheQueueAndCancellingDropsTheCopy) {
    session.request(urlPrefill(QStringLiteral("https://a.example")));
    session.request(urlPrefill(QStringLiteral("https://queued.example")));
    session.abandonActive();
    EXPECT_EQ(session.request(urlPrefill(QStringLiteral("https://c.example"))), AddLinkIntakeOutcome::opened);
    ASSERT_EQ(session.state().queue.size(), 1);
    EXPECT_EQ(session.state().queue.first().url, QStringLiteral("https://queued.example"));

    // Ends c.example and hands out queued.example; the second release below ends that one too, so
    // the image meets an idle session and opens.
    session.release();
    PendingAddLinkPrefill image;
    image.attachmentPath = QStringLiteral("media/x.png");
    image.hasAttachment = true;
    session.release();
    EXPECT_EQ(session.request(image), AddLinkIntakeOutcome::opened);
    // Only this cancelled release reports a path: the earlier plain releases add nothing to
    // discarded.
    session.release(/*cancelled=*/true);
    EXPECT_EQ(discarded, QStringList{QStringLiteral("media/x.png")});
}

// The key comes from the strongest field present: url, then attachment path, then text, then a
// fixed key for an empty prefill. The fields are added from weakest to strongest, so each step
// shows the new one winning over those already set.
TEST(PendingAddLinkPrefill, IdentityKeys) {
    PendingAddLinkPrefill p;
    EXPECT_EQ(p.identityKey(), QStringLiteral("manual:empty"));
    p.title = QStringLiteral(" T ");
    EXPECT_EQ(p.identityKey(), QStringLiteral("text:T|"));
    p.attachmentPath = QStringLiteral("documents/a.pdf");
    EXPECT_EQ(p.identityKey(), QStringLiteral("media:documents/a.pdf"));
    p.url = QStringLiteral(" https://X.example ");
    EXPECT_EQ(p.identityKey(), QStringLiteral("url:https://x.example"));
}

} // namespace
