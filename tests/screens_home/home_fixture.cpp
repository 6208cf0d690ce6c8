/*
 * Wires a complete application around test doubles and a database file in a temporary folder.
 * SetUp only fills the overrides, so a test can still store preferences before start() signs the
 * user in, builds the container from those overrides and opens its database. The other helpers
 * work on that container and need start() first. Asynchronous repository and database calls go
 * through runTask, so a test can use their results on the next line. TearDown disposes of the
 * container before it is released.
 */
#include "home_fixture.h"

#include "app/app_database_opener.h"
#include "app/routes/home_factory.h"
#include "core/network/mobile_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QTest>

namespace qmtest {

void HomeTest::SetUp() {
    ASSERT_TRUE(server.listen());
    const QString token = server.addUserWithToken(kUser);
    const QString personal = server.personalWorkspaceId(kUser);
    storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                        {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
    prefs = std::make_shared<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/p.ini"));
    const QString path = tempRoot() + QStringLiteral("/quillmere.db");
    overrides.preferences = prefs;
    overrides.clock = &clock;
    overrides.messenger = &messenger;
    // The path is captured by value because this factory runs after SetUp has returned, when the
    // local variable is gone.
    overrides.database = [this, path] {
        return std::make_unique<qm::AppDatabaseOpener>(std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
    };
    overrides.authState = [] { return std::make_unique<qm::SettableAuthState>(false, true); };
    overrides.connectivity = [this] {
        qm::ConnectivityService::Options options;
        options.clock = &clock;
        return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return true; }, options);
    };
    overrides.authRepository = auth;
    overrides.secureStorage = storage;
    overrides.apiBaseUrl = server.baseUrl().toString();
    overrides.documentsDir = [] { return tempRoot(); };
    overrides.mobileApiClient = std::make_shared<qm::MobileApiClient>(
        server.baseUrl().toString(), std::make_shared<FixedSession>(token), nullptr);
    overrides.prompter = &prompter;
    overrides.platformActions = &platform;
}

void HomeTest::TearDown() {
    // A test that stops before start() has no container to dispose of.
    if (container)
        runTask(container->dispose());
    container.reset();
}

void HomeTest::start() {
    auth->signIn(kUser);
    container = std::make_unique<qm::AppContainer>(overrides);
    runTask(container->database()->open());
}

qm::HomeServices HomeTest::services() {
    qm::HomeServices made = qm::homeServices(*container);
    made.navigator = navigator;
    return made;
}

std::unique_ptr<qm::HomeViewModel> HomeTest::makeViewModel() {
    return std::make_unique<qm::HomeViewModel>(services());
}

QString HomeTest::saveLink(const QString& title, const QString& url, qint64 ageSeconds, bool favorite) {
    qm::LinkEntity::Fields fields;
    // Padding to five digits makes ids sort as text in the order of saving: link-00001,
    // link-00002.
    fields.id = QStringLiteral("link-%1").arg(++nextId, 5, 10, QLatin1Char('0'));
    fields.userId = kUser;
    fields.workspaceId = kUser;
    fields.url = url;
    fields.title = title;
    fields.sourceType = QStringLiteral("web");
    fields.isFavorite = favorite;
    // A negative age lies in the future: -10 gives ten seconds after now, newer than any link
    // saved with a positive age.
    fields.createdAt = clock.now().addSecs(-ageSeconds);
    fields.updatedAt = fields.createdAt;
    return runTask(container->linkRepository().saveLink(qm::LinkEntity(fields)));
}

bool HomeTest::waitForListRows(int rows) {
    qm::LinkListModel& list = container->linkListState().list();
    // The count alone may be right while a read is still running, so the list must be idle too.
    // After ten seconds the result is false.
    return QTest::qWaitFor([&] { return list.rowCount() == rows && list.isIdle(); }, 10000);
}

} // namespace qmtest
