#include "real_engine_fixture.h"

#include "data/database/daos/links_dao.h"

#include "support/sync_fault_kinds.h"

#include <QFileInfo>
#include <QJsonObject>

#include <ostream>
#include <vector>

namespace qmtest {
namespace {

enum class Step { Push, Pull, Upload, PathPush, SignedUrl, Transfer };
// One step of the team's sync and the server calls it makes.
struct Phase {
    const char* name;
    Step step;
    const char* phase;
    QStringList routes;
    const char* failedPhase;  // what the run reports for a fault that does not revoke ("": nothing)
    bool revocationPurges;    // a revocation here ends the team's sync and purges it
    const char* revokedPhase; // else what the run reports for a revocation
};
void PrintTo(const Phase& phase, std::ostream* out) {
    *out << phase.name;
}

std::vector<Phase> phases() {
    return {
        {"tombstone push",
         Step::Push,
         "delete-push",
         {FakeApiBackend::key("POST", "/links/soft-delete-batch"),
          FakeApiBackend::key("DELETE", "/links/{id}"),
          FakeApiBackend::key("POST", "/tags/soft-delete-batch"),
          FakeApiBackend::key("DELETE", "/tags/{id}")},
         "",
         true,
         ""},
        {"remote delete pull",
         Step::Pull,
         "soft-deletes",
         {FakeApiBackend::key("GET", "/links"), FakeApiBackend::key("GET", "/tags")},
         "",
         true,
         ""},
        // The media source reports a refusal (401, 403) as a validation failure: the upload is recorded as
        // rejected, not as failed, and the next run tries it again.
        {"media upload",
         Step::Upload,
         "media-upload",
         {FakeApiBackend::key("POST", "/media/upload")},
         "media-upload",
         false,
         ""},
        {"media path push",
         Step::PathPush,
         "media-upload",
         {FakeApiBackend::key("POST", "/links/batch")},
         "",
         false,
         ""},
        {"media signed address",
         Step::SignedUrl,
         "media-download",
         {FakeApiBackend::key("GET", "/media/{*path}")},
         "media-download",
         false,
         "media-download"},
        {"media transfer",
         Step::Transfer,
         "media-download",
         {FakeHttpServer::routeKey("GET", "/signed/{token}")},
         "media-download",
         false,
         "media-download"},
    };
}

// One installation with the real sync services, the user's personal workspace and a team workspace.
// Faults are armed on the routes of one step of the team's sync only while the engine shows that step's
// phase, so every other step of the run meets a healthy server.
class WorkspaceRunFaultsTest : public RealEngineFixture, public ::testing::WithParamInterface<Phase> {
protected:
    void SetUp() override {
        RealEngineFixture::SetUp();
        api.followClock(&clock);
        api.addUserWithToken(kOwner);
        team = api.addTeam(kOwner, QStringLiteral("Team"));
        api.addMember(team, kUser);
        device = &addDevice(QStringLiteral("A"));
        addLocalTeam();
        QObject::connect(device->engine.get(), &qm::SyncEngine::statusPublished, [this] { onPhase(); });
    }

    // The team row as the team list refresh would write it (a purge removes it).
    void addLocalTeam() {
        write(
            *device,
            "INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) VALUES (?, "
            "'team', 'Team', ?, 1, 1)",
            qm::sqlArgs(team, kOwner));
    }

    // Arms `fault` on `routes` while the team's sync shows `phase`.
    void armDuring(const QString& phase, QStringList routes, FakeFault fault) {
        m_phase = phase;
        m_routes = std::move(routes);
        m_fault = fault;
        m_workspaceIndex = 0;
        m_armedCount = 0;
        m_armed = false;
    }
    void disarm() {
        m_phase.clear();
        m_armed = false;
        api.clearAllFaults();
        api.dropHeld();
    }

    void onPhase() {
        const QString phase = device->engine->currentStatus().currentPhase().value_or(QString());
        if (phase == u"delete-push")
            ++m_workspaceIndex; // personal first, then the team
        if (m_phase.isEmpty())
            return;
        const bool inStep = phase == m_phase && m_workspaceIndex == 2;
        if (inStep && !m_armed) {
            for (const QString& route : std::as_const(m_routes))
                api.setStickyFault(route, m_fault);
            m_armed = true;
            ++m_armedCount;
        } else if (!inStep && m_armed) {
            api.clearAllFaults();
            m_armed = false;
        }
    }

    QStringList localTeamLinks() {
        QStringList live =
            select(*device, "SELECT id || '|' || title FROM links WHERE workspace_id = ? AND is_deleted = 0",
                   qm::sqlArgs(team));
        live.sort();
        return live;
    }
    QStringList serverTeamLinks() const { return serverLiveLinksWhere("workspace_id", team); }
    QString local(const QString& sql, const QString& id) {
        return select(*device, sql, qm::sqlArgs(id)).value(0, QStringLiteral("<none>"));
    }
    std::optional<QString> teamCursor() {
        const QStringList found =
            select(*device, "SELECT last_sync_at FROM sync_meta WHERE workspace_id = ? AND user_id = ?",
                   qm::sqlArgs(team, kUser));
        if (found.isEmpty())
            return std::nullopt;
        return found.first();
    }
    QJsonObject serverLink(const QString& id, const QString& title) const {
        return QJsonObject{{"id", id},
                           {"user_id", kUser},
                           {"workspace_id", team},
                           {"url", "https://example.com/" + id},
                           {"title", title}};
    }
    QString documentsOf() const { return tempRoot() + "/device-A/docs"; }

    static inline const QString kOwner = QStringLiteral("owner-2");
    QString team;
    EngineDevice* device = nullptr;

    int armedCount() const { return m_armedCount; }

private:
    QString m_phase;
    QStringList m_routes;
    FakeFault m_fault;
    bool m_armed = false;
    int m_workspaceIndex = 0;
    int m_armedCount = 0; // times the step began since armDuring
};

// For each server call of the team's tombstone and media steps, a storm of 5xx answers, a request that
// never gets an answer, a dropped connection and a revocation (and a file cut off half-way): the run ends
// as the workspace run defines (a failed media phase, a purge for a revoked tombstone step, a logged
// tombstone failure otherwise), nothing pending is lost or recorded as done, and the next run without the
// fault converges with the server.
TEST_P(WorkspaceRunFaultsTest, FaultsInTheTombstoneAndMediaStepsLeaveTheCursorAndTheNextRunCompletes) {
    const Phase& phase = GetParam();
    struct Fault {
        SyncFaultKind kind;
        bool transferOnly; // a file cut off half-way
    };
    QList<Fault> faults;
    for (const SyncFaultKind& kind : syncFaultKinds())
        faults.append({kind, false});
    faults.append({{"cut-off body", FakeFault::truncatedBody(), false}, true});

    // Rows both sides know, for every case at once: each case then changes its own rows on each side.
    const int cases = int(faults.size());
    for (int c = 1; c <= cases; ++c) {
        const QString s = QString::number(c);
        api.seedLink(serverLink("tl" + s, "Deleted here " + s));
        api.seedLink(serverLink("rd" + s, "Deleted there " + s));
        api.seedTag(
            QJsonObject{{"id", "tt" + s}, {"user_id", kUser}, {"workspace_id", team}, {"name", "tag " + s}});
    }
    drive(device->engine->triggerSync(false));
    ASSERT_EQ(localTeamLinks(), serverTeamLinks());

    int n = 0;
    for (const Fault& fault : faults) {
        if (fault.transferOnly && phase.step != Step::Transfer)
            continue;
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(phase.name, fault.kind.name).toStdString());
        const QString s = QString::number(++n);
        const QString tombstone = "tl" + s, tagTombstone = "tt" + s, remoteDeleted = "rd" + s;
        const QString upload = "mu" + s, download = "md" + s;
        const QString remotePath = team + "/" + download + "/picture" + s + ".jpg";
        const QByteArray remoteBytes = QByteArray(64 * 1024, char('a' + n % 26));

        clock.advance(std::chrono::seconds(5));
        runTask(device->db->linksDao().softDeleteLink(tombstone, kUser, clock.now()));
        // As every local writer of tags leaves it: unconfirmed until the server has it.
        write(*device, "UPDATE tags SET is_deleted = 1, updated_at = ?, synced_at = NULL WHERE id = ?",
              qm::sqlArgs(clock.now(), tagTombstone));
        const QString uploadFile = "media/upload" + s + ".jpg";
        QDir().mkpath(documentsOf() + "/media");
        {
            QFile file(documentsOf() + "/" + uploadFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(48 * 1024, 'u'));
        }
        write(*device,
              "INSERT INTO links (id, user_id, workspace_id, url, title, source_type, local_media_path, "
              "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'image', ?, ?, ?)",
              qm::sqlArgs(upload, kUser, team, "https://example.com/" + upload, "Upload " + s, uploadFile,
                          clock.now(), clock.now()));
        api.serverDeleteLink(remoteDeleted);
        api.seedMedia(remotePath, remoteBytes, kUser, "image/jpeg");
        QJsonObject withMedia = serverLink(download, "Download " + s);
        withMedia.insert("source_type", "image");
        withMedia.insert("remote_media_path", remotePath);
        api.seedLink(withMedia);
        // Well past the overlap the cursor keeps, so a later run sees these only if nothing skipped them.
        clock.advance(std::chrono::seconds(600));

        const std::optional<QString> cursorBefore = teamCursor();
        armDuring(phase.phase, phase.routes, fault.kind.fault);
        drive(device->engine->triggerSync(true));
        const int armed = armedCount();
        disarm();
        ASSERT_EQ(armed, 1) << "the step did not run in the team's sync";

        const qm::SyncStatusEntity& failed = device->engine->currentStatus();
        EXPECT_FALSE(failed.errorMessage().has_value()) << failed.errorMessage().value_or("").toStdString();
        const bool purged = fault.kind.revokes && phase.revocationPurges;
        const QString expectedPhase = QString::fromLatin1(purged               ? ""
                                                          : fault.kind.revokes ? phase.revokedPhase
                                                                               : phase.failedPhase);
        EXPECT_EQ(failed.syncFailedPhases().value_or(QStringList()),
                  expectedPhase.isEmpty() ? QStringList() : QStringList{expectedPhase});

        if (purged) {
            EXPECT_TRUE(
                select(*device, "SELECT id FROM workspaces WHERE id = ?", qm::sqlArgs(team)).isEmpty())
                << "the revoked team was not purged";
            EXPECT_TRUE(localTeamLinks().isEmpty());
            EXPECT_FALSE(teamCursor().has_value());
        } else {
            // What the failed step had to carry is still pending; nothing half-done is recorded.
            switch (phase.step) {
            case Step::Push:
                // The entity sync may carry a tombstone as a deleted record; until the server has it,
                // it stays pending.
                if (!api.link(tombstone).value("is_deleted").toBool()) {
                    EXPECT_EQ(local("SELECT is_deleted FROM links WHERE id = ?", tombstone), "1")
                        << "a local delete that was not pushed is lost";
                }
                if (!api.tag(tagTombstone).value("is_deleted").toBool()) {
                    EXPECT_EQ(local("SELECT is_deleted FROM tags WHERE id = ?", tagTombstone), "1");
                }
                break;
            case Step::Pull:
                EXPECT_EQ(teamCursor(), cursorBefore) << "the cursor moved past deletes not applied";
                break;
            case Step::Upload:
                EXPECT_EQ(local("SELECT remote_media_path FROM links WHERE id = ?", upload), "NULL");
                EXPECT_TRUE(QFileInfo::exists(documentsOf() + "/" + uploadFile));
                if (fault.kind.revokes) {
                    EXPECT_EQ(local("SELECT sync_blocked_reason FROM links WHERE id = ?", upload),
                              "media_upload_rejected: validation");
                }
                break;
            case Step::PathPush:
                EXPECT_EQ(local("SELECT synced_at FROM links WHERE id = ?", upload), "NULL")
                    << "a row the server did not take is marked synced";
                break;
            case Step::SignedUrl:
            case Step::Transfer:
                EXPECT_EQ(local("SELECT local_media_path FROM links WHERE id = ?", download), "NULL")
                    << "a file that did not arrive is recorded as present";
                EXPECT_FALSE(QFileInfo::exists(documentsOf() + "/media/picture" + s + ".jpg"));
                break;
            }
        }

        // The next run, without the fault, carries everything and converges.
        if (purged)
            addLocalTeam();
        clock.advance(std::chrono::seconds(5));
        drive(device->engine->triggerSync(false));
        const qm::SyncStatusEntity& next = device->engine->currentStatus();
        EXPECT_FALSE(next.errorMessage().has_value()) << next.errorMessage().value_or("").toStdString();
        EXPECT_FALSE(next.syncFailedPhases().has_value())
            << next.syncFailedPhases().value_or(QStringList()).join(",").toStdString();
        EXPECT_EQ(localTeamLinks(), serverTeamLinks());
        EXPECT_EQ(local("SELECT id FROM links WHERE id = ?", remoteDeleted), "<none>")
            << "a link deleted on the server stayed on the device";
        if (!purged) {
            EXPECT_TRUE(api.link(tombstone).value("is_deleted").toBool()) << "the local delete never arrived";
            EXPECT_TRUE(api.tag(tagTombstone).value("is_deleted").toBool());
            EXPECT_EQ(local("SELECT id FROM links WHERE id = ?", tombstone), "<none>");
            const QString uploaded = api.link(upload).value("remote_media_path").toString();
            EXPECT_FALSE(uploaded.isEmpty()) << "the media file never reached the server";
            EXPECT_TRUE(api.state().media.contains(uploaded));
            EXPECT_EQ(local("SELECT remote_media_path FROM links WHERE id = ?", upload), uploaded);
            EXPECT_EQ(local("SELECT sync_blocked_reason FROM links WHERE id = ?", upload), "NULL");
        }
        const QString stored = local("SELECT local_media_path FROM links WHERE id = ?", download);
        QFile arrived(documentsOf() + "/" + stored);
        EXPECT_TRUE(arrived.open(QIODevice::ReadOnly)) << stored.toStdString();
        EXPECT_EQ(arrived.readAll(), remoteBytes);
    }
}

// One test per step, so that the steps run side by side.
INSTANTIATE_TEST_SUITE_P(Steps, WorkspaceRunFaultsTest, ::testing::ValuesIn(phases()),
                         [](const ::testing::TestParamInfo<Phase>& info) {
                             return QString::fromLatin1(info.param.name).replace(u' ', u'_').toStdString();
                         });

} // namespace
} // namespace qmtest
