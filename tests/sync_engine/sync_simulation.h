#pragma once

#include "app_write_sync_fixture.h"

#include "data/remote/link_actions_remote_source.h"
#include "data/repositories/tag_repository_impl.h"
#include "domain/entities/tag_entity.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/tag_category_state.h"

#include <QHash>
#include <QSet>

#include <random>

namespace qmtest {

// A seeded, model-based simulation of three installations of one user: random saves, renames, favourites,
// read and unread marks and deletes through the link repository, changes of a link's language through the
// link detail actions, new tags through the tag repository and
// tagging and untagging through the tag actions the screens call, tags renamed and deleted on the web
// (the application itself has no way to rename or delete a tag), and a teammate's installation saving,
// renaming, favouriting, marking read and unread and deleting links of a team workspace the user's
// installations write to as well; random syncs and forced full syncs, the server's clock standing -300, 0
// or +300 s against the devices', and transport faults (5xx answers, dropped connections and time-outs on
// any route a run uses, and link pushes the server took whose answer never came back, as after a kill -9
// between a push and its confirmation). Ids follow the seed, so a seed replays exactly. After each round every installation syncs until all are
// quiet, and the model checks what must hold:
// - every installation holds exactly the server's live links, with the server's title, favourite and
//   read mark (the installation's user's) and language, for the workspaces its user may see;
// - nothing deleted comes back anywhere;
// - every installation holds exactly the server's live tags of the workspace, with the server's names;
// - a link's tags stay what the installation set them to (they live on the installation only), less the
//   tags deleted anywhere;
// - a link that only one installation changed during the round ends with the last values it set: no
//   change of its is lost, whatever the echoes, confirmations, faults and full syncs in between.
class SyncSimulation : public AppWriteSyncFixture {
protected:
    struct Expected {
        QString title;
        bool favourite = false;
        bool read = false;
        std::optional<QString> language;
    };

    // Runs `rounds` rounds of `steps` random steps from `seed`; failures name the seed and step.
    void simulate(quint32 seed, int rounds, int steps) {
        SCOPED_TRACE(QStringLiteral("seed %1 (rerun with this seed to reproduce)").arg(seed).toStdString());
        std::mt19937 random(seed);
        seedIds(seed ^ 0x5eed1d5u);
        const auto pick = [&random](int n) { return int(random() % quint32(n)); };
        static const int kSkews[] = {-300, 0, 300};
        setSkew(kSkews[seed % 3]);
        useDelta(seed % 2 == 0);
        QList<Installation*> devices;
        const QString teammateToken = api.addUserWithToken(kTeammate);
        m_team = api.addTeam(kUser, QStringLiteral("Team"), newId());
        api.addMember(m_team, kTeammate);
        for (const QString name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            devices.append(&install(name));
            m_tagRepos.push_back(std::make_unique<qm::TagRepositoryImpl>(devices.back()->device->db->tagsDao()));
            m_tagActions.push_back(std::make_unique<qm::TagActionsNotifier>(*m_tagRepos.back()));
            m_linkTags.append(QHash<QString, QSet<QString>>());
            m_detailRepos.push_back(std::make_unique<qm::LinkRepositoryImpl>(qm::LinkRepositoryImpl::Collaborators{
                .links = devices.back()->device->db->linksDao(),
                .tags = devices.back()->device->db->tagsDao(),
                .clock = clock,
                .remote = std::make_shared<qm::MobileLinkActionsRemoteSource>(devices.back()->device->client)}));
        }
        devices.append(&installTeammate(teammateToken));
        const int teammate = int(devices.size()) - 1;
        for (Installation* at : devices)
            write(*at->device,
                  "INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
                  "VALUES (?, 'team', 'Team', ?, 1, 1)",
                  qm::sqlArgs(m_team, kUser));

        for (int round = 0; round < rounds; ++round) {
            QHash<QString, QSet<int>> touchedBy; // link -> devices that changed it this round
            QHash<QString, Expected> lastSet;     // link -> values its only changer set last
            for (int step = 0; step < steps; ++step) {
                SCOPED_TRACE(QStringLiteral("round %1 step %2").arg(round).arg(step).toStdString());
                tick(1 + pick(90));
                const int d = pick(devices.size());
                Installation& at = *devices[d];
                const QStringList live = liveIds(at);
                int action = pick(16);
                // The teammate saves, renames, favourites, marks and deletes team links; tags and languages
                // are the user's own.
                if (d == teammate && (action == 12 || action == 15))
                    action = 5;
                auto touch = [&](const QString& id) {
                    touchedBy[id].insert(d);
                    const auto now = link(at, id);
                    if (now)
                        lastSet[id] = Expected{now->title(), now->isFavorite(), now->isRead(), now->contentLanguage()};
                };
                if (action == 0 || live.isEmpty()) {
                    const QString title = QStringLiteral("s%1 r%2 s%3").arg(seed).arg(round).arg(step);
                    const QString id = d == teammate ? saveTo(at, kTeammate, m_team, title)
                                       : pick(3) == 0 ? saveTo(at, kUser, m_team, title)
                                                      : save(at, title);
                    touch(id);
                } else if (action == 1) {
                    const QString id = live.at(pick(live.size()));
                    rename(at, id, QStringLiteral("renamed s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                    touch(id);
                } else if (action == 2) {
                    const QString id = live.at(pick(live.size()));
                    favourite(at, id, !link(at, id)->isFavorite());
                    touch(id);
                } else if (action == 3) {
                    const QString id = live.at(pick(live.size()));
                    if (link(at, id)->isRead())
                        markUnread(at, id);
                    else
                        markRead(at, id);
                    touch(id);
                } else if (action == 4 && pick(3) == 0) {
                    const QString id = live.at(pick(live.size()));
                    remove(at, id);
                    m_deleted.insert(id);
                    touchedBy[id].insert(d);
                } else if (action == 12) {
                    tagOrUntag(at, d, pick, QStringLiteral("t%1 r%2 s%3").arg(seed).arg(round).arg(step));
                } else if (action == 13) {
                    webRenameOrDeleteTag(pick, QStringLiteral("web s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                } else if (action == 15) {
                    static const char* const kLanguages[] = {"de", "fr", "en", ""};
                    const QString id = live.at(pick(live.size()));
                    setLanguage(d, id, QString::fromLatin1(kLanguages[pick(4)]));
                    touch(id);
                } else if (action <= 7 || action == 14) {
                    sync(at);
                } else if (action == 8) {
                    fullSync(at);
                } else {
                    faultedSync(at, pick);
                }
            }
            quiesce(devices);
            check(devices, touchedBy, lastSet);
        }
    }

    void TearDown() override {
        m_tagActions.clear();
        m_tagRepos.clear();
        m_detailRepos.clear();
        AppWriteSyncFixture::TearDown();
    }

private:
    // Tags a live link with a tag the installation holds or a new one, or takes one of its tags off.
    template <typename Pick> void tagOrUntag(Installation& at, int d, Pick& pick, const QString& newName) {
        const QStringList live = liveIds(at);
        const QString linkId = live.at(pick(live.size()));
        QStringList tagIds = select(*at.device,
                                    "SELECT lt.tag_id FROM link_tags lt JOIN tags t ON t.id = lt.tag_id "
                                    "WHERE lt.link_id = ? AND t.is_deleted = 0 ORDER BY lt.tag_id",
                                    {linkId});
        if (!tagIds.isEmpty() && pick(2) == 0) {
            tagIds.removeAt(pick(tagIds.size()));
        } else {
            const QStringList held = liveTagIds(at);
            QString tagId;
            if (held.isEmpty() || pick(3) == 0) {
                qm::TagEntity::Fields fields;
                fields.id = newId();
                fields.userId = kUser;
                fields.name = newName;
                fields.createdAt = clock.now().toUTC();
                fields.workspaceId = personal;
                tagId = runTask(m_tagRepos[d]->save(qm::TagEntity(std::move(fields))));
            } else {
                tagId = held.at(pick(held.size()));
            }
            if (!tagIds.contains(tagId))
                tagIds.append(tagId);
        }
        runTask(m_tagActions[d]->setTagsForLink(linkId, tagIds));
        ASSERT_FALSE(m_tagActions[d]->isFailed()) << "tagging " << linkId.toStdString() << " failed";
        QSet<QString>& mine = m_linkTags[d][linkId];
        mine = QSet<QString>(tagIds.begin(), tagIds.end());
    }

    // Another client renames or deletes a live tag on the server.
    template <typename Pick> void webRenameOrDeleteTag(Pick& pick, const QString& newName) {
        QStringList live;
        for (const QJsonObject& row : api.state().tags)
            if (!row.value("is_deleted").toBool())
                live.append(row.value("id").toString());
        if (live.isEmpty())
            return;
        live.sort();
        const QString id = live.at(pick(live.size()));
        if (pick(2) == 0) {
            api.serverDeleteTag(id);
            m_deletedTags.insert(id);
        } else {
            QJsonObject row = api.tag(id);
            row.insert("name", newName);
            row.insert("version", row.value("version").toInt(1) + 1);
            row.remove("updated_at");
            api.seedTag(row);
        }
    }

    // As the link's detail screen does it: relabel locally, tell the server, which may refuse or be away.
    void setLanguage(int d, const QString& linkId, const QString& language) {
        qm::CurrentUser user;
        user.setId(kUser);
        qm::LinkDetailActionsNotifier actions(linkId, *m_detailRepos[d], user, clock, qm::LinkDetailServices{});
        runTask(actions.setContentLanguage(language));
        ASSERT_NE(actions.status(), qm::LinkDetailActionsNotifier::Status::error)
            << "the language of " << linkId.toStdString() << " could not be set";
    }

    Installation& installTeammate(const QString& token) {
        m_devices.push_back(makeDevice(QStringLiteral("T"), {}, {}, token));
        EngineDevice& device = *m_devices.back();
        device.auth.userId = kTeammate;
        device.storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-T")},
                                   {qm::SecureStorageKeys::personalWorkspaceId(kTeammate),
                                    api.personalWorkspaceId(kTeammate)}});
        auto installation = std::make_unique<Installation>();
        installation->device = &device;
        installation->links = std::make_unique<qm::LinkRepositoryImpl>(
            qm::LinkRepositoryImpl::Collaborators{device.db->linksDao(), device.db->tagsDao(), clock});
        m_installations.push_back(std::move(installation));
        m_userOf.insert(&device, kTeammate);
        return *m_installations.back();
    }

    // The workspaces whose links and tags the installation's user sees.
    QSet<QString> visibleTo(Installation& at) {
        const QString user = m_userOf.value(at.device, kUser);
        return {api.personalWorkspaceId(user), m_team};
    }

    QStringList liveTagIds(Installation& at) {
        return select(*at.device, "SELECT id FROM tags WHERE is_deleted = 0 ORDER BY id");
    }

    QStringList liveIds(Installation& at) {
        return select(*at.device, "SELECT id FROM links WHERE is_deleted = 0 ORDER BY id");
    }

    // One run under a transport fault on one of the routes a sync uses; the run may fail, nothing more.
    template <typename Pick> void faultedSync(Installation& at, Pick& pick) {
        static const char* const kRoutes[][2] = {
            {"POST", "/links/batch"}, {"GET", "/links"},         {"GET", "/sync/delta"},
            {"GET", "/tags"},         {"POST", "/link-user-state/batch"}, {"GET", "/link-user-state"},
            {"POST", "/links/soft-delete-batch"},
        };
        const auto& route = kRoutes[pick(int(std::size(kRoutes)))];
        const QString key = FakeApiBackend::key(route[0], QString::fromLatin1(route[1]));
        const int kind = pick(4);
        QMetaObject::Connection applied;
        if (kind == 3) {
            // No answer at all: the request times out on the client.
            api.setStickyFault(key, FakeFault::hang());
        } else if (kind == 2 && QString::fromLatin1(route[1]) == QStringLiteral("/links/batch")) {
            // The server takes the push but its answer never comes back, as when the application is killed
            // between a push and its confirmation: the rows must stay pending, go out again and settle.
            applied = loseLinkPushAnswers();
        } else {
            api.setStickyFault(key, kind == 0 ? FakeFault::status(503) : FakeFault::drop());
        }
        drive(at.device->engine->triggerSync(pick(4) == 0));
        QObject::disconnect(applied);
        api.clearAllFaults();
        api.dropHeld();
    }

    void quiesce(const QList<Installation*>& devices) {
        for (int pass = 0; pass < 3; ++pass) {
            for (Installation* at : devices) {
                tick(130); // past the cursor's overlap
                sync(*at);
            }
        }
    }

    void check(const QList<Installation*>& devices, const QHash<QString, QSet<int>>& touchedBy,
               const QHash<QString, Expected>& lastSet) {
        QHash<QString, Expected> server;
        QHash<QString, QString> workspaceOf;
        QHash<QString, bool> teammateRead;
        for (const QJsonObject& row : api.state().links) {
            if (row.value("is_deleted").toBool())
                continue;
            const QString id = row.value("id").toString();
            workspaceOf.insert(id, row.value("workspace_id").toString());
            teammateRead.insert(
                id, api.state().linkUserState.value(kTeammate + u'/' + id).value("is_read").toBool());
            const QJsonValue language = row.value("content_language");
            server.insert(id, Expected{row.value("title").toString(), row.value("is_favorite").toBool(),
                                       serverReadState(id),
                                       language.isString() ? std::optional<QString>(language.toString())
                                                           : std::nullopt});
        }
        for (const QString& id : m_deleted)
            EXPECT_FALSE(server.contains(id)) << "deleted link came back on the server: " << id.toStdString();
        for (Installation* at : devices) {
            const QStringList live = liveIds(*at);
            const QSet<QString> scope = visibleTo(*at);
            const bool isTeammate = m_userOf.contains(at->device);
            QSet<QString> serverLive;
            for (auto it = workspaceOf.cbegin(); it != workspaceOf.cend(); ++it)
                if (scope.contains(it.value()))
                    serverLive.insert(it.key());
            EXPECT_EQ(QSet<QString>(live.begin(), live.end()), serverLive)
                << at->device->name.toStdString() << " does not hold the server's live links";
            for (const QString& id : live) {
                const auto local = link(*at, id);
                if (!local || !server.contains(id))
                    continue;
                Expected want = server.value(id);
                if (isTeammate)
                    want.read = teammateRead.value(id);
                EXPECT_EQ(local->title(), want.title) << at->device->name.toStdString() << " " << id.toStdString();
                EXPECT_EQ(local->isFavorite(), want.favourite)
                    << at->device->name.toStdString() << " " << id.toStdString();
                EXPECT_EQ(local->isRead(), want.read) << at->device->name.toStdString() << " " << id.toStdString();
                EXPECT_EQ(local->contentLanguage(), want.language)
                    << at->device->name.toStdString() << " " << id.toStdString();
            }
        }
        const auto serverTagsOf = [this](const QSet<QString>& scope) {
            QStringList tags;
            for (const QJsonObject& row : api.state().tags)
                if (!row.value("is_deleted").toBool() && scope.contains(row.value("workspace_id").toString()))
                    tags.append(row.value("id").toString() + u'|' + row.value("name").toString());
            tags.sort();
            return tags;
        };
        for (const QString& id : m_deletedTags)
            EXPECT_FALSE(api.tag(id).isEmpty() || !api.tag(id).value("is_deleted").toBool())
                << "deleted tag came back on the server: " << id.toStdString();
        for (int d = 0; d < devices.size(); ++d) {
            Installation& at = *devices[d];
            EXPECT_EQ(select(*at.device, "SELECT id || '|' || name FROM tags WHERE is_deleted = 0 ORDER BY id"),
                      serverTagsOf(visibleTo(at)))
                << at.device->name.toStdString() << " does not hold the server's tags";
            if (d >= m_linkTags.size())
                continue;
            for (auto it = m_linkTags[d].cbegin(); it != m_linkTags[d].cend(); ++it) {
                if (m_deleted.contains(it.key()))
                    continue;
                QStringList want;
                for (const QString& tagId : it.value())
                    if (!m_deletedTags.contains(tagId))
                        want.append(tagId);
                want.sort();
                EXPECT_EQ(select(*at.device,
                                 "SELECT lt.tag_id FROM link_tags lt JOIN tags t ON t.id = lt.tag_id "
                                 "WHERE lt.link_id = ? AND t.is_deleted = 0 ORDER BY lt.tag_id",
                                 {it.key()}),
                          want)
                    << at.device->name.toStdString() << ": the tags of " << it.key().toStdString() << " changed";
            }
        }
        for (auto it = lastSet.cbegin(); it != lastSet.cend(); ++it) {
            if (touchedBy.value(it.key()).size() != 1 || m_deleted.contains(it.key()))
                continue;
            // The teammate's read mark is the teammate's own; the server's read state checked here is the user's.
            const bool byTeammate = *touchedBy.value(it.key()).cbegin() == devices.size() - 1;
            const Expected want = it.value();
            const Expected got = server.value(it.key());
            EXPECT_EQ(got.title, want.title) << "a change of " << it.key().toStdString() << " was lost";
            EXPECT_EQ(got.favourite, want.favourite) << "a favourite of " << it.key().toStdString() << " was lost";
            if (!byTeammate)
                EXPECT_EQ(got.read, want.read) << "a read mark of " << it.key().toStdString() << " was lost";
            EXPECT_EQ(got.language, want.language) << "a language of " << it.key().toStdString() << " was lost";
        }
    }

    QSet<QString> m_deleted;
    QSet<QString> m_deletedTags;
    static inline const QString kTeammate = QStringLiteral("user-2");
    QString m_team;
    QHash<const EngineDevice*, QString> m_userOf; // installations of another user than kUser
    std::vector<std::unique_ptr<qm::TagRepositoryImpl>> m_tagRepos;
    std::vector<std::unique_ptr<qm::TagActionsNotifier>> m_tagActions;
    std::vector<std::unique_ptr<qm::LinkRepositoryImpl>> m_detailRepos; // with the server's link actions
    QList<QHash<QString, QSet<QString>>> m_linkTags; // per installation: link -> the tags it set on it
};

} // namespace qmtest
