// The link and call log a detail view shows, tag catalogues by key, and the category list's reads on a
// change of language.
#include "library_fixture.h"
#include "live_workspace_repository.h"

#include "core/errors/app_exception.h"
#include "core/storage/preference_store.h"
#include "domain/repositories/api_call_log_repository.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_api_call_log_state.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/tag_catalog_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/workspace_lists.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include "fakes/fake_category_repository.h"
#include "fakes/fake_link_repository.h"
#include "fakes/fake_tag_repository.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace qmtest {
namespace {

// The user's id doubles as the workspace id, which places the link in that user's personal
// workspace. Both timestamps are fixed, so two links built from the same arguments do not differ
// by the time of the run.
qm::LinkEntity storedLink(const QString& id, const QString& user, const QString& title) {
    return qm::LinkEntity({.id = id,
                           .userId = user,
                           .workspaceId = user,
                           .title = title,
                           .sourceType = QStringLiteral("manual"),
                           .createdAt = QDateTime::fromSecsSinceEpoch(1, Qt::UTC),
                           .updatedAt = QDateTime::fromSecsSinceEpoch(1, Qt::UTC)});
}

// No link gives nullopt, which keeps "nothing found" apart from a link whose title is empty.
std::optional<QString> titleOf(const qm::LinkDetailState& state) {
    return state.link() ? std::optional<QString>(state.link()->title()) : std::nullopt;
}

// Follows two states through a change of user, an update, a failed read and a deletion. A link
// that is not found is not an error: the status is data and link() is empty.
TEST(LinkDetailStateTest, ReadsForTheCurrentUserOrTheGuestAndAgainWhenInvalidated) {
    FakeLinkRepository links;
    const QString guest = QString::fromLatin1(qm::AppDatabase::kGuestUserId);
    links.seed(storedLink(QStringLiteral("g"), guest, QStringLiteral("guest's")));
    links.seed(storedLink(QStringLiteral("u"), kUser, QStringLiteral("user's")));
    qm::CurrentUser user;

    // No user id has been set yet, so both states read as the guest: "g" is found, while "u"
    // belongs to kUser and stays empty.
    qm::LinkDetailState guestLink(QStringLiteral("g"), links, user);
    qm::LinkDetailState userLink(QStringLiteral("u"), links, user);
    EXPECT_EQ(guestLink.status(), qm::LinkDetailState::Status::data);
    EXPECT_EQ(titleOf(guestLink), QStringLiteral("guest's"));
    EXPECT_EQ(titleOf(userLink), std::nullopt); // not the guest's

    user.setId(kUser); // a change of user reads again
    EXPECT_EQ(titleOf(userLink), QStringLiteral("user's"));
    EXPECT_EQ(titleOf(guestLink), std::nullopt);

    // Writing to the repository does not reach the state by itself; the old title stays until
    // invalidate() reads again.
    runTask(links.updateLink(storedLink(QStringLiteral("u"), kUser, QStringLiteral("renamed"))));
    EXPECT_EQ(titleOf(userLink), QStringLiteral("user's")); // until invalidated
    runTask(userLink.invalidate());
    EXPECT_EQ(titleOf(userLink), QStringLiteral("renamed"));

    // The failure applies to one read only: the next invalidate() ends in error, and the one after
    // the deletion succeeds and replaces the error with data.
    links.failures.failNext(QStringLiteral("getLinkById"), std::make_exception_ptr(qm::DatabaseException(
                                                               QStringLiteral("Failed to get link"))));
    runTask(userLink.invalidate());
    EXPECT_EQ(userLink.status(), qm::LinkDetailState::Status::error);
    EXPECT_TRUE(userLink.error());
    runTask(links.deleteLink(QStringLiteral("u"), kUser));
    runTask(userLink.invalidate());
    EXPECT_EQ(userLink.status(), qm::LinkDetailState::Status::data);
    EXPECT_EQ(titleOf(userLink), std::nullopt);
}

// Answers each read when it is released, in any order, so that reads can overlap.
class HeldCallLog final : public QObject, public qm::ApiCallLogRepository {
    Q_OBJECT
public:
    // Indexed by read number, counted from 0 across all states that share this log. A read past
    // the end of the list gets an empty answer.
    QList<QList<qm::ApiCallLogEntity>> answers;
    int reads = 0;

    // The number is taken before the first suspension, so reads are numbered in the order they
    // were called. Each release wakes every waiting read, and those with another number go back to
    // waiting. The id is passed by value because it is used after the suspension.
    QCoro::Task<QList<qm::ApiCallLogEntity>> getLogsByLinkId(QString linkId) override {
        const int read = reads++;
        while (co_await qCoro(this, &HeldCallLog::released) != read) {
        }
        // Thrown only after the release, so the failure arrives late, as an answer would, and not
        // during the call.
        if (linkId != QStringLiteral("l"))
            throw qm::DatabaseException(QStringLiteral("Failed to get logs by link id"));
        co_return answers.value(read);
    }
    // The read must already be waiting: a signal emitted earlier is not kept, and that read would
    // never finish.
    void release(int read) { Q_EMIT released(read); }

Q_SIGNALS:
    // Being a signal, it needs the moc output, which is why the .moc file is included at the end
    // of this source.
    void released(int read);
};

// The link id matches the one HeldCallLog answers for, so entries differ only by their own id.
qm::ApiCallLogEntity entry(const char* id) {
    return qm::ApiCallLogEntity({.id = QString::fromLatin1(id), .linkId = QStringLiteral("l")});
}

// Construction starts read 0 and invalidate() starts read 1. Read 1 answers first with "new" and
// "old"; read 0 then brings only "old", which must not replace the newer list.
TEST(LinkApiCallLogStateTest, ShowsTheLatestReadOnlyAndKeepsAFailure) {
    HeldCallLog log;
    log.answers = {{entry("old")}, {entry("new"), entry("old")}};
    qm::LinkApiCallLogState state(QStringLiteral("l"), log);
    EXPECT_EQ(state.status(), qm::LinkApiCallLogState::Status::loading);
    // The task is kept and not run here, since it cannot finish before release(1).
    auto second = state.invalidate(); // the link was sent for processing again meanwhile
    log.release(1);
    runTask(std::move(second));
    log.release(0); // the first read answers last: it is stale
    // Lets a continuation still queued run first; otherwise the checks could pass before the stale
    // answer had arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.status(), qm::LinkApiCallLogState::Status::data);
    EXPECT_EQ(state.entries(), (QList<qm::ApiCallLogEntity>{entry("new"), entry("old")}));

    // The log's counter goes on, so this state's first read is number 2.
    qm::LinkApiCallLogState missing(QStringLiteral("other"), log);
    log.release(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(missing.status(), qm::LinkApiCallLogState::Status::error);
}

class CatalogStateTest : public LibraryTest {
protected:
    // The team workspace and the user id are in place before build() runs, so the active workspace
    // is worked out from both.
    void SetUp() override {
        LibraryTest::SetUp();
        prefs = std::make_unique<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));
        workspaces.put(workspace(kTeam, qm::WorkspaceEntity::kTeamKind, kUser));
        user.setId(kUser);
        active = std::make_unique<qm::ActiveWorkspace>(workspaces, *prefs, user, [] {});
        runTask(active->build());
        lists = std::make_unique<qm::WorkspaceLists>(workspaces, links, user);
        tags.seed(qm::TagEntity({.id = "personal", .userId = kUser, .name = "p", .workspaceId = kUser}));
        // This tag has no workspace id, unlike the other two; it shows which keys also take in
        // tags outside a workspace.
        tags.seed(qm::TagEntity({.id = "loose", .userId = kUser, .name = "l"}));
        tags.seed(qm::TagEntity({.id = "team", .userId = kUser, .name = "t", .workspaceId = kTeam}));
    }

    // Members are destroyed in reverse order, so active and lists go before the preferences,
    // repositories and user they were built from. Keep them last.
    std::unique_ptr<qm::PreferenceStore> prefs;
    LiveWorkspaceRepository workspaces;
    FakeLinkRepository links;
    FakeTagRepository tags;
    FakeCategoryRepository categories;
    qm::CurrentUser user;
    std::unique_ptr<qm::ActiveWorkspace> active;
    std::unique_ptr<qm::WorkspaceLists> lists;
};

// Sorted, so that comparisons do not depend on the order in which the repository returns tags.
QStringList idsOf(const QList<qm::TagEntity>& list) {
    QStringList ids;
    for (const auto& tag : list)
        ids << tag.id();
    ids.sort();
    return ids;
}

// The key's flag adds the tags without a workspace: for kTeam, false gives "team" and true gives
// "loose" and "team". The active workspace is not passed to the state at all.
TEST_F(CatalogStateTest, ACatalogueListsItsKeysTagsWhateverWorkspaceIsActive) {
    const struct {
        qm::TagCatalogKey key;
        QStringList expected;
    } cases[] = {{{false, kTeam}, {"team"}},
                 {{true, kTeam}, {"loose", "team"}},
                 {{true, kUser}, {"loose", "personal"}},
                 {{false, kUser}, {"personal"}}};
    for (const auto& c : cases) {
        qm::TagCatalogState catalog(c.key, tags, user);
        EXPECT_TRUE(catalog.hasValue());
        EXPECT_EQ(idsOf(catalog.tags()), c.expected) << c.key.workspaceId.toStdString();
    }
    qm::TagCatalogState team({false, kTeam}, tags, user);
    // Counted after the state's own first read. The catalogues of the loop are already destroyed,
    // so the one extra read comes from this state.
    const int before = tags.calls.count(QStringLiteral("watchAll"));
    user.setId(kOther); // a new user reads again
    EXPECT_EQ(tags.calls.count(QStringLiteral("watchAll")), before + 1);
}

TEST_F(CatalogStateTest, CategoriesAreReadAgainOnAChangeOfLanguageAndAreTheSameForEveryWorkspace) {
    categories.seed(qm::CategoryEntity({.id = "c", .name = "Reading"}), kUser);
    qm::DisplayPreferences display(*prefs);
    qm::TagCategoryState state(tags, categories, user, *active, *lists);
    state.followLanguage(display);
    // Taken after construction and followLanguage(), so reads made by either do not count towards
    // the language change.
    const int before = categories.calls.count(QStringLiteral("watchAll"));
    display.setLanguage(qm::AppLanguage::de);
    EXPECT_EQ(categories.calls.count(QStringLiteral("watchAll")), before + 1);
    display.setLanguage(qm::AppLanguage::de); // unchanged: nothing to read
    EXPECT_EQ(categories.calls.count(QStringLiteral("watchAll")), before + 1);
    ASSERT_EQ(state.categories().size(), 1);
    EXPECT_EQ(state.categoriesForWorkspace(kTeam), state.categories());
    EXPECT_EQ(state.categoriesForWorkspace(QStringLiteral("anything")), state.categories());
}

// Compares the property lists with the typed getters: items are maps looked up by field name.
TEST_F(CatalogStateTest, TheScreensReadTheScopedTagsAndCategoriesAsProperties) {
    categories.seed(qm::CategoryEntity({.id = "c", .name = "Reading", .color = "#ff0000"}), kUser);
    qm::TagCategoryState state(tags, categories, user, *active, *lists);
    QStringList tagIds;
    for (const QVariant& item : state.property("tags").toList())
        tagIds << item.toMap().value(QStringLiteral("id")).toString();
    tagIds.sort();
    EXPECT_EQ(tagIds, idsOf(state.tags()));
    // Without this, two empty lists would satisfy the comparison above.
    EXPECT_FALSE(tagIds.isEmpty());
    const QVariantList shown = state.property("categories").toList();
    ASSERT_EQ(shown.size(), 1);
    const QVariantMap category = shown.first().toMap();
    EXPECT_EQ(category.value(QStringLiteral("name")).toString(), QStringLiteral("Reading"));
    EXPECT_EQ(category.value(QStringLiteral("color")).toString(), QStringLiteral("#ff0000"));
    // The category was seeded without an icon. This holds for an empty value as well as for a
    // missing key, since both convert to an empty string.
    EXPECT_EQ(category.value(QStringLiteral("icon")).toString(), QString());
    EXPECT_FALSE(state.property("tagsFailed").toBool());
}

} // namespace
} // namespace qmtest

#include "detail_and_catalog_state_test.moc"
