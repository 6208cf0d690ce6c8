#include "app_write_sync_fixture.h"

#include "core/services/secure_storage_service.h"
#include "data/remote/media_remote_source.h"
#include "data/repositories/tag_repository_impl.h"
#include "data/sync/media_sync_service.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qmtest {
namespace {

// A brand-new account: the server holds its personal workspace but no row of it yet, so nothing tells an
// installation that workspace's own id, and the application saves under the user's id until it learns it.
// The parameter: whether the server offers the sync delta.
class NewAccountWorkspaceTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AppWriteSyncFixture::SetUp();
        useDelta(GetParam());
        m_watch = QObject::connect(&api, &FakeHttpServer::requestLogged, &api,
                                   [this](const FakeLoggedRequest& request) { check(request); });
    }
    void TearDown() override {
        QObject::disconnect(m_watch);
        AppWriteSyncFixture::TearDown();
    }

    // An installation right after the account's first sign-in: no personal workspace id known.
    Installation& signedInFresh(const QString& name) {
        Installation& at = install(name);
        runTask(at.device->storage->remove(qm::SecureStorageKeys::personalWorkspaceId(kUser)));
        return at;
    }

    // As the link editor saves a link with a tag in the personal workspace it knows.
    QString saveTagged(Installation& at, const QString& workspaceId, const QString& title,
                       const QString& tag) {
        const QString id = saveTo(at, kUser, workspaceId, title);
        qm::TagRepositoryImpl tags(at.device->db->tagsDao());
        appwrites::tagLink(tags, clock, kUser, workspaceId, id, {tag});
        return id;
    }

    // Every request that named the user's id as a workspace: in its query, its body or a record of it.
    void check(const FakeLoggedRequest& request) {
        const QString what = request.method + u' ' + request.path + u'?' + request.rawQuery;
        for (const auto& [key, value] : request.query) {
            if (key == u"workspace_id" && value == kUser)
                m_namingUser << what;
        }
        const QJsonObject body = request.json().toObject();
        if (body.value("workspace_id").toString() == kUser)
            m_namingUser << what + " (body)";
        for (const QJsonValue& record : body.value("records").toArray()) {
            if (record.toObject().value("workspace_id").toString() == kUser)
                m_namingUser << what + " (record)";
        }
        for (const FakeMultipartPart& part : request.multipartParts()) {
            if (part.name == u"workspace_id" && QString::fromUtf8(part.data) == kUser)
                m_namingUser << what + " (form)";
        }
        if (request.queryValueOr("workspace_id") == personal) {
            ++m_namingPersonal;
            if (request.path.endsWith(u"/sync/delta"))
                ++m_deltasNamingPersonal;
        }
    }

    QStringList localRows(Installation& at, const QString& table) {
        return select(*at.device, "SELECT id || '|' || workspace_id FROM " + table + " ORDER BY id");
    }
    QStringList serverLiveTagsOf(const QString& workspaceId) const {
        QStringList names;
        for (const QJsonObject& row : api.state().tags) {
            if (!row.value("is_deleted").toBool() && row.value("workspace_id").toString() == workspaceId)
                names << row.value("name").toString();
        }
        return names;
    }
    std::optional<QString> cachedPersonalId(Installation& at) {
        return runTask(at.device->storage->read(qm::SecureStorageKeys::personalWorkspaceId(kUser)));
    }

    QStringList m_namingUser;
    int m_namingPersonal = 0;
    int m_deltasNamingPersonal = 0;
    QMetaObject::Connection m_watch;
};

TEST_P(NewAccountWorkspaceTest, TheFirstSyncSendsTheNewAccountsWritesWithoutNamingTheUserAsWorkspace) {
    Installation& a = signedInFresh("a");
    const QString id = saveTagged(a, kUser, "First", "reading");
    // The editor's own push right after the save: it may wait for the run, it may not name the user.
    push(a, id);
    tick(5);
    sync(a);

    EXPECT_EQ(m_namingUser, QStringList());
    const QJsonObject stored = serverLink(id);
    EXPECT_EQ(stored.value("title").toString(), "First");
    EXPECT_EQ(stored.value("workspace_id").toString(), personal);
    EXPECT_EQ(serverLiveTagsOf(personal), QStringList{"reading"});
    // The rows are under the personal workspace's own id once the server has it, and the run's bookkeeping
    // too.
    EXPECT_EQ(localRows(a, "links"), QStringList{id + u'|' + personal});
    const QStringList tags = localRows(a, "tags");
    ASSERT_EQ(tags.size(), 1);
    EXPECT_TRUE(tags.first().endsWith(u'|' + personal)) << tags.first().toStdString();
    EXPECT_EQ(select(*a.device,
                     "SELECT id || '|' || kind FROM workspaces WHERE owner_id = ? AND is_deleted = 0",
                     {kUser}),
              QStringList{personal + "|personal"});
    EXPECT_EQ(select(*a.device, "SELECT workspace_id FROM sync_meta WHERE user_id = ?", {kUser}),
              QStringList{personal});
    EXPECT_EQ(cachedPersonalId(a), std::optional<QString>(personal));

    // Later syncs and pushes name the workspace by its own id.
    m_namingPersonal = 0;
    m_deltasNamingPersonal = 0;
    rename(a, id, "Second");
    tick(5);
    sync(a);
    EXPECT_EQ(serverLink(id).value("title").toString(), "Second");
    EXPECT_GT(m_namingPersonal, 0);
    if (GetParam())
        EXPECT_GT(m_deltasNamingPersonal, 0) << "the later run pulls by delta";
    rename(a, id, "Third");
    EXPECT_TRUE(push(a, id));
    EXPECT_EQ(serverLink(id).value("title").toString(), "Third");
    EXPECT_EQ(m_namingUser, QStringList());
}

TEST_P(NewAccountWorkspaceTest,
       AnEmptyAccountSyncsWithoutNamingTheUserAndTakesTheWorkspaceOnceTheServerHasIt) {
    Installation& a = signedInFresh("a");
    sync(a);
    tick(5);
    sync(a); // nothing anywhere: a differential run with no workspace id known
    EXPECT_EQ(m_namingUser, QStringList());

    // Another installation of the account saves the first link.
    Installation& b = signedInFresh("b");
    const QString id = saveTagged(b, kUser, "From b", "later");
    tick(5);
    sync(b);
    ASSERT_EQ(serverLink(id).value("workspace_id").toString(), personal);

    tick(5);
    sync(a);
    EXPECT_EQ(localRows(a, "links"), QStringList{id + u'|' + personal});
    ASSERT_TRUE(link(a, id).has_value());
    EXPECT_EQ(link(a, id)->title(), "From b");
    EXPECT_EQ(select(*a.device, "SELECT workspace_id FROM sync_meta WHERE user_id = ?", {kUser}),
              QStringList{personal});

    // From now on a's runs name the workspace, and its edits get there.
    m_namingPersonal = 0;
    m_deltasNamingPersonal = 0;
    rename(a, id, "Edited on a");
    tick(5);
    sync(a);
    EXPECT_GT(m_namingPersonal, 0);
    if (GetParam())
        EXPECT_GT(m_deltasNamingPersonal, 0) << "the later run pulls by delta";
    EXPECT_EQ(serverLink(id).value("title").toString(), "Edited on a");
    tick(5);
    sync(b);
    ASSERT_TRUE(link(b, id).has_value());
    EXPECT_EQ(link(b, id)->title(), "Edited on a");
    EXPECT_EQ(m_namingUser, QStringList());
}

// The media upload of a run that knows no personal workspace id: the file goes to the personal workspace
// without the user's id named as one.
class NewAccountMediaTest : public SyncEngineFixture {};

TEST_F(NewAccountMediaTest, AMediaUploadLeavesTheStandInOut) {
    QStringList forms;
    QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [&forms](const FakeLoggedRequest& request) {
        for (const FakeMultipartPart& part : request.multipartParts()) {
            if (part.name == u"workspace_id")
                forms << QString::fromUtf8(part.data);
        }
    });
    client->setPersonalWorkspaceStandIn(kUser);
    qm::LinksCompanion row;
    row.id = QStringLiteral("l1");
    row.workspaceId = kUser;
    row.sourceType = QStringLiteral("image");
    row.localMediaPath = writeDocument("media/photo.jpg", QByteArray(2048, 'p'));
    addLink(row);
    qm::MobileMediaRemoteSource::Options mediaOptions;
    mediaOptions.allowApiOriginAddresses = true;
    qm::MediaSyncService::Options options;
    options.clock = &waits;
    qm::MediaSyncService media(
        std::make_shared<qm::MobileMediaRemoteSource>(client, mediaOptions),
        std::make_shared<qm::MobileLinkRemoteSourceImpl>(client), client, *db, [this] { return documents; },
        options);

    const qm::MediaUploadResult result = drive(media.uploadPendingMedia(kUser, kUser));

    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(forms, QStringList());
    const QJsonObject stored = api.link("l1");
    EXPECT_EQ(stored.value("workspace_id").toString(), personal);
    EXPECT_TRUE(api.state().media.contains(stored.value("remote_media_path").toString()))
        << stored.value("remote_media_path").toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(PullModes, NewAccountWorkspaceTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Delta") : std::string("PerEntity");
                         });

} // namespace
} // namespace qmtest
