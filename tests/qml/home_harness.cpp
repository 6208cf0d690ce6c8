/*
 * Runs the application's container against throwaway storage so that QML tests can drive the home
 * page. Opening builds a temporary directory, test doubles, the container, its database and then
 * the view model; closing takes them down in the reverse order of dependence. Links and tags are
 * written through the container's own repositories, each call blocking until its coroutine
 * finishes, so the list model picks up changes by its normal route. Calls that reach the
 * repositories or the list state need an open harness, because they dereference the container
 * unchecked. The pixel helpers read the screen instead and need only an item in a window.
 */
#include "home_harness.h"

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/routes/home_factory.h"
#include "app/theme/theme.h"
#include "core/network/processing_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/clock.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/tag_repository.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "l10n/l10n.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "presentation/view_models/home/home_view_model.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace {

// Weighted sum of the 8-bit channels, scaled to 0..1. The weights add up to 1, so white gives 1.0,
// pure green about 0.715 and pure blue about 0.072. Channel values are used as stored, without
// undoing gamma.
double luminance(QRgb pixel) {
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255.0;
}

} // namespace

HomeHarness::HomeHarness(QObject* parent) : QObject(parent) {}

HomeHarness::~HomeHarness() {
    close();
}

QObject* HomeHarness::viewModel() const {
    return m_viewModel.get();
}

// Closing first lets the old container go while the prompter and platform actions it points to
// still exist; both are replaced further down.
void HomeHarness::open() {
    close();
    // Locale and theme live in process-wide singletons, so a language or dark theme set by an
    // earlier test would otherwise carry over.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    qm::Theme::instance().setMode(qm::Theme::Mode::Light);
    m_dir = std::make_unique<QTemporaryDir>();
    const QString root = m_dir->path();
    const QString documents = root + QStringLiteral("/documents");
    QDir().mkpath(documents);
    m_auth = std::make_shared<qmtest::WatchedAuthRepository>();
    m_storage = std::make_shared<qmtest::InMemorySecureStorage>();
    m_storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")}});
    m_prompter = std::make_unique<qmtest::ScriptedPrompter>();
    m_platform = std::make_unique<qmtest::ScriptedPlatformActions>();

    qm::AppContainer::Overrides overrides;
    overrides.preferences = std::make_shared<qm::SettingsPreferenceStore>(root + QStringLiteral("/prefs.ini"));
    const QString path = root + QStringLiteral("/quillmere.db");
    // The factories capture their strings by value, since the container may keep them after this
    // function's locals are gone.
    overrides.database = [path] {
        return std::make_unique<qm::AppDatabaseOpener>(
            std::make_unique<qm::AppDatabase>([path] { return path; }, qm::Clock::system()));
    };
    overrides.authState = [] { return std::make_unique<qm::SettableAuthState>(false, false); };
    // Nothing leaves the machine: every address answers nobody.
    const QString nowhere = QStringLiteral("http://127.0.0.1:9/");
    // The probe always answers false, so the service's check never finds a connection.
    overrides.connectivity = [] {
        return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return false; });
    };
    overrides.processingApiClient = [nowhere] {
        qm::ProcessingApiConfig config;
        config.baseUrl = nowhere;
        return std::make_unique<qm::ProcessingApiClient>(std::move(config), &qm::Clock::system());
    };
    overrides.authRepository = m_auth;
    overrides.secureStorage = m_storage;
    overrides.apiBaseUrl = nowhere;
    overrides.documentsDir = [documents] { return documents; };
    // Plain pointers: the harness keeps ownership of both objects and must hold them for as long
    // as the container lives.
    overrides.prompter = m_prompter.get();
    overrides.platformActions = m_platform.get();
    m_container = std::make_unique<qm::AppContainer>(overrides);
    // The database is open before the view model is built on top of it.
    QCoro::waitFor(m_container->database()->open());
    m_viewModel = qm::makeHomeViewModel(*m_container);
    Q_EMIT viewModelChanged();
}

// May be called repeatedly or before any open, as each part is checked or resets harmlessly when
// null. The order matters: view model, then container, then directory.
void HomeHarness::close() {
    if (m_viewModel) {
        m_viewModel.reset();
        // Sent after the reset, so QML bindings read the property again and get null instead of a
        // deleted object, while the container is still there.
        Q_EMIT viewModelChanged();
    }
    if (m_container) {
        // Waits for the asynchronous shutdown to finish before the container is destroyed.
        QCoro::waitFor(m_container->dispose());
        m_container.reset();
    }
    // Removes the files on disk, so it comes after the container that has the database open.
    m_dir.reset();
}

// Blocks until the link and its tags are stored. An empty `processingState` is saved as
// "completed".
QString HomeHarness::saveLink(const QString& title, const QString& url, const QString& sourceType, int ageDays,
                              const QStringList& tagNames, const QString& processingState) {
    qm::LinkEntity::Fields fields;
    // Zero-padded to four digits: link-0001, link-0002. The counter is not reset by `open`, so ids
    // go on rising across libraries in one harness.
    fields.id = QStringLiteral("link-%1").arg(++m_nextId, 4, 10, QLatin1Char('0'));
    fields.userId = qm::kGuestUserId;
    fields.workspaceId = qm::kGuestUserId;
    if (!url.isEmpty())
        fields.url = url;
    fields.title = title;
    fields.sourceType = sourceType;
    // Only the path is recorded, such as documents/link-0001.pdf; no file is written there.
    if (sourceType.startsWith(QLatin1String("document_")))
        fields.localMediaPath = QStringLiteral("documents/") + fields.id + QStringLiteral(".pdf");
    fields.aiProcessingState = processingState.isEmpty() ? QStringLiteral("completed") : processingState;
    fields.createdAt = QDateTime::currentDateTimeUtc().addDays(-ageDays);
    fields.updatedAt = fields.createdAt;
    const QString id = QCoro::waitFor(m_container->linkRepository().saveLink(qm::LinkEntity(fields)));
    if (tagNames.isEmpty())
        return id;
    qm::TagRepository& tags = m_container->tagRepository();
    QStringList tagIds;
    for (const QString& name : tagNames) {
        // Looked up anew for each name, so a tag saved earlier in this loop is found and reused. A
        // missing tag gets an id made from its name: "work" becomes tag-work.
        std::optional<qm::TagEntity> tag = QCoro::waitFor(tags.findByName(name, qm::kGuestUserId));
        tagIds << (tag ? tag->id()
                       : QCoro::waitFor(tags.save(qm::TagEntity({.id = QStringLiteral("tag-") + name,
                                                                 .userId = qm::kGuestUserId,
                                                                 .name = name,
                                                                 .createdAt = QDateTime::currentDateTimeUtc(),
                                                                 .workspaceId = qm::kGuestUserId}))));
    }
    QCoro::waitFor(tags.setTagsForLink(id, tagIds));
    return id;
}

// True only when the repository reports a result above zero.
bool HomeHarness::deleteLink(const QString& linkId) {
    return QCoro::waitFor(m_container->linkRepository().deleteLink(linkId, qm::kGuestUserId)) > 0;
}

// Both conditions are needed: the row count alone can already match while the list is still
// reading.
bool HomeHarness::listSettled(int rows) const {
    qm::LinkListModel& list = m_container->linkListState().list();
    return list.rowCount() == rows && list.isIdle();
}

void HomeHarness::setDarkTheme(bool dark) {
    qm::Theme::instance().setMode(dark ? qm::Theme::Mode::Dark : qm::Theme::Mode::Light);
}

void HomeHarness::setLanguage(const QString& code) {
    qm::L10n::instance().setLocale(QLocale(code));
}

// A null receiver means every object with a pending deferred delete in this thread; other kinds of
// posted events stay queued.
void HomeHarness::deleteReleased() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList HomeHarness::filteredTagIds() const {
    return m_container->linkListState().filter().filter().tagIds;
}

// Yields an invalid QVariant when there is no item, window or screen; the callers turn that into a
// null image.
QVariant HomeHarness::shownPixels(QQuickItem* item) const {
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window || !window->screen())
        return {};
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Rounds outwards to whole pixels so that partly covered edges are included: a span from 10.4
    // to 20.6 becomes 10 to 21.
    const QRect shown = area.toAlignedRect();
    return window->screen()
        ->grabWindow(window->winId(), shown.x(), shown.y(), shown.width(), shown.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A failed grab never counts as equal, not even to another failed grab, so a test cannot pass on
// two missing images.
bool HomeHarness::samePixels(const QVariant& a, const QVariant& b) const {
    const QImage first = a.value<QImage>();
    const QImage second = b.value<QImage>();
    return !first.isNull() && first == second;
}

// Gives 0 when nothing could be grabbed, the same as an all-black item.
double HomeHarness::brightestShown(QQuickItem* item) const {
    const QImage image = shownPixels(item).value<QImage>();
    double best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, luminance(image.pixel(x, y)));
    return best;
}

// Gives -1, outside the normal 0..1 range, when the point lies beyond the image or there is no
// image.
double HomeHarness::luminanceShown(QQuickItem* item, double x, double y) const {
    const QImage image = shownPixels(item).value<QImage>();
    const QPoint at{int(x), int(y)};
    return image.valid(at) ? luminance(image.pixel(at)) : -1;
}
