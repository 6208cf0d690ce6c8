#include "link_editor_harness.h"

#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/repositories/link_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "core/utils/clock.h"
#include "domain/entities/user_entity.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>

namespace {

// Answers every question with No and keeps no notices: the page's own dialogs are not under test here.
class QuietPrompter final : public QObject, public qm::Prompter {
public:
    QCoro::Task<bool> confirm(qm::ConfirmRequest) override { co_return false; }
    void showSnackBar(qm::SnackBarMessage) override {}
    void showContextMenu(QList<qm::AdaptiveMenuItem>, QPointF) override {}
    // No value means that nothing was chosen, as opposed to index 0, which would be the first
    // choice.
    QCoro::Task<std::optional<int>> chooseInSheet(qm::SheetRequest) override {
        co_return std::nullopt;
    }
};

// Performs no action on the desktop: pickers return no file, the clipboard reads as empty and
// launching a URL reports failure.
class QuietPlatform final : public qm::PlatformActions {
public:
    void copyText(const QString&) override {}
    QString clipboardText() const override { return {}; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString, QStringList) override {
        co_return std::nullopt;
    }
    void lightHaptic() override {}
    QStringList ownFileRoots() const override { return {}; }

protected:
    bool launchUrl(const QUrl&) override { return false; }
};

// One instance, built on first use and shared by all editors, which receive it by reference.
QuietPlatform& platform() {
    static QuietPlatform instance;
    return instance;
}

} // namespace

// Blocks until the database is open, because the repositories are built on its DAOs. No editor
// exists yet, so `viewModel` is null until one is opened.
LinkEditorHarness::LinkEditorHarness(QObject* parent) : QObject(parent) {
    const QString path = m_dir.path() + QStringLiteral("/library.db");
    m_db = std::make_unique<qm::AppDatabase>([path] { return path; }, qm::Clock::system());
    QCoro::waitFor(m_db->open());
    qm::LinkRepositoryImpl::Collaborators collaborators{m_db->linksDao(), m_db->tagsDao(), qm::Clock::system()};
    const QString docs = m_dir.path() + QStringLiteral("/documents");
    QDir().mkpath(docs);
    collaborators.files = qm::LocalFileService([docs] { return docs; });
    m_links = std::make_unique<qm::LinkRepositoryImpl>(collaborators);
    m_tags = std::make_unique<qm::TagRepositoryImpl>(m_db->tagsDao());
    m_prompter = std::make_unique<QuietPrompter>();
}

// The editor holds plain pointers to the repositories, so it goes first; the database is then
// closed before the members themselves are destroyed.
LinkEditorHarness::~LinkEditorHarness() {
    m_editor.reset();
    QCoro::waitFor(m_db->close());
}

QObject* LinkEditorHarness::viewModel() const {
    return m_editor.get();
}

void LinkEditorHarness::openAddEditor() {
    openEditor(std::nullopt);
}

QString LinkEditorHarness::openEditEditor(const QString& storedTitle) {
    qm::LinkEntity::Fields f;
    // Numbered from the current count: with two links saved, the next is stored-3.
    f.id = QStringLiteral("stored-") + QString::number(savedLinkCount() + 1);
    f.userId = qm::kGuestUserId;
    f.url = QStringLiteral("https://example.com/") + f.id;
    f.title = storedTitle;
    f.sourceType = QStringLiteral("manual");
    f.aiProcessingState = QStringLiteral("none");
    f.createdAt = QDateTime::currentDateTimeUtc();
    f.updatedAt = f.createdAt;
    // Stored before the editor opens, so that the editor is given the id of an existing link.
    QCoro::waitFor(m_links->saveLink(qm::LinkEntity(f)));
    openEditor(f.id);
    return f.id;
}

// An empty result means either that the link is missing or that its title is empty.
QString LinkEditorHarness::savedTitle(const QString& linkId) {
    const std::optional<qm::LinkEntity> stored = QCoro::waitFor(m_links->getLinkById(linkId, qm::kGuestUserId));
    return stored ? stored->title() : QString();
}

void LinkEditorHarness::openEditor(std::optional<QString> linkId) {
    qm::LinkEditorDeps deps;
    deps.links = m_links.get();
    deps.tags = m_tags.get();
    deps.clock = &qm::Clock::system();
    const QString docs = m_dir.path() + QStringLiteral("/documents");
    deps.documentsDir = [docs] { return docs; };
    // Consent is always refused.
    deps.ensureAiConsent = []() -> QCoro::Task<bool> { co_return false; };
    qm::TagRepositoryImpl* tags = m_tags.get();
    // The parameters are taken by value so that the coroutine keeps its own copies across the
    // suspension.
    deps.setTagsForLink = [tags](QString linkId, QStringList ids) -> QCoro::Task<void> {
        co_await tags->setTagsForLink(linkId, ids);
    };
    // The catalogue is always empty and the callback is dropped, so the editor is offered no
    // existing tags and hears of no changes.
    deps.tagCatalogue = [](bool, std::optional<QString>, QObject*, std::function<void()>) {
        return QList<qm::TagEntity>();
    };
    // Destroys the old editor before the new one is constructed; assignment alone would let both
    // exist for a moment.
    m_editor.reset();
    m_editor = std::make_unique<qm::LinkEditorViewModel>(
        std::move(deps), std::move(linkId), std::nullopt, *static_cast<QuietPrompter*>(m_prompter.get()), platform());
    Q_EMIT viewModelChanged();
}

// Returns -1 if the watch ends in an error, which keeps failure apart from an empty library's 0.
int LinkEditorHarness::savedLinkCount() {
    const auto watch = m_links->watchAllLinks(qm::kGuestUserId, {});
    // The watch delivers its first result through the event loop, so events are processed, up to
    // 20 ms a pass, until a value or an error arrives.
    while (!watch->hasValue() && !watch->error())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return watch->hasValue() ? int(watch->current().size()) : -1;
}

// Names come link by link, so a tag carried by two links appears twice. A failed watch gives an
// empty list, as does a library without tags.
QStringList LinkEditorHarness::savedTagNames() {
    const auto watch = m_links->watchAllLinks(qm::kGuestUserId, {});
    while (!watch->hasValue() && !watch->error())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QStringList names;
    if (!watch->hasValue())
        return names;
    for (const qm::LinkEntity& link : watch->current()) {
        // Each link is read again by id, and the tags are taken from that stored copy and not from
        // the watched list.
        const std::optional<qm::LinkEntity> stored = QCoro::waitFor(m_links->getLinkById(link.id(), qm::kGuestUserId));
        if (!stored)
            continue;
        for (const qm::TagEntity& tag : stored->tags())
            names.append(tag.name());
    }
    return names;
}

// Writes to Qt's application clipboard; `QuietPlatform` does not read it and goes on returning an
// empty text.
void LinkEditorHarness::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}
