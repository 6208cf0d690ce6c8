// The sync simulation's oracle is itself under test: faults a broken engine could make are planted into what
// the server and the installations hold, on a fixed set of seeds, and every planted value still standing when
// a round is checked must be named by a failure. The plants live here only; the simulation plants nothing.
#include "simulation/sync_simulation.h"

#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

enum class Kind { droppedLink, cutTitle, flippedFavourite, olderTitleKept, deleteNeverSent };

// A planted fault: the link it hit and, for a value, what it left there.
struct Planted {
    QString link;
    QString value;
    int device = -1;
    quint64 at = 0; // changes made by then
};

// Only links whose id ends in an odd digit are hit, so that a seed keeps most of its links sound.
bool hit(const QString& id) {
    return !id.isEmpty() && QStringLiteral("13579bdf").contains(id.back());
}

class PlantedFault final : public SyncSimulation::Plant {
public:
    explicit PlantedFault(Kind kind) : m_kind(kind) {}

    void beforeRun(SyncSimulation& simulation, int device) override {
        if (m_kind != Kind::olderTitleKept)
            return;
        m_titlesBefore.clear();
        for (const QString& row : titles(simulation, device)) {
            const qsizetype tab = row.indexOf(u'\t');
            m_titlesBefore.insert(row.left(tab), row.mid(tab + 1));
        }
    }

    void afterRun(SyncSimulation& simulation, int device, const QHash<QString, QJsonObject>& before) override {
        QHash<QString, QJsonObject>& links = simulation.server().state().links;
        QStringList ids = links.keys();
        ids.sort();
        switch (m_kind) {
        case Kind::droppedLink:
            // The push answered for a new link the server never stored.
            for (const QString& id : std::as_const(ids)) {
                if (hit(id) && !before.contains(id) && !links.value(id).value("is_deleted").toBool()) {
                    links.remove(id);
                    m_planted.append({id, {}, device, simulation.changesMade()});
                }
            }
            break;
        case Kind::cutTitle:
            // A pushed title loses its last two characters on the way.
            for (const QString& id : std::as_const(ids)) {
                QJsonObject row = links.value(id);
                const QString title = row.value("title").toString();
                if (!hit(id) || row.value("is_deleted").toBool() || title.size() <= 2 ||
                    title == before.value(id).value("title").toString())
                    continue;
                row.insert("title", title.chopped(2));
                links.insert(id, row);
                m_planted.append({id, title.chopped(2), device, simulation.changesMade()});
            }
            break;
        case Kind::flippedFavourite: {
            // A push turns the favourite off on one link nobody touched in the step, as a write of its own.
            if (simulation.server().requests().size() == 0)
                break;
            bool pushed = false;
            for (const FakeLoggedRequest& request : simulation.server().requests().mid(m_logged))
                pushed = pushed || request.path.endsWith(u"/links/batch");
            m_logged = simulation.server().requests().size();
            if (!pushed)
                break;
            for (const QString& id : std::as_const(ids)) {
                QJsonObject row = links.value(id);
                if (!hit(id) || row.value("is_deleted").toBool() || !row.value("is_favorite").toBool() ||
                    row != before.value(id) || simulation.acknowledgedValue(id, u"favourite"_s) != u"1"_s)
                    continue;
                row.insert("is_favorite", false);
                row.insert("version", row.value("version").toInt(1) + 1);
                row.insert("updated_at", simulation.server().nowIso());
                links.insert(id, row);
                m_planted.append({id, u"0"_s, device, simulation.changesMade()});
                break;
            }
            break;
        }
        case Kind::olderTitleKept:
            // The pull takes a newer title from the server and keeps the older one it held.
            for (const QString& row : titles(simulation, device)) {
                const qsizetype tab = row.indexOf(u'\t');
                const QString id = row.left(tab);
                const QString now = row.mid(tab + 1);
                const auto older = m_titlesBefore.constFind(id);
                const QString server = links.value(id).value("title").toString();
                if (!hit(id) || older == m_titlesBefore.cend() || *older == now || now != server ||
                    before.value(id).value("title").toString() != server ||
                    simulation.acknowledgedValue(id, u"title"_s) != server)
                    continue;
                runTask(simulation.deviceAt(device).db->execute(u"UPDATE links SET title = ? WHERE id = ?"_s,
                                                                qm::sqlArgs(*older, id)));
                m_planted.append({id, *older, device, simulation.changesMade()});
            }
            break;
        case Kind::deleteNeverSent:
            // A link folded into another on an installation: its delete never reaches the server, however often
            // it is sent.
            for (const QString& id : std::as_const(ids)) {
                const QJsonObject row = links.value(id);
                const bool deleted = row.value("is_deleted").toBool();
                if (simulation.deletedByAPerson(id)) {
                    m_kept.remove(id);
                    continue;
                }
                if (!deleted) {
                    if (m_kept.contains(id))
                        m_kept.insert(id, row);
                    continue;
                }
                if (m_kept.contains(id)) {
                    links.insert(id, m_kept.value(id));
                } else if (hit(id) && before.contains(id) && !before.value(id).value("is_deleted").toBool()) {
                    links.insert(id, before.value(id));
                    m_kept.insert(id, before.value(id));
                    m_planted.append({id, {}, device, simulation.changesMade()});
                }
            }
            break;
        }
    }

    // The planted faults that still stand: what the fault left is there, and no person has since set it anew.
    QStringList standing(SyncSimulation& simulation) const {
        const QHash<QString, QJsonObject>& links = simulation.server().state().links;
        QStringList ids;
        for (const Planted& planted : m_planted) {
            const QJsonObject row = links.value(planted.link);
            bool stands = false;
            switch (m_kind) {
            case Kind::droppedLink:
                stands = row.isEmpty() && !simulation.deletedByAPerson(planted.link);
                break;
            case Kind::cutTitle:
                stands = !row.value("is_deleted").toBool(true) && row.value("title").toString() == planted.value;
                break;
            case Kind::flippedFavourite:
                stands = !row.value("is_deleted").toBool(true) && !row.value("is_favorite").toBool() &&
                         !simulation.changedSince(planted.link, u"favourite"_s, planted.at);
                break;
            case Kind::olderTitleKept: {
                const QStringList here = titles(simulation, planted.device, planted.link);
                stands = !simulation.changedSince(planted.link, u"title"_s, planted.at) &&
                         !row.value("is_deleted").toBool(true) &&
                         (row.value("title").toString() == planted.value ||
                          (!here.isEmpty() && here.front().section(u'\t', 1) == planted.value));
                break;
            }
            case Kind::deleteNeverSent:
                stands = !row.value("is_deleted").toBool(true) && !simulation.deletedByAPerson(planted.link);
                break;
            }
            if (stands && !ids.contains(planted.link))
                ids.append(planted.link);
        }
        return ids;
    }
    int planted() const { return int(m_planted.size()); }

private:
    static QStringList titles(SyncSimulation& simulation, int device, const QString& id = {}) {
        const QString sql = id.isEmpty() ? u"SELECT id || char(9) || title FROM links WHERE is_deleted = 0"_s
                                         : u"SELECT id || char(9) || title FROM links WHERE id = ?"_s;
        return sqlRowsAsText(runTask(simulation.deviceAt(device).db->select(sql, id.isEmpty() ? qm::SqlArgs{}
                                                                                               : qm::sqlArgs(id))));
    }

    Kind m_kind;
    QList<Planted> m_planted;
    QHash<QString, QString> m_titlesBefore;
    QHash<QString, QJsonObject> m_kept; // links whose delete never arrives, as the server last held them live
    qsizetype m_logged = 0;
};

struct Case {
    const char* name;
    Kind kind;
    std::vector<quint32> seeds;
};

class PlantedFaultTest : public ::testing::TestWithParam<Case> {};

// Every planted value standing when the rounds end is named by a failure of its seed, and the seeds plant some.
TEST_P(PlantedFaultTest, EveryPlantedFaultStandingAtTheEndIsReported) {
    int standing = 0;
    int planted = 0;
    for (const quint32 seed : GetParam().seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QStringList failures;
        PlantedFault plant(GetParam().kind);
        {
            SyncSimulation simulation(tempRoot() + u"/seed-%1"_s.arg(seed),
                                      [&failures](const QString& failure) { failures.append(failure); });
            simulation.setFaults(SimulationFaults{});
            simulation.setPlant(&plant);
            simulation.simulate(seed, 3, 20);
            const QStringList left = plant.standing(simulation);
            standing += int(left.size());
            for (const QString& id : left) {
                const bool named = std::any_of(failures.cbegin(), failures.cend(),
                                               [&id](const QString& failure) { return failure.contains(id); });
                EXPECT_TRUE(named) << "a planted fault on " << id.toStdString() << " stands unreported";
            }
        }
        planted += plant.planted();
    }
    EXPECT_GT(standing, 0) << "the seeds left no planted fault standing (" << planted << " planted): nothing was shown";
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedFaultTest,
    ::testing::Values(Case{"ASavedLinkDropped", Kind::droppedLink, {1, 2}},
                      Case{"ATitleCut", Kind::cutTitle, {1, 2}},
                      Case{"AFavouriteTurnedOffOnAnUntouchedLink", Kind::flippedFavourite, {1, 2, 3}},
                      Case{"APullKeepingAnOlderTitle", Kind::olderTitleKept, {1, 2, 3}},
                      Case{"AFoldsDeleteNeverSent", Kind::deleteNeverSent, {1, 2, 3}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qmtest
