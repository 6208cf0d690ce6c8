/*
 * Builds a database, a fake API server and the objects under test before a test, and takes them
 * apart afterwards. `seed` writes a link row straight through the DAO, `service()` wires the
 * processing steps from `environment()` on first use, and `process` runs one link to its end. The
 * environment's callbacks read the fixture's fields through `this`, so a test may change consent,
 * the signed-in user or the locked titles even after the service exists.
 */
#include "processing/processing_fixture.h"

#include "data/mappers/link_mapper.h"
#include "domain/entities/user_entity.h"
#include "fakes/backend/fake_processing_config.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

namespace proctest {

void ProcessingFixture::SetUp() {
    ASSERT_TRUE(server.listen());
    const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
    db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    qmtest::runTask(db->open());
    store = std::make_unique<qm::ProcessingLinkStore>(*db, clock);
    client = std::make_unique<qm::ProcessingApiClient>(qmtest::keyedProcessingConfig(server), &clock);
}

void ProcessingFixture::TearDown() {
    // Users go before what they use: the service was built on the client and on steps that point
    // to the store, and the store was built on the database, which is closed last.
    m_service.reset();
    client.reset();
    store.reset();
    qmtest::runTask(db->close());
}

void ProcessingFixture::seed(const SeedLink& link) {
    qm::LinksCompanion row = qm::LinksCompanion::insert(link.title);
    row.id = link.id;
    row.userId = link.userId.value_or(qm::kGuestUserId);
    row.url = qm::Value<QString>::fromOptional(link.url);
    row.sourceType = link.sourceType;
    row.aiProcessingState = link.state;
    row.isPrivate = link.isPrivate;
    row.localMediaPath = qm::Value<QString>::fromOptional(link.localMediaPath);
    row.description = qm::Value<QString>::fromOptional(link.description);
    row.createdAt = clock.now();
    row.updatedAt = clock.now();
    qmtest::runTask(db->linksDao().insertLink(row));
    // Later seeds are younger, so "oldest first" follows the order of seeding.
    clock.advance(std::chrono::seconds(1));
}

QString ProcessingFixture::seedAs(const QString& id, SeedLink link) {
    link.id = id;
    seed(link);
    return id;
}

std::optional<qm::LinkEntry> ProcessingFixture::row(const QString& id) {
    return qmtest::runTask(db->linksDao().getLinkRowById(id));
}

qm::ProcessingEnvironment ProcessingFixture::environment() {
    qm::ProcessingEnvironment env;
    env.store = store.get();
    env.clock = &clock;
    env.categories = &categories;
    env.tags = &tags;
    env.signedInUserId = [this] { return signedInUser; };
    env.isTitleLocked = [this](const QString& id) { return lockedTitles.contains(id); };
    env.consentGranted = [this] { return consent; };
    env.processPrivate = [this] { return processPrivate; };
    env.appLanguage = [] { return QStringLiteral("de"); };
    return env;
}

qm::ContentProcessingService& ProcessingFixture::service() {
    // Later calls return the same object, so a pointer to the service stays valid until TearDown.
    if (!m_service)
        m_service = std::make_unique<qm::ContentProcessingService>(
            *client, qm::makeContentProcessingSteps(environment()));
    return *m_service;
}

bool ProcessingFixture::process(const QString& id) {
    return qmtest::runTask(service().processEntry(id));
}

} // namespace proctest
