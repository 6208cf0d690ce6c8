#pragma once

// The seeded, model-based sync simulation, built without any test framework: the sync tests run a fixed
// set of seeds through it, and bench/sync_simulation runs it over many more.

#include "app_writes.h"
#include "engine_device.h"

#include "core/utils/clock.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/processing_link_poll_merger.h"
#include "data/processing/title_edit_lock.h"
#include "data/remote/link_actions_remote_source.h"
#include "data/remote/mobile_sync_remote_source.h"
#include "data/repositories/link_repository_impl.h"
#include "data/repositories/sync_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "data/sync/guest_migration_service.h"
#include "data/sync/prior_account_cache_clear.h"
#include "data/sync/sync_delta_pull.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/value_getter.h"
#include "presentation/state/tag_category_state.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/lingering_diag_log.h"
#include "support/run_task.h"
#include "support/sql_rows.h"
#include "support/wait_for.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace qmtest {

// A device's own clock: the simulation's time, `offset` seconds off. Timers run on the simulation's clock.
class SkewedClock final : public qm::Clock {
public:
    SkewedClock(FakeClock& base, int offsetSeconds) : m_base(base), m_offset(offsetSeconds) {}
    QDateTime now() const override { return m_base.now().addSecs(m_offset); }
    qint64 elapsedMs() const override { return m_base.elapsedMs(); }
    qm::TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> callback) override {
        return m_base.schedule(delay, std::move(callback));
    }
    int offset() const { return m_offset; }

protected:
    // Handles come from the simulation's clock, which cancels them itself.
    void cancel(quint64) override {}
    bool isPending(quint64) const override { return false; }

private:
    FakeClock& m_base;
    int m_offset;
};

// The kinds of trouble a run of the simulation may meet, each of which can be left out to tell its faults
// from the rest's.
struct SimulationFaults {
    bool languageChanges = true;   // a link's language set on its detail screen
    bool kills = true;             // the database as it stood at a point inside a run, reopened by a new installation
    bool editsDuringRuns = true;   // edits made while a run waits for the server
    bool concurrentRuns = true;    // two installations syncing at the same time
    bool deviceSkews = true;       // each device's clock off the others' and the server's, up to 300 s
    bool collidingTagNames = true; // names given on two installations, names swapped and taken on the web
    bool duplicateAddresses = true; // the same address saved on two installations
    bool quits = true;             // the application quit while a run goes on, then started again on its file
    bool lostRelabels = true;      // a language set on the detail screen whose answer is lost, among other edits
    bool processingPolls = true;   // processing results merged through the poll while the user edits the link
    bool accountSwitches = true;   // another account signed in on an installation while its run goes on
    bool editorPushes = true;      // the editor's push of a link right after it is saved or renamed
    bool addressEdits = true;      // a link's address edited onto the address of a link saved elsewhere
    bool twinDeletes = true;       // a link deleted while a copy of its address saved elsewhere waits to be sent
    bool moreFields = true;        // a link's description, category and privacy edited

    // The kinds added after the first ones: with all of them off, a seed replays as it did before them (the
    // editor's pushes draw only where they are on).
    bool anyLaterKind() const { return quits || lostRelabels || processingPolls || accountSwitches; }
    // The same for the kinds added last: with these three off, a seed replays as it did before them.
    bool anyNewestKind() const { return addressEdits || twinDeletes || moreFields; }

    static SimulationFaults none() {
        return {false, false, false, false, false, false, false, false, false, false, false, false, false, false,
                false};
    }
};

// A seeded, model-based simulation of three installations of one user and a teammate's installation:
// random saves, renames, favourites, read and unread marks and deletes through the link repository, changes
// of a link's language through the link detail actions, new tags through the tag repository and tagging and
// untagging through the tag actions the screens call (the teammate tags the team's links with the team's
// tags), tags renamed and deleted on the web by either user (the application itself has no way to rename or
// delete a tag), and a teammate saving, renaming, favouriting, marking read and unread, relabelling and
// deleting links of a team workspace the user's installations write to as well; random syncs and full syncs
// asked for (of everything, or since the cursor as after a sign-in), the server's clock standing -300, 0 or
// +300 s against the devices', and transport faults (5xx answers, dropped connections and time-outs on any
// route a run uses, and link pushes the server took whose answer never came back, as after a kill -9 between
// a push and its confirmation). Ids and choices follow the seed, so a seed replays its steps; with the faults
// below on, runs that overlap meet at points the machine's timing decides, so a failure there may need reruns.
//
// With every kind of SimulationFaults on, besides: an installation is killed inside a run (its database
// files are copied as they stand when a request reaches the server, or just after the server answered;
// from then on the server takes no write of that run, as the process is dead, and after the run a new
// installation object opens the copy); edits are made while a run waits for
// the server; two installations sync at the same time; each device's clock stands up to 300 s off the others'
// and the server's; new tags take names from a small common set, so that two installations give the same
// name to tags of their own, and the web swaps the names of two tags or gives one a name just freed; an
// installation saves an address another one saved (the server merges the two); the application is quit
// during a run (the engine shut down and the database closed as the application does it, some quits closing
// it under the run once the wait ran out) and started again on the same file; a link edited, then relabelled
// on its detail screen while the relabel's answer is lost (the server took it, or not); a link saved to be
// processed gets its result through the processing poll while the user edits it; another account signs in
// on an installation while its run goes on, syncs, and the user signs in again (no row of the user's may reach
// the server in the other account's requests); a link just saved or renamed goes to the server at once, as
// the editor sends it; a link the server holds has its address edited onto one another installation saved,
// which this one does not hold (the server keeps one link of the address); a link is deleted while a copy of
// its address saved elsewhere waits beside it, confirmed there, to be sent (a pull of the changes lists no
// deleted link); and a link's description, category and privacy are edited.
//
// A reference model records, in the order the server acknowledged them, the changes each installation made:
// after every step the server's rows are compared with those before it, and a change an installation made is
// acknowledged when the server's row changed in that installation's step to the value it set (only one
// installation acts in a step). After each round every installation syncs until all are quiet, and then:
// - every installation holds exactly the server's live links, with the server's title, favourite, read mark
//   (the installation's user's) and language, for the workspaces its user may see;
// - the server equals the model: each field holds the last acknowledged change of it, unless a later
//   acknowledged change of the same link came from an installation that had not yet seen it (the conflict
//   rule decides between whole rows then, or a fold made after the change carried a twin's value in);
//   nothing deleted comes back anywhere; a tag holds its last name;
// - every value a live server link holds was set on it by an installation (or the processing service), or
//   carried into it by the duplicate merge from a link an installation folded into it: whatever excuses a
//   change that gave way, a value no one set is a loss;
// - every change an installation made was acknowledged, replaced by its own later change, or lost to a
//   change made elsewhere that it had not seen (the conflict rule again); a change made on a link the server
//   refused as a duplicate of another of its address is found on that other link, as the duplicate merge
//   leaves it (whether the server held the link under its own id or not); a link saved beside a copy that the
//   server deleted is on the server;
// - every link an installation saved is live on the server (and so on every installation of its workspace),
//   unless a person deleted it or it went into a link that shared an address with it, at any time, and stands
//   (live, or deleted by a person), through as many such folds as it took;
// - every installation holds exactly the server's live tags of the workspace, with the server's names;
// - a link's tags stay what the installation set them to (they live on the installation only), less the
//   tags deleted anywhere.
class SyncSimulation {
public:
    // A failure, with the seed, round and step it happened at.
    using FailureSink = std::function<void(const QString&)>;

    // The installations keep their files under `root`; failures go to `onFailure`.
    SyncSimulation(QString root, FailureSink onFailure) : m_root(std::move(root)), m_onFailure(std::move(onFailure)) {
        if (!api.listen())
            fail(QStringLiteral("the fake backend could not listen"));
        token = api.addUserWithToken(kUser);
        personal = api.personalWorkspaceId(kUser);
        qm::SyncDeltaPull::resetForTesting();
        api.setNow(clock.now());
        // A server's clock moves on between requests: no two requests of a step find the same time, so a
        // write that reaches the server after another run pulled is always later than what that run pulled.
        QObject::connect(&api, &FakeHttpServer::requestLogged, &api,
                         [this](const FakeLoggedRequest&) { api.advance(std::chrono::milliseconds(1)); });
    }
    ~SyncSimulation() {
        m_pushRepos.clear();
        m_tagActions.clear();
        m_tagRepos.clear();
        m_detailRepos.clear();
        m_installations.clear();
        for (auto& device : m_devices) {
            device->engine.reset();
            runTask(device->db->close());
        }
        m_devices.clear();
        qm::SyncDeltaPull::resetForTesting();
    }
    SyncSimulation(const SyncSimulation&) = delete;
    SyncSimulation& operator=(const SyncSimulation&) = delete;

    // Leaves out the changes of a link's language (the other steps stay as they are), to tell a fault of
    // those from the rest.
    void setLanguageChanges(bool on) { m_faults.languageChanges = on; }
    void setFaults(const SimulationFaults& faults) { m_faults = faults; }
    // Installations killed inside a run and reopened from what their database held then.
    int kills() const { return m_kills; }
    // Installations quit while a run went on and started again on their database.
    int quits() const { return m_quits; }
    // Another account signed in on an installation while its run went on (and the user again after it).
    int accountSwitches() const { return m_switches; }
    // Changes an installation made that the server does not hold at rest, unexcused by the conflict rule.
    int lost() const { return m_lost; }

    // Each step as it is taken, to follow a failing seed.
    void traceSteps(FailureSink onStep) { m_onStep = std::move(onStep); }

    // A fault a test of the oracle itself plants into the world, as a faulty engine would leave it: told before
    // and after every step and every run at quiescence, with the installation that acts, it may change what the
    // server or that installation holds before the model looks. The simulation plants nothing of its own.
    class Plant {
    public:
        virtual ~Plant() = default;
        virtual void beforeRun(SyncSimulation&, int) {}
        virtual void afterRun(SyncSimulation& simulation, int device, const QHash<QString, QJsonObject>& serverBefore) = 0;
    };
    void setPlant(Plant* plant) { m_plant = plant; }
    FakeApiBackend& server() { return api; }
    EngineDevice& deviceAt(int d) { return *m_installations[size_t(d)]->device; }
    // Whether a person deleted the link on some installation.
    bool deletedByAPerson(const QString& id) const { return m_deleted.contains(id); }
    // The value of the model's last acknowledged change of the field, if any.
    std::optional<QString> acknowledgedValue(const QString& link, const QString& field) const {
        const auto last = m_model.constFind(link + u'|' + field);
        return last == m_model.cend() ? std::nullopt : std::optional<QString>(last->value);
    }
    // The count of changes installations have made so far, and whether one of them changed the field of the link
    // after the first `count`.
    quint64 changesMade() const { return m_changes; }
    bool changedSince(const QString& link, const QString& field, quint64 count) const {
        const QList<Made> made = m_madeOn.value(link);
        return std::any_of(made.cbegin(), made.cend(), [&](const Made& change) {
            return change.sequence > count && change.fields.contains(field);
        });
    }

    bool failed() const { return m_failures > 0; }
    int failures() const { return m_failures; }
    // Changes of the server that the conflict rule let a change made elsewhere, unseen, take over: the value
    // the server holds is one that was set on the link.
    int overtaken() const { return m_overtaken; }
    // Changes that went into another link of their address through the duplicate merge, which kept the other
    // side's value.
    int merged() const { return m_merged; }
    // Changes excused otherwise: a delete undone by a push of another run at the same time.
    int otherwiseExcused() const { return m_otherwise; }
    quint64 acknowledged() const { return m_acks; }

    static inline const QString kUser = QStringLiteral("user-1");

    // One installation and the link repository the screens would call on it.
    struct Installation {
        EngineDevice* device = nullptr;
        std::unique_ptr<qm::LinkRepositoryImpl> links;
        qm::Clock* clock = nullptr; // the device's own
        QString userId;
        QString accessToken;
    };

    struct Expected {
        QString title;
        bool favourite = false;
        bool read = false;
        std::optional<QString> language;
        std::optional<QString> description;
        bool isPrivate = false;
        std::optional<QString> category;
    };

    // Runs `rounds` rounds of `steps` random steps from `seed`; failures name the seed and step.
    void simulate(quint32 seed, int rounds, int steps) {
        m_seed = seed;
        std::mt19937 random(seed);
        seedIds(seed ^ 0x5eed1d5u);
        const auto pick = [&random](int n) { return int(random() % quint32(n)); };
        static const int kSkews[] = {-300, 0, 300};
        setSkew(m_faults.deviceSkews ? pick(601) - 300 : kSkews[seed % 3]);
        useDelta(seed % 2 == 0);
        QList<Installation*> devices;
        const QString teammateToken = api.addUserWithToken(kTeammate);
        m_team = api.addTeam(kUser, QStringLiteral("Team"), newId());
        api.addMember(m_team, kTeammate);
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            devices.append(&install(name, m_faults.deviceSkews ? pick(601) - 300 : 0));
        devices.append(&installTeammate(teammateToken, m_faults.deviceSkews ? pick(601) - 300 : 0));
        const int teammate = int(devices.size()) - 1;
        for (Installation* at : devices) {
            m_tagRepos.push_back(nullptr);
            m_tagActions.push_back(nullptr);
            m_detailRepos.push_back(nullptr);
            m_pushRepos.push_back(nullptr);
            m_linkTags.append(QHash<QString, QSet<QString>>());
            makeRepositories(int(m_tagRepos.size()) - 1);
            write(*at->device,
                  "INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
                  "VALUES (?, 'team', 'Team', ?, 1, 1)",
                  qm::sqlArgs(m_team, kUser));
        }
        m_seen = QList<quint64>(devices.size(), 0);
        if (m_faults.moreFields) {
            for (const char* key : {"tech", "news"})
                api.seedGlobalCategory(QJsonObject{{"id", QStringLiteral("cat-") + QLatin1String(key)},
                                                   {"canonical_key", QLatin1String(key)},
                                                   {"name", QLatin1String(key)}});
        }

        for (int round = 0; round < rounds; ++round) {
            QHash<QString, QSet<int>> touchedBy; // link -> devices that changed it this round
            QHash<QString, Expected> lastSet;     // link -> values its only changer set last
            for (int step = 0; step < steps; ++step) {
                m_where = QStringLiteral("round %1 step %2").arg(round).arg(step);
                tick(1 + pick(90));
                const int d = pick(devices.size());
                Installation& at = *devices[d];
                const Snapshot before = snapshot();
                if (m_plant)
                    m_plant->beforeRun(*this, d);
                const QStringList live = liveIds(at);
                // The later kinds draw from a wider range only when one of them is on, so that with all of them
                // off a seed replays as before they existed.
                int action = pick(m_faults.anyNewestKind() ? 27 : m_faults.anyLaterKind() ? 24 : 20);
                // The teammate saves, renames, favourites, marks, relabels, deletes and tags team links and
                // renames and deletes the team's tags.
                if (!m_faults.languageChanges && action == 15)
                    action = 5;
                if ((!m_faults.kills && action == 16) || (!m_faults.editsDuringRuns && action == 17) ||
                    (!m_faults.concurrentRuns && action == 18))
                    action = 6;
                if (!m_faults.duplicateAddresses && action == 19)
                    action = 0;
                if ((!m_faults.quits && action == 20) ||
                    ((!m_faults.lostRelabels || !m_faults.languageChanges) && action == 21) ||
                    (!m_faults.processingPolls && action == 22) || (!m_faults.accountSwitches && action == 23))
                    action = 6;
                if ((!m_faults.addressEdits && action == 24) || (!m_faults.twinDeletes && action == 25) ||
                    (!m_faults.moreFields && action == 26))
                    action = 6;
                QString subject;
                auto touch = [&](const QString& id) {
                    subject = id;
                    touchedBy[id].insert(d);
                    for (const QString& twin : twinsOf(id)) {
                        touchedBy[twin].insert(d);
                        touchedBy[id].unite(touchedBy.value(twin));
                    }
                    const auto now = link(at, id);
                    if (!now)
                        return;
                    lastSet[id] = Expected{now->title(),       now->isFavorite(),  now->isRead(),
                                           now->contentLanguage(), now->description(), now->isPrivate(),
                                           now->categoryId()};
                };
                bool ran = false;
                int other = -1; // the second installation of a step where two sync at once
                if (action == 0 || action == 19 || live.isEmpty()) {
                    const QString title = QStringLiteral("s%1 r%2 s%3").arg(seed).arg(round).arg(step);
                    const QString workspace = d == teammate ? m_team : pick(3) == 0 ? m_team : personal;
                    const QString owner = d == teammate ? kTeammate : kUser;
                    // The same address another installation saved, when there is one this one does not hold.
                    QString address;
                    if (action == 19) {
                        // The editor's duplicate guard refuses an address the installation holds under any
                        // id, so only an address held elsewhere is saved again.
                        const QStringList heldHere = select(*at.device, "SELECT url FROM links WHERE url IS NOT NULL");
                        QStringList candidates;
                        for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it)
                            if (it.value().second == workspace && !heldHere.contains(it.value().first))
                                candidates.append(it.key());
                        candidates.sort();
                        if (!candidates.isEmpty())
                            address = m_addresses.value(candidates.at(pick(candidates.size()))).first;
                    }
                    const QString id = saveTo(at, owner, workspace, title, address);
                    touch(id);
                    made(d, id, {kTitle, kFavourite, kLanguage});
                    if (m_faults.editorPushes && pick(2) == 0)
                        editorPush(d, id);
                } else if (action == 1) {
                    const QString id = live.at(pick(live.size()));
                    rename(at, id, QStringLiteral("renamed s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                    touch(id);
                    made(d, id, {kTitle});
                    if (m_faults.editorPushes && pick(2) == 0)
                        editorPush(d, id);
                } else if (action == 2) {
                    const QString id = live.at(pick(live.size()));
                    favourite(at, id, !link(at, id)->isFavorite());
                    touch(id);
                    made(d, id, {kFavourite});
                } else if (action == 3) {
                    const QString id = live.at(pick(live.size()));
                    if (link(at, id)->isRead())
                        markUnread(at, id);
                    else
                        markRead(at, id);
                    touch(id);
                    made(d, id, {readField(d)});
                } else if (action == 4 && pick(3) == 0) {
                    const QString id = live.at(pick(live.size()));
                    remove(at, id);
                    subject = id;
                    m_deleted.insert(id);
                    m_deletedOn[id].insert(d);
                    touchedBy[id].insert(d);
                    // The tags set on it here live here only and go with the delete, even when a push of another
                    // run at the same time brings the link back.
                    if (d < m_linkTags.size())
                        m_linkTags[d].remove(id);
                } else if (action == 12) {
                    tagOrUntag(at, d, d == teammate, pick, QStringLiteral("t%1 r%2 s%3").arg(seed).arg(round).arg(step));
                } else if (action == 13) {
                    webRenameOrDeleteTag(visibleTo(at), pick,
                                         QStringLiteral("web s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                } else if (action == 15) {
                    static const char* const kLanguages[] = {"de", "fr", "en", ""};
                    const QString id = live.at(pick(live.size()));
                    setLanguage(d, id, QString::fromLatin1(kLanguages[pick(4)]));
                    touch(id);
                    made(d, id, {kLanguage});
                } else if (action == 16) {
                    killedSync(d, pick);
                    ran = true;
                } else if (action == 17) {
                    subject = syncWithEditsMeanwhile(d, pick, touch,
                                                     QStringLiteral("meanwhile s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                    ran = true;
                } else if (action == 18) {
                    other = (d + 1 + pick(int(devices.size()) - 1)) % int(devices.size());
                    const qsizetype logged = api.requests().size();
                    syncTogether(*devices[d], *devices[other]);
                    excuseDeletesRevivedByTheOtherRun(logged);
                    subject = QStringLiteral("with ") + devices[other]->device->name;
                    ran = true;
                } else if (action == 20) {
                    quitDuringSync(d, pick);
                    ran = true;
                } else if (action == 21) {
                    subject = relabelWithLostAnswer(d, pick, touch,
                                                    QStringLiteral("relabelled s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                } else if (action == 22) {
                    subject = pollProcessingWhileEditing(d, pick, touch,
                                                         QStringLiteral("s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                    ran = true;
                } else if (action == 23 && d != teammate) {
                    subject = switchAccountDuringSync(d, pick);
                    ran = true;
                } else if (action == 24 && d != teammate) {
                    subject = editAddressOntoAnother(d, pick, touch,
                                                     QStringLiteral("moved s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                    if (subject.isEmpty()) {
                        sync(at);
                        ran = true;
                    }
                } else if (action == 25 && d != teammate) {
                    other = deleteTwinWhileACopyWaits(d, teammate, pick, touch,
                                                      QStringLiteral("twin s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                    subject = other >= 0 ? QStringLiteral("twin with ") + devices[other]->device->name : QString();
                    ran = true;
                } else if (action == 26 && !live.isEmpty()) {
                    const QString id = live.at(pick(live.size()));
                    subject = id + u' ' + editMoreFields(at, d, id, pick, QStringLiteral("about s%1 r%2 s%3").arg(seed).arg(round).arg(step));
                    touch(id);
                } else if (action <= 7 || action == 14 || action == 23 || action == 24 || action == 25) {
                    sync(at);
                    ran = true;
                } else if (action == 8) {
                    // The manual full sync, or the sign-in's, which pulls only what changed since the cursor.
                    runChecked(at, pick(2) == 0 ? FullSync::everything : FullSync::sinceCursor);
                    ran = true;
                } else {
                    faultedSync(at, pick);
                    ran = true;
                }
                const quint64 orderBefore = m_order;
                if (m_plant)
                    m_plant->afterRun(*this, d, before.links);
                noteFolds();
                acknowledge(d, before);
                if (other >= 0)
                    acknowledge(other, before);
                followAddressEdits();
                noteServerAddresses();
                noteTagNames();
                // Of two runs at the same time, either may have pulled before the other pushed: each is
                // taken to have seen only what the server held before the step.
                const quint64 seenByRun = other >= 0 ? orderBefore : m_order;
                Installation& after = *m_installations[size_t(d)]; // a killed installation was made anew
                // After a kill, a quit or another account's session the installation's view is not one run's.
                if (ran && action != 16 && action != 20 && action != 23 && runSucceeded(after))
                    m_seen[d] = seenByRun;
                if (other >= 0 && runSucceeded(*devices[other]))
                    m_seen[other] = seenByRun;
                if (m_onStep)
                    m_onStep(QStringLiteral("%1: %2 action %3 %4%5")
                                 .arg(m_where, after.device->name)
                                 .arg(action)
                                 .arg(subject, ran && !runSucceeded(after) ? QStringLiteral(" (run failed)") : QString()));
            }
            m_where = QStringLiteral("round %1 at quiescence").arg(round);
            quiesce(devices);
            followAddressEdits();
            noteServerAddresses();
            check(devices, touchedBy, lastSet);
            checkModel(devices);
            checkValuesWereSet();
            checkSavedLinksStand();
        }
    }

private:
    // --- the reference model --------------------------------------------------------------------------
    static inline const QString kTitle = QStringLiteral("title");
    static inline const QString kFavourite = QStringLiteral("favourite");
    static inline const QString kLanguage = QStringLiteral("language");
    static inline const QString kDescription = QStringLiteral("description");
    static inline const QString kPrivate = QStringLiteral("private");
    static inline const QString kCategory = QStringLiteral("category");

    // A change an installation made to one field of one link, with how much of the server's acknowledged
    // history the installation had seen when it made it.
    struct Change {
        int device = 0;
        QString link;
        QString field;
        QString value;
        quint64 seen = 0;
        quint64 acknowledged = 0; // its place in the server's order, 0 while it waits
        quint64 sequence = 0;     // the order the changes were made in, on every installation
        // Made on a link saved under an address another link holds: the server keeps one of the two, and
        // the duplicate merge takes each field from the side changed last by its device's clock, so the
        // change counts on the other link too, where it may win or yield.
        bool onTwin = false;
    };
    struct Snapshot {
        QHash<QString, QJsonObject> links;
        QHash<QString, QJsonObject> states;
        qsizetype logged = 0; // requests the server had logged
    };

    Snapshot snapshot() const {
        return Snapshot{api.state().links, api.state().linkUserState, api.requests().size()};
    }

    QString userOf(int d) const { return d == int(m_seen.size()) - 1 ? kTeammate : kUser; }
    QString readField(int d) const { return QStringLiteral("read:") + userOf(d); }

    // The field as the server holds it ("" for a link it does not hold).
    QString serverValue(const QString& id, const QString& field) const {
        if (field.startsWith(QStringLiteral("read:"))) {
            const QString user = field.mid(5);
            return api.state().linkUserState.value(user + u'/' + id).value("is_read").toBool() ? "1" : "0";
        }
        const QJsonObject row = api.state().links.value(id);
        if (field == kTitle)
            return row.value("title").toString();
        if (field == kFavourite)
            return row.value("is_favorite").toBool() ? "1" : "0";
        if (field == kDescription)
            return row.value("description").toString();
        if (field == kPrivate)
            return row.value("is_private").toBool() ? "1" : "0";
        if (field == kCategory)
            return row.value("category_id").toString();
        return row.value("content_language").toString();
    }

    // The field as the installation holds it after its change.
    QString localValue(int d, const QString& id, const QString& field) {
        const auto row = link(*m_installations[size_t(d)], id);
        if (!row)
            return {};
        if (field.startsWith(QStringLiteral("read:")))
            return row->isRead() ? "1" : "0";
        if (field == kTitle)
            return row->title();
        if (field == kFavourite)
            return row->isFavorite() ? "1" : "0";
        if (field == kDescription)
            return row->description().value_or(QString());
        if (field == kPrivate)
            return row->isPrivate() ? "1" : "0";
        if (field == kCategory)
            return row->categoryId().value_or(QString());
        return row->contentLanguage().value_or(QString());
    }

    void made(int d, const QString& id, const QStringList& fields) {
        const quint64 sequence = ++m_changes;
        m_madeOn[id].append(Made{d, m_seen.value(d), m_order, api.requests().size(), 0, sequence, fields});
        for (const QString& field : fields) {
            // A later change of the same field by the same installation replaces the one still waiting.
            const QString value = localValue(d, id, field);
            m_valuesOn[id + u'|' + field].insert(value);
            m_waiting.insert(QString::number(d) + u'|' + id + u'|' + field,
                             Change{d, id, field, value, m_seen.value(d), 0, sequence});
            for (const QString& twin : twinsOf(id)) {
                const QString key = QString::number(d) + u'|' + twin + u'|' + field;
                if (!m_waiting.contains(key) || m_waiting.value(key).onTwin)
                    m_waiting.insert(key, Change{d, twin, field, value, m_seen.value(d), 0, sequence, true});
            }
        }
        // A link just saved under an address held elsewhere: the changes still waiting on the other links of
        // that address may reach the server through the merge, on this one.
        const QList<Change> waiting = m_waiting.values();
        for (const QString& twin : twinsOf(id)) {
            for (const Change& change : waiting) {
                if (change.link != twin || change.device == d || change.onTwin)
                    continue;
                const QString key = QString::number(change.device) + u'|' + id + u'|' + change.field;
                if (!m_waiting.contains(key))
                    m_waiting.insert(key, Change{change.device, id, change.field, change.value, change.seen, 0,
                                                 change.sequence, true});
            }
        }
    }

    // Two runs at the same time: one pulled a link live, the other's delete of it reached the server, then the
    // first pushed the row it held. A delete carries no version and the server no condition, so the row comes
    // back; the two changes were concurrent and the later write took the row (counted as taken over).
    void excuseDeletesRevivedByTheOtherRun(qsizetype loggedBefore) {
        const QList<FakeLoggedRequest> log = api.requests();
        QSet<QString> deleted;
        QSet<QString> pushed;
        for (qsizetype i = loggedBefore; i < log.size(); ++i) {
            const FakeLoggedRequest& request = log.at(i);
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (request.path.endsWith(u"/links/soft-delete-batch")) {
                for (const QJsonValue& id : body.value("ids").toArray())
                    deleted.insert(id.toString());
            } else if (request.path.endsWith(u"/links/batch")) {
                for (const QJsonValue& record : body.value("records").toArray())
                    if (!record.toObject().value("is_deleted").toBool())
                        pushed.insert(record.toObject().value("id").toString());
            }
        }
        for (const QString& id : deleted) {
            const QJsonObject row = api.state().links.value(id);
            if (pushed.contains(id) && m_deleted.contains(id) && !row.isEmpty() && !row.value("is_deleted").toBool()) {
                m_deleted.remove(id);
                ++m_otherwise;
            }
        }
    }

    // The other links saved under the address and in the workspace of `id`.
    QStringList twinsOf(const QString& id) const {
        QStringList twins;
        const auto address = m_addresses.constFind(id);
        if (address == m_addresses.constEnd() || address->first.isEmpty())
            return twins;
        for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it)
            if (it.key() != id && it.value() == *address)
                twins.append(it.key());
        return twins;
    }

    // A link saved or edited here takes `address` in `workspace`; the addresses it held before stay in its past.
    void holdAddress(const QString& id, const QString& address, const QString& workspace) {
        m_addresses.insert(id, std::pair<QString, QString>(address, workspace));
        if (!address.isEmpty())
            m_everHeld[id].insert(workspace + u'|' + address);
    }

    // Every address each server link holds now joins its past: a link the duplicate merge folded into it keeps
    // counting as its twin after it moves to another address.
    void noteServerAddresses() {
        for (const QJsonObject& row : api.state().links) {
            const QString url = row.value("url").toString();
            if (!url.isEmpty())
                m_everHeld[row.value("id").toString()].insert(row.value("workspace_id").toString() + u'|' + url);
        }
    }

    // The other links that held an address `id` held, at any time, in the same workspace: the duplicate merge
    // may have folded either into the other while they shared it.
    QStringList everTwinsOf(const QString& id) const {
        QStringList twins;
        const QSet<QString> held = m_everHeld.value(id);
        if (held.isEmpty())
            return twins;
        for (auto it = m_everHeld.cbegin(); it != m_everHeld.cend(); ++it)
            if (it.key() != id && it.value().intersects(held))
                twins.append(it.key());
        twins.sort();
        return twins;
    }

    // Every link an installation saved ends live on the server (and so, by check(), on every installation of its
    // workspace), unless a person deleted it or it went into a link of an address it shared that stands, live
    // or deleted by a person itself, through as many folds as it took.
    void checkSavedLinksStand() {
        QSet<QString> stand;
        QStringList open;
        for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it) {
            if (liveOnServer(it.key()) || m_deleted.contains(it.key()))
                stand.insert(it.key());
            else
                open.append(it.key());
        }
        for (const QJsonObject& row : api.state().links)
            if (!row.value("is_deleted").toBool())
                stand.insert(row.value("id").toString());
        open.sort();
        for (bool grew = true; grew;) {
            grew = false;
            for (auto it = open.begin(); it != open.end();) {
                const QStringList twins = everTwinsOf(*it);
                if (std::any_of(twins.cbegin(), twins.cend(), [&stand](const QString& twin) { return stand.contains(twin); })) {
                    stand.insert(*it);
                    it = open.erase(it);
                    grew = true;
                } else {
                    ++it;
                }
            }
        }
        for (const QString& id : std::as_const(open)) {
            const auto savedBy = m_savedBy.constFind(id);
            const QString by = savedBy == m_savedBy.cend() ? QStringLiteral("?")
                                                            : m_installations[size_t(*savedBy)]->device->name;
            lose(QStringLiteral("a saved link ended live nowhere: %1, saved by %2 at %3, neither deleted by a person "
                                "nor folded into a link that stands")
                     .arg(id, by, QStringList(m_everHeld.value(id).values()).join(u',')));
        }
    }

    // The changes of installation `d` that the server took in its step: the row (or the user's read state)
    // changed in that step, to the value the installation set. `alone`: no other installation wrote in the step.
    void acknowledge(int d, const Snapshot& before) {
        const auto changedRow = [&](const QString& id) {
            return api.state().links.value(id).value("updated_at") != before.links.value(id).value("updated_at") ||
                   api.state().links.value(id) != before.links.value(id);
        };
        const auto changedState = [&](const QString& key) {
            return api.state().linkUserState.value(key) != before.states.value(key);
        };
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            Change& change = it.value();
            const bool read = change.field.startsWith(QStringLiteral("read:"));
            const bool changed = read ? changedState(change.field.mid(5) + u'/' + change.link) : changedRow(change.link);
            if (change.device != d || !changed || serverValue(change.link, change.field) != change.value) {
                ++it;
                continue;
            }
            ++m_acks;
            change.acknowledged = ++m_order;
            m_model.insert(change.link + u'|' + change.field, change);
            m_acknowledgedOn[change.link].append(change);
            it = m_waiting.erase(it);
        }
        // The rows pushed in the step that the server wrote: the changes this installation made on them
        // before the push reached the server, even those that changed no value there (a read mark made and
        // undone), and the row's new version wins over an edit made elsewhere without having seen it. A row
        // the installation sent with no change of the user's on it is the duplicate merge's, when this
        // installation folded a link into it and has not sent the result yet: written by this installation only.
        // Only a write the server holds as it was sent counts: a row the step changed otherwise was written by
        // nobody's request.
        const QList<FakeLoggedRequest> log = api.requests();
        for (qsizetype i = before.logged; i < log.size(); ++i) {
            const FakeLoggedRequest& request = log.at(i);
            if (request.path.endsWith(u"/link-user-state/batch")) {
                for (const QJsonValue& value : request.json().toObject().value("records").toArray()) {
                    const QJsonObject record = value.toObject();
                    const QString id = record.value("link_id").toString();
                    const QString field = QStringLiteral("read:") + request.userId;
                    const QString read = record.value("is_read").toBool() ? "1" : "0";
                    if (!id.isEmpty() && changedState(request.userId + u'/' + id) && serverValue(id, field) == read)
                        m_writes[id].append(Write{d, ++m_order, m_changes, {{field, read}}, false});
                }
                continue;
            }
            if (request.path.endsWith(u"/language") && request.path.contains(u"/links/")) {
                const QString id = request.path.section(u'/', -2, -2);
                const QString language = request.json().toObject().value("content_language").toString();
                if (changedRow(id) && serverValue(id, kLanguage) == language)
                    m_writes[id].append(Write{d, ++m_order, m_changes, {{kLanguage, language}}, false});
                continue;
            }
            if (!request.path.endsWith(u"/links/batch"))
                continue;
            for (const QJsonValue& value : request.json().toObject().value("records").toArray()) {
                const QJsonObject record = value.toObject();
                const QString id = record.value("id").toString();
                if (!changedRow(id) || record.value("is_deleted").toBool())
                    continue;
                const QHash<QString, QString> values = rowValues(record);
                bool asSent = true;
                for (auto it = values.cbegin(); it != values.cend(); ++it)
                    asSent = asSent && serverValue(id, it.key()) == it.value();
                if (!asSent)
                    continue;
                bool landed = false;
                for (Made& made : m_madeOn[id]) {
                    if (made.device == d && made.landed == 0 && made.logged <= i) {
                        made.landed = m_order + 1;
                        landed = true;
                    }
                }
                const bool merge = !landed && sendsFoldInto(d, id);
                m_writes[id].append(Write{d, ++m_order, m_changes, values, merge});
            }
        }
    }

    // The fields of the model a link row (or a pushed record) holds, as serverValue reads them.
    static QHash<QString, QString> rowValues(const QJsonObject& row) {
        QHash<QString, QString> values;
        const auto flag = [](const QJsonValue& value) { return value.toBool() ? QStringLiteral("1") : QStringLiteral("0"); };
        if (row.contains("title"))
            values.insert(kTitle, row.value("title").toString());
        if (row.contains("is_favorite"))
            values.insert(kFavourite, flag(row.value("is_favorite")));
        if (row.contains("description"))
            values.insert(kDescription, row.value("description").toString());
        if (row.contains("is_private"))
            values.insert(kPrivate, flag(row.value("is_private")));
        if (row.contains("category_id"))
            values.insert(kCategory, row.value("category_id").toString());
        if (row.contains("content_language"))
            values.insert(kLanguage, row.value("content_language").toString());
        return values;
    }

    // Whether the acknowledged change `lost` gave way to a write that landed after it and carries `now` for its
    // field, sent by another installation whose row was edited there before it had seen `lost`: the conflict
    // rule takes that row whole, with the value it carries. A write nobody sent, a change never sent, or a
    // write that does not carry that value excuses nothing.
    bool overtakenBy(const Change& lost, const QString& now) const {
        for (const Write& write : m_writes.value(lost.link)) {
            if (write.device == lost.device || write.landed <= lost.acknowledged)
                continue;
            const auto value = write.values.constFind(lost.field);
            if (value == write.values.cend() || *value != now)
                continue;
            for (const Made& made : m_madeOn.value(lost.link))
                if (made.device == write.device && made.seen < lost.acknowledged && made.sequence <= write.sequence)
                    return true;
        }
        return false;
    }

    // Whether a change `change` that never reached the server gave way to a write of another installation that
    // landed after its maker last looked and carries `now` for its field: the conflict rule took that row over
    // the one waiting with the change.
    bool overtakenWhileWaiting(const Change& change, const QString& now) const {
        for (const Write& write : m_writes.value(change.link)) {
            if (write.device == change.device || write.landed <= change.seen)
                continue;
            const auto value = write.values.constFind(change.field);
            if (value != write.values.cend() && *value == now)
                return true;
        }
        return false;
    }

    // Whether the duplicate merge carries `value` of `field` at all: a text or the category from either side
    // (never an empty one over one the other side holds), a flag only turned on; never the language or a
    // read mark, which are the kept link's own.
    bool mergeCarries(const QString& field, const QString& value) const {
        if (field == kLanguage || field.startsWith(QStringLiteral("read:")) || value.isEmpty())
            return false;
        return (field != kFavourite && field != kPrivate) || value == QStringLiteral("1");
    }

    // Whether `value` of `field` is one an installation (or the processing service) set on `id`, or one a fold
    // made no later than `until` carried into it from the link it folded, as that one held it then. The
    // merge only ever picks a side's value or turns a flag on: a value reached no other way was set by no
    // one, wherever it stands.
    bool setOn(const QString& id, const QString& field, const QString& value,
               quint64 until = std::numeric_limits<quint64>::max()) const {
        QSet<QString> reached;
        return setOn(id, field, value, until, reached);
    }
    bool setOn(const QString& id, const QString& field, const QString& value, quint64 until,
               QSet<QString>& reached) const {
        if (m_valuesOn.value(id + u'|' + field).contains(value))
            return true;
        reached.insert(id);
        if (!mergeCarries(field, value))
            return false;
        for (const Fold& fold : m_folds)
            if (fold.into == id && fold.at <= until && !reached.contains(fold.from) &&
                setOn(fold.from, field, value, fold.at, reached))
                return true;
        return false;
    }

    // Whether a fold into `id` made after the change numbered `since` carried `value` of `field` into it: the
    // merge took the folded link's side over the change. Only folds that happened count, each with what its
    // folded link held by then.
    bool mergedFromTwin(const QString& id, const QString& field, const QString& value, quint64 since) const {
        if (!mergeCarries(field, value))
            return false;
        for (const Fold& fold : m_folds)
            if (fold.into == id && fold.at >= since && setOn(fold.from, field, value, fold.at))
                return true;
        return false;
    }

    // The folds each installation made since it was last looked at: a link it held live, or saved there, that
    // no person deleted there, gone from it while a live link there holds an address the gone one held (a link
    // deleted elsewhere may have been folded here first). Each fold is taken once, with the count of changes
    // made by the time it was first seen.
    void noteFolds() {
        while (m_liveOn.size() < qsizetype(m_installations.size()))
            m_liveOn.append(QHash<QString, QString>());
        for (size_t i = 0; i < m_installations.size(); ++i) {
            QHash<QString, QString> now; // link -> "workspace|address"
            for (const QString& row : select(*m_installations[i]->device,
                                             "SELECT id || char(9) || workspace_id || '|' || url FROM links "
                                             "WHERE is_deleted = 0 AND url IS NOT NULL AND url <> ''")) {
                const qsizetype tab = row.indexOf(u'\t');
                now.insert(row.left(tab), row.mid(tab + 1));
            }
            QHash<QString, QString>& was = m_liveOn[qsizetype(i)];
            QStringList gone;
            for (auto it = was.cbegin(); it != was.cend(); ++it)
                if (!now.contains(it.key()))
                    gone.append(it.key());
            for (auto it = m_savedBy.cbegin(); it != m_savedBy.cend(); ++it)
                if (it.value() == int(i) && !now.contains(it.key()) && !was.contains(it.key()))
                    gone.append(it.key());
            gone.sort();
            for (const QString& id : std::as_const(gone)) {
                if (m_deletedOn.value(id).contains(int(i)))
                    continue;
                QSet<QString> held = m_everHeld.value(id);
                if (was.contains(id))
                    held.insert(was.value(id));
                for (auto it = now.cbegin(); it != now.cend(); ++it) {
                    if (!held.contains(it.value()))
                        continue;
                    const bool known = std::any_of(m_folds.cbegin(), m_folds.cend(), [&](const Fold& fold) {
                        return fold.from == id && fold.into == it.key();
                    });
                    if (!known)
                        m_folds.push_back(Fold{id, it.key(), int(i), m_changes, false});
                }
            }
            was = std::move(now);
        }
    }

    // Whether installation `d` folded a link into `id` whose result it had not sent: the row it sends now is
    // the merge's. The fold counts as sent from then on.
    bool sendsFoldInto(int d, const QString& id) {
        bool sends = false;
        for (Fold& fold : m_folds) {
            if (fold.into == id && fold.device == d && !fold.written) {
                fold.written = true;
                sends = true;
            }
        }
        return sends;
    }

    void checkModel(const QList<Installation*>& devices) {
        const auto gone = [this](const QString& id) { return !liveOnServer(id) || m_deleted.contains(id); };
        for (auto it = m_model.cbegin(); it != m_model.cend(); ++it) {
            const Change& last = it.value();
            if (gone(last.link))
                continue;
            const QString now = serverValue(last.link, last.field);
            if (now == last.value)
                continue;
            // Whatever took the change's place, the value there is one set on the link or carried into it.
            if (!setOn(last.link, last.field, now)) {
                lose(QStringLiteral("an acknowledged change gave way to a value no one set: %1 of %2 set to \"%3\" "
                                    "by %4 (acknowledged %5), the server holds \"%6\"")
                         .arg(last.field, last.link, last.value, devices[last.device]->device->name)
                         .arg(last.acknowledged)
                         .arg(now));
                continue;
            }
            // The conflict rule took a whole row.
            if (overtakenBy(last, now)) {
                ++m_overtaken;
                continue;
            }
            // The duplicate merge took the other side: the change came from a twin, or a fold made after it
            // carried the value in.
            if (last.onTwin || mergedFromTwin(last.link, last.field, now, last.sequence)) {
                ++m_merged;
                continue;
            }
            lose(QStringLiteral("an acknowledged change was lost: %1 of %2 set to \"%3\" by %4 (acknowledged %5), "
                                "the server holds \"%6\"")
                     .arg(last.field, last.link, last.value, devices[last.device]->device->name)
                     .arg(last.acknowledged)
                     .arg(now));
        }
        for (const Change& change : std::as_const(m_waiting)) {
            if (change.onTwin)
                continue;
            if (gone(change.link)) {
                checkFoldedChange(change, devices);
                continue;
            }
            // A change never acknowledged: lost only to a change made elsewhere that its maker had not seen,
            // which left a value someone set.
            const QString now = serverValue(change.link, change.field);
            if (now == change.value)
                continue;
            // Lost to a write of another installation (its push, a merge it sent, a relabel) that carries the
            // value standing, which landed unseen by the change's maker.
            if (overtakenWhileWaiting(change, now) && setOn(change.link, change.field, now))
                ++m_overtaken;
            else
                lose(QStringLiteral("a change never reached the server: %1 of %2 set to \"%3\" by %4, the server "
                                    "holds \"%5\"")
                         .arg(change.field, change.link, change.value, devices[change.device]->device->name, now));
        }
        m_waiting.clear();
        for (auto it = m_tagNames.cbegin(); it != m_tagNames.cend(); ++it) {
            const QJsonObject row = api.tag(it.key());
            if (row.isEmpty() || row.value("is_deleted").toBool())
                continue;
            expectEq(row.value("name").toString(), it.value(), "the last name of tag " + it.key() + " was lost");
        }
    }

    // Every value a live server link holds is one an installation or the processing service set on it, or the
    // duplicate merge carried into it from a link it folded (the merge only picks a side's value or turns a flag
    // on): a value no one set is a loss wherever it stands, whatever change it took the place of. Each is
    // reported once.
    void checkValuesWereSet() {
        for (const QJsonObject& row : api.state().links) {
            const QString id = row.value("id").toString();
            if (row.value("is_deleted").toBool() || !m_savedBy.contains(id))
                continue;
            for (const QString& field : {kTitle, kFavourite, kLanguage, kDescription, kPrivate, kCategory,
                                         QStringLiteral("read:") + kUser, QStringLiteral("read:") + kTeammate}) {
                const QString now = serverValue(id, field);
                if (setOn(id, field, now) || m_unset.contains(id + u'|' + field + u'|' + now))
                    continue;
                m_unset.insert(id + u'|' + field + u'|' + now);
                lose(QStringLiteral("a value no one set stands: %1 of %2 is \"%3\"").arg(field, id, now));
            }
        }
    }

    // A change made on a link the server never held, saved under an address a link on the server holds: the
    // server refused the link as a duplicate, and the installation folded it into the one the server keeps.
    // The duplicate merge takes the change there: the favourite from either side, texts from the side changed
    // last (so a title set on a twin may stand), neither the language nor the read mark. It may also have been
    // replaced by a later change of the field there, or the row taken by a change made there that its maker
    // had not seen (the conflict rule).
    void checkFoldedChange(const Change& change, const QList<Installation*>& devices) {
        if (liveOnServer(change.link) || m_deleted.contains(change.link) || addressDeleted(change.link) ||
            change.field == kLanguage || change.field.startsWith(QStringLiteral("read:")))
            return;
        // Gone into another link on the installation that edited its address onto that link's: it leaves the
        // server and every other installation as a deletion, which a change made elsewhere and never sent does
        // not outlive (the editor could not have seen it to take it along).
        const auto editor = m_addressEditedBy.constFind(change.link);
        if (editor != m_addressEditedBy.cend() && *editor != change.device) {
            ++m_overtaken;
            return;
        }
        const QString survivor = survivorOf(change.link);
        if (survivor.isEmpty())
            return;
        const QString now = serverValue(survivor, change.field);
        if (now == change.value)
            return;
        // Texts and the category may be taken from the side changed last, a value set on the survivor or carried
        // into it; a flag either side holds stays. A value set on neither is lost, whatever came after.
        const bool flag = change.field == kFavourite || change.field == kPrivate;
        const bool setThere = setOn(survivor, change.field, now) || setOn(change.link, change.field, now);
        bool excused = flag ? change.value == QStringLiteral("0") : setThere;
        for (const QString& link : twinsOf(change.link) + QStringList{change.link}) {
            for (const Change& later : m_acknowledgedOn.value(link))
                excused = excused || (later.sequence > change.sequence && later.field == change.field && later.value == now);
            for (const Write& write : m_writes.value(link)) {
                const auto value = write.values.constFind(change.field);
                excused = excused || (write.device != change.device && write.landed > change.seen &&
                                      value != write.values.cend() && *value == now);
            }
        }
        if (excused && setThere) {
            ++m_merged;
            return;
        }
        lose(QStringLiteral("a change on a link merged into another of its address was lost: %1 of %2 set to \"%3\" "
                            "by %4, the server holds \"%5\" on %6")
                 .arg(change.field, change.link, change.value, devices[change.device]->device->name, now, survivor));
    }

    bool runSucceeded(Installation& at) const {
        const auto& status = at.device->engine->currentStatus();
        return !status.errorMessage().has_value() &&
               !(status.syncFailedPhases().has_value() && !status.syncFailedPhases()->isEmpty());
    }

    // --- operations -----------------------------------------------------------------------------------
    // Tags a live link with a tag the installation holds or a new one, or takes one of its tags off. The
    // teammate tags the team's links with the team's tags.
    template <typename Pick>
    void tagOrUntag(Installation& at, int d, bool teammate, Pick& pick, const QString& newName) {
        const QStringList live = liveIds(at);
        if (live.isEmpty())
            return;
        const QString linkId = live.at(pick(live.size()));
        QStringList tagIds = select(*at.device,
                                    "SELECT lt.tag_id FROM link_tags lt JOIN tags t ON t.id = lt.tag_id "
                                    "WHERE lt.link_id = ? AND t.is_deleted = 0 ORDER BY lt.tag_id",
                                    {linkId});
        if (!tagIds.isEmpty() && pick(2) == 0) {
            tagIds.removeAt(pick(tagIds.size()));
        } else {
            const QStringList held = teammate ? select(*at.device,
                                                       "SELECT id FROM tags WHERE is_deleted = 0 AND "
                                                       "workspace_id = ? ORDER BY id",
                                                       {m_team})
                                              : liveTagIds(at);
            QString tagId;
            if (held.isEmpty() || pick(3) == 0) {
                // As the editor does with a typed name: the workspace's tag of that name, else a new tag. Names
                // from a small common set make two installations give one name to tags of their own.
                const QString workspace = teammate ? m_team : personal;
                const QString name = m_faults.collidingTagNames && pick(2) == 0 ? commonTagName(pick) : newName;
                const QStringList named = select(*at.device,
                                                 "SELECT id FROM tags WHERE is_deleted = 0 AND workspace_id = ? "
                                                 "AND lower(name) = lower(?)",
                                                 {workspace, name});
                if (!named.isEmpty()) {
                    tagId = named.front();
                } else {
                    qm::TagEntity::Fields fields;
                    fields.id = newId();
                    fields.userId = teammate ? kTeammate : kUser;
                    fields.name = name;
                    fields.createdAt = at.clock->now().toUTC();
                    fields.workspaceId = workspace;
                    tagId = runTask(m_tagRepos[size_t(d)]->save(qm::TagEntity(std::move(fields))));
                    m_tagCreatedAs.insert(tagId, workspace + u'|' + name.toLower());
                    m_tagNames.insert(tagId, name);
                }
            } else {
                tagId = held.at(pick(held.size()));
            }
            if (!tagIds.contains(tagId))
                tagIds.append(tagId);
        }
        runTask(m_tagActions[size_t(d)]->setTagsForLink(linkId, tagIds));
        if (m_tagActions[size_t(d)]->isFailed())
            return fail("tagging " + linkId + " failed");
        QSet<QString>& mine = m_linkTags[d][linkId];
        mine = QSet<QString>(tagIds.begin(), tagIds.end());
        // A twin folded into this link here: what was set on it before now lives on this link, as set now.
        for (const QString& twin : twinsOf(linkId))
            if (!link(at, twin))
                m_linkTags[d].remove(twin);
    }

    // The installation's user renames or deletes a live tag of theirs on the web.
    template <typename Pick> void webRenameOrDeleteTag(const QSet<QString>& scope, Pick& pick, const QString& newName) {
        QStringList live;
        for (const QJsonObject& row : api.state().tags)
            if (!row.value("is_deleted").toBool() && scope.contains(row.value("workspace_id").toString()))
                live.append(row.value("id").toString());
        if (live.isEmpty())
            return;
        live.sort();
        const QString id = live.at(pick(live.size()));
        const auto webRename = [this](const QString& tagId, const QString& name) {
            QJsonObject row = api.tag(tagId);
            row.insert("name", name);
            row.insert("version", row.value("version").toInt(1) + 1);
            row.remove("updated_at");
            api.seedTag(row);
            m_tagNames.insert(tagId, name);
        };
        if (m_faults.collidingTagNames && pick(3) == 0) {
            // Two tags of one workspace swap their names, as the web does it in one go; or one takes a name
            // of the common set that no live tag of its workspace holds (one the web may just have freed).
            const QString workspace = api.tag(id).value("workspace_id").toString();
            QStringList sameWorkspace;
            for (const QString& otherId : std::as_const(live))
                if (otherId != id && api.tag(otherId).value("workspace_id").toString() == workspace)
                    sameWorkspace.append(otherId);
            if (!sameWorkspace.isEmpty() && pick(2) == 0) {
                const QString otherId = sameWorkspace.at(pick(sameWorkspace.size()));
                const QString first = api.tag(id).value("name").toString();
                const QString second = api.tag(otherId).value("name").toString();
                webRename(id, second);
                webRename(otherId, first);
                return;
            }
            const QString name = commonTagName(pick);
            for (const QJsonObject& row : api.state().tags)
                if (!row.value("is_deleted").toBool() && row.value("workspace_id").toString() == workspace &&
                    row.value("name").toString().toLower() == name.toLower())
                    return;
            webRename(id, name);
            return;
        }
        if (pick(2) == 0) {
            api.serverDeleteTag(id);
            m_deletedTags.insert(id);
        } else {
            webRename(id, newName);
        }
    }
    template <typename Pick> static QString commonTagName(Pick& pick) {
        static const char* const kNames[] = {"news", "later", "work", "Recipes"};
        return QString::fromLatin1(kNames[pick(int(std::size(kNames)))]);
    }

    // Every name a live server tag has held, by workspace: a tag this device made that the server refused
    // for its name is folded into one of those.
    void noteTagNames() {
        for (const QJsonObject& row : api.state().tags)
            if (!row.value("is_deleted").toBool())
                m_heldNames[row.value("workspace_id").toString() + u'|' + row.value("name").toString().toLower()]
                    .insert(row.value("id").toString());
    }
    // As the editor does right after a save: the link alone to the server, whatever the answer.
    void editorPush(int d, const QString& linkId) { drive(m_pushRepos[size_t(d)]->sync->pushLinkToRemoteIfOnline(linkId)); }

    void setLanguage(int d, const QString& linkId, const QString& language) {
        if (!appwrites::relabel(*m_detailRepos[d], *m_installations[size_t(d)]->clock, userOf(d), linkId, language))
            fail("the language of " + linkId + " could not be set");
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

    // Every installation syncs in turn, three times over, past the cursor's overlap each time; the first
    // time a full sync, which merges a link the server holds under another id (same address) into the server's.
    void quiesce(const QList<Installation*>& devices) {
        for (int pass = 0; pass < 3; ++pass) {
            for (int d = 0; d < devices.size(); ++d) {
                tick(130);
                const Snapshot before = snapshot();
                if (m_plant)
                    m_plant->beforeRun(*this, d);
                runChecked(*devices[d], pass == 0 && m_faults.duplicateAddresses ? FullSync::everything : FullSync::no);
                if (m_plant)
                    m_plant->afterRun(*this, d, before.links);
                noteFolds();
                acknowledge(d, before);
                noteServerAddresses();
                // A tag pushed here may take a name that another installation gave a tag of its own that never
                // reached the server; that one folds into it when its installation pulls, as after any step.
                noteTagNames();
                if (runSucceeded(*devices[d]))
                    m_seen[d] = m_order;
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
            const auto text = [&row](const char* key) {
                const QJsonValue value = row.value(QLatin1String(key));
                return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
            };
            server.insert(id, Expected{row.value("title").toString(), row.value("is_favorite").toBool(),
                                       serverReadState(id), text("content_language"), text("description"),
                                       row.value("is_private").toBool(), text("category_id")});
        }
        for (const QString& id : m_deleted)
            if (server.contains(id))
                fail("deleted link came back on the server: " + id);
        for (Installation* at : devices) {
            const QStringList live = liveIds(*at);
            const QSet<QString> scope = visibleTo(*at);
            const bool isTeammate = m_userOf.contains(at->device);
            QSet<QString> serverLive;
            for (auto it = workspaceOf.cbegin(); it != workspaceOf.cend(); ++it)
                if (scope.contains(it.value()))
                    serverLive.insert(it.key());
            expectEq(QSet<QString>(live.begin(), live.end()), serverLive,
                     at->device->name + " does not hold the server's live links");
            for (const QString& id : live) {
                const auto local = link(*at, id);
                if (!local || !server.contains(id))
                    continue;
                Expected want = server.value(id);
                if (isTeammate)
                    want.read = teammateRead.value(id);
                const QString where = at->device->name + " holds another " + "%1 of " + id + " than the server";
                expectEq(local->title(), want.title, where.arg("title"));
                expectEq(local->isFavorite(), want.favourite, where.arg("favourite"));
                expectEq(local->isRead(), want.read, where.arg("read mark"));
                expectEq(local->contentLanguage(), want.language, where.arg("language"));
                expectEq(local->description(), want.description, where.arg("description"));
                expectEq(local->isPrivate(), want.isPrivate, where.arg("privacy"));
                expectEq(local->categoryId(), want.category, where.arg("category"));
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
            if (!api.tag(id).isEmpty() && !api.tag(id).value("is_deleted").toBool())
                fail("deleted tag came back on the server: " + id);
        for (int d = 0; d < devices.size(); ++d) {
            Installation& at = *devices[d];
            expectEq(select(*at.device, "SELECT id || '|' || name FROM tags WHERE is_deleted = 0 ORDER BY id"),
                     serverTagsOf(visibleTo(at)), at.device->name + " does not hold the server's tags");
            if (d >= m_linkTags.size())
                continue;
            // A link the server merged into one of the same address brought its tags to that one.
            QHash<QString, QSet<QString>> expected;
            for (auto it = m_linkTags[d].cbegin(); it != m_linkTags[d].cend(); ++it) {
                if (m_deleted.contains(it.key()))
                    continue;
                const QString linkId = carrierOf(d, it.key());
                if (linkId.isEmpty())
                    continue;
                expected[linkId].unite(it.value());
            }
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                const QStringList got = select(*at.device,
                                               "SELECT lt.tag_id FROM link_tags lt JOIN tags t ON t.id = lt.tag_id "
                                               "WHERE lt.link_id = ? AND t.is_deleted = 0 ORDER BY lt.tag_id",
                                               {it.key()});
                const QSet<QString> held(got.begin(), got.end());
                QSet<QString> left = held;
                QStringList missing;
                for (const QString& tagId : it.value()) {
                    if (m_deletedTags.contains(tagId))
                        continue;
                    if (!api.tag(tagId).isEmpty()) {
                        if (!held.contains(tagId))
                            missing.append(tagId);
                        left.remove(tagId);
                        continue;
                    }
                    // Refused by the server for its name: folded into a tag that held that name there, which
                    // the link may carry already. A tag it was folded into and that was deleted since took it
                    // along, whoever holds the name now.
                    bool found = false;
                    bool anyLive = false;
                    bool anyDeleted = false;
                    for (const QString& into : m_heldNames.value(m_tagCreatedAs.value(tagId))) {
                        if (m_deletedTags.contains(into)) {
                            anyDeleted = true;
                            continue;
                        }
                        anyLive = true;
                        found = held.contains(into) || found;
                        left.remove(into);
                    }
                    if (anyLive && !found && !anyDeleted)
                        missing.append(tagId + QStringLiteral(" (folded)"));
                }
                if (!missing.isEmpty() || !left.isEmpty())
                    fail(at.device->name + ": the tags of " + it.key() + " changed: missing " + text(missing) +
                         ", unexpected " + text(left));
            }
        }
        for (auto it = lastSet.cbegin(); it != lastSet.cend(); ++it) {
            // A link saved again under its address (by an installation that no longer held it, after another
            // account's session or a kill) is merged with its twin field by field, each from the side its
            // device changed last: the reference model holds those changes, on both links.
            if (touchedBy.value(it.key()).size() != 1 || m_deleted.contains(it.key()) ||
                !liveOnServer(it.key()) || !everTwinsOf(it.key()).isEmpty())
                continue;
            // The teammate's read mark is the teammate's own; the server's read state checked here is the user's.
            const bool byTeammate = *touchedBy.value(it.key()).cbegin() == devices.size() - 1;
            const Expected want = it.value();
            const Expected got = server.value(it.key());
            const int before = m_failures;
            expectEq(got.title, want.title, "a change of " + it.key() + " was lost");
            expectEq(got.favourite, want.favourite, "a favourite of " + it.key() + " was lost");
            if (!byTeammate)
                expectEq(got.read, want.read, "a read mark of " + it.key() + " was lost");
            expectEq(got.language, want.language, "a language of " + it.key() + " was lost");
            // The processing service writes a description of its own; compared where the user set one.
            if (m_moreEdited.contains(it.key())) {
                expectEq(got.description, want.description, "a description of " + it.key() + " was lost");
                expectEq(got.isPrivate, want.isPrivate, "a privacy of " + it.key() + " was lost");
                expectEq(got.category, want.category, "a category of " + it.key() + " was lost");
            }
            m_lost += m_failures - before;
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
    // The push the editor makes right after a save, with what it is built from.
    struct EditorPush {
        std::unique_ptr<qm::GuestMigrationService> migration;
        std::unique_ptr<qm::SyncRepositoryImpl> sync;
    };
    std::vector<std::unique_ptr<EditorPush>> m_pushRepos;
    QList<QHash<QString, QSet<QString>>> m_linkTags; // per installation: link -> the tags it set on it
    // The model: the server's acknowledged changes in order, and the changes still waiting.
    quint64 m_acks = 0;                           // changes acknowledged so far
    quint64 m_changes = 0;                        // changes made so far
    // The server's order: a tick for each acknowledged change and for each pushed row it wrote; the places
    // and views below are counted in it.
    quint64 m_order = 0;
    QList<quint64> m_seen; // per installation: the server's order seen at its last whole run
    QHash<QString, Change> m_waiting;             // "device|link|field" -> the change not acknowledged yet
    QHash<QString, Change> m_model;               // "link|field" -> the last acknowledged change
    QHash<QString, QList<Change>> m_acknowledgedOn; // link -> its acknowledged changes in server order
    // Every change made on a link: by which installation, what it had seen, and where the server's order
    // stood when it was made.
    struct Made {
        int device = 0;
        quint64 seen = 0;
        quint64 madeAt = 0;
        qsizetype logged = 0; // requests the server had logged when it was made
        quint64 landed =
            0; // its place in the server's order once a push of its row was written, 0 until then
        quint64 sequence = 0; // as Change::sequence
        QStringList fields;
    };
    QHash<QString, QList<Made>> m_madeOn;
    // Every write of a link's fields the server holds as an installation sent it (a pushed row, a read state, a
    // relabel; device -1: the processing service): its place in the server's order, the count of changes made by
    // then, the values it carried, and whether it was a merge the installation folded another link into.
    struct Write {
        int device = 0;
        quint64 landed = 0;
        quint64 sequence = 0;
        QHash<QString, QString> values;
        bool merge = false;
    };
    QHash<QString, QList<Write>> m_writes;
    // A link an installation held that went there into another link of an address it held, with the count of
    // changes made when the fold was first seen; `written`: the installation has sent the merged row since.
    struct Fold {
        QString from;
        QString into;
        int device = 0;
        quint64 at = 0;
        bool written = false;
    };
    std::vector<Fold> m_folds;
    QSet<QString> m_unset; // "link|field|value" reported as set by no one
    QHash<QString, QSet<int>> m_deletedOn; // link -> the installations where a person deleted it
    QList<QHash<QString, QString>> m_liveOn; // per installation: its live links -> "workspace|address"
    QHash<QString, QSet<QString>> m_valuesOn; // "link|field" -> every value set on it here or by the processing service
    QHash<QString, QString> m_tagNames;           // tag -> the last name it was given
    QHash<QString, QString> m_tagCreatedAs;       // tag made on an installation -> "workspace|lower-cased name"
    QHash<QString, QSet<QString>> m_heldNames;    // "workspace|lower-cased name" -> live server tags that held it
    QHash<QString, std::pair<QString, QString>> m_addresses; // link saved here -> its address and workspace
    QSet<QString> m_moreEdited;
    QHash<QString, QSet<QString>> m_everHeld; // link -> every "workspace|address" it held, here or on the server
    QHash<QString, int> m_savedBy;            // link -> the installation that saved it
    QHash<QString, int> m_addressEditedBy;                    // link -> the installation that edited its address                               // links whose description, category or privacy was set

    bool liveOnServer(const QString& id) const {
        const QJsonObject row = api.state().links.value(id);
        return !row.isEmpty() && !row.value("is_deleted").toBool();
    }

    // Whether a link saved under the address and in the workspace of `linkId` was deleted.
    bool addressDeleted(const QString& linkId) const {
        const auto address = m_addresses.constFind(linkId);
        if (address == m_addresses.constEnd() || address->first.isEmpty())
            return false;
        for (const QString& id : m_deleted)
            if (m_addresses.value(id) == *address)
                return true;
        return false;
    }

    // An address edit stands only while the installation that made it holds it: the conflict rule may lay the
    // server's row over that link (another installation's change of it, unseen, reached the server first at the
    // same version), and the link then keeps its old address and the twins of that one. A link gone there
    // (folded into the link the server keeps for its new address, or deleted) keeps the address it was given.
    void followAddressEdits() {
        for (auto it = m_addressEditedBy.begin(); it != m_addressEditedBy.end();) {
            const QStringList url = select(*m_installations[size_t(it.value())]->device,
                                           "SELECT url FROM links WHERE id = ? AND is_deleted = 0", {it.key()});
            if (!url.isEmpty() && url.first() != m_addresses.value(it.key()).first) {
                holdAddress(it.key(), url.first(), m_addresses.value(it.key()).second);
                it = m_addressEditedBy.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The live server link that carries the tags installation `d` set on `linkId`: the link itself, or the link it
    // went into through every fold after it, here or elsewhere (a link whose survivor was folded away on another
    // installation takes them on to where that one went); none once a person deleted a link on the way or a link
    // of its address (a link saved under the address later starts without them).
    QString carrierOf(int d, const QString& linkId) const {
        QString where = linkId;
        QSet<QString> passed;
        while (!liveOnServer(where)) {
            if (m_deleted.contains(where) || addressDeleted(where) || passed.contains(where))
                return {};
            passed.insert(where);
            QString next;
            for (const Fold& fold : m_folds) {
                if (fold.from != where || !(liveOnServer(fold.into) || next.isEmpty()))
                    continue;
                if (next.isEmpty() || fold.device == d || !liveOnServer(next))
                    next = fold.into;
            }
            if (next.isEmpty())
                next = survivorOf(where);
            if (next.isEmpty())
                return {};
            where = next;
        }
        return m_deleted.contains(where) ? QString() : where;
    }

    // The live server link a link saved on an installation was merged into (same address), if any.
    QString survivorOf(const QString& linkId) const {
        const QString address = m_addresses.value(linkId).first;
        if (address.isEmpty())
            return {};
        for (const QJsonObject& row : api.state().links)
            if (!row.value("is_deleted").toBool() && row.value("url").toString() == address)
                return row.value("id").toString();
        return {};
    }

    // --- the world: the fake backend, the clocks and the installations ---------------------------------

    void lose(const QString& what) {
        ++m_lost;
        fail(what);
    }
    void fail(const QString& what) {
        ++m_failures;
        if (m_onFailure)
            m_onFailure(QStringLiteral("seed %1, %2: %3").arg(m_seed).arg(m_where, what));
    }
    static QString text(const QString& value) { return u'"' + value + u'"'; }
    static QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString text(const std::optional<QString>& value) { return value ? text(*value) : QStringLiteral("none"); }
    static QString text(const QStringList& values) { return u'[' + values.join(QStringLiteral(", ")) + u']'; }
    static QString text(const QSet<QString>& values) {
        QStringList sorted(values.begin(), values.end());
        sorted.sort();
        return text(sorted);
    }
    template <typename T> void expectEq(const T& got, const T& want, const QString& what) {
        if (!(got == want))
            fail(what + QStringLiteral(": got %1, want %2").arg(text(got), text(want)));
    }

    std::unique_ptr<EngineDevice> makeDevice(const QString& name, const QString& userId, const QString& accessToken,
                                             qm::Clock& deviceClock) {
        return makeEngineDevice(EngineDeviceSetup{.name = name,
                                                  .root = m_root + "/device-" + name,
                                                  .baseUrl = api.baseUrl().toString(),
                                                  .accessToken = accessToken,
                                                  .userId = userId,
                                                  .personalWorkspaceId = api.personalWorkspaceId(userId),
                                                  .clock = &deviceClock,
                                                  .waits = &waits,
                                                  .limits = &limits(),
                                                  .diag = &lingeringDiagLog()});
    }
    EngineDevice& addDevice(const QString& name, const QString& userId, const QString& accessToken,
                            qm::Clock& deviceClock) {
        m_devices.push_back(makeDevice(name, userId, accessToken, deviceClock));
        return *m_devices.back();
    }
    Installation& install(const QString& name, int clockOffset) { return installFor(name, kUser, token, clockOffset); }
    Installation& installTeammate(const QString& teammateToken, int clockOffset) {
        Installation& at = installFor(QStringLiteral("T"), kTeammate, teammateToken, clockOffset);
        m_userOf.insert(at.device, kTeammate);
        return at;
    }
    Installation& installFor(const QString& name, const QString& userId, const QString& accessToken, int clockOffset) {
        m_clocks.push_back(std::make_unique<SkewedClock>(clock, clockOffset));
        auto installation = std::make_unique<Installation>();
        installation->clock = m_clocks.back().get();
        installation->userId = userId;
        installation->accessToken = accessToken;
        installation->device = &addDevice(name, userId, accessToken, *installation->clock);
        installation->links = std::make_unique<qm::LinkRepositoryImpl>(qm::LinkRepositoryImpl::Collaborators{
            installation->device->db->linksDao(), installation->device->db->tagsDao(), *installation->clock});
        m_installations.push_back(std::move(installation));
        return *m_installations.back();
    }
    // The repositories and actions the screens of installation `d` call.
    void makeRepositories(int d) {
        Installation& at = *m_installations[size_t(d)];
        auto push = std::make_unique<EditorPush>();
        EngineDevice& device = *at.device;
        push->migration = std::make_unique<qm::GuestMigrationService>(*device.db, qm::kGuestUserId);
        push->sync = std::make_unique<qm::SyncRepositoryImpl>(
            *device.engine, std::make_shared<qm::MobileSyncRemoteSourceImpl>(device.client),
            std::make_shared<qm::MobileLinkRemoteSourceImpl>(device.client), *device.connectivity, *push->migration,
            *device.db, device.auth, device.storage);
        push->sync->setSignedInCheck([auth = &device.auth](const QString& userId) { return auth->userId == userId; });
        m_pushRepos[size_t(d)] = std::move(push);
        m_tagActions[size_t(d)].reset();
        m_tagRepos[size_t(d)] = std::make_unique<qm::TagRepositoryImpl>(at.device->db->tagsDao());
        m_tagActions[size_t(d)] = std::make_unique<qm::TagActionsNotifier>(*m_tagRepos[size_t(d)]);
        m_detailRepos[size_t(d)] = std::make_unique<qm::LinkRepositoryImpl>(qm::LinkRepositoryImpl::Collaborators{
            .links = at.device->db->linksDao(),
            .tags = at.device->db->tagsDao(),
            .clock = *at.clock,
            .remote = std::make_shared<qm::MobileLinkActionsRemoteSource>(at.device->client)});
    }

    // --- kills ---------------------------------------------------------------------------------------
    // The routes through which a run changes what the server holds.
    static constexpr const char* kWriteRoutes[] = {"/links/batch", "/tags/batch", "/link-user-state/batch",
                                                   "/links/soft-delete-batch", "/tags/soft-delete-batch",
                                                   "/media/upload", "/devices"};
    QString databasePath(const EngineDevice& device) const { return m_root + "/device-" + device.name + "/quillmere.db"; }
    // The database files as they stand now, as a kill would leave them.
    void copyDatabase(const EngineDevice& device, const QString& to) {
        QDir(to).removeRecursively();
        QDir().mkpath(to);
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            const QString from = databasePath(device) + suffix;
            if (QFile::exists(from) && !QFile::copy(from, to + "/quillmere.db" + suffix))
                fail("could not copy " + from);
        }
    }
    // The process of installation `d` died: a new installation object opens what the database held then
    // (`copy` empty: what the database file holds now, as after a quit).
    void reopenFrom(int d, const QString& copy) {
        Installation& at = *m_installations[size_t(d)];
        EngineDevice* old = at.device;
        const auto slot = std::find_if(m_devices.begin(), m_devices.end(),
                                       [old](const std::unique_ptr<EngineDevice>& device) { return device.get() == old; });
        m_pushRepos[size_t(d)].reset();
        m_tagActions[size_t(d)].reset();
        m_tagRepos[size_t(d)].reset();
        m_detailRepos[size_t(d)].reset();
        at.links.reset();
        (*slot)->engine.reset();
        if ((*slot)->db->isOpen())
            runTask((*slot)->db->close());
        const QString name = old->name;
        const QString path = databasePath(*old);
        slot->reset();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (copy.isEmpty())
                break;
            QFile::remove(path + suffix);
            if (QFile::exists(copy + "/quillmere.db" + suffix) && !QFile::copy(copy + "/quillmere.db" + suffix, path + suffix))
                fail("could not put back " + path + suffix);
        }
        *slot = makeDevice(name, at.userId, at.accessToken, *at.clock);
        at.device = slot->get();
        if (m_userOf.remove(old) > 0)
            m_userOf.insert(at.device, at.userId);
        at.links = std::make_unique<qm::LinkRepositoryImpl>(
            qm::LinkRepositoryImpl::Collaborators{at.device->db->linksDao(), at.device->db->tagsDao(), *at.clock});
        makeRepositories(d);
    }
    // A run during which the installation is killed: its database is copied when the n-th request reaches
    // the server, or just after the server answered it (the server has committed, the device has not yet
    // confirmed); after the run, a new installation object opens the copy.
    template <typename Pick> void killedSync(int d, Pick& pick) {
        Installation& at = *m_installations[size_t(d)];
        const QString copy = m_root + "/killed-" + at.device->name;
        const int at_request = 1 + pick(8);
        const bool afterAnswer = pick(2) == 0;
        struct Kill {
            int seen = 0;
            bool copied = false;
            bool over = false; // the run ended: a late copy must not run
        };
        auto kill = std::make_shared<Kill>();
        EngineDevice* device = at.device;
        const auto copyNow = [this, kill, device, copy] {
            if (kill->over || kill->copied)
                return;
            copyDatabase(*device, copy);
            kill->copied = true;
            // The process is dead from here on: nothing it would still send may reach the server, or the
            // server would hold what the reopened installation never sent (nor marked as sent).
            for (const char* route : kWriteRoutes)
                api.setStickyFault(FakeApiBackend::key("POST", QString::fromLatin1(route)), FakeFault::drop());
        };
        const QMetaObject::Connection hook =
            QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [&api = api, kill, copyNow, at_request, afterAnswer](const FakeLoggedRequest&) {
                if (++kill->seen != at_request)
                    return;
                if (afterAnswer)
                    QTimer::singleShot(0, &api, copyNow);
                else
                    copyNow();
            });
        drive(at.device->engine->triggerSync(pick(4) == 0 ? FullSync::everything : FullSync::no));
        QObject::disconnect(hook);
        QCoreApplication::processEvents();
        copyNow(); // the run ended before: killed at its end
        kill->over = true;
        api.clearAllFaults();
        api.dropHeld();
        reopenFrom(d, copy);
        ++m_kills;
    }

    // --- quits ---------------------------------------------------------------------------------------
    // How long the application waits for a running sync when it quits.
    static constexpr std::chrono::milliseconds kQuitBound{5000};

    // What the application does when it quits, in its order: the sync engine is shut down (a running run
    // stops at its next workspace, or is left once `bound` has passed), then the database closes, and the
    // process ends: nothing its run would still send reaches the server.
    static QCoro::Task<void> disposeLikeTheApplication(EngineDevice* device, std::chrono::milliseconds bound,
                                                       FakeApiBackend* api) {
        co_await device->engine->shutDown(bound);
        co_await device->db->close();
        for (const char* route : kWriteRoutes)
            api->setStickyFault(FakeApiBackend::key("POST", QString::fromLatin1(route)), FakeFault::drop());
    }

    // A run during which the application is quit, when the n-th request reaches the server or just after the
    // server answered it; most quits wait for the run as the application does, some close the database
    // under it (the wait ran out). The application then starts again on the same database file.
    template <typename Pick> void quitDuringSync(int d, Pick& pick) {
        Installation& at = *m_installations[size_t(d)];
        const int atRequest = 1 + pick(8);
        const bool afterAnswer = pick(2) == 0;
        const std::chrono::milliseconds bound = pick(3) == 0 ? std::chrono::milliseconds(0) : kQuitBound;
        const FullSync pull = pick(4) == 0 ? FullSync::everything : FullSync::no;
        struct Quit {
            int seen = 0;
            bool over = false;
            std::optional<QCoro::Task<void>> disposal;
        };
        auto quit = std::make_shared<Quit>();
        EngineDevice* device = at.device;
        FakeApiBackend* server = &api;
        const auto quitNow = [quit, device, bound, server] {
            if (quit->over || quit->disposal)
                return;
            quit->disposal.emplace(disposeLikeTheApplication(device, bound, server));
        };
        const QMetaObject::Connection hook = QObject::connect(
            &api, &FakeHttpServer::requestLogged, &api, [&api = api, quit, quitNow, atRequest, afterAnswer](const FakeLoggedRequest&) {
                if (++quit->seen != atRequest)
                    return;
                if (afterAnswer)
                    QTimer::singleShot(0, &api, quitNow);
                else
                    quitNow();
            });
        drive(device->engine->triggerSync(pull));
        QObject::disconnect(hook);
        QCoreApplication::processEvents();
        quitNow(); // the run ended before: quit at its end
        quit->over = true;
        drive(std::move(*quit->disposal));
        api.clearAllFaults();
        api.dropHeld();
        reopenFrom(d, {});
        ++m_quits;
    }

    // --- an account switch during a run ---------------------------------------------------------------
    // Another user of this computer, in no team of the user's.
    static inline const QString kOther = QStringLiteral("user-3");

    // What the application does when the signed-in account changes from `from` to `to`: the new session is
    // in place at once; no run starts until the earlier account's rows are put aside (held for it where the
    // server has not confirmed them); then what was held for the new account is its own again, and a full
    // sync since the cursor runs for it. `team`: a team of the new account, whose workspace row the
    // application's workspace list writes after the sign-in.
    static QCoro::Task<void> switchAccount(EngineDevice* device, QString documents, QString from, QString to,
                                           QString accessToken, QString personalWorkspaceId, QString team = {}) {
        device->engine->holdRuns();
        device->auth.userId = to;
        device->session->setToken(accessToken);
        co_await device->storage->write(qm::SecureStorageKeys::personalWorkspaceId(to), personalWorkspaceId);
        qm::PriorAccountCacheClear clear(*device->db, [documents] { return documents; });
        std::exception_ptr failure;
        try {
            co_await clear.clear(from);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && !team.isEmpty()) {
            try {
                co_await device->db->execute(
                    QStringLiteral("INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, "
                                   "updated_at) VALUES (?, 'team', 'Team', ?, 1, 1)"),
                    qm::sqlArgs(team, to));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        device->engine->resumeRuns();
        if (failure)
            std::rethrow_exception(failure);
        co_await clear.releaseHeldLinks(to);
        co_await device->engine->triggerSync(FullSync::sinceCursor);
    }

    // While a run of the user's installation `d` goes on, another account signs in on it (when the n-th
    // request reaches the server, or just after its answer) and syncs; then the user signs in again. No row of
    // the user's may reach the server in the other account's requests, and the user's pending work must go
    // out after the user is back.
    template <typename Pick> QString switchAccountDuringSync(int d, Pick& pick) {
        Installation& at = *m_installations[size_t(d)];
        if (m_otherToken.isEmpty())
            m_otherToken = api.addUserWithToken(kOther);
        const int atRequest = 1 + pick(6);
        const bool afterAnswer = pick(2) == 0;
        const FullSync pull = pick(4) == 0 ? FullSync::everything : FullSync::no;
        struct Switch {
            int seen = 0;
            bool over = false;
            std::optional<QCoro::Task<void>> sequence;
        };
        auto sw = std::make_shared<Switch>();
        EngineDevice* device = at.device;
        const QString documents = m_root + "/device-" + device->name + "/docs";
        const QString otherToken = m_otherToken;
        const QString otherWorkspace = api.personalWorkspaceId(kOther);
        const auto switchNow = [sw, device, documents, otherToken, otherWorkspace] {
            if (sw->over || sw->sequence)
                return;
            sw->sequence.emplace(switchAccount(device, documents, kUser, kOther, otherToken, otherWorkspace));
        };
        const QMetaObject::Connection hook = QObject::connect(
            &api, &FakeHttpServer::requestLogged, &api, [&api = api, sw, switchNow, atRequest, afterAnswer](const FakeLoggedRequest&) {
                if (++sw->seen != atRequest)
                    return;
                if (afterAnswer)
                    QTimer::singleShot(0, &api, switchNow);
                else
                    switchNow();
            });
        const int firstRequest = api.totalRequestCount();
        drive(device->engine->triggerSync(pull));
        QObject::disconnect(hook);
        QCoreApplication::processEvents();
        switchNow(); // the run ended before: the other account signs in after it
        sw->over = true;
        drive(std::move(*sw->sequence));
        drive(device->engine->waitUntilIdle());
        expectNothingSentAs(kOther, firstRequest);
        // The clear took the user's confirmed links with their tag links (they live on the installation only);
        // a link held for the user keeps its. A confirmed link without any of them is one the interrupted run
        // wrote again after the clear. The tags set on a link folded here into another of its address before
        // the clear went to that one, and stay or go with it.
        const QStringList kept = select(*device, "SELECT id FROM links WHERE is_deleted = 0");
        const QStringList confirmedUntagged = select(*device,
                                                     "SELECT id FROM links l WHERE synced_at IS NOT NULL AND NOT "
                                                     "EXISTS (SELECT 1 FROM link_tags lt WHERE lt.link_id = l.id)");
        for (auto it = m_linkTags[d].begin(); it != m_linkTags[d].end();) {
            QString carrier = it.key();
            if (!kept.contains(carrier))
                carrier = select(*device, "SELECT id FROM links WHERE is_deleted = 0 AND url = ? ORDER BY id",
                                 {m_addresses.value(it.key()).first})
                              .value(0);
            it = !carrier.isEmpty() && kept.contains(carrier) && !confirmedUntagged.contains(carrier)
                     ? std::next(it)
                     : m_linkTags[d].erase(it);
        }

        // The user signs in again.
        const int backAt = api.totalRequestCount();
        drive(switchAccount(device, documents, kOther, kUser, at.accessToken, personal, m_team));
        drive(device->engine->waitUntilIdle());
        expectNothingSentAs(kOther, backAt);
        ++m_switches;
        return QStringLiteral("switched to ") + kOther;
    }

    // No request since the `from`-th carried a row of the user's under the account `userId`, and the server
    // holds nothing of the user's in that account's workspace (that account saves nothing of its own here).
    void expectNothingSentAs(const QString& userId, int from) {
        static const char* const kRowRoutes[] = {"/links/batch", "/tags/batch", "/link-user-state/batch",
                                                 "/links/soft-delete-batch", "/tags/soft-delete-batch"};
        const QList<FakeLoggedRequest> requests = api.requests();
        for (qsizetype i = from; i < requests.size(); ++i) {
            const FakeLoggedRequest& request = requests.at(i);
            if (request.userId != userId || request.method != QStringLiteral("POST"))
                continue;
            for (const char* route : kRowRoutes) {
                if (!request.path.endsWith(QString::fromLatin1(route)))
                    continue;
                const QJsonObject body = request.json().toObject();
                QStringList ids;
                for (const char* field : {"records", "ids", "states"})
                    for (const QJsonValue& value : body.value(QString::fromLatin1(field)).toArray())
                        ids.append(value.isObject() ? value.toObject().value("id").toString(
                                                          value.toObject().value("link_id").toString())
                                                    : value.toString());
                ids.removeAll(QString());
                if (!ids.isEmpty())
                    fail(QStringLiteral("rows of %1 were sent as %2's: %3 %4").arg(kUser, userId, request.path, text(ids)));
            }
        }
        const QString workspace = api.personalWorkspaceId(userId);
        for (const QJsonObject& row : api.state().links)
            if (row.value("workspace_id").toString() == workspace)
                fail("the server holds link " + row.value("id").toString() + " in the workspace of " + userId);
        for (const QJsonObject& row : api.state().tags)
            if (row.value("workspace_id").toString() == workspace)
                fail("the server holds tag " + row.value("id").toString() + " in the workspace of " + userId);
    }

    // --- language changes whose answer is lost ----------------------------------------------------------
    // A live link is edited, relabelled on its detail screen while the server takes the relabel (or not)
    // and its answer is lost, and maybe edited again: the edits and the relabel must all reach the server.
    template <typename Pick, typename Touch>
    QString relabelWithLostAnswer(int d, Pick& pick, Touch& touch, const QString& title) {
        Installation& at = *m_installations[size_t(d)];
        const QStringList live = liveIds(at);
        const QString id = live.at(pick(live.size()));
        const auto edit = [&](int kind) {
            const std::optional<qm::LinkEntity> now = link(at, id);
            if (!now)
                return;
            if (kind == 0) {
                rename(at, id, title);
                made(d, id, {kTitle});
            } else if (kind == 1) {
                favourite(at, id, !now->isFavorite());
                made(d, id, {kFavourite});
            } else {
                if (now->isRead())
                    markUnread(at, id);
                else
                    markRead(at, id);
                made(d, id, {readField(d)});
            }
            touch(id);
        };
        edit(pick(3));
        // A push never carries an empty language and a pull fills one in from the server, so clearing the
        // language reaches the server only through the relabel itself: one the server did not take sets one.
        const bool taken = pick(3) != 0;
        static const char* const kLanguages[] = {"de", "fr", "en", ""};
        const QString language = QString::fromLatin1(kLanguages[pick(taken ? 4 : 3)]);
        const QMetaObject::Connection lost = appwrites::loseLanguageAnswers(
            api, taken, pick(2) == 0 ? FakeFault::status(503) : FakeFault::drop());
        {
            qm::CurrentUser user;
            user.setId(userOf(d));
            qm::LinkDetailActionsNotifier actions(id, *m_detailRepos[size_t(d)], user, *at.clock,
                                                  qm::LinkDetailServices{});
            drive(actions.setContentLanguage(language));
            if (actions.status() == qm::LinkDetailActionsNotifier::Status::error)
                fail("the language of " + id + " could not be set while its answer was lost");
        }
        QObject::disconnect(lost);
        api.clearAllFaults();
        api.dropHeld();
        touch(id);
        made(d, id, {kLanguage});
        if (pick(2) == 0)
            edit(pick(3));
        return id;
    }

    // --- an address edited onto another link's ------------------------------------------------------------
    // The user edits the address of a link the server holds (and renames it) to an address another
    // installation saved in the same workspace and this one does not hold, so the editor's duplicate guard
    // lets it through. The server keeps one link of the address: the edited one goes into it, on every side.
    // Returns the link edited, or nothing when there is none to edit.
    template <typename Pick, typename Touch>
    QString editAddressOntoAnother(int d, Pick& pick, Touch& touch, const QString& title) {
        Installation& at = *m_installations[size_t(d)];
        QStringList editable;
        for (const QString& id : liveIds(at))
            if (liveOnServer(id) && m_addresses.contains(id))
                editable.append(id);
        if (editable.isEmpty())
            return {};
        const QString id = editable.at(pick(editable.size()));
        const QString workspace = api.state().links.value(id).value("workspace_id").toString();
        const QStringList heldHere = select(*at.device, "SELECT url FROM links WHERE url IS NOT NULL");
        QStringList candidates;
        for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it)
            if (it.value().second == workspace && !it.value().first.isEmpty() && !heldHere.contains(it.value().first))
                candidates.append(it.key());
        candidates.sort();
        if (candidates.isEmpty())
            return {};
        const QString address = m_addresses.value(candidates.at(pick(candidates.size()))).first;
        change(at, id, appwrites::addressEdit(address, title));
        holdAddress(id, address, workspace);
        m_addressEditedBy.insert(id, d);
        touch(id);
        made(d, id, {kTitle});
        if (m_faults.editorPushes && pick(2) == 0)
            editorPush(d, id);
        return id;
    }

    // --- a twin deleted while a copy waits ------------------------------------------------------------------
    // Installation `e` saves an address; `d` saves it too and syncs; `e`'s run pulls `d`'s link but its push
    // fails, so its own link waits beside the other, confirmed; `d` deletes its link and syncs; then `e` runs (a
    // full sync since the cursor, one of everything, or a differential run). A pull of the changes lists no
    // deleted link, yet the server holds nothing of the address then: `e`'s link is a link of its own and must
    // reach the server. Returns `e`, or -1 when the user has no other installation.
    template <typename Pick, typename Touch>
    int deleteTwinWhileACopyWaits(int d, int teammate, Pick& pick, Touch& touch, const QString& title) {
        QList<int> others;
        for (int e = 0; e < teammate; ++e)
            if (e != d)
                others.append(e);
        if (others.isEmpty()) {
            sync(*m_installations[size_t(d)]);
            return -1;
        }
        const int e = others.at(pick(int(others.size())));
        Installation& at = *m_installations[size_t(d)];
        Installation& copyAt = *m_installations[size_t(e)];
        const QString address = QStringLiteral("https://twin.example/") + newId();
        const QString copy = saveTo(copyAt, kUser, personal, QStringLiteral("copy ") + title, address);
        made(e, copy, {kTitle, kFavourite, kLanguage});
        tick(1 + pick(5));
        const QString twin = saveTo(at, kUser, personal, title, address);
        made(d, twin, {kTitle, kFavourite, kLanguage});
        touch(copy);
        touch(twin);
        sync(at);
        tick(1 + pick(5));
        api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));
        drive(copyAt.device->engine->triggerSync(FullSync::no));
        api.clearAllFaults();
        const bool waiting = link(copyAt, copy).has_value() && !liveOnServer(copy);
        tick(1 + pick(5));
        remove(at, twin);
        m_deleted.insert(twin);
        m_deletedOn[twin].insert(d);
        sync(at);
        tick(1 + pick(5));
        static const FullSync kRuns[] = {FullSync::sinceCursor, FullSync::everything, FullSync::no};
        runChecked(copyAt, kRuns[pick(3)]);
        if (waiting && !link(copyAt, copy) && !liveOnServer(copy))
            lose(copyAt.device->name + "'s link " + copy + " went into " + twin +
                 ", which the server had deleted: it is on neither side");
        return e;
    }

    // --- more of a link's fields ------------------------------------------------------------------------------
    // The link's description, category (one of the catalogue's, or none) or privacy, as the link editor
    // changes them; returns the field changed.
    template <typename Pick>
    QString editMoreFields(Installation& at, int d, const QString& id, Pick& pick, const QString& text) {
        const std::optional<qm::LinkEntity> now = link(at, id);
        if (!now)
            return {};
        qm::LinkEntity::CopyWith changes;
        QString field;
        const int which = pick(3);
        QStringList categories;
        if (which == 2) {
            categories = select(*at.device, "SELECT id FROM categories WHERE workspace_id IS NULL ORDER BY id");
            categories.removeAll(now->categoryId().value_or(QString()));
        }
        if (which == 1) {
            changes.isPrivate = !now->isPrivate();
            field = kPrivate;
        } else if (which == 2 && (now->categoryId() || !categories.isEmpty())) {
            const bool clear = categories.isEmpty() || (now->categoryId() && pick(4) == 0);
            changes.categoryId = clear ? qm::valueGetter<QString>(std::nullopt)
                                       : qm::valueGetter<QString>(categories.at(pick(int(categories.size()))));
            field = kCategory;
        } else {
            changes.description = qm::valueGetter<QString>(QStringLiteral("about ") + text);
            field = kDescription;
        }
        change(at, id, changes);
        made(d, id, {field});
        m_moreEdited.insert(id);
        return field;
    }

    // --- processing results through the poll -------------------------------------------------------------
    // A link saved to be processed reaches the server, the processing service writes its result into the
    // server's row, and the processing poll merges it on the installation while the user edits the link: the
    // edit must still reach the server.
    template <typename Pick, typename Touch>
    QString pollProcessingWhileEditing(int d, Pick& pick, Touch& touch, const QString& title) {
        Installation& at = *m_installations[size_t(d)];
        const QString user = userOf(d);
        const QString workspace = user == kTeammate || pick(3) == 0 ? m_team : personal;
        const QString id = saveTo(at, user, workspace, QStringLiteral("to process ") + title, {},
                                  QStringLiteral("pending"));
        touch(id);
        made(d, id, {kTitle, kFavourite, kLanguage});
        sync(at);
        QJsonObject row = api.link(id);
        if (row.isEmpty())
            return id;
        row.insert("ai_processing_state", QStringLiteral("completed"));
        row.insert("description", QStringLiteral("A page about something."));
        row.insert("content_summary", QStringLiteral("Summary."));
        row.insert("ai_tags", QJsonArray{QStringLiteral("news")});
        row.insert("ai_processed_at", api.nowIso());
        row.remove("updated_at");
        api.seedLink(row);
        m_valuesOn[id + u'|' + kDescription].insert(row.value("description").toString());
        m_writes[id].append(Write{-1, ++m_order, m_changes, {{kDescription, row.value("description").toString()}}, false});

        const int edit = pick(3);
        const int atRequest = 1 + pick(2); // the status, or the whole row once processing has ended
        const int when = pick(3);          // as the request arrives, before its answer is read, or a little later
        struct Edit {
            int seen = 0;
            bool done = false;
            bool over = false;
        };
        auto state = std::make_shared<Edit>();
        const QString editedTitle = QStringLiteral("edited while processing ") + title;
        const auto editNow = [this, state, &at, id, edit, editedTitle, d, &touch] {
            if (state->over || state->done)
                return;
            state->done = true;
            const std::optional<qm::LinkEntity> now = link(at, id);
            if (!now)
                return;
            qm::LinkEntity::CopyWith changes;
            if (edit == 0)
                changes.title = editedTitle;
            else if (edit == 1)
                changes.isFavorite = !now->isFavorite();
            else
                changes = appwrites::readMark(!now->isRead(), *at.clock);
            if (!runTask(appwrites::change(at.links.get(), at.clock, kUser, id, std::move(changes)))) {
                if (link(at, id))
                    fail(at.device->name + " could not change " + id + " while it was polled");
                return;
            }
            touch(id);
            made(d, id, {edit == 0 ? kTitle : edit == 1 ? kFavourite : readField(d)});
        };
        const QMetaObject::Connection hook = QObject::connect(
            &api, &FakeHttpServer::requestLogged, &api,
            [&api = api, state, editNow, atRequest, when](const FakeLoggedRequest&) {
                if (++state->seen != atRequest)
                    return;
                if (when == 0)
                    editNow();
                else
                    QTimer::singleShot(when == 1 ? 0 : 2, &api, editNow);
            });
        {
            qm::ProcessingLinkPollMerger merger(*at.device->client, *at.device->db, *at.clock,
                                               *at.device->titleLock, *at.device->mergeGuard);
            drive(merger.pollRemoteAiStateIfNeeded(id, user, std::nullopt));
        }
        QObject::disconnect(hook);
        // An edit due a little after the last answer still lands.
        if (state->seen >= atRequest)
            waitFor([&] { return state->done; }, 200);
        QCoreApplication::processEvents();
        state->over = true;
        return id;
    }

    // --- overlap ------------------------------------------------------------------------------------------
    // A run of installation `d` while its user edits a live link each time the run waits for the server
    // (after one of its first requests); returns the link edited.
    template <typename Pick, typename Touch>
    QString syncWithEditsMeanwhile(int d, Pick& pick, Touch& touch, const QString& title) {
        Installation& at = *m_installations[size_t(d)];
        const QStringList live = liveIds(at);
        if (live.isEmpty()) {
            sync(at);
            return {};
        }
        const QString id = live.at(pick(live.size()));
        const int edit = pick(3);
        const int at_request = 1 + pick(5);
        struct Edit {
            int seen = 0;
            bool done = false;
            bool over = false;
        };
        auto state = std::make_shared<Edit>();
        Installation* where = &at;
        Touch* touched = &touch;
        const auto editNow = [this, state, where, id, edit, title, d, touched] {
            if (state->over || state->done)
                return;
            state->done = true;
            Installation& on = *where;
            const std::optional<qm::LinkEntity> now = link(on, id);
            if (!now)
                return; // gone in the run's pull
            qm::LinkEntity::CopyWith changes;
            if (edit == 0)
                changes.title = title;
            else if (edit == 1)
                changes.isFavorite = !now->isFavorite();
            else
                changes = appwrites::readMark(!now->isRead(), *on.clock);
            // The run goes on while the edit is read and written: its pull may remove the link in between,
            // and then there is nothing left to edit.
            if (!runTask(appwrites::change(on.links.get(), on.clock, kUser, id, std::move(changes)))) {
                if (link(on, id))
                    fail(on.device->name + " could not change " + id);
                return;
            }
            (*touched)(id);
            made(d, id, {edit == 0 ? kTitle : edit == 1 ? kFavourite : readField(d)});
        };
        const QMetaObject::Connection hook = QObject::connect(
            &api, &FakeHttpServer::requestLogged, &api, [&api = api, state, editNow, at_request](const FakeLoggedRequest&) {
                if (++state->seen == at_request)
                    QTimer::singleShot(0, &api, editNow);
            });
        sync(at);
        QObject::disconnect(hook);
        QCoreApplication::processEvents();
        state->over = true;
        return state->done ? id : QString();
    }

    // Two installations sync at the same time; both runs must succeed.
    void syncTogether(Installation& first, Installation& second) {
        QCoro::Task<void> one = first.device->engine->triggerSync(FullSync::no);
        QCoro::Task<void> two = second.device->engine->triggerSync(FullSync::no);
        drive(std::move(one));
        drive(std::move(two));
        for (Installation* at : {&first, &second}) {
            const auto& status = at->device->engine->currentStatus();
            if (status.errorMessage())
                fail(at->device->name + " sync beside another: " + *status.errorMessage());
            if (status.syncFailedPhases() && !status.syncFailedPhases()->isEmpty())
                fail(at->device->name + " sync beside another: failed phases " + status.syncFailedPhases()->join(u','));
        }
    }

    // The client's connect and receive limits: a request of one run can still end after the simulation that
    // made it, so the clock it waits on outlives every simulation.
    static FakeClock& limits() {
        static auto* clock = new FakeClock();
        return *clock;
    }

    void tick(int seconds) {
        clock.advance(std::chrono::seconds(seconds));
        api.setNow(clock.now().addSecs(m_skew));
    }
    void setSkew(int serverAheadSeconds) {
        m_skew = serverAheadSeconds;
        api.setNow(clock.now().addSecs(m_skew));
    }
    void useDelta(bool on) {
        api.setDeltaMode(on ? FakeApiBackend::DeltaMode::Normal : FakeApiBackend::DeltaMode::NotFound);
        qm::SyncDeltaPull::resetForTesting();
    }

    // Ids of new links and tags follow the seed, so a seeded run replays exactly.
    QString newId() { return appwrites::seededId(m_ids); }
    void seedIds(quint32 seed) { m_ids.seed(seed); }

    // Runs the task to its end without real waiting: a retry wait moves on at once, and a request the fake
    // holds (a hang) is timed out through the client's receive limit.
    template <typename T> T drive(QCoro::Task<T> task) {
        int timedOutAt = -1;
        auto newlyHeld = [&] { return api.heldCount() > 0 && api.totalRequestCount() != timedOutAt; };
        while (!task.isReady()) {
            if (!waitFor([&] { return task.isReady() || waits.pendingCount() > 0 || newlyHeld(); }, 20000)) {
                fail(QStringLiteral("a run neither finished nor waited"));
                break;
            }
            if (newlyHeld()) {
                timedOutAt = api.totalRequestCount();
                limits().advance(std::chrono::seconds(11));
                if (!waitFor([&] { return task.isReady(); }, 20))
                    limits().advance(std::chrono::seconds(31));
            }
            if (waits.pendingCount() > 0)
                waits.advance(std::chrono::seconds(30));
        }
        return runTask(std::move(task));
    }

    // --- the application's writes -------------------------------------------------------------------
    QString save(Installation& at, const QString& title) { return saveTo(at, kUser, personal, title); }
    // `address` empty: an address of its own.
    QString saveTo(Installation& at, const QString& userId, const QString& workspaceId, const QString& title,
                   const QString& address = {}, const QString& processingState = QStringLiteral("none")) {
        const QString id =
            appwrites::save(*at.links, *at.clock, newId(), userId, workspaceId, title, address, processingState);
        const std::optional<qm::LinkEntity> saved = link(at, id);
        holdAddress(id, saved ? saved->url().value_or(address) : address, workspaceId);
        for (size_t i = 0; i < m_installations.size(); ++i)
            if (m_installations[i].get() == &at)
                m_savedBy.insert(id, int(i));
        // What the save set besides the changes recorded for it: the fields a later edit may set, and unread.
        if (saved) {
            m_valuesOn[id + u'|' + kDescription].insert(saved->description().value_or(QString()));
            m_valuesOn[id + u'|' + kPrivate].insert(saved->isPrivate() ? "1" : "0");
            m_valuesOn[id + u'|' + kCategory].insert(saved->categoryId().value_or(QString()));
        }
        for (const QString& user : {kUser, kTeammate})
            m_valuesOn[id + QStringLiteral("|read:") + user].insert(QStringLiteral("0"));
        return id;
    }
    void change(Installation& at, const QString& id, qm::LinkEntity::CopyWith changes) {
        if (!runTask(appwrites::change(at.links.get(), at.clock, kUser, id, std::move(changes))))
            fail(at.device->name + " could not change " + id);
    }
    void rename(Installation& at, const QString& id, const QString& title) { change(at, id, {.title = title}); }
    void favourite(Installation& at, const QString& id, bool on) { change(at, id, {.isFavorite = on}); }
    void markRead(Installation& at, const QString& id) { change(at, id, appwrites::readMark(true, *at.clock)); }
    void markUnread(Installation& at, const QString& id) { change(at, id, appwrites::readMark(false, *at.clock)); }
    void remove(Installation& at, const QString& id) { runTask(at.links->deleteLink(id, kUser)); }

    // --- runs ------------------------------------------------------------------------------------------
    // A run that must succeed whole: no error and no failed phase.
    using FullSync = qm::SyncEngine::FullSync;
    void sync(Installation& at) { runChecked(at, FullSync::no); }
    void runChecked(Installation& at, FullSync pull) {
        drive(at.device->engine->triggerSync(pull));
        const bool full = pull != FullSync::no;
        const auto& status = at.device->engine->currentStatus();
        if (status.errorMessage())
            fail(at.device->name + (full ? " full sync: " : " sync: ") + *status.errorMessage());
        if (status.syncFailedPhases() && !status.syncFailedPhases()->isEmpty())
            fail(at.device->name + (full ? " full sync" : " sync") + ": failed phases " +
                 status.syncFailedPhases()->join(u','));
    }

    QMetaObject::Connection loseLinkPushAnswers() { return appwrites::loseLinkPushAnswers(api); }

    // --- what the sides hold ------------------------------------------------------------------------
    std::optional<qm::LinkEntity> link(Installation& at, const QString& id) {
        return runTask(at.links->getLinkById(id, kUser));
    }
    bool serverReadState(const QString& id) const {
        return api.state().linkUserState.value(kUser + u'/' + id).value("is_read").toBool();
    }
    QStringList select(EngineDevice& device, const QString& sql, qm::SqlArgs args = {}) {
        return sqlRowsAsText(runTask(device.db->select(sql, std::move(args))));
    }
    void write(EngineDevice& device, const QString& sql, qm::SqlArgs args) {
        runTask(device.db->execute(sql, std::move(args)));
    }

    QString m_root;
    FailureSink m_onFailure;
    FailureSink m_onStep;
    SimulationFaults m_faults;
    Plant* m_plant = nullptr;
    int m_kills = 0;
    int m_quits = 0;
    int m_switches = 0;
    int m_lost = 0;
    std::vector<std::unique_ptr<SkewedClock>> m_clocks; // per installation
    quint32 m_seed = 0;
    QString m_where = QStringLiteral("setting up");
    int m_failures = 0;
    int m_overtaken = 0;
    int m_merged = 0;
    int m_otherwise = 0;
    FakeApiBackend api;
    FakeClock waits; // retry waits
    FakeClock clock; // the devices' clock; the server's stands m_skew seconds off it
    int m_skew = 0;
    std::mt19937 m_ids;
    QString m_otherToken; // of kOther, once an account switch needs it
    QString token;
    QString personal;
    std::vector<std::unique_ptr<EngineDevice>> m_devices;
    std::vector<std::unique_ptr<Installation>> m_installations;
};

} // namespace qmtest
