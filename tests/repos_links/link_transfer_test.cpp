// Copy and move of links between workspaces against the fake API on loopback.
#include "repos_links_fixture.h"

#include "core/errors/app_exception.h"
#include "data/export/links_import_guest_applier.h"
#include "data/remote/link_actions_import_remote_source.h"
#include "data/remote/link_actions_remote_source.h"
#include "data/repositories/link_repository_impl.h"
#include "data/repositories/links_export_import_repository_impl.h"
#include "domain/argument_error.h"
#include "domain/entities/request_cancel.h"
#include "domain/repositories/auth_repository.h"
#include "remote_sync/remote_sync_fixture.h"
#include "support/run_task.h"

namespace qmtest {
namespace {

// The signed-in user of copy and move; everything else of the contract is unused here.
class FixedAuth final : public qm::AuthRepository {
public:
    // Empty means signed out. The value is read at each call of getCurrentUser, so a test can sign
    // the user out after the repository was built.
    std::optional<QString> userId;

    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override {
        if (!userId)
            co_return std::nullopt;
        co_return qm::UserEntity({.id = *userId});
    }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { unused(); }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { unused(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { unused(); }
    QCoro::Task<void> signOut() override { unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { unused(); }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { unused(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { unused(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { unused(); }
    QCoro::Task<void> deleteAccount() override { unused(); }

private:
    // Because it is marked as not returning, the overrides above need no return value. They hold
    // no co_return and so are plain functions: the exception comes at the call itself and not when
    // the task is awaited.
    [[noreturn]] static void unused() { throw qm::ProgrammingError("not used by these tests"); }
};

// The repository here has a remote source and a user but no preference store. The link L1 exists
// on the server and in the local database, and each test looks at both sides after a transfer.
class LinkTransferTest : public ReposLinksTest {
protected:
    void SetUp() override {
        ReposLinksTest::SetUp();
        // The client below is given the server's address, so the server has to be listening first.
        // A failure ends the setup at once.
        ASSERT_TRUE(api.listen());
        const QString token = api.addUserWithToken(kUser);
        personal = api.personalWorkspaceId(kUser);
        // The team's id is given explicitly, so that the server's team and the local rows with
        // kTeam mean the same workspace.
        api.addTeam(kUser, QStringLiteral("Team"), kTeam);
        qm::MobileApiClient::Options options;
        // Waits before a retry go to this fake clock, where they can be counted instead of taking
        // real time.
        options.retryClock = &waits;
        options.diagLog = &diag;
        client = std::make_shared<qm::MobileApiClient>(
            api.baseUrl().toString(), std::make_shared<FixedSession>(token), nullptr, options);
        auth.userId = kUser;
        // The auth stub is passed as a plain pointer and must outlive the repository, which the
        // order of the members below provides.
        repo = std::make_unique<qm::LinkRepositoryImpl>(qm::LinkRepositoryImpl::Collaborators{
            db->linksDao(), db->tagsDao(), clock, nullptr,
            std::make_shared<qm::MobileLinkActionsRemoteSource>(client), &auth});

        // The link on both sides, with two spellings of one tag, a second tag and a deleted one.
        api.seedLink(QJsonObject{{"id", "L1"},
                                 {"user_id", kUser},
                                 {"workspace_id", personal},
                                 {"url", "https://example.test/L1"},
                                 {"title", "Source"},
                                 {"content_hash", "hash-1"}});
        insertLink(QStringLiteral("L1"), kUser, personal);
        insertTag(QStringLiteral("p-news"), kUser, personal, QStringLiteral("News"));
        insertTag(QStringLiteral("p-news2"), kUser, personal, QStringLiteral("news"));
        insertTag(QStringLiteral("p-tech"), kUser, personal, QStringLiteral("Tech"));
        // The last argument marks the tag as deleted. It stays attached to L1, so a transfer has a
        // dead tag to leave behind.
        insertTag(QStringLiteral("p-old"), kUser, personal, QStringLiteral("Old"), true);
        for (const char* tag : {"p-news", "p-news2", "p-tech", "p-old"})
            tagLink(QStringLiteral("L1"), QString::fromLatin1(tag));
        // The team already has the first name, in another case.
        insertTag(QStringLiteral("t-news"), kOtherUser, kTeam, QStringLiteral("NEWS"));
    }
    void TearDown() override {
        repo.reset();
        ReposLinksTest::TearDown();
    }

    // The task's result once it is done; a retry wait would show up on `waits` and fail the test.
    template <typename T> T finish(QCoro::Task<T> task) {
        // Stops when the task is done or when a retry is waiting on the fake clock; without the
        // second condition an unwanted retry would show up as a timeout after ten seconds. Events
        // are handled meanwhile, which the network traffic needs.
        const bool settled =
            QTest::qWaitFor([&] { return task.isReady() || waits.pendingCount() > 0; }, 10000);
        EXPECT_TRUE(settled);
        EXPECT_EQ(waits.pendingCount(), 0) << "the request was scheduled for a retry";
        EXPECT_TRUE(task.isReady());
        return runTask(std::move(task));
    }

    // Gives each tag as name@workspace, so a tag of the same name in the wrong workspace is
    // noticed, and sorts them, as the order does not matter here. Deleted tags are listed too: L1
    // starts with four entries, including "Old".
    QStringList tagNamesOf(const QString& linkId) {
        QStringList names;
        for (const qm::Tag& tag : runTask(db->tagsDao().getTagsByLinkId(linkId)))
            names << tag.name + QLatin1Char('@') + tag.workspaceId.value_or(QString());
        names.sort();
        return names;
    }

    // The key holds the route's pattern and not a concrete id, so it covers transfers of whichever
    // link.
    static QString copyKey() { return FakeApiBackend::key("POST", QStringLiteral("/links/{id}/copy")); }
    static QString moveKey() { return FakeApiBackend::key("POST", QStringLiteral("/links/{id}/move")); }

    // The order matters: the log and the client options point at the clock, the client talks to
    // the server, and the repository uses the client and the auth stub. Destruction runs
    // backwards, so each object goes before what it uses.
    FakeApiBackend api;
    FakeClock waits;
    qm::LocalDevDiagLog diag{qm::LocalDevDiagLog::Options{&waits, tempRoot(), [] { return false; },
                                                          std::chrono::milliseconds(2000)}};
    std::shared_ptr<qm::MobileApiClient> client;
    FixedAuth auth;
    QString personal;
    std::unique_ptr<qm::LinkRepositoryImpl> repo;
};

TEST_F(LinkTransferTest, CopyStoresTheServersLinkWithTheTagsRecreatedInTheTarget) {
    // The id returned is the one the server gave the copy, and the local row is stored under it;
    // L1 remains as it was.
    const QString copyId = finish(repo->copyLink(QStringLiteral("L1"), kTeam, nullptr, false));
    EXPECT_NE(copyId, QStringLiteral("L1"));

    const auto copy = runTask(db->linksDao().getLinkRowById(copyId));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->workspaceId, kTeam);
    EXPECT_EQ(copy->url, QStringLiteral("https://example.test/L1"));
    // "News" and "news" are one name; the team's "NEWS" is reused, "Tech" is made there; "Old" is gone.
    EXPECT_EQ(tagNamesOf(copyId),
              (QStringList{QStringLiteral("NEWS@team-t"), QStringLiteral("Tech@team-t")}));
    // Exactly one "Tech" in the team, and it belongs to the user who copied. The reused "NEWS" was
    // made by somebody else and needs no second row.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE workspace_id = 'team-t' AND name = 'Tech' "
                             "AND user_id = 'user-1'")),
        1);
    // The source keeps its own tags.
    EXPECT_EQ(tagNamesOf(QStringLiteral("L1")).size(), 4);
    // Sent once, with the target and the private choice.
    ASSERT_EQ(api.callCount(copyKey()), 1);
    // Compared byte for byte, so the order of the fields and the plain false are part of the
    // check.
    EXPECT_EQ(api.lastRequestTo(copyKey())->body,
              QByteArray(R"({"target_workspace_id":"team-t","preserve_private":false})"));
}

TEST_F(LinkTransferTest, AMoveThatKeepsTheIdLeavesTheLinkWithTheTargetsTagsOnly) {
    // The server keeps the id, so the local row is changed in place. Tags belong to a workspace,
    // hence the four personal tags are detached and replaced by the two of the team.
    const QString movedId = finish(repo->moveLink(QStringLiteral("L1"), kTeam, nullptr, true));
    EXPECT_EQ(movedId, QStringLiteral("L1"));
    EXPECT_EQ(runTask(db->linksDao().getLinkRowById(movedId))->workspaceId, kTeam);
    EXPECT_EQ(tagNamesOf(movedId),
              (QStringList{QStringLiteral("NEWS@team-t"), QStringLiteral("Tech@team-t")}));
}

TEST_F(LinkTransferTest, AMovedLinkWithoutLiveTagsEndsWithNone) {
    // Leaves L1 with the deleted tag alone, so there is no name to carry over. The old tag link
    // still has to go; since tagNamesOf lists deleted tags as well, the empty result proves that
    // it did.
    exec(QStringLiteral("DELETE FROM link_tags WHERE tag_id <> 'p-old'"));
    const QString movedId = finish(repo->moveLink(QStringLiteral("L1"), kTeam, nullptr, false));
    EXPECT_TRUE(tagNamesOf(movedId).isEmpty());
}

TEST_F(LinkTransferTest, SignedOutNothingIsSent) {
    auth.userId.reset();
    try {
        finish(repo->copyLink(QStringLiteral("L1"), kTeam, nullptr, false));
        FAIL() << "copy must need a user";
    } catch (const qm::NetworkException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Authentication required"));
    }
    // Seeding the server does not count as a request, so zero shows that the user was checked
    // before anything was sent.
    EXPECT_EQ(api.totalRequestCount(), 0);
}

TEST_F(LinkTransferTest, FailuresAreReportedOnceAndWriteNothingLocally) {
    // An empty message means that the text is not checked for that case, just that the error has
    // the right type and a cause.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool move;
        QString message;
        int sent; // requests that reached the server
    };
    // One cancel object is shared by all cases and stays cancelled once it is used, so the case
    // that cancels it has to come last.
    auto cancel = std::make_shared<qm::RequestCancel>();
    const Case cases[] = {
        // An overloaded server is not asked again: the first request may have copied already.
        {"503",
         [&] {
             // The 200 at the end is there to expose retries: a client that asked again twice
             // would reach it and report success. One request and an error are expected instead.
             api.scriptStatuses(copyKey(), {503, 503, 200});
         },
         false, QString(), 1},
        {"already there",
         [&] {
             // T1 has the same content hash as L1 and already lies in the team, so the server
             // refuses the move. The request does reach it, hence one call.
             api.seedLink(QJsonObject{{"id", "T1"},
                                      {"user_id", kUser},
                                      {"workspace_id", kTeam},
                                      {"url", "https://example.test/L1"},
                                      {"content_hash", "hash-1"}});
         },
         true, QStringLiteral("The link is already in that workspace"), 1},
        {"cancelled before", [&] { cancel->cancel(); }, false, QStringLiteral("The request was cancelled"),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Request counts start from zero in each case, so they can be compared with the case's own
        // number.
        api.clearLog();
        // Run here and not while the table is built, so that each case's preparation takes effect
        // from its own turn on.
        c.arrange();
        const qint64 linksBefore = count(QStringLiteral("SELECT COUNT(*) FROM links"));
        const qint64 tagsBefore = count(QStringLiteral("SELECT COUNT(*) FROM link_tags"));
        try {
            if (c.move)
                finish(repo->moveLink(QStringLiteral("L1"), kTeam, cancel, false));
            else
                finish(repo->copyLink(QStringLiteral("L1"), kTeam, cancel, false));
            // ADD_FAILURE records the failure and goes on, so the counts below and the remaining
            // cases are still checked; FAIL would leave the test.
            ADD_FAILURE() << "no error";
        } catch (const qm::NetworkException& error) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message);
            }
            EXPECT_TRUE(error.cause());
        }
        EXPECT_EQ(api.totalRequestCount(), c.sent);
        EXPECT_EQ(waits.pendingCount(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links")), linksBefore);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags")), tagsBefore);
        // The counts would not notice a link that had changed its workspace, so the row of L1 is
        // looked at as well.
        EXPECT_EQ(runTask(db->linksDao().getLinkRowById(QStringLiteral("L1")))->workspaceId, personal);
        // The first case uses up one of its three scripted answers. The others would still be
        // waiting for the next copy request, so they are removed.
        api.clearFaults(copyKey());
    }
}

TEST_F(LinkTransferTest, TranslationIsStoredForItsBodyHashAndReturned) {
    api.seedLink(QJsonObject{{"id", "L2"},
                             {"user_id", kUser},
                             {"workspace_id", personal},
                             {"url", "https://example.test/L2"},
                             {"title", "Hello"},
                             {"body_hash", "b1"},
                             {"content_language", "en"}});
    // The link exists on both sides, and the body hash "b1" is given on the server's side.
    insertLink(QStringLiteral("L2"), kUser, personal);
    const qm::LinkLocaleTexts texts =
        finish(repo->requestTranslation(QStringLiteral("L2"), QStringLiteral("de")));
    EXPECT_EQ(texts.value(QStringLiteral("title")), QStringLiteral("[de] Hello"));
    EXPECT_EQ(texts.value(QStringLiteral("source_language")), QStringLiteral("en"));
    // Read back under the hash the server's link has. As this lookup needs an exact match, finding
    // the text shows that it was stored with "b1" and not just returned.
    const auto stored =
        runTask(repo->freshTranslation(QStringLiteral("L2"), QStringLiteral("de"), QStringLiteral("b1")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("title")), QStringLiteral("[de] Hello"));
}

TEST_F(LinkTransferTest, SignedInImportSendsOnlyWebAddressesAndCountsTheRestAsSkipped) {
    qm::LinksExportImportRepositoryImpl imports(std::make_shared<qm::MobileLinksImportRemoteSource>(client),
                                                std::make_unique<qm::LinksImportGuestApplier>(*repo));
    const QString importKey = FakeApiBackend::key("POST", QStringLiteral("/links/import"));
    try {
        // Neither a document nor an address: the address is present but empty, and that counts as
        // missing. The error comes before a request is made, as the zero below shows.
        finish(imports.importSignedIn(false, kTeam, {std::nullopt, QString()}));
        FAIL() << "an import needs a document or an address";
    } catch (const qm::ArgumentError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Provide sourceUrl and/or export"));
    }
    EXPECT_EQ(api.totalRequestCount(), 0);

    const auto link = [](const char* url) {
        return QJsonObject{{"url", url},
                           {"title", "T"},
                           {"created_at", "2025-01-01T00:00:00.000Z"},
                           {"updated_at", "2025-01-01T00:00:00.000Z"}};
    };
    // Three links with three schemes, of which just the https one is a web address. The unwanted
    // ones stand before and after it, so the filter has to look at the whole list.
    const QJsonObject document{
        {"schema_version", "1.0"},
        {"links", QJsonArray{link("javascript:alert(1)"), link("https://example.test/new"),
                             link("file:///etc/passwd")}}};
    const qm::LinksImportSummary summary =
        finish(imports.importSignedIn(true, kTeam, {document, std::nullopt}));
    EXPECT_EQ(summary.imported(), 1);
    // The two links held back are added to the summary as skipped, so imported and skipped
    // together still give the three links of the document.
    EXPECT_EQ(summary.skipped(), 2);
    ASSERT_EQ(api.callCount(importKey), 1);
    const QJsonObject sent = api.lastRequestTo(importKey)->json().toObject();
    // One link in the request body shows that the filter works before sending and does not rely on
    // the server.
    EXPECT_EQ(sent.value("export").toObject().value("links").toArray().size(), 1);
    EXPECT_EQ(sent.value("process_private").toBool(), true);
    EXPECT_EQ(sent.value("workspace_id").toString(), kTeam);
}

} // namespace
} // namespace qmtest
