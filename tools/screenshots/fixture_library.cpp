// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "fixture_library.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/app_shell.h"
#include "app/theme/theme.h"
#include "core/errors/programming_error.h"
#include "core/network/mobile_api_client.h"
#include "core/services/connectivity_service.h"
#include "core/services/network_interface_monitor.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/display_text.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/tag_repository.h"
#include "domain/repositories/watch.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "l10n/l10n.h"
#include "support/fixed_session.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <functional>
#include <map>

namespace qmshots {

namespace {

// Builds a complete application instance on top of an in-process fake backend, so that screens can
// be rendered from known data. start() fills the server with rows, points the application's
// container at that server through overrides, runs start-up and waits until the application is
// online. A signed-in library then runs a sync that brings the server's rows into the local
// database, and the seeded one also attaches tags and checks the link count. The order matters:
// rows must be on the server before the sync, and links must be local before they are tagged. One
// library can own further ones with other content, created on demand by other() and ended before
// their owner. Asynchronous work is driven to its end by waitFor() and settleTask(), which run
// event loops under a time limit.
const QString kUser = QStringLiteral("fixture-user");
const QString kColleague = QStringLiteral("fixture-colleague");

// The signed-in account of the fixture: always the same user, nothing else is asked of it.
class FixtureAccount final : public qm::AuthRepository {
public:
    // Nobody signed in: the guest.
    explicit FixtureAccount(bool signedIn)
        : watch(qm::Watch<std::optional<qm::UserEntity>>::of(
              signedIn ? std::optional<qm::UserEntity>(qm::UserEntity(qm::UserEntity::Fields{
                             kUser, QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"), {}}))
                       : std::nullopt)) {}

    // Set once in the constructor and never written again here, so getCurrentUser() and
    // watchAuthState() agree for the whole life of the account.
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watch;

    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override { co_return watch->current(); }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { return watch; }
    // This and the other refusing overrides contain no co_await or co_return, so they are plain
    // functions: the exception leaves the call itself, before any task exists to be awaited.
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { throw unavailable(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { throw unavailable(); }
    QCoro::Task<void> signOut() override { throw unavailable(); }
    QCoro::Task<void> updateDisplayName(QString) override { throw unavailable(); }
    // An empty list rather than an exception, so a screen that lists the linked identities can
    // still be drawn.
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { co_return {}; }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { throw unavailable(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { throw unavailable(); }
    QCoro::Task<void> deleteAccount() override { throw unavailable(); }

private:
    // Returns the exception instead of throwing it, so each override has its own throw statement
    // and needs no return value after it.
    static qm::ProgrammingError unavailable() {
        return qm::ProgrammingError("the screenshot account cannot change");
    }
};

// The machine is on a network: whether the application is online is then the backend's answer alone, the
// same on every machine that renders the states.
class WiredInterface final : public qm::NetworkInterfaceMonitor {
public:
    // Reports a single ethernet interface without looking at the host, so a machine with no
    // network gives the same result.
    QCoro::Task<QList<qm::NetworkInterfaceKind>> currentInterfaces() override {
        co_return QList<qm::NetworkInterfaceKind>{qm::NetworkInterfaceKind::ethernet};
    }
};

// One link of the fixture and the tags it carries.
struct FixtureLink {
    // The row as seedLink() returned it, not as it was passed in: start() reads its "id" to find
    // the link again in the local database.
    QJsonObject row;
    // Tag names, not ids. start() looks each one up after the sync, so each name must also be
    // among the tags that seed() puts on the server.
    QStringList tags;
};

// Polls the condition and runs a short event loop between two checks, so timers, sockets and
// coroutines on this thread can progress while the caller blocks. The condition is tested before
// the deadline: one that already holds returns true without running any events, and one that
// becomes true during the last pause still counts. The limit is therefore approximate, since a
// pause or a slow event handler can run past it.
bool waitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        // The timer ends the loop after 10 ms even if no other event arrives; without it exec()
        // would not return and the deadline would not be looked at again.
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs a task to its end from ordinary blocking code. A wrapper coroutine awaits it, keeps any
// exception and raises a flag that waitFor() polls. The task's result is discarded, so a caller
// that needs a value has the task store it in a captured variable, as countLinks in start() does.
// On failure the error names only the step, not the exception's own message; on success it is left
// untouched.
template <typename T> bool settleTask(QCoro::Task<T> task, int ms, QString* error, const QString& step) {
    bool done = false;
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            // Kept here so that a throwing task still reaches the line that sets the flag;
            // otherwise a failure would be reported as a timeout after the full wait.
            failure = std::current_exception();
        }
        done = true;
    };
    // The wrapper starts running at this call, so a task that never suspends is already done
    // before the first poll.
    QCoro::Task<void> running = run();
    if (!waitFor([&] { return done; }, ms)) {
        *error = step + QStringLiteral(" took too long");
        return false;
    }
    // Looked at only once the flag is set, because until then an empty pointer does not mean
    // success.
    if (failure) {
        *error = step + QStringLiteral(" failed");
        return false;
    }
    return true;
}

} // namespace

// State behind the library. Members are destroyed in reverse order of declaration, so the shell
// goes before the storage, the account and the server that it was built on; keep the server
// declared above the shell.
struct FixtureLibrary::Private {
    explicit Private(Content content) : content(content) {}

    // Must stay declared before the account, whose initialiser reads it to choose between the
    // signed-in user and the guest.
    Content content;
    qmtest::FakeApiBackend server;
    std::shared_ptr<FixtureAccount> account = std::make_shared<FixtureAccount>(content != Content::guest);
    std::shared_ptr<qmtest::InMemorySecureStorage> storage = std::make_shared<qmtest::InMemorySecureStorage>();
    std::unique_ptr<qm::AppShell> shell;
    // Filled by seed() and read by start() for tagging and for the final count; empty in a library
    // that is not seeded.
    QList<FixtureLink> links;
    int linkCount = 0;
    QString home;
    // Libraries created by other(), one for each content, owned here so that the pointers it hands
    // out stay valid as long as this library does.
    std::map<Content, std::unique_ptr<FixtureLibrary>> others;

    // Blocks until the shell has shut down, while the members it uses still exist. The shell is
    // null when start() was never called or returned before creating it, and then there is nothing
    // to shut down. Only a seeded library registers its shell as the process-wide one, so only
    // that one clears the registration.
    ~Private() {
        // The other libraries end first: the process-wide shell is this one's.
        others.clear();
        if (shell) {
            QCoro::waitFor(shell->shutdown());
            if (content == Content::seeded)
                qm::AppShell::setInstance(nullptr);
        }
    }

    // The stored files of the image and document links, so the first sync downloads them as it would.
    void seedFiles() {
        // A new image has undefined pixels, so the fill that follows is needed for a repeatable
        // picture.
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(QColor(0xf4, 0xf1, 0xea));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor marks[] = {QColor(0x3b, 0x6e, 0xa5), QColor(0xd0, 0x7a, 0x3a), QColor(0x4c, 0x9a, 0x6a)};
        for (int i = 0; i < 3; ++i) {
            painter.setPen(QPen(marks[i], 6));
            // The three frames stand side by side and grow: x is 60, 250 and 440, and the height
            // 100, 160 and 220. The last one ends at x 590 and y 300, inside the 640 by 400 image.
            painter.drawRoundedRect(60 + i * 190, 80, 150, 100 + i * 60, 12, 12);
        }
        // Ends the painting before the image is encoded below.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The path must equal the remote_media_path of the whiteboard row in seed(); the same
        // holds for the two documents below. A changed name on one side leaves the link without
        // its file.
        server.seedMedia(kUser + QStringLiteral("/media/whiteboard.png"), png, kUser, QStringLiteral("image/png"));
        server.seedMedia(kUser + QStringLiteral("/documents/annual-report-2026.pdf"),
                         QByteArrayLiteral("%PDF-1.4\n% fixture\n%%EOF\n"), kUser, QStringLiteral("application/pdf"));
        server.seedMedia(kUser + QStringLiteral("/documents/meeting-notes.md"),
                         QByteArrayLiteral("# Meeting notes\n\n- Read *slowly*.\n"), kUser,
                         QStringLiteral("text/markdown"));
    }

    // The account's library on the server: a personal workspace and a team, long and non-Latin titles,
    // tags, categories, an image and documents, private and processing links.
    void seed(const QString& personal, const QString& team) {
        // Categories are the global catalogue's, named in the interface language.
        const QString reading = QStringLiteral("fixture-cat-reading");
        const QString recipes = QStringLiteral("fixture-cat-recipes");
        const QString research = QStringLiteral("fixture-cat-research");
        // The id is what links refer to in category_id, while the German name travels in the
        // translations.
        server.seedGlobalCategory({{"id", reading}, {"canonical_key", "reading"}, {"name", "Reading"},
                                   {"is_active", true}, {"translations", QJsonObject{{"de", "Lesen"}}}});
        server.seedGlobalCategory({{"id", recipes}, {"canonical_key", "recipes"}, {"name", "Recipes"},
                                   {"is_active", true}, {"translations", QJsonObject{{"de", "Rezepte"}}}});
        server.seedGlobalCategory({{"id", research}, {"canonical_key", "research"}, {"name", "Research"},
                                   {"is_active", true}, {"translations", QJsonObject{{"de", "Forschung"}}}});
        // Each tag belongs to one workspace, and only the last is the team's. The first entry
        // spells out std::pair so that the braced ones after it take the same type.
        for (const auto& [name, workspace] :
             {std::pair{"research", personal}, {"long read", personal}, {"ภาษาไทย", personal},
              {"中文", personal}, {"to cook", personal}, {"team notes", team}})
            server.seedTag({{"user_id", kUser}, {"workspace_id", workspace}, {"name", name}});

        // Adds one link to the server and remembers it with its tags. A row without a user_id gets
        // the fixture user and one without a workspace_id gets the personal workspace, so the rows
        // below name these only where they differ. The tags are not sent to the server here;
        // start() attaches them after the sync.
        const auto add = [&](QJsonObject row, QStringList tags) {
            row.insert("user_id", row.value("user_id").toString(kUser));
            if (!row.contains("workspace_id"))
                row.insert("workspace_id", personal);
            links.append({server.seedLink(row), std::move(tags)});
        };
        // The fully processed case: category, favourite mark, summary and generated tags are all
        // present. The generated ai_tags are part of the row and separate from the tag names in
        // the second argument.
        add({{"url", "https://example.org/articles/how-quiet-software-is-made"},
             {"title", "How quiet software is made: notes on calm interfaces"},
             {"description", "A long essay on interfaces that stay out of the way."},
             {"category_id", reading}, {"is_favorite", true}, {"ai_processing_state", "completed"},
             {"content_summary", "Calm interfaces show less, later, and only what the person asked for."},
             {"ai_tags", QJsonArray{"design", "essays"}}},
            {"research", "long read"});
        add({{"url", "https://example.org/a/very/long/path/that/keeps/going/on/and/on?with=a&query=string"},
             {"title", "An uncommonly long title that will not fit on one line of a card, nor on two lines of a "
                       "compact row, and has to be cut off with an ellipsis somewhere sensible"},
             {"category_id", reading}},
            {"long read"});
        add({{"url", "https://th.example.org/recipes/tom-yum"},
             {"title", "ต้มยำกุ้ง: สูตรดั้งเดิมจากตลาดน้ำอัมพวา"},
             {"description", "วิธีทำต้มยำกุ้งน้ำข้นแบบง่าย ๆ ที่บ้าน"},
             {"category_id", recipes}, {"content_language", "th"}},
            {"ภาษาไทย", "to cook"});
        add({{"url", "https://zh.example.org/wenzhang/12345"},
             {"title", "如何在三十天内学会阅读古典中文文献"},
             {"description", "一篇关于古典文献阅读方法的长文。"},
             {"content_language", "zh"}},
            {"中文", "research"});
        add({{"url", "https://private.example.org/health/results"},
             {"title", "Private: test results"},
             {"is_private", true}},
            {});
        // Stays in the processing state, because the state is simply a stored value of the row.
        add({{"url", "https://news.example.org/2026/12/just-saved"},
             {"title", "Just saved, still being processed"},
             {"ai_processing_state", "processing"}},
            {});
        add({{"url", "https://failed.example.org/"},
             {"title", "A page the processing could not read"},
             {"ai_processing_state", "failed"}},
            {});
        // Links made from a file have a null url; their content is found through remote_media_path
        // instead.
        add({{"url", QJsonValue(QJsonValue::Null)},
             {"title", "Whiteboard photo"},
             {"source_type", "image"},
             {"remote_media_path", kUser + "/media/whiteboard.png"}},
            {"research"});
        add({{"url", QJsonValue(QJsonValue::Null)},
             {"title", "Annual report 2026.pdf"},
             {"source_type", "document_pdf"},
             {"remote_media_path", kUser + "/documents/annual-report-2026.pdf"}},
            {});
        add({{"url", QJsonValue(QJsonValue::Null)},
             {"title", "Meeting notes.md"},
             {"source_type", "document_markdown"},
             {"remote_media_path", kUser + "/documents/meeting-notes.md"}},
            {"team notes"});
        add({{"url", "https://video.example.org/watch?v=calm"},
             {"title", "A talk on reading slowly"},
             {"source_type", "video"}},
            {});
        // The team's two links are this one and the next, so they are counted in the team
        // workspace and not in the personal one.
        add({{"url", "https://team.example.org/shared-plan"},
             {"title", "Team plan — 团队计划 — แผนงานของทีม"},
             {"workspace_id", team}, {"category_id", research}},
            {"team notes"});
        // Names its own user_id, which the default in add leaves alone: the link is in the team
        // but belongs to the colleague.
        add({{"url", "https://team.example.org/colleague"},
             {"title", "Saved by a colleague"},
             {"workspace_id", team}, {"user_id", kColleague}},
            {});
        // Has to run before the first sync, not before the rows that name the files, so its place
        // among them is free.
        seedFiles();
        // The title must appear character by character; a view that took it for rich text would
        // try to load an image instead.
        add({{"url", "https://example.org/img-title"},
             {"title", "<img src=\"http://127.0.0.1:9/x.png\"> A title that looks like markup"}},
            {});
    }
};

// Creates only the state. The server does not listen and no shell exists until start() is called.
FixtureLibrary::FixtureLibrary(Content content) : d(std::make_unique<Private>(content)) {}

// Defined here, where Private is a complete type, because the unique_ptr needs that to delete it.
FixtureLibrary::~FixtureLibrary() = default;

// Brings the library up in blocking steps and returns false with a message in error at the first
// one that fails. How far it goes depends on the content: a guest stops once online, a signed-in
// library without seeded data stops after the sync, and the seeded one goes on to tags and
// counting.
bool FixtureLibrary::start(const QString& home, QString* error) {
    d->home = home;
    // Comes first because the base address handed to the application below is read from the
    // listening server.
    if (!d->server.listen()) {
        *error = QStringLiteral("the fake backend could not listen on loopback");
        return false;
    }
    const bool seeded = d->content == Content::seeded;
    const bool signedIn = d->content != Content::guest;
    // The about block asks the backend for its version; the fixture's backend answers it.
    d->server.setHealthVersion(QStringLiteral("2.4.1"));
    // The user is added on the server for a guest too, but the token is used only when signed in.
    const QString token =
        d->server.addUserWithToken(kUser, QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
    const QString personal = d->server.personalWorkspaceId(kUser);
    QString team;
    // The colleague must exist before joining the team, and both workspace ids must be known
    // before the rows are seeded. Without seeding, the team id stays empty and is not used.
    if (seeded) {
        d->server.addUserWithToken(kColleague, QStringLiteral("somchai@example.com"), QStringLiteral("สมชาย ใจดี"));
        team = d->server.addTeam(kUser, QStringLiteral("Reading club — 読書会"));
        d->server.addMember(team, kColleague);
        d->seed(personal, team);
    }
    // Both kinds of library have a device id in storage before start-up; only a signed-in one also
    // has its personal workspace id there.
    if (signedIn) {
        d->storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("fixture-device")},
                               {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
    } else {
        d->storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("fixture-device")}});
    }

    const QString base = d->server.baseUrl().toString();
    // Keeps libraries apart on disk. For a home of "shots" the seeded library writes to
    // "shots/fixture", while other() starts a guest library with "shots/guest-library" as its
    // home, which is used directly.
    const QString data = seeded ? home + QStringLiteral("/fixture") : home;
    QDir().mkpath(data);
    // The seeded library keeps its files where the application keeps media, so the screens' pictures are
    // read from there as they are in the application; the other libraries have files of their own.
    const QString documents = seeded ? qm::AppPaths::documentsDir() : data + QStringLiteral("/documents");
    QDir().mkpath(documents);
    auto prefs = std::make_shared<qm::SettingsPreferenceStore>(data + QStringLiteral("/preferences.ini"));
    // The language of the render is the one the user chose: start-up shows it, and the sync asks the
    // server for the global categories named in it, as it does for a user who chose that language.
    prefs->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), qm::L10n::instance().localeName());
    prefs->sync();

    // The hooks replace the parts of the application that would otherwise reach outside the
    // fixture. Their closures outlive this function, so they capture paths and shared pointers by
    // value.
    qm::AppShell::Hooks hooks;
    hooks.openPreferences = [prefs]() -> QCoro::Task<std::shared_ptr<qm::PreferenceStore>> { co_return prefs; };
    // As in the application: the application mode starts the connectivity checks once start-up is done.
    hooks.startServices = [](qm::AppContainer& container) { container.appModeService(); };
    // Refers into hooks, so it must not be used once hooks has been moved into the shell.
    qm::AppContainer::Overrides& overrides = hooks.container;
    overrides.database = [path = data + QStringLiteral("/quillmere.db")] {
        return std::make_unique<qm::AppDatabaseOpener>(
            std::make_unique<qm::AppDatabase>([path] { return path; }, qm::Clock::system()));
    };
    // The check passed here answers true at once without a request, and the monitor reports
    // ethernet, so neither input depends on the host's network.
    overrides.connectivity = [] {
        qm::ConnectivityService::Options options;
        options.monitor = std::make_shared<WiredInterface>();
        return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return true; },
                                                         std::move(options));
    };
    overrides.authRepository = d->account;
    overrides.secureStorage = d->storage;
    overrides.apiBaseUrl = base;
    overrides.documentsDir = [documents] { return documents; };
    if (signedIn)
        overrides.mobileApiClient =
            std::make_shared<qm::MobileApiClient>(base, std::make_shared<qmtest::FixedSession>(token), nullptr);
    // All overrides must be set by now, since the shell takes the hooks over here. The seeded
    // shell is registered before start-up runs; other libraries leave the process-wide instance
    // alone.
    d->shell = std::make_unique<qm::AppShell>(std::move(hooks));
    if (seeded)
        qm::AppShell::setInstance(d->shell.get());

    if (!settleTask(d->shell->runStartup(), 20000, error, QStringLiteral("start-up")))
        return false;
    // Fetched only after start-up. The status is checked as well because start-up can end without
    // an exception and still not be ready.
    qm::AppContainer* container = d->shell->container();
    if (d->shell->status() != qm::AppShell::Status::Ready || !container) {
        *error = QStringLiteral("start-up failed: ") + d->shell->failureError();
        return false;
    }
    // Every state starts online, whichever ran before it: the backend answers its health check.
    if (!waitFor([container] { return container->connectivityService().isOnline(); }, 10000)) {
        *error = QStringLiteral("the application did not come online");
        return false;
    }
    if (!signedIn)
        return true;
    // The first sync writes the server's library into the local database.
    if (!settleTask(container->backend().syncEngine().triggerSync(true), 30000, error, QStringLiteral("the first sync")))
        return false;
    if (!seeded)
        return true;

    // Tags reach their links as the editor writes them.
    qm::TagRepository& tags = container->tagRepository();
    // Seven of the fourteen seeded links have tags; the rest are skipped.
    for (const FixtureLink& link : std::as_const(d->links)) {
        if (link.tags.isEmpty())
            continue;
        const QString linkId = link.row.value("id").toString();
        // Written by the coroutine and read after settleTask() has returned true, which is how the
        // result gets out of a task without a value.
        int attached = 0;
        auto attach = [&tags, &attached, linkId, names = link.tags]() -> QCoro::Task<void> {
            QStringList ids;
            for (const QString& name : names) {
                std::optional<qm::TagEntity> tag = co_await tags.findByName(name, kUser);
                // A name that is not found is left out instead of stopping the task; the
                // comparison after it catches the gap.
                if (tag)
                    ids << tag->id();
            }
            co_await tags.setTagsForLink(linkId, ids);
            // Reads the tags back from the repository rather than trusting the number of ids, so
            // the check covers what was really stored.
            attached = int((co_await tags.getByLinkId(linkId)).size());
        };
        if (!settleTask(attach(), 5000, error, QStringLiteral("tagging ") + linkId))
            return false;
        // If one of the two tags of the Thai recipe were missing, attached would be 1 against 2
        // and the start would fail here.
        if (attached != link.tags.size()) {
            *error = QStringLiteral("link %1 carries %2 of its %3 tags").arg(linkId).arg(attached).arg(link.tags.size());
            return false;
        }
    }

    qm::LinkRepository& repository = container->linkRepository();
    int count = 0;
    auto countLinks = [&]() -> QCoro::Task<void> {
        // The two workspaces are counted separately and added up, because the seeded links are
        // spread over both: twelve personal and two of the team.
        count = co_await repository.countLinksInWorkspace(kUser, personal, true);
        count += co_await repository.countLinksInWorkspace(kUser, team, false);
    };
    if (!settleTask(countLinks(), 5000, error, QStringLiteral("counting the library")))
        return false;
    d->linkCount = count;
    // Fewer than the fourteen seeded links means that the sync lost some; a higher count is
    // accepted.
    if (count < d->links.size()) {
        *error = QStringLiteral("the library holds %1 of %2 links after the sync").arg(count).arg(d->links.size());
        return false;
    }
    return true;
}

// Zero until a seeded library has counted its links, and it stays zero for a library without
// seeded data.
int FixtureLibrary::linkCount() const {
    return d->linkCount;
}

// Valid only after a successful start(), since it dereferences the shell and its container without
// a check.
qm::AppContainer& FixtureLibrary::container() const {
    return *d->shell->container();
}

qmtest::FakeApiBackend& FixtureLibrary::server() const {
    return d->server;
}

// Returns the library with the given content: this one if it matches, one started earlier, or a
// new one. The first request for a content blocks for a whole start. The pointer remains owned by
// this library, and null means the start failed, with the reason in error.
FixtureLibrary* FixtureLibrary::other(Content content, QString* error) {
    if (content == d->content)
        return this;
    auto found = d->others.find(content);
    if (found != d->others.end())
        return found->second.get();
    // Start-up follows the system's language and the stored appearance: the render's stay.
    const QString language = qm::L10n::instance().localeName();
    const qm::Theme::Mode mode = qm::Theme::instance().mode();
    auto library = std::make_unique<FixtureLibrary>(content);
    const QString folder = d->home + (content == Content::guest ? QStringLiteral("/guest-library")
                                                                 : QStringLiteral("/empty-library"));
    // The result is held back so that language and appearance are restored after a failed start as
    // well.
    const bool started = library->start(folder, error);
    qm::L10n::instance().setLocale(QLocale(language));
    qm::Theme::instance().setMode(mode);
    if (!started)
        return nullptr;
    // Only a started library is kept. A failed one is destroyed on the return above, so the next
    // request for that content starts afresh.
    return d->others.emplace(content, std::move(library)).first->second.get();
}

} // namespace qmshots
