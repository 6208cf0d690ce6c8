// The server finishes processing a link while its user edits it on the device: the sync that brings the
// outcome lays processing's results over the waiting row, but what the person changed stays and reaches
// the server, in every kind of run.

#include "app_write_sync_fixture.h"

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

enum class Run { DifferentialWithDelta, DifferentialWithoutDelta, Full };

class ProcessingOutcomeEditTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<Run> {
protected:
    void SetUp() override {
        AppWriteSyncFixture::SetUp();
        useDelta(GetParam() == Run::DifferentialWithDelta);
    }
    void run(Installation& at) {
        if (GetParam() == Run::Full)
            fullSync(at);
        else
            sync(at);
    }
    // The server's processing writes its outcome into its row (the row's change time moves on).
    void processOnServer(const QString& id) {
        QJsonObject row = serverLink(id);
        ASSERT_FALSE(row.isEmpty());
        row.insert("ai_processing_state", u"completed"_s);
        row.insert("description", u"A page about something."_s);
        row.insert("content_summary", u"Summary."_s);
        row.insert("ai_tags", QJsonArray{u"news"_s});
        row.insert("content_language", u"en"_s);
        row.insert("ai_processed_at", api.nowIso());
        row.remove("updated_at");
        api.seedLink(row);
    }
};

TEST_P(ProcessingOutcomeEditTest, ATitleChangedWhileTheServerProcessedTheLinkReachesTheServerAndStays) {
    Installation& a = install(u"A"_s);
    const QString id = appwrites::save(*a.links, clock, newId(), kUser, personal, u"To process"_s, {},
                                       u"pending"_s);
    sync(a);
    tick(5);
    processOnServer(id);
    tick(5);
    rename(a, id, u"Renamed while it was processed"_s);

    run(a);
    tick(5);
    run(a);
    tick(5);
    sync(a);

    EXPECT_EQ(serverLink(id).value("title").toString(), u"Renamed while it was processed"_s);
    const std::optional<qm::LinkEntity> local = link(a, id);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->title(), u"Renamed while it was processed"_s);
    // Processing's own results arrived beside the edit, on both sides.
    EXPECT_EQ(local->aiProcessingState(), u"completed"_s);
    EXPECT_EQ(local->contentSummary(), u"Summary."_s);
    EXPECT_EQ(serverLink(id).value("content_summary").toString(), u"Summary."_s);
    EXPECT_TRUE(local->syncedAt().has_value()) << "the edit still waits after three runs";

    // Another installation sees the same.
    Installation& b = install(u"B"_s);
    sync(b);
    const std::optional<qm::LinkEntity> seen = link(b, id);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->title(), u"Renamed while it was processed"_s);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProcessingOutcomeEditTest,
                         ::testing::Values(Run::DifferentialWithDelta, Run::DifferentialWithoutDelta, Run::Full),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             switch (info.param) {
                             case Run::DifferentialWithDelta:
                                 return std::string("DifferentialWithDelta");
                             case Run::DifferentialWithoutDelta:
                                 return std::string("DifferentialWithoutDelta");
                             case Run::Full:
                                 return std::string("Full");
                             }
                             return std::string();
                         });

} // namespace
} // namespace qmtest
