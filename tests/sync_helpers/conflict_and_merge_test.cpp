/*
 * Pins down the pure decision rules of sync, with no database or server: which side wins a
 * conflict, how two records of the same link are merged, and which server results of AI processing
 * may be laid over a local record. Inputs are small JSON maps, so the tests also fix how loosely
 * typed values such as text flags, numeric times and fractional versions are read. Conflict
 * resolution picks one whole record, whereas the duplicate merge and the AI overlay combine fields
 * from both sides.
 */
#include "data/sync/ai_processing_authority.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/link_duplicate_merge.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

namespace {
// QJsonObject keeps its keys sorted by name, so the order written in a literal does not reach the
// map. Text that fails to parse gives an empty object and no error, so a typo in a literal shows
// up as missing fields.
OrderedJsonObject map(const char* json) {
    return OrderedJsonObject(QJsonDocument::fromJson(json).object());
}
// The cursor for the incremental cases. One case has a local time of exactly this instant and
// loses, so the comparison is a strict "after".
const QDateTime kSince(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC);
// Stands for the cursor of a full sync. A local time of 1000 ms is after it, while an unreadable
// time is read as this very instant and so is not.
const QDateTime kEpoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
} // namespace

// Two rules decide. A local delete wins when its version is at least equal, whatever its time;
// otherwise the local record needs both a higher version and a change after the cursor. A version
// that is missing or text reads 1, so local 2 beats a server "9", and 3.9 is cut to 3, which ties
// with 3 and goes to the server.
TEST(ConflictResolver, DecisionTable) {
    struct Case {
        const char* name;
        const char* local;
        const char* remote;
        QDateTime since;
        ConflictWinner winner;
    };
    const Case cases[] = {
        {"higher local version changed after since", R"({"version":3,"updated_at":"2026-01-11T00:00:00Z"})",
         R"({"version":2})", kSince, ConflictWinner::local},
        {"equal versions go to the server", R"({"version":2,"updated_at":"2026-01-11T00:00:00Z"})",
         R"({"version":2})", kSince, ConflictWinner::remote},
        {"local change not after since", R"({"version":5,"updated_at":"2026-01-10T12:00:00Z"})",
         R"({"version":1})", kSince, ConflictWinner::remote},
        {"local delete with equal version",
         R"({"version":2,"is_deleted":1,"updated_at":"2026-01-01T00:00:00Z"})",
         R"({"version":2,"is_deleted":false})", kSince, ConflictWinner::local},
        {"local delete with lower version falls to the version rule",
         R"({"version":1,"is_deleted":1,"updated_at":"2026-01-11T00:00:00Z"})", R"({"version":2})", kSince,
         ConflictWinner::remote},
        {"remote delete as text TRUE", R"({"version":4,"updated_at":"2026-01-11T00:00:00Z"})",
         R"({"version":4,"is_deleted":"TRUE"})", kSince, ConflictWinner::remote},
        {"remote version as text reads 1", R"({"version":2,"updated_at":"2026-01-11T00:00:00Z"})",
         R"({"version":"9"})", kSince, ConflictWinner::local},
        {"full sync: higher version after the epoch", R"({"version":2,"updated_at":1000})",
         R"({"version":1})", kEpoch, ConflictWinner::local},
        {"full sync: unreadable local time is the epoch", R"({"version":2,"updated_at":"soon"})",
         R"({"version":1})", kEpoch, ConflictWinner::remote},
        {"missing versions read 1 each", R"({"updated_at":"2026-01-11T00:00:00Z"})", R"({})", kSince,
         ConflictWinner::remote},
        {"fractional version truncated", R"({"version":3.9,"updated_at":"2026-01-11T00:00:00Z"})",
         R"({"version":3})", kSince, ConflictWinner::remote},
    };
    const ConflictResolver resolver;
    for (const Case& c : cases) {
        const OrderedJsonObject local = map(c.local);
        const OrderedJsonObject remote = map(c.remote);
        const ConflictResolution resolution = resolver.resolveConflict(local, remote, c.since);
        EXPECT_EQ(resolution.winner, c.winner) << c.name;
        // The winner fixes the other two results: a local win means the record has to be pushed, a
        // server win needs no further step, and the data is the winning map as a whole with no
        // fields mixed in.
        EXPECT_EQ(resolution.type, c.winner == ConflictWinner::local ? ConflictResolutionType::push
                                                                     : ConflictResolutionType::autoResolved)
            << c.name;
        EXPECT_EQ(resolution.data, c.winner == ConflictWinner::local ? local : remote) << c.name;
    }
}

// Unlike unreadable text, which falls back to the epoch, a number out of range is an error on the
// local side. The same number in the server's record does not throw.
TEST(ConflictResolver, LocalTimeBeyondRepresentableRangeThrows) {
    const ConflictResolver resolver;
    EXPECT_THROW(resolver.resolveConflict(map(R"({"updated_at":8640000000000001})"), map("{}"), kSince),
                 std::out_of_range);
    EXPECT_NO_THROW(resolver.resolveConflict(map("{}"), map(R"({"updated_at":8640000000000001})"), kSince));
}

// The server's record is the base and a local value has to earn its place. Text and category
// follow the later updated_at when both sides have one, with ties going to the server; a value on
// one side alone fills the gap. A favourite is kept if either side has it.
TEST(LinkDuplicateMerge, FieldRules) {
    struct Case {
        const char* name;
        const char* local;
        const char* remote;
        const char* key;
        QJsonValue expected;
        // Names the fields in which the result departs from the server's record. "version" comes
        // with any such change, and "updated_at" joins in when the local time is later. An empty
        // list means the server already has the result, so needsPush must be false.
        QStringList mergedFields;
    };
    const Case cases[] = {
        {"blank local title keeps the server's",
         R"({"title":"  ","updated_at":"2026-01-02T00:00:00Z"})",
         R"({"title":"Server","updated_at":"2026-01-02T00:00:00Z"})",
         "title",
         "Server",
         {}},
        {"both titles, local newer",
         R"({"title":"Mine","updated_at":"2026-01-03T00:00:00Z"})",
         R"({"title":"Server","updated_at":"2026-01-02T00:00:00Z"})",
         "title",
         "Mine",
         {"title", "updated_at", "version"}},
        {"both titles, equal times",
         R"({"title":"Mine","updated_at":"2026-01-02T00:00:00Z"})",
         R"({"title":"Server","updated_at":"2026-01-02T00:00:00Z"})",
         "title",
         "Server",
         {}},
        {"server title null, local blank",
         R"({"title":" ","updated_at":"2026-01-02T00:00:00Z"})",
         R"({"title":null,"updated_at":"2026-01-02T00:00:00Z"})",
         "title",
         " ",
         {"title", "version"}},
        {"local favourite",
         R"({"is_favorite":true,"updated_at":"2026-01-02T00:00:00Z"})",
         R"({"is_favorite":false,"updated_at":"2026-01-02T00:00:00Z"})",
         "is_favorite",
         true,
         {"is_favorite", "version"}},
        {"server favourite as 1",
         R"({"is_favorite":false,"updated_at":"2026-01-02T00:00:00Z"})",
         R"({"is_favorite":1,"updated_at":"2026-01-02T00:00:00Z"})",
         "is_favorite",
         true,
         {}},
        {"flag text with a blank is false",
         R"({"is_private":" true","updated_at":"2026-01-02T00:00:00Z"})",
         R"({"is_private":false,"updated_at":"2026-01-02T00:00:00Z"})",
         "is_private",
         false,
         {}},
        {"category only local",
         R"({"category_id":"c1","updated_at":"2026-01-02T00:00:00Z"})",
         R"({"category_id":null,"updated_at":"2026-01-02T00:00:00Z"})",
         "category_id",
         "c1",
         {"category_id", "version"}},
        {"categories differ, server newer",
         R"({"category_id":"c1","updated_at":"2026-01-01T00:00:00Z"})",
         R"({"category_id":"c2","updated_at":"2026-01-02T00:00:00Z"})",
         "category_id",
         "c2",
         {}},
    };
    for (const Case& c : cases) {
        // Local goes first and the server's record second; swapping them would turn the tie and
        // gap rules round.
        const LinkDuplicateMergeResult result = mergeDuplicateLinkRecords(map(c.local), map(c.remote));
        EXPECT_EQ(result.merged.value(QString::fromLatin1(c.key)), c.expected) << c.name;
        EXPECT_EQ(result.mergedFields, c.mergedFields) << c.name;
        EXPECT_EQ(result.needsPush, !c.mergedFields.isEmpty()) << c.name;
    }
}

// The titles agree, so they are not listed as merged, yet the later local time still requires a
// push. The local 10:00 at +01:00 is 09:00 UTC, written back with milliseconds and Z. Version 5 is
// one above the local 4, the higher of the two versions.
TEST(LinkDuplicateMerge, LaterLocalCopyOnlyMovesTheTimeAndBumpsTheVersion) {
    const auto result = mergeDuplicateLinkRecords(
        map(R"({"title":"Same","version":4,"updated_at":"2026-01-03T10:00:00+01:00"})"),
        map(R"({"title":"Same","version":2,"updated_at":"2026-01-02T00:00:00Z"})"));
    EXPECT_EQ(result.mergedFields, (QStringList{"updated_at", "version"}));
    EXPECT_TRUE(result.needsPush);
    EXPECT_EQ(result.merged.value(u"version"), 5);
    EXPECT_EQ(result.merged.value(u"updated_at"), "2026-01-03T09:00:00.000Z");
}

// Even with nothing to push, the result is not a plain copy of the server's map: values are
// brought to one type each. The favourite 0 becomes false, the private flag "1" becomes true, and
// the time in milliseconds becomes ISO text in UTC. The id stays the server's "r".
TEST(LinkDuplicateMerge, NothingNewerLocallyLeavesTheServerRecordInCanonicalForm) {
    const OrderedJsonObject remote = map(
        R"({"id":"r","title":"Same","version":"7","is_favorite":0,"is_private":"1","updated_at":1767225600000})");
    const auto result = mergeDuplicateLinkRecords(
        map(R"({"id":"l","title":"Same","updated_at":"2025-12-01T00:00:00Z"})"), remote);
    EXPECT_TRUE(result.mergedFields.isEmpty());
    EXPECT_FALSE(result.needsPush);
    EXPECT_EQ(result.merged.value(u"id"), "r");
    EXPECT_EQ(result.merged.value(u"version"), 1) << "a text version reads 1";
    EXPECT_EQ(result.merged.value(u"is_favorite"), false);
    EXPECT_EQ(result.merged.value(u"is_private"), true);
    EXPECT_EQ(result.merged.value(u"updated_at"), "2026-01-01T00:00:00.000Z");
}

// State names are trimmed and compared without case. An absent state is neither terminal nor
// non-terminal, so one predicate is not the negation of the other. A failed link heals from
// "partial" but not from another "failed", while a pending link does take over a server failure. A
// local "pending_reprocess" blocks the overlay because a new run has been asked for.
TEST(AiProcessingAuthority, StatePredicates) {
    using A = AiProcessingAuthority;
    EXPECT_TRUE(A::isNonTerminalAiProcessingState(QStringLiteral(" Processing ")));
    EXPECT_FALSE(A::isNonTerminalAiProcessingState(std::nullopt));
    EXPECT_FALSE(A::isTerminalAiProcessingState(std::nullopt));
    EXPECT_TRUE(A::isTerminalAiProcessingState(QStringLiteral("NONE")));
    EXPECT_TRUE(A::shouldHealFailedLocalFromRemote(QStringLiteral("failed"), QStringLiteral("partial")));
    EXPECT_FALSE(A::shouldHealFailedLocalFromRemote(QStringLiteral("failed"), QStringLiteral("failed")));
    EXPECT_TRUE(A::shouldOverlayTerminalRemoteAi(QStringLiteral("pending"), QStringLiteral("failed")));
    EXPECT_FALSE(
        A::shouldOverlayTerminalRemoteAi(QStringLiteral("pending_reprocess"), QStringLiteral("completed")));
    EXPECT_FALSE(A::shouldOverlayTerminalRemoteAi(QStringLiteral("completed"), QStringLiteral("completed")));
}

TEST(AiProcessingAuthority, OverlayTakesFinalServerFieldsKeepingLocalEdits) {
    const OrderedJsonObject merged = map(R"({"id":"l","title":"Local title","is_favorite":true,
        "ai_processing_state":"processing","content_language":"de","description":"mine"})");
    const OrderedJsonObject remote = map(R"({"id":"l","title":"Server title","is_favorite":false,
        "ai_processing_state":"completed","ai_tags":"a,b","category_id":null,"description":"server"})");

    // The flag says whether the title is locked by the user, and the third argument is the local
    // processing state. With no lock, the server's title replaces the local one.
    const OrderedJsonObject open = AiProcessingAuthority::overlayTerminalRemoteAiFields(
        merged, false, QStringLiteral("processing"), remote);
    EXPECT_EQ(open.value(u"title"), "Server title");
    EXPECT_EQ(open.value(u"ai_processing_state"), "completed");
    EXPECT_EQ(open.value(u"description"), "server");
    EXPECT_TRUE(open.value(u"category_id").isNull()) << "a null the server sends is taken";
    EXPECT_EQ(open.value(u"content_language"), "de") << "a key the server leaves out stays";
    EXPECT_EQ(open.value(u"is_favorite"), true) << "not an AI field";

    const OrderedJsonObject locked = AiProcessingAuthority::overlayTerminalRemoteAiFields(
        merged, true, QStringLiteral("processing"), remote);
    EXPECT_EQ(locked.value(u"title"), "Local title");

    // The base already says "completed" here, so the expected "pending_reprocess" can come only
    // from the state argument: the other server fields are taken, but the request for a new run is
    // not lost.
    const OrderedJsonObject reprocess = AiProcessingAuthority::overlayTerminalRemoteAiFields(
        remote, false, QStringLiteral("pending_reprocess"), remote);
    EXPECT_EQ(reprocess.value(u"ai_processing_state"), "pending_reprocess");
    EXPECT_EQ(reprocess.value(u"title"), "Server title");

    // A local state that is already final returns the base untouched. The map itself still says
    // "processing", which shows that the argument decides and not the field in the map.
    EXPECT_EQ(AiProcessingAuthority::overlayTerminalRemoteAiFields(merged, false, QStringLiteral("completed"),
                                                                   remote),
              merged);
    // A state that is not text breaks the contract and throws, where other loosely typed values in
    // these tests are converted.
    EXPECT_THROW(AiProcessingAuthority::overlayTerminalRemoteAiFields(
                     merged, false, QStringLiteral("processing"), map(R"({"ai_processing_state":3})")),
                 std::logic_error);
}

// When two links become one, the file of the dropped link moves over only if it would not displace
// another. A kept path that is missing and one that is a null string both count as "no file".
TEST(LinkDuplicateMerge, KeepsTheDroppedFileOnlyWhenTheKeptLinkHasNone) {
    LinkEntry dropped{};
    dropped.localMediaPath = QStringLiteral("media/dropped.jpg");
    struct Case {
        std::optional<QString> kept;
        Value<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, Value<QString>(QStringLiteral("media/dropped.jpg"))},
        {QString(), Value<QString>(QStringLiteral("media/dropped.jpg"))},
        {QStringLiteral("media/kept.jpg"), Value<QString>()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepDroppedDuplicateFile(LinksCompanion{}, dropped, c.kept).localMediaPath, c.expected);
    // With no file on either side the field must stay absent and not become null, so that the
    // update leaves the column alone.
    dropped.localMediaPath.reset();
    EXPECT_TRUE(keepDroppedDuplicateFile(LinksCompanion{}, dropped, std::nullopt).localMediaPath.isAbsent());
}
