#pragma once

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"

#include "data/repositories/link_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "domain/entities/workspace_entity.h"
#include "fakes/scripted_prompter.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace qmtest {

inline const QString kEditorUser = QStringLiteral("user-1");
inline const QString kPersonalWs = QStringLiteral("personal-ws-1");
inline const QString kTeamWs = QStringLiteral("team-ws-1");

// A real database in the test's folder, the editor's collaborators as recording doubles, and helpers to run
// an editor's actions to their end.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    qm::LinkEditorDeps deps();
    std::unique_ptr<qm::LinkEditorViewModel> makeEditor(std::optional<QString> linkId = std::nullopt,
                                                        std::optional<qm::PendingAddLinkPrefill> prefill = std::nullopt);
    // Runs the event loop until the editor's actions have ended.
    static void settle(qm::LinkEditorViewModel& vm);
    void saveAndSettle(qm::LinkEditorViewModel& vm);
    // A stored link of the user, written through the repository.
    qm::LinkEntity storeLink(const QString& id, const std::function<void(qm::LinkEntity::Fields&)>& edit = {});
    std::optional<qm::LinkEntity> read(const QString& id);
    QList<qm::LinkEntity> allLinks();
    // A file of `size` bytes in the test's folder.
    QString makeFile(const QString& name, qint64 size);
    qm::WorkspaceEntity team() const;

    FakeClock clock;
    std::unique_ptr<qm::AppDatabase> db;
    std::unique_ptr<qm::LinkRepositoryImpl> links;
    std::unique_ptr<qm::TagRepositoryImpl> tags;
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    qm::AddLinkSessionNotifier session;
    QString docs;

    // What the doubles answer and record.
    std::optional<QString> signedIn = kEditorUser;
    std::optional<qm::WorkspaceEntity> active;
    std::optional<QString> defaultSave;
    QList<qm::WorkspaceEntity> teams;
    bool workspacesLoading = false;
    bool workspacesFailed = false;
    bool online = true;
    bool linksPrivateByDefault = false;
    bool filesPrivateByDefault = false;
    std::deque<bool> consentAnswers;
    int consentAsked = 0;
    int processingTriggered = 0;
    QStringList entriesCreated;
    QStringList pushed;
    QStringList switchedTo;
    QStringList locked;
    QStringList invalidated;
    int tagFailuresLeft = 0;
    bool switchFails = false;
    std::optional<QString> fetchedTitle;
    QStringList fetched;
    QList<qm::CameraInput> cameras;
    // The photo optimiser; none hands the photo on as it is.
    std::function<QCoro::Task<QString>(QString)> optimizePhoto;
};

} // namespace qmtest
