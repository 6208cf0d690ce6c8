/*
 * Runs tag and category resolution against in-memory repositories and checks both the ids that
 * come back and what the repository holds afterwards. A tag test seeds the fake, passes names
 * through resolve() or the resolver itself, and then reads the stored tags or the log of calls.
 * Failures and competing writers are set up through failNext and the beforeSave hook, which must
 * be in place before the task is run. The category tests build their own fake, since choosing a
 * category reads existing ones and creates nothing.
 */
#include "domain/usecases/tag_category_resolution.h"

#include "support/run_task.h"
#include "fakes/fake_category_repository.h"
#include "fakes/fake_tag_repository.h"
#include "support/fake_clock.h"

#include "core/errors/app_exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qm;
using qmtest::FakeCategoryRepository;
using qmtest::FakeTagRepository;

namespace {

const QString kUser = QStringLiteral("user-1");
const QString kTeam = QStringLiteral("team-1");
const QString kOtherTeam = QStringLiteral("team-2");

// A workspaceId of std::nullopt makes a tag that belongs to the user but to no workspace, which is
// a different scope from any team.
TagEntity tag(const QString& id, const QString& name, std::optional<QString> workspaceId,
              const QString& userId = kUser) {
    return TagEntity({.id = id, .userId = userId, .name = name, .workspaceId = std::move(workspaceId)});
}

class TagResolutionTest : public ::testing::Test {
protected:
    // Works on the fixture's own tags and clock, so a test has to seed or arm the fake before
    // calling it. The task has finished when this returns, and an exception from the resolver
    // comes out here.
    QStringList resolve(QStringList names, std::optional<QString> workspaceId,
                        bool includeNullWorkspace = false) {
        return qmtest::runTask(resolveOrCreateTagIds(std::move(names), tags, kUser, std::move(workspaceId),
                                                       includeNullWorkspace, clock));
    }

    // The tags that the resolution created (not seeded).
    QList<TagEntity> createdTags(const QSet<QString>& seededIds) const {
        // New tags get ids that a test cannot know beforehand, so they are found by exclusion. A
        // seeded id left out of seededIds would be counted as created.
        QList<TagEntity> created;
        for (const auto& stored : tags.storedTags()) {
            if (!seededIds.contains(stored.tag.id()))
                created.append(stored.tag);
        }
        return created;
    }

    FakeTagRepository tags;
    qmtest::FakeClock clock;
};

} // namespace

TEST_F(TagResolutionTest, ReusesMatchesSkipsBlanksAndDuplicatesAndCreatesTheRest) {
    tags.seed(tag(QStringLiteral("news"), QStringLiteral("News"), kTeam));

    // Five names give two ids. "  News \t" is trimmed and matches the seeded tag, "news" folds to
    // the same tag and adds no second id, the null string and the lone U+FEFF count as blank, and
    // " Tech " is left to be created.
    const QStringList ids = resolve({QStringLiteral("  News \t"), QStringLiteral("news"), QString(),
                                     QStringLiteral(" \ufeff"), QStringLiteral(" Tech ")},
                                    kTeam);

    const QList<TagEntity> created = createdTags({QStringLiteral("news")});
    // This has to be an ASSERT, because the next lines call first(), which needs a non-empty list.
    ASSERT_EQ(created.size(), 1);
    // The ids follow the order of the names, with the reused tag first and the new one second.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("news"), created.first().id()}));
    const TagEntity& tech = created.first();
    EXPECT_EQ(tech.name(), QStringLiteral("Tech"));
    EXPECT_EQ(tech.userId(), kUser);
    EXPECT_EQ(tech.workspaceId(), kTeam);
    EXPECT_EQ(tech.createdAt(), clock.now());
    EXPECT_EQ(tech.linkCount(), 0);
    // One save for five names shows that a matched tag is not written again.
    EXPECT_EQ(tags.calls.count(QStringLiteral("save")), 1);
}

TEST_F(TagResolutionTest, ScopeDecidesWhichExistingTagIsReused) {
    struct Case {
        const char* name;
        TagEntity existing;
        std::optional<QString> workspaceId;
        bool includeNullWorkspace;
        bool reused;
    };
    // In a team's scope, a tag without a workspace matches only when the flag is set, and a tag of
    // team-2 does not match even then. With no workspace given, the user is the limit: user-1's
    // tag from team-2 is reused, but the same tag owned by user-2 is not. The last two rows check
    // that the whole name must be equal, since finding the text inside a longer name is not
    // enough.
    const Case cases[] = {
        {"tag without workspace, flag set", tag(QStringLiteral("old"), QStringLiteral("Docs"), std::nullopt),
         kTeam, true, true},
        {"tag without workspace, flag not set",
         tag(QStringLiteral("old"), QStringLiteral("Docs"), std::nullopt), kTeam, false, false},
        {"tag of another workspace", tag(QStringLiteral("old"), QStringLiteral("Docs"), kOtherTeam), kTeam,
         true, false},
        {"no workspace: any of the user's tags",
         tag(QStringLiteral("old"), QStringLiteral("Docs"), kOtherTeam), std::nullopt, false, true},
        {"no workspace: not another user's tag",
         tag(QStringLiteral("old"), QStringLiteral("Docs"), kOtherTeam, QStringLiteral("user-2")),
         std::nullopt, false, false},
        {"name only contains the text", tag(QStringLiteral("old"), QStringLiteral("Docs & more"), kTeam),
         kTeam, false, false},
        {"wildcard characters are literal", tag(QStringLiteral("old"), QStringLiteral("x50%y"), kTeam), kTeam,
         false, false},
    };
    for (const Case& c : cases) {
        // Each case needs an empty repository, or a "docs" created by one case would be matched by
        // a later one.
        FakeTagRepository repository;
        repository.seed(c.existing);
        // Looking up "docs" against a stored "Docs" makes each reuse depend on case folding as
        // well as on scope. "50%" is contained in "x50%y" but is not equal to it, so a new tag is
        // expected.
        const QString name =
            c.existing.name().contains(u'%') ? QStringLiteral("50%") : QStringLiteral("docs");

        const QStringList ids = qmtest::runTask(
            resolveOrCreateTagIds({name}, repository, kUser, c.workspaceId, c.includeNullWorkspace, clock));

        ASSERT_EQ(ids.size(), 1) << c.name;
        // A created tag has some other id, so comparing with the seeded "old" is enough to tell
        // reuse from creation.
        EXPECT_EQ(ids.first() == QStringLiteral("old"), c.reused) << c.name;
        if (!c.reused) {
            const auto created = repository.storedTag(ids.first());
            ASSERT_TRUE(created) << c.name;
            // The new tag keeps the spelling that was asked for, "docs" and not "Docs", and takes
            // the requested workspace, including none at all.
            EXPECT_EQ(created->tag.name(), name) << c.name;
            EXPECT_EQ(created->tag.workspaceId(), c.workspaceId) << c.name;
        }
    }
}

TEST_F(TagResolutionTest, ADeletedTagOfTheSameNameInTheWorkspaceIsRevived) {
    tags.seed(tag(QStringLiteral("gone"), QStringLiteral("Archive"), kTeam), /*deleted=*/true);

    const QStringList ids = resolve({QStringLiteral("Archive")}, kTeam);

    // The old id comes back and the store still holds a single tag, so saving brought the deleted
    // row back instead of adding a second "Archive" beside it.
    EXPECT_EQ(ids, QStringList{QStringLiteral("gone")});
    ASSERT_EQ(tags.storedTags().size(), 1);
    EXPECT_FALSE(tags.storedTags().first().deleted);
}

TEST_F(TagResolutionTest, ALostRaceOnTheUniqueKeyTakesTheWinnersTag) {
    // Plays the part of another writer. The hook runs after the search has found nothing and
    // before the save takes effect, so the save meets a "Race" that already exists in the team.
    // The resolver must then search again and return the winner's id without the caller seeing a
    // failure.
    tags.beforeSave = [this] {
        tags.beforeSave = {};
        tags.seed(tag(QStringLiteral("winner"), QStringLiteral("Race"), kTeam));
    };

    EXPECT_EQ(resolve({QStringLiteral("Race")}, kTeam), QStringList{QStringLiteral("winner")});
}

TEST_F(TagResolutionTest, ALostRaceTakesTheTagOfExactlyThatNameInTheWorkspace) {
    // The repeated search also finds "RACE" without a workspace, which sorts first; the unique key
    // refused a second "Race" of the team, so that is the tag to take.
    tags.beforeSave = [this] {
        tags.beforeSave = {};
        tags.seed(tag(QStringLiteral("legacy"), QStringLiteral("RACE"), std::nullopt));
        tags.seed(tag(QStringLiteral("winner"), QStringLiteral("Race"), kTeam));
    };

    // The flag must be true here. With false, the repeated search would leave out "legacy", and
    // the test could no longer tell an exact match from one that ignores case.
    EXPECT_EQ(resolve({QStringLiteral("Race")}, kTeam, /*includeNullWorkspace=*/true),
              QStringList{QStringLiteral("winner")});
}

TEST_F(TagResolutionTest, SaveFailuresPropagateAndEarlierTagsStay) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
    };
    // Both failures have the same outer type and message. Only the nested cause, with its UNIQUE
    // constraint text, marks the first one as a lost race worth another search.
    const Case cases[] = {
        {"unique violation that the repeated match cannot explain",
         std::make_exception_ptr(
             DatabaseException(QStringLiteral("Failed to save tag"),
                               std::make_exception_ptr(std::runtime_error(
                                   "UNIQUE constraint failed: tags.workspace_id, tags.name"))))},
        {"any other failure",
         std::make_exception_ptr(DatabaseException(QStringLiteral("Failed to save tag")))},
    };
    for (const Case& c : cases) {
        FakeTagRepository repository;
        int saves = 0;
        repository.beforeSave = [&] {
            if (++saves == 2)
                repository.failures.failNext(QStringLiteral("save"), c.failure);
        };
        // The failure is armed during the second save, so it hits the third name's save.
        EXPECT_THROW(qmtest::runTask(resolveOrCreateTagIds(
                         {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, repository,
                         kUser, kTeam, false, clock)),
                     DatabaseException)
            << c.name;
        // "One" and "Two" stay stored: names are saved one after another, and a later failure does
        // not undo the earlier saves.
        EXPECT_EQ(repository.storedTags().size(), 2) << c.name;
        // One search per name makes three. The unique violation adds a repeated search, which
        // finds no "Three", so the failure is passed on after four. Any other failure is passed on
        // at once, without that search.
        EXPECT_EQ(repository.calls.count(QStringLiteral("searchTags")),
                  std::string(c.name).starts_with("unique") ? 4 : 3)
            << c.name;
    }
}

TEST_F(TagResolutionTest, ASearchFailurePropagates) {
    tags.failures.failNext(QStringLiteral("searchTags"), std::make_exception_ptr(DatabaseException(
                                                             QStringLiteral("Failed to search tags"))));
    EXPECT_THROW(resolve({QStringLiteral("Any")}, kTeam), DatabaseException);
    // Without a search result the resolver cannot know whether "Any" already exists, so it must
    // stop before saving.
    EXPECT_FALSE(tags.calls.contains(QStringLiteral("save")));
}

TEST(TagResolutionHelpersTest, IncludeLegacyNullTags) {
    struct Case {
        std::optional<QString> workspaceId;
        bool expected;
    };
    // No workspace, an empty id and the user's own id all stand for the personal scope, where tags
    // without a workspace belong. A team id does not.
    const Case cases[] = {{std::nullopt, true}, {QString(), true}, {kUser, true}, {kTeam, false}};
    for (const Case& c : cases)
        EXPECT_EQ(includeLegacyNullTags(c.workspaceId, kUser), c.expected)
            << c.workspaceId.value_or("(none)").toStdString();
}

TEST(TagResolutionHelpersTest, UnionLinkTagIds) {
    // The first list keeps its order and the second adds only what is new, so "b" appears once and
    // the empty id is dropped. The next line shows that repeats within one list are removed too.
    EXPECT_EQ(unionLinkTagIds({"a", "b"}, {"b", "c", ""}), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(unionLinkTagIds({"", "a", "a"}, {}), QStringList{"a"});
    EXPECT_EQ(unionLinkTagIds({"A"}, {"a"}), (QStringList{"A", "a"})); // exact text comparison
}

namespace {

// There is no owner here, because the category tests give the user separately when they seed the
// repository.
CategoryEntity category(const QString& id, const QString& name, int linkCount,
                        std::optional<QString> workspaceId = std::nullopt) {
    return CategoryEntity(
        {.id = id, .workspaceId = std::move(workspaceId), .name = name, .linkCount = linkCount});
}

} // namespace

TEST(CategoryResolutionTest, MatchCategoryInWorkspace) {
    // The team's category has the most links, so it would stand out if workspace categories took
    // part. The other two both equal "science" once trimmed and folded, and the one with 3 links
    // is expected over the one with 1.
    const QList<CategoryEntity> categories{
        category(QStringLiteral("team"), QStringLiteral("Science"), 9, kTeam),
        category(QStringLiteral("sci"), QStringLiteral(" science "), 3),
        category(QStringLiteral("sci2"), QStringLiteral("SCIENCE"), 1),
    };
    struct Case {
        QString name;
        std::optional<QString> expectedId;
    };
    const Case cases[] = {
        {QStringLiteral("  Science\n"), QStringLiteral("sci")}, // the workspace category is never matched
        {QStringLiteral("sciences"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto match = matchCategoryInWorkspace(categories, c.name);
        // Comparing optional ids lets one check cover both a match and the absence of one.
        EXPECT_EQ(match ? std::optional<QString>(match->id()) : std::nullopt, c.expectedId)
            << c.name.toStdString();
    }
}

TEST(CategoryResolutionTest, ResolveEnrichmentCategoryId) {
    FakeCategoryRepository categories;
    categories.seed(category(QStringLiteral("known"), QStringLiteral("Known"), 0), kUser);
    categories.seed(category(QStringLiteral("deleted"), QStringLiteral("Old"), 0), kUser, /*deleted=*/true);
    // "few" is seeded before "many" under the same folded name, so expecting "many" shows that the
    // first one seeded does not simply win. The team category below, with 50 links, must still be
    // passed over.
    categories.seed(category(QStringLiteral("few"), QStringLiteral("science"), 1), kUser);
    categories.seed(category(QStringLiteral("many"), QStringLiteral("Science"), 5), kUser);
    categories.seed(category(QStringLiteral("team"), QStringLiteral("Science"), 50, kTeam), kUser);
    categories.seed(category(QStringLiteral("theirs"), QStringLiteral("Theirs"), 0),
                    QStringLiteral("user-2"));

    struct Case {
        const char* name;
        std::optional<QString> suggestedName;
        std::optional<QString> suggestedId;
        std::optional<QString> expected;
    };
    // The id is looked up first, and the name is used when the id is empty or unknown. An id
    // counts as known only for its owner, so "theirs" of user-2 gives nothing, while the user's
    // own deleted category is still accepted by id.
    const Case cases[] = {
        {"known id, returned unchanged", std::nullopt, QStringLiteral("known"), QStringLiteral("known")},
        {"deleted category of the user still counts", std::nullopt, QStringLiteral("deleted"),
         QStringLiteral("deleted")},
        {"unknown id falls back to the name", QStringLiteral("  Science "), QStringLiteral("nope"),
         QStringLiteral("many")},
        {"another user's id is unknown", std::nullopt, QStringLiteral("theirs"), std::nullopt},
        {"empty id, name matches", QStringLiteral("science"), QString(), QStringLiteral("many")},
        {"name without a match", QStringLiteral("Art"), std::nullopt, std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"empty name", QString(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            qmtest::runTask(resolveEnrichmentCategoryId(categories, c.suggestedName, c.suggestedId, kUser)),
            c.expected)
            << c.name;
    }
}

TEST(CategoryResolutionTest, LookupFailuresPropagate) {
    FakeCategoryRepository categories;
    // A failed lookup is not the same as an unknown id. The error must reach the caller even
    // though a name is also given that could have been tried next.
    categories.failures.failNext(
        QStringLiteral("getById"),
        std::make_exception_ptr(DatabaseException(QStringLiteral("Failed to get category by id"))));
    EXPECT_THROW(qmtest::runTask(resolveEnrichmentCategoryId(categories, QStringLiteral("Science"),
                                                               QStringLiteral("id"), kUser)),
                 DatabaseException);

    // Matching by name reads the categories through watchAll, so this arms the second source of
    // failure. Calling resolveExistingCategoryId directly leaves the id lookup out.
    categories.failures.failNext(QStringLiteral("watchAll"), std::make_exception_ptr(DatabaseException(
                                                                 QStringLiteral("Failed to watch"))));
    EXPECT_THROW(qmtest::runTask(resolveExistingCategoryId(categories, QStringLiteral("Science"), kUser)),
                 DatabaseException);
}
