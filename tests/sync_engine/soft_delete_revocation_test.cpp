#include "sync_engine_fixture.h"

#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/workspace_access_revoked.h"

namespace qmtest {
namespace {

// A revocation ends the tombstone push and the remote delete pull of a workspace whichever table meets it,
// also where the remote source carries the API error inside its own failure.
TEST_F(SyncEngineFixture, ARevocationInEitherTableEndsTheTombstoneStep) {
    struct Case {
        const char* name;
        const char* method;
        const char* route;
        bool push;                   // else the pull
        const char* batch = nullptr; // a batch route answered with nothing confirmed: the ids go one by one
    };
    const Case cases[] = {
        {"link push", "POST", "/links/soft-delete-batch", true},
        {"tag push", "POST", "/tags/soft-delete-batch", true},
        {"link push one by one", "DELETE", "/links/{id}", true, "/links/soft-delete-batch"},
        {"tag push one by one", "DELETE", "/tags/{id}", true, "/tags/soft-delete-batch"},
        {"link pull", "GET", "/links", false},
        {"tag pull", "GET", "/tags", false},
    };
    qm::SoftDeleteSync softDeletes(*db, std::make_shared<qm::MobileLinkRemoteSourceImpl>(client),
                                   std::make_shared<qm::MobileTagRemoteSource>(client));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("INSERT OR IGNORE INTO links (id, user_id, workspace_id, url, title, is_deleted, created_at, "
             "updated_at) VALUES ('l1', ?, ?, 'https://example.com/l1', 'Link', 1, 1, 1)",
             qm::sqlArgs(kUser, personal));
        exec("INSERT OR IGNORE INTO tags (id, user_id, workspace_id, name, is_deleted, created_at, "
             "updated_at) "
             "VALUES ('t1', ?, ?, 'tag', 1, 1, 1)",
             qm::sqlArgs(kUser, personal));
        api.setStickyFault(key(c.method, QString::fromLatin1(c.route)),
                           FakeFault::envelope(403, "workspace_access_revoked", "Access revoked"));
        if (c.batch)
            api.setStickyFault(key("POST", QString::fromLatin1(c.batch)),
                               FakeFault::respond(FakeHttpResponse::json(QJsonObject{})));
        try {
            if (c.push)
                drive(softDeletes.pushLocalDeletes(kUser, personal));
            else
                EXPECT_FALSE(drive(softDeletes.pullRemoteDeletesApplied(personal)));
            ADD_FAILURE() << "the revocation was not reported";
        } catch (const qm::WorkspaceAccessRevokedException& e) {
            EXPECT_EQ(e.workspaceId(), personal);
        }
        api.clearAllFaults();
    }
}

} // namespace
} // namespace qmtest
