/*
 * Checks how LinkEntity is copied, compared and printed, and what it derives for lists and
 * notices. The copy tests start from a link with its fields filled, apply an update through
 * copyWith and look at what was replaced, cleared or kept. The derived getters are tested on a
 * minimal link whose owner and title are fixed and whose workspace, display title or access value
 * varies by case. Optional fields are updated through getters, which is what lets an update tell
 * "leave it" from "remove it".
 */
#include "domain/entities/link_entity.h"

#include <gtest/gtest.h>

#include <concepts>

using namespace qm;

namespace {

// Base for the other timestamps, which are set as offsets from it.
const QDateTime kCreated(QDate(2026, 1, 10), QTime(9, 30), Qt::UTC);

// Fills each field that expectSameFields() compares. The times lie 10 seconds apart, from readAt
// at +10 to lastHealthCheckAt at +50, and the flags are all true, so a field that a copy drops, or
// fills with another field's time, does not go unnoticed.
LinkEntity fullLink() {
    return LinkEntity({
        .id = QStringLiteral("link-1"),
        .userId = QStringLiteral("user-1"),
        .workspaceId = QStringLiteral("team-1"),
        .url = QStringLiteral("https://example.com/a"),
        .title = QStringLiteral("Title"),
        .description = QStringLiteral("Description"),
        .contentSummary = QStringLiteral("Summary"),
        .categoryId = QStringLiteral("cat-1"),
        .sourceType = QStringLiteral("website"),
        .localMediaPath = QStringLiteral("media/a.pdf"),
        .remoteMediaPath = QStringLiteral("remote/a.pdf"),
        .aiTags = QStringLiteral("a,b"),
        .isFavorite = true,
        .isPrivate = true,
        .isRead = true,
        .readAt = kCreated.addSecs(10),
        .syncedAt = kCreated.addSecs(20),
        .createdAt = kCreated,
        .updatedAt = kCreated.addSecs(30),
        .rawInformation = QStringLiteral("raw"),
        .aiProcessingState = QStringLiteral("completed"),
        .aiProcessedAt = kCreated.addSecs(40),
        .aiModelUsed = QStringLiteral("model"),
        .contentHash = QStringLiteral("hash"),
        .lastHealthCheckAt = kCreated.addSecs(50),
        .httpStatusCode = 200,
        .contentFormat = QStringLiteral("markdown"),
        .contentAccess = QStringLiteral("paywall"),
        .tags = {TagEntity({.id = QStringLiteral("tag-1"), .name = QStringLiteral("News")})},
        .extractedUrls = {ExtractedUrlEntity(
            {.id = QStringLiteral("x-1"), .url = QStringLiteral("https://e.org")})},
        .syncBlockedReason = QStringLiteral("blocked"),
        .aiProcessingError = QStringLiteral("retry:network:timeout"),
        .bodyHash = QStringLiteral("body"),
        .contentLanguage = QStringLiteral("en"),
        .displayTitle = QStringLiteral("Titel"),
        .displaySummary = QStringLiteral("Zusammenfassung"),
    });
}

QStringList extractedUrlIds(const LinkEntity& link) {
    QStringList ids;
    for (const auto& entry : link.extractedUrls())
        ids.append(entry.id() + QLatin1Char('=') + entry.url());
    return ids;
}

// Equality is by id only, so field-by-field comparison needs its own check.
void expectSameFields(const LinkEntity& a, const LinkEntity& b) {
    const auto& x = a.fields();
    const auto& y = b.fields();
// A macro is needed because the name serves both as a member to read and as the text shown on
// failure. A field newly added to LinkEntity needs a line here, or a copy could lose it without
// failing a test.
#define QM_EXPECT_FIELD(name) EXPECT_EQ(x.name, y.name) << #name
    QM_EXPECT_FIELD(id);
    QM_EXPECT_FIELD(userId);
    QM_EXPECT_FIELD(workspaceId);
    QM_EXPECT_FIELD(url);
    QM_EXPECT_FIELD(title);
    QM_EXPECT_FIELD(description);
    QM_EXPECT_FIELD(contentSummary);
    QM_EXPECT_FIELD(categoryId);
    QM_EXPECT_FIELD(sourceType);
    QM_EXPECT_FIELD(localMediaPath);
    QM_EXPECT_FIELD(remoteMediaPath);
    QM_EXPECT_FIELD(aiTags);
    QM_EXPECT_FIELD(isFavorite);
    QM_EXPECT_FIELD(isPrivate);
    QM_EXPECT_FIELD(isRead);
    QM_EXPECT_FIELD(readAt);
    QM_EXPECT_FIELD(syncedAt);
    QM_EXPECT_FIELD(createdAt);
    QM_EXPECT_FIELD(updatedAt);
    QM_EXPECT_FIELD(rawInformation);
    QM_EXPECT_FIELD(aiProcessingState);
    QM_EXPECT_FIELD(aiProcessedAt);
    QM_EXPECT_FIELD(aiModelUsed);
    QM_EXPECT_FIELD(contentHash);
    QM_EXPECT_FIELD(lastHealthCheckAt);
    QM_EXPECT_FIELD(httpStatusCode);
    QM_EXPECT_FIELD(contentFormat);
    QM_EXPECT_FIELD(contentAccess);
    QM_EXPECT_FIELD(syncBlockedReason);
    QM_EXPECT_FIELD(aiProcessingError);
    QM_EXPECT_FIELD(bodyHash);
    QM_EXPECT_FIELD(contentLanguage);
    QM_EXPECT_FIELD(displayTitle);
    QM_EXPECT_FIELD(displaySummary);
#undef QM_EXPECT_FIELD
    // The sizes must agree before the loop, which uses the indexes of x.tags for y.tags as well. A
    // failed ASSERT leaves only this helper, which is why it returns void; the calling test goes
    // on.
    ASSERT_EQ(x.tags.size(), y.tags.size());
    // Names are compared because TagEntity equality looks at the id only and would miss a changed
    // name.
    for (qsizetype i = 0; i < x.tags.size(); ++i)
        EXPECT_EQ(x.tags[i].name(), y.tags[i].name());
    EXPECT_EQ(extractedUrlIds(a), extractedUrlIds(b));
}

// The owner id is "owner", so passing the same text as workspace gives a link in the owner's own
// workspace. The title "Own title" is what listTitle() falls back to.
LinkEntity linkWith(std::optional<QString> workspaceId, std::optional<QString> displayTitle = {},
                    std::optional<QString> contentAccess = {}) {
    return LinkEntity({.id = QStringLiteral("l"),
                       .userId = QStringLiteral("owner"),
                       .workspaceId = std::move(workspaceId),
                       .title = QStringLiteral("Own title"),
                       .contentAccess = std::move(contentAccess),
                       .displayTitle = std::move(displayTitle)});
}

} // namespace

// An empty update must carry over everything, including the fields that copyWith offers no way to
// change.
TEST(LinkEntityTest, CopyWithoutArgumentsKeepsEveryField) {
    const LinkEntity link = fullLink();
    expectSameFields(link.copyWith({}), link);
}

// An optional field has three outcomes: no getter keeps it, a getter with a value sets it, and a
// getter returning nothing clears it. A plain optional could not tell the first case from the
// last.
TEST(LinkEntityTest, GetterReturningNothingClearsAndMissingGetterKeeps) {
    const LinkEntity link = fullLink();
    const LinkEntity copy = link.copyWith({.description = valueGetter<QString>(std::nullopt)});
    EXPECT_EQ(copy.description(), std::nullopt);
    EXPECT_EQ(copy.contentSummary(), link.contentSummary());

    // A field that is already absent stays absent when its getter is not given.
    const LinkEntity again = copy.copyWith({.title = QStringLiteral("New")});
    EXPECT_EQ(again.description(), std::nullopt);
    EXPECT_EQ(again.title(), QStringLiteral("New"));
}

// Each update differs from what fullLink() holds, so a field that copyWith ignores fails its
// check. The initializers must stay in the order in which the update type declares its fields, as
// C++ requires for designated initializers.
TEST(LinkEntityTest, EveryChangeableFieldIsReplaced) {
    const QDateTime later = kCreated.addDays(1);
    const LinkEntity copy = fullLink().copyWith({
        .url = valueGetter<QString>(std::nullopt),
        .title = QStringLiteral("T2"),
        .description = valueGetter<QString>(QStringLiteral("D2")),
        .contentSummary = valueGetter<QString>(std::nullopt),
        .categoryId = valueGetter<QString>(QStringLiteral("cat-2")),
        .sourceType = QStringLiteral("image"),
        .localMediaPath = valueGetter<QString>(std::nullopt),
        .aiTags = valueGetter<QString>(QStringLiteral("c")),
        .isFavorite = false,
        .isPrivate = false,
        .isRead = false,
        .readAt = valueGetter<QDateTime>(std::nullopt),
        .syncedAt = valueGetter<QDateTime>(later),
        .updatedAt = later,
        .rawInformation = valueGetter<QString>(std::nullopt),
        .aiProcessingState = QStringLiteral("pending"),
        .aiProcessedAt = valueGetter<QDateTime>(std::nullopt),
        .aiModelUsed = valueGetter<QString>(std::nullopt),
        .contentHash = valueGetter<QString>(QStringLiteral("h2")),
        .contentFormat = valueGetter<QString>(QStringLiteral("plain")),
        .contentAccess = valueGetter<QString>(std::nullopt),
        .extractedUrls = QList<ExtractedUrlEntity>{},
        .aiProcessingError = valueGetter<QString>(std::nullopt),
        .bodyHash = valueGetter<QString>(std::nullopt),
        .contentLanguage = valueGetter<QString>(QStringLiteral("de")),
    });
    EXPECT_EQ(copy.url(), std::nullopt);
    EXPECT_EQ(copy.title(), QStringLiteral("T2"));
    EXPECT_EQ(copy.description(), QStringLiteral("D2"));
    EXPECT_EQ(copy.contentSummary(), std::nullopt);
    EXPECT_EQ(copy.categoryId(), QStringLiteral("cat-2"));
    EXPECT_EQ(copy.sourceType(), QStringLiteral("image"));
    EXPECT_EQ(copy.localMediaPath(), std::nullopt);
    EXPECT_EQ(copy.aiTags(), QStringLiteral("c"));
    // The flags were true; false has to count as a given value and not as "no change".
    EXPECT_FALSE(copy.isFavorite());
    EXPECT_FALSE(copy.isPrivate());
    EXPECT_FALSE(copy.isRead());
    EXPECT_EQ(copy.readAt(), std::nullopt);
    EXPECT_EQ(copy.syncedAt(), later);
    EXPECT_EQ(copy.updatedAt(), later);
    EXPECT_EQ(copy.rawInformation(), std::nullopt);
    EXPECT_EQ(copy.aiProcessingState(), QStringLiteral("pending"));
    EXPECT_EQ(copy.aiProcessedAt(), std::nullopt);
    EXPECT_EQ(copy.aiModelUsed(), std::nullopt);
    EXPECT_EQ(copy.contentHash(), QStringLiteral("h2"));
    EXPECT_EQ(copy.contentFormat(), QStringLiteral("plain"));
    EXPECT_EQ(copy.contentAccess(), std::nullopt);
    // An empty list that is given removes the entries, while a list left out would keep them.
    EXPECT_TRUE(copy.extractedUrls().isEmpty());
    EXPECT_EQ(copy.aiProcessingError(), std::nullopt);
    EXPECT_EQ(copy.bodyHash(), std::nullopt);
    EXPECT_EQ(copy.contentLanguage(), QStringLiteral("de"));
}

// Guards the fields that belong to the link's identity, its tags, or data such as the remote path
// and health check: an unrelated update must not lose them.
TEST(LinkEntityTest, CopyKeepsTheFieldsItCannotChange) {
    const LinkEntity link = fullLink();
    const LinkEntity copy = link.copyWith({.title = QStringLiteral("Changed")});
    EXPECT_EQ(copy.id(), link.id());
    EXPECT_EQ(copy.userId(), link.userId());
    EXPECT_EQ(copy.workspaceId(), link.workspaceId());
    EXPECT_EQ(copy.remoteMediaPath(), link.remoteMediaPath());
    EXPECT_EQ(copy.createdAt(), link.createdAt());
    EXPECT_EQ(copy.lastHealthCheckAt(), link.lastHealthCheckAt());
    EXPECT_EQ(copy.httpStatusCode(), link.httpStatusCode());
    // An ASSERT, because first() on the next line needs an element.
    ASSERT_EQ(copy.tags().size(), 1);
    EXPECT_EQ(copy.tags().first().name(), QStringLiteral("News"));
    EXPECT_EQ(copy.syncBlockedReason(), link.syncBlockedReason());
    // The list overlay of the old title survives a title change.
    EXPECT_EQ(copy.displayTitle(), QStringLiteral("Titel"));
    EXPECT_EQ(copy.displaySummary(), QStringLiteral("Zusammenfassung"));
    // A display title that is not blank wins over the title, so the list goes on showing "Titel"
    // and not "Changed".
    EXPECT_EQ(copy.listTitle(), QStringLiteral("Titel"));
}

// A getter may have side effects, so copyWith must call each one exactly once and in a fixed
// order.
TEST(LinkEntityTest, GettersAreCalledOnceEachInFieldOrder) {
    QStringList order;
    // Builds a getter that notes its name when called. It holds a reference to the local list, so
    // it must not outlive this test.
    auto recording = [&order](const char* name) {
        return [&order, name]() -> std::optional<QString> {
            order.append(QString::fromLatin1(name));
            return QString::fromLatin1(name);
        };
    };
    // A second builder is needed for the other value type. It returns nothing, so getters that
    // clear a field are covered as well.
    auto recordingTime = [&order](const char* name) {
        return [&order, name]() -> std::optional<QDateTime> {
            order.append(QString::fromLatin1(name));
            return std::nullopt;
        };
    };
    // The copy itself is discarded; only the calls made while building it matter.
    fullLink().copyWith({
        .url = recording("url"),
        .description = recording("description"),
        .aiTags = recording("aiTags"),
        .readAt = recordingTime("readAt"),
        .syncedAt = recordingTime("syncedAt"),
        .rawInformation = recording("rawInformation"),
        .contentHash = recording("contentHash"),
        .contentLanguage = recording("contentLanguage"),
    });
    // Comparing the whole list checks order and count at once: a getter called twice would show up
    // as an extra entry, a skipped one as a gap.
    EXPECT_EQ(order, (QStringList{"url", "description", "aiTags", "readAt", "syncedAt", "rawInformation",
                                  "contentHash", "contentLanguage"}));
}

// A changed title leaves two links equal and their hashes alike, so equality cannot be used to
// detect an edit.
TEST(LinkEntityTest, EqualityIsById) {
    const LinkEntity a = fullLink();
    const LinkEntity b = a.copyWith({.title = QStringLiteral("Other")});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Only the id is altered in this copy of the fields, so the inequality can come from nothing
    // else.
    LinkEntity::Fields other = a.fields();
    other.id = QStringLiteral("link-2");
    EXPECT_NE(a, LinkEntity(other));
    // Checked at compile time: comparing a link with an extracted URL, or two extracted URLs with
    // each other, must not compile. Giving ExtractedUrlEntity an equality operator would therefore
    // break the build here.
    static_assert(!std::equality_comparable_with<LinkEntity, ExtractedUrlEntity>);
    static_assert(!std::equality_comparable<ExtractedUrlEntity>);
}

// The title in this text is the link's own; the display title "Titel", which fullLink() also sets,
// is not used.
TEST(LinkEntityTest, TextForm) {
    EXPECT_EQ(fullLink().toString(), QStringLiteral("LinkEntity(id: link-1, title: Title)"));
}

// A link belongs to a team only if its workspace id is present, not empty and different from the
// owner's user id. Here "owner" is the user's own workspace and "team-1" a team.
TEST(LinkEntityTest, IsTeamLink) {
    struct Case {
        std::optional<QString> workspaceId;
        bool expected;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("owner"), false},
        {QStringLiteral("team-1"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkWith(c.workspaceId).isTeamLink(), c.expected)
            << c.workspaceId.value_or("(none)").toStdString();
}

// The display title is used in trimmed form; if it is absent or nothing remains after trimming,
// the link's own title is shown.
TEST(LinkEntityTest, ListTitle) {
    struct Case {
        std::optional<QString> displayTitle;
        QString expected;
    };
    // The third case holds a space, a tab, a no-break space and U+FEFF, and counts as blank.
    // QString::trimmed() would leave U+FEFF and so an invisible title. In the last case "
    // Übersetzt \n" becomes "Übersetzt".
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Own title")},
        {QString(), QStringLiteral("Own title")},
        {QStringLiteral(" \t\u00a0\ufeff "), QStringLiteral("Own title")},
        {QStringLiteral("  Übersetzt \n"), QStringLiteral("Übersetzt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkWith(QStringLiteral("owner"), c.displayTitle).listTitle(), c.expected);
}

// Exactly three access values ask for a notice, and they match case-sensitively. Any other text
// tested here, such as "full" or "Blocked", stays silent, as does an empty or absent value.
TEST(LinkEntityTest, ShowsContentAccessNotice) {
    struct Case {
        std::optional<QString> access;
        bool expected;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {QStringLiteral("paywall"), true},
        {QStringLiteral("blocked"), true},
        {QStringLiteral("unavailable"), true},
        {QStringLiteral("Blocked"), false},
        {QStringLiteral("PAYWALL"), false},
        {QStringLiteral("full"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linkWith(std::nullopt, std::nullopt, c.access).showsContentAccessNotice(), c.expected)
            << c.access.value_or("(none)").toStdString();
    }
}
