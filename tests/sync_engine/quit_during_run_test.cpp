#include "real_engine_fixture.h"
#include "simulation/app_writes.h"

#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/repositories/link_repository_impl.h"

#include "support/wait_for.h"

#include <QJsonObject>

#include <optional>
#include <ostream>

namespace qmtest {
namespace {

struct QuitCase {
    const char* name;
    std::chrono::milliseconds bound; // how long the application waits for the running sync
};
void PrintTo(const QuitCase& quit, std::ostream* out) {
    *out << quit.name;
}

// What the application does when it quits, in its order: the sync engine is shut down with a bounded wait
// for the running run, then the database closes.
QCoro::Task<void> quitLikeTheApplication(EngineDevice* device, std::chrono::milliseconds bound) {
    co_await device->engine->shutDown(bound);
    co_await device->db->close();
}

class QuitDuringRunTest : public RealEngineFixture, public ::testing::WithParamInterface<QuitCase> {
protected:
    std::unique_ptr<EngineDevice> start() {
        auto device = makeDevice(QStringLiteral("A"), root());
        links = std::make_unique<qm::LinkRepositoryImpl>(
            qm::LinkRepositoryImpl::Collaborators{device->db->linksDao(), device->db->tagsDao(), clock});
        return device;
    }
    QString root() const { return tempRoot() + "/device-A"; }
    QStringList localLinks(EngineDevice& device) {
        QStringList live = select(device, "SELECT id || '|' || title FROM links WHERE is_deleted = 0");
        live.sort();
        return live;
    }

    std::unique_ptr<qm::LinkRepositoryImpl> links;
};

// The application quits while a run goes on, in each phase the run shows. The run ends and the one waiting
// for it is released, the database closes, and the installation started again on the same file sends what the
// user wrote before the quit and ends equal to the server.
TEST_P(QuitDuringRunTest, TheRunEndsTheDatabaseClosesAndTheNextStartSyncsOn) {
    api.followClock(&clock);
    auto device = start();
    const QString edited =
        appwrites::save(*links, clock, QStringLiteral("4b1e0f3c-8d2a-4c6e-9f10-000000000001"), kUser, personal,
                        QStringLiteral("First"));
    sync(*device);

    // The phases of a run that has a change to send and one to fetch.
    QStringList phases;
    const auto note = [&] {
        const QString phase = device->engine->currentStatus().currentPhase().value_or(QString());
        if (!phase.isEmpty() && !phases.contains(phase))
            phases << phase;
    };
    {
        const QMetaObject::Connection spy =
            QObject::connect(device->engine.get(), &qm::SyncEngine::statusPublished, note);
        clock.advance(std::chrono::seconds(30));
        ASSERT_TRUE(runTask(appwrites::change(links.get(), &clock, kUser, edited, {.title = QStringLiteral("Seen")})));
        api.seedLink(QJsonObject{{"id", "server-0"}, {"user_id", kUser}, {"workspace_id", personal},
                                 {"url", "https://example.com/server-0"}, {"title", "From the server 0"}});
        sync(*device);
        QObject::disconnect(spy);
    }
    ASSERT_GE(phases.size(), 4) << phases.join(u',').toStdString();

    int n = 0;
    for (const QString& phase : std::as_const(phases)) {
        SCOPED_TRACE(phase.toStdString());
        const QString title = QStringLiteral("Written before the quit in ") + phase;
        const QString fetched = QStringLiteral("server-%1").arg(++n);
        clock.advance(std::chrono::seconds(30));
        ASSERT_TRUE(runTask(appwrites::change(links.get(), &clock, kUser, edited, {.title = title})));
        api.seedLink(QJsonObject{{"id", fetched}, {"user_id", kUser}, {"workspace_id", personal},
                                 {"url", "https://example.com/" + fetched}, {"title", "From the server " + fetched}});

        std::optional<QCoro::Task<void>> quit;
        EngineDevice* running = device.get();
        const std::chrono::milliseconds bound = GetParam().bound;
        const QMetaObject::Connection hook =
            QObject::connect(device->engine.get(), &qm::SyncEngine::statusPublished, [&quit, running, phase, bound] {
                if (!quit && running->engine->currentStatus().currentPhase() == phase)
                    quit.emplace(quitLikeTheApplication(running, bound));
            });
        QCoro::Task<void> run = device->engine->triggerSync(qm::SyncEngine::FullSync::no);
        const bool ended = waitFor([&] { return run.isReady() && quit && quit->isReady(); }, 15000);
        QObject::disconnect(hook);
        if (!ended) {
            ADD_FAILURE() << "quit in " << phase.toStdString() << ": the run " << (run.isReady() ? "ended" : "never ended")
                          << ", the quit " << (quit && quit->isReady() ? "ended" : "never ended");
            // Suspended for ever: what they would touch must outlive them.
            (void)device.release();
            (void)links.release();
            return;
        }
        runTask(std::move(run));
        runTask(std::move(*quit));
        EXPECT_FALSE(device->engine->isRunning());
        EXPECT_FALSE(device->db->isOpen());

        // Started again on the same file: what was written before the quit goes out, what the server has comes in.
        links.reset();
        device->engine.reset();
        device.reset();
        device = start();
        sync(*device);
        EXPECT_EQ(api.link(edited).value("title").toString(), title) << "an edit made before the quit never arrived";
        EXPECT_EQ(localLinks(*device), serverLiveLinksWhere("workspace_id", personal));
    }
    links.reset();
    device->engine.reset();
    runTask(device->db->close());
}

INSTANTIATE_TEST_SUITE_P(Waits, QuitDuringRunTest,
                         ::testing::Values(QuitCase{"bounded_wait", std::chrono::milliseconds(5000)},
                                           QuitCase{"no_wait", std::chrono::milliseconds(0)}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qmtest
