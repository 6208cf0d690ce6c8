#pragma once

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/routes/link_editor_factory.h"
#include "core/errors/app_exception.h"
#include "core/network/processing_api_client.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/content_hash_generator.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_processing_config.h"
#include "fakes/scripted_prompter.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qmtest {

// Storing a link's tags fails in the database (as a full disk would) until the guard goes.
class TagWritesFail {
public:
    explicit TagWritesFail(qm::AppContainer& container) : m_container(container) {
        run(QStringLiteral("CREATE TRIGGER test_tags_fail BEFORE INSERT ON link_tags "
                           "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    }
    ~TagWritesFail() { run(QStringLiteral("DROP TRIGGER IF EXISTS test_tags_fail")); }
    TagWritesFail(const TagWritesFail&) = delete;
    TagWritesFail& operator=(const TagWritesFail&) = delete;

private:
    void run(const QString& sql) { qmtest::runTask(m_container.database()->appDatabase()->execute(sql)); }
    qm::AppContainer& m_container;
};

// The link editor as the application builds it over its container: the real database, the add-link session
// and share intake, the processing queue and the fake backend; nothing goes to processing unless a case
// grants consent.
class EditorContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QM_EDITOR_LOG"))
            qm::AppLogger::setConsoleWriter([](const QString&) {});
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        // Nothing goes to processing unless a case grants consent; then the fake backend processes.
        env.preferences->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("denied"));
        env.overrides.processingApiClient = [this] {
            return std::make_unique<qm::ProcessingApiClient>(qmtest::keyedProcessingConfig(env.api),
                                                             &env.clock);
        };
    }
    void TearDown() override {
        editors.clear();
        env.dispose();
        qm::AppLogger::setConsoleWriter(nullptr);
    }

    qm::AppContainer& container() {
        qm::AppContainer& c = env.container();
        if (!m_opened) {
            qmtest::runTask(c.database()->open());
            m_opened = true;
        }
        return c;
    }
    qm::LinkRepository& links() { return container().linkRepository(); }
    bool containerOpened() const { return m_opened; }

    // An editor as the route makes it, with `change` applied to its collaborators first.
    qm::LinkEditorViewModel& editor(std::optional<QString> linkId = std::nullopt,
                                    std::optional<qm::PendingAddLinkPrefill> prefill = std::nullopt,
                                    const std::function<void(qm::LinkEditorDeps&)>& change = {},
                                    qm::Prompter* withPrompter = nullptr) {
        qm::LinkEditorDeps deps = qm::linkEditorDeps(container());
        if (change)
            change(deps);
        editors.push_back(
            std::make_unique<qm::LinkEditorViewModel>(std::move(deps), std::move(linkId), std::move(prefill),
                                                      withPrompter ? *withPrompter : prompter, platform));
        qm::LinkEditorViewModel& vm = *editors.back();
        settle(vm);
        vm.shownOnScreen();
        settle(vm);
        return vm;
    }
    void close(qm::LinkEditorViewModel& vm) {
        for (auto it = editors.begin(); it != editors.end(); ++it) {
            if (it->get() == &vm) {
                editors.erase(it);
                return;
            }
        }
    }
    // Runs the editor's actions to their end, moving the clock on through the waits of what they start.
    void settle(qm::LinkEditorViewModel& vm) {
        EXPECT_TRUE(env.until([&] { return !vm.isBusy(); }, 15000));
    }
    void saveAndSettle(qm::LinkEditorViewModel& vm) {
        vm.save();
        settle(vm);
    }

    // The container's documents folder, not the application's: every stored copy must go there.
    QString documents() const { return env.documentsDir(); }
    bool storedFileExists(const QString& stored) const {
        return QFileInfo(documents() + u'/' + stored).isFile();
    }
    int storedFiles(const QString& folder) const {
        return int(QDir(documents() + u'/' + folder).entryList(QDir::Files).size());
    }
    // A file of `size` bytes outside the application's folders, as the user picks it.
    static QString pickedFile(const QString& name, qint64 size) {
        const QString dir = qmtest::tempRoot() + QStringLiteral("/picked");
        QDir().mkpath(dir);
        QFile file(dir + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    }
    // A shared file as the share intake leaves it: a copy in the documents folder.
    QString sharedCopy(const QString& name, qint64 size = 2048) {
        const QString folder = documents();
        return qmtest::runTask(
            qm::LocalFileService([folder] { return folder; }).saveDocument(pickedFile(name, size), name));
    }

    qm::LinkEntity store(const QString& id, const std::function<void(qm::LinkEntity::Fields&)>& edit = {}) {
        qm::LinkEntity::Fields f;
        f.id = id;
        f.userId = owner;
        f.workspaceId = owner;
        f.url = QStringLiteral("https://example.com/") + id;
        f.title = QStringLiteral("Title of ") + id;
        f.sourceType = QStringLiteral("manual");
        f.aiProcessingState = QStringLiteral("none");
        f.createdAt = env.clock.now();
        f.updatedAt = env.clock.now();
        if (edit)
            edit(f);
        if (f.url && !f.contentHash)
            f.contentHash = qm::ContentHashGenerator::hashUrl(*f.url);
        qmtest::runTask(links().saveLink(qm::LinkEntity(f)));
        return *read(id);
    }
    std::optional<qm::LinkEntity> read(const QString& id) {
        return qmtest::runTask(links().getLinkById(id, owner));
    }
    QList<qm::LinkEntity> allLinks() {
        const qm::SqlResult rows = qmtest::runTask(container().database()->appDatabase()->select(
            QStringLiteral("SELECT id FROM links WHERE is_deleted = 0"), {}));
        QList<qm::LinkEntity> all;
        for (size_t i = 0; i < rows.rowCount(); ++i) {
            if (const auto link = read(qm::sqlValueText(rows.at(i, 0))))
                all.append(*link);
        }
        return all;
    }
    // The stored flag that marks a link's description as the user's own text.
    bool userTextMark(const QString& id) {
        const qm::SqlResult rows = qmtest::runTask(container().database()->appDatabase()->select(
            QStringLiteral("SELECT content_edited FROM links WHERE id = ?"), {id}));
        return rows.rowCount() == 1 && qm::sqlValueText(rows.at(0, 0)) == u"1";
    }
    void grantConsent() { container().aiConsent().grant(); }
    qmtest::ContainerFixture env;
    // Whose links store() writes and read() reads: the guest's unless a case signs someone in.
    QString owner = qm::kGuestUserId;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    std::vector<std::unique_ptr<qm::LinkEditorViewModel>> editors;

private:
    bool m_opened = false;
};

} // namespace qmtest
