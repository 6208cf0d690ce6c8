/*
 * Pins down the small contracts of the domain's value types: which fields decide equality and
 * hashing, how they print, what a copy keeps, and how rows, metadata and wire names are read. The
 * tests are independent of each other and share only a fixed instant and two builders. Many use
 * tables of cases whose name or input is printed on failure. Several rules differ from type to
 * type, above all identity versus field equality and how copyWith treats an omitted field, so a
 * rule seen for one type should not be carried over to another.
 */
#include "domain/argument_error.h"
#include "domain/entities/accept_invite_result.h"
#include "domain/entities/ai_consent_status.h"
#include "domain/entities/api_call_log_entity.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/app_user_identity.h"
#include "domain/entities/category_entity.h"
#include "domain/entities/invite_preview_entity.h"
#include "domain/entities/links_export_app_type.h"
#include "domain/entities/links_export_link_record.h"
#include "domain/entities/links_export_workspace_ref.h"
#include "domain/entities/request_cancel.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/entities/sync_strategy.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/team_invite_entity.h"
#include "domain/entities/team_member_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/entities/user_settings_entity.h"
#include "domain/entities/workspace_entity.h"
#include "domain/usecases/capture_privacy.h"

#include "core/errors/app_exception.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Also passed to fromRow() as the fallback time. It differs from the timestamps in the rows, so a
// result equal to kTime shows that the fallback was used.
const QDateTime kTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

// The owner is fixed; an absent name stands for a workspace without one, which is distinct from an
// empty name.
WorkspaceEntity workspace(const QString& id, const QString& kind, std::optional<QString> name) {
    return WorkspaceEntity({.id = id, .kind = kind, .name = std::move(name), .ownerId = QStringLiteral("u")});
}

// Display name and email are filled in so that the copy test can tell a cleared field from a kept
// one.
TeamMemberEntity member(const QString& workspaceId, const QString& userId, const QString& role = "member") {
    return TeamMemberEntity({.workspaceId = workspaceId,
                             .userId = userId,
                             .role = role,
                             .joinedAt = kTime,
                             .displayName = QStringLiteral("Ada"),
                             .email = QStringLiteral("ada@example.com")});
}

} // namespace

// Each equal pair shares its id and differs in some other field, while the unequal pair shares the
// name and differs in id.
TEST(DomainValuesTest, IdEqualityIgnoresEveryOtherField) {
    EXPECT_EQ(TagEntity({.id = "t", .name = "a"}), TagEntity({.id = "t", .name = "b", .linkCount = 4}));
    EXPECT_NE(TagEntity({.id = "t", .name = "a"}), TagEntity({.id = "u", .name = "a"}));
    // Equal values must hash alike, or QSet and QHash would keep two entries for the same tag.
    EXPECT_EQ(qHash(TagEntity({.id = "t", .name = "a"})), qHash(TagEntity({.id = "t", .name = "b"})));
    EXPECT_EQ(CategoryEntity({.id = "c", .name = "a"}), CategoryEntity({.id = "c", .name = "b"}));
    EXPECT_EQ(workspace("w", "team", "A"), workspace("w", "personal", std::nullopt));
    EXPECT_EQ(ApiCallLogEntity({.id = "1", .state = "ok"}), ApiCallLogEntity({.id = "1", .state = "failed"}));
    EXPECT_EQ(TeamInviteEntity({.id = "i", .uses = 1}), TeamInviteEntity({.id = "i", .uses = 5}));
}

// Pins the exact texts, including the field order.
TEST(DomainValuesTest, TextForms) {
    EXPECT_EQ(TagEntity({.id = "t1", .name = "News"}).toString(),
              QStringLiteral("TagEntity(id: t1, name: News)"));
    EXPECT_EQ(CategoryEntity({.id = "c1", .name = "Science"}).toString(),
              QStringLiteral("CategoryEntity(id: c1, name: Science)"));
    EXPECT_EQ(workspace("w1", "team", "Club").toString(),
              QStringLiteral("WorkspaceEntity(id: w1, kind: team, name: Club)"));
    // An absent name is printed as the word null, not as an empty text.
    EXPECT_EQ(workspace("w1", "personal", std::nullopt).toString(),
              QStringLiteral("WorkspaceEntity(id: w1, kind: personal, name: null)"));
    // A member has no id of its own, so the text shows the workspace and user that identify it
    // together.
    EXPECT_EQ(member("w1", "u1", "owner").toString(),
              QStringLiteral("TeamMemberEntity(workspaceId: w1, userId: u1, role: owner)"));
    EXPECT_EQ(AppUserIdentity({.id = "i1", .provider = "google"}).toString(),
              QStringLiteral("AppUserIdentity(id: i1, provider: google)"));
    EXPECT_EQ(TeamInviteEntity({.id = "i1", .workspaceId = "w1"}).toString(),
              QStringLiteral("TeamInviteEntity(id: i1, workspaceId: w1)"));
    EXPECT_EQ(ApiCallLogEntity({.id = "a", .linkId = "l", .callType = "process", .state = "ok"}).toString(),
              QStringLiteral("ApiCallLogEntity(id: a, linkId: l, callType: process, state: ok)"));
}

// The two predicates are not opposites: matching is exact and case-sensitive, so "Team" and an
// empty kind are neither team nor personal. Code that treats "not team" as personal would misjudge
// such rows.
TEST(DomainValuesTest, WorkspaceKinds) {
    struct Case {
        QString kind;
        bool team;
        bool personal;
    };
    const Case cases[] = {
        {"team", true, false}, {"personal", false, true}, {"Team", false, false}, {"", false, false}};
    for (const Case& c : cases) {
        const WorkspaceEntity w = workspace("w", c.kind, std::nullopt);
        EXPECT_EQ(w.isTeam(), c.team) << c.kind.toStdString();
        EXPECT_EQ(w.isPersonal(), c.personal) << c.kind.toStdString();
    }
}

// A membership is identified by workspace and user together; role takes no part in equality or in
// the hash.
TEST(DomainValuesTest, TeamMemberEqualityAndCopy) {
    EXPECT_EQ(member("w1", "u1", "owner"), member("w1", "u1", "member"));
    EXPECT_NE(member("w1", "u1"), member("w2", "u1")); // the same user in two teams
    EXPECT_EQ(qHash(member("w1", "u1", "owner")), qHash(member("w1", "u1")));

    const TeamMemberEntity original = member("w1", "u1", "owner");
    // A getter that returns nothing clears the field, while a getter left out keeps it. That is
    // how the display name goes and the email stays.
    const TeamMemberEntity cleared = original.copyWith({.displayName = valueGetter<QString>(std::nullopt)});
    EXPECT_EQ(cleared.displayName(), std::nullopt);
    EXPECT_EQ(cleared.email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(cleared.role(), QStringLiteral("owner"));
    EXPECT_EQ(cleared.joinedAt(), kTime);
    // Copying the cleared member again must not bring "Ada" back: without a getter the current
    // value is kept, and here that value is "absent".
    const TeamMemberEntity renamed =
        cleared.copyWith({.email = valueGetter<QString>(QStringLiteral("b@c.d"))});
    EXPECT_EQ(renamed.displayName(), std::nullopt);
    EXPECT_EQ(renamed.email(), QStringLiteral("b@c.d"));
}

// These types compare field by field, so a single differing field makes two records unequal.
TEST(DomainValuesTest, FieldEqualityOfInviteAndExportRecords) {
    const InvitePreviewEntity preview({.teamName = "T", .inviterDisplayName = "Ada", .memberCount = 3});
    EXPECT_EQ(preview, InvitePreviewEntity({.teamName = "T", .inviterDisplayName = "Ada", .memberCount = 3}));
    EXPECT_NE(preview, InvitePreviewEntity({.teamName = "T", .inviterDisplayName = "Ada", .memberCount = 4}));
    // An inviter name that was left out is not equal to one that was given.
    EXPECT_NE(preview, InvitePreviewEntity({.teamName = "T", .memberCount = 3}));

    // The role is not given and becomes "member", so the result equals one that spells the role
    // out.
    const AcceptInviteResult accepted({.workspaceId = "w"});
    EXPECT_EQ(accepted.role(), QStringLiteral("member"));
    EXPECT_EQ(accepted, AcceptInviteResult({.workspaceId = "w", .role = "member"}));
    EXPECT_NE(accepted, AcceptInviteResult({.workspaceId = "w", .alreadyMember = true}));
    EXPECT_EQ(qHash(accepted), qHash(AcceptInviteResult({.workspaceId = "w"})));

    EXPECT_EQ(AppUserIdentity({.id = "1", .provider = "google"}),
              AppUserIdentity({.id = "1", .provider = "google"}));
    // Here the id alone does not decide: the same id under another provider is another identity.
    EXPECT_NE(AppUserIdentity({.id = "1", .provider = "google"}),
              AppUserIdentity({.id = "1", .provider = "apple"}));

    EXPECT_EQ(LinksExportWorkspaceRef("w", "A"), LinksExportWorkspaceRef("w", "A"));
    EXPECT_NE(LinksExportWorkspaceRef("w", "A"), LinksExportWorkspaceRef("w", "B"));

    // The same instant written in another zone is the same record.
    const LinksExportLinkRecord record({.url = "u", .title = "t", .createdAt = kTime, .updatedAt = kTime});
    // Nine hours east, 12:00 UTC reads 21:00 on the same day. QDateTime compares instants, so the
    // two records are equal.
    const QDateTime elsewhere = kTime.toTimeZone(QTimeZone(3600 * 9));
    const LinksExportLinkRecord same(
        {.url = "u", .title = "t", .createdAt = elsewhere, .updatedAt = elsewhere});
    EXPECT_EQ(record, same);
    // The hash has to follow the instant as well; one built from the local clock reading would
    // differ for two equal records.
    EXPECT_EQ(qHash(record), qHash(same));
    // An empty hash that is present differs from an absent one, so the field must not be flattened
    // to an empty text when comparing.
    EXPECT_NE(
        record,
        LinksExportLinkRecord(
            {.url = "u", .title = "t", .createdAt = kTime, .updatedAt = kTime, .contentHash = QString()}));
}

// Here copyWith takes plain values, not getters; a field that the update leaves out keeps its old
// value.
TEST(DomainValuesTest, TeamInviteCopyReplacesGivenFields) {
    const TeamInviteEntity invite({.id = "i",
                                   .workspaceId = "w",
                                   .token = "tok",
                                   .maxUses = 20,
                                   .expiresAt = kTime,
                                   .createdAt = kTime});
    const TeamInviteEntity copy = invite.copyWith({.uses = 3, .revokedAt = kTime.addDays(1)});
    EXPECT_EQ(copy.uses(), 3);
    EXPECT_EQ(copy.revokedAt(), kTime.addDays(1));
    EXPECT_EQ(copy.token(), QStringLiteral("tok"));
    EXPECT_EQ(copy.maxUses(), 20);
    EXPECT_EQ(copy.workspaceId(), QStringLiteral("w"));
}

// The candidates are tried in the order display_name, full_name, name, and the first that is a
// text and not blank after trimming wins.
TEST(DomainValuesTest, UserDisplayNameFromMetadata) {
    struct Case {
        const char* name;
        QVariantMap metadata;
        std::optional<QString> expected;
    };
    // In the first case "   " trims to nothing and is passed over, then "  Ada Lovelace " gives
    // "Ada Lovelace" and name is not used. Trimming also takes off the byte order mark U+FEFF,
    // which QString::trimmed() leaves in place. The number 42 is skipped and not turned into "42".
    const Case cases[] = {
        {"blank display name, full name used",
         {{"display_name", "   "}, {"full_name", "  Ada Lovelace "}, {"name", "ada"}},
         QStringLiteral("Ada Lovelace")},
        {"display name first", {{"display_name", "Ada"}, {"full_name", "Other"}}, QStringLiteral("Ada")},
        {"name as the last resort", {{"name", "\ufeffada\n"}}, QStringLiteral("ada")},
        {"entries that are not texts", {{"display_name", 42}, {"full_name", QVariant()}}, std::nullopt},
        {"none of the keys", {{"avatar_url", "https://a"}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserEntity::displayNameFromMetadata(c.metadata), c.expected) << c.name;

    const UserEntity user =
        UserEntity::fromAccount("u1", QStringLiteral("a@b.c"), {{"avatar_url", "https://a/x.png"}});
    EXPECT_EQ(user.avatarUrl(), QStringLiteral("https://a/x.png"));
    EXPECT_FALSE(user.isGuest());
    // Only the id is set here, so this fixed id is enough to make the user a guest.
    EXPECT_TRUE(UserEntity({.id = "00000000-0000-4000-a000-000000000001"}).isGuest());
}

// A row may hold nothing but the user id. The two privacy defaults differ: files start private,
// links do not. The missing updated_at takes the time passed in.
TEST(DomainValuesTest, SettingsRowWithoutOptionalKeysTakesTheDefaults) {
    const UserSettingsEntity settings = UserSettingsEntity::fromRow({{"user_id", "u1"}}, kTime);
    EXPECT_EQ(settings.userId(), QStringLiteral("u1"));
    EXPECT_EQ(settings.themeMode(), QStringLiteral("system"));
    EXPECT_EQ(settings.viewMode(), QStringLiteral("normal"));
    EXPECT_EQ(settings.language(), QStringLiteral("system"));
    EXPECT_TRUE(settings.autoSyncEnabled());
    EXPECT_TRUE(settings.autoProcessEnabled());
    EXPECT_TRUE(settings.defaultFilesPrivate());
    EXPECT_FALSE(settings.defaultLinksPrivate());
    EXPECT_FALSE(settings.processPrivateEnabled());
    EXPECT_EQ(settings.listTextMode(), QStringLiteral("original"));
    EXPECT_EQ(settings.updatedAt(), kTime);

    // The user id is the one key shown here without a default; a row lacking it is rejected even
    // though it holds a usable setting.
    EXPECT_THROW(UserSettingsEntity::fromRow({{"theme_mode", "dark"}}, kTime), ValidationException);
}

// The column may arrive as text or as a date-time. What cannot be read gives the fallback time and
// no error.
TEST(DomainValuesTest, SettingsUpdatedAtForms) {
    // The 250 milliseconds reveal a parser that cuts the time to whole seconds.
    const QDateTime stored(QDate(2025, 5, 1), QTime(8, 30, 15, 250), Qt::UTC);
    struct Case {
        const char* name;
        QVariant value;
        QDateTime expected;
    };
    // In the second case 10:30:15.250 at +02:00 is two hours ahead of UTC, which gives
    // 08:30:15.250 and so the same instant.
    const Case cases[] = {
        {"ISO text", QStringLiteral("2025-05-01T08:30:15.250Z"), stored},
        {"ISO text with an offset", QStringLiteral("2025-05-01T10:30:15.250+02:00"), stored},
        {"date-time", stored, stored},
        {"unreadable text", QStringLiteral("yesterday"), kTime},
        {"null", QVariant(), kTime},
    };
    for (const Case& c : cases) {
        const auto settings =
            UserSettingsEntity::fromRow({{"user_id", "u1"}, {"updated_at", c.value}}, kTime);
        EXPECT_EQ(settings.updatedAt(), c.expected) << c.name;
        // Checked separately because QDateTime equality compares instants and would accept a value
        // still held in another zone.
        EXPECT_EQ(settings.updatedAt().timeSpec(), Qt::UTC) << c.name;
    }
}

// Each setting differs from its default, so a key forgotten on reading would come back as the
// default and break the comparison. Comparing whole maps also catches a key that is lost or added
// on writing, and the time must return as the same text, with milliseconds and Z.
TEST(DomainValuesTest, SettingsRowRoundTrip) {
    const QVariantMap row{{"user_id", "u1"},
                          {"theme_mode", "dark"},
                          {"view_mode", "compact"},
                          {"language", "zh_HK"},
                          {"auto_sync_enabled", false},
                          {"auto_process_enabled", false},
                          {"default_files_private", false},
                          {"default_links_private", true},
                          {"process_private_enabled", true},
                          {"list_text_mode", "translated"},
                          {"updated_at", "2025-05-01T08:30:15.250Z"}};
    EXPECT_EQ(UserSettingsEntity::fromRow(row, kTime).toRow(), row);
}

// The printed form puts the type name before the value, whereas the lookup by name expects the
// bare value name.
TEST(DomainValuesTest, EnumerationTextForms) {
    EXPECT_EQ(toString(AiConsentStatus::granted), QStringLiteral("AiConsentStatus.granted"));
    EXPECT_EQ(toString(AiConsentStatus::notAsked), QStringLiteral("AiConsentStatus.notAsked"));
    EXPECT_EQ(toString(AppOAuthProvider::github), QStringLiteral("AppOAuthProvider.github"));
    EXPECT_EQ(toString(SyncStrategy::overwriteLocal), QStringLiteral("SyncStrategy.overwriteLocal"));
    EXPECT_EQ(toString(LinksExportAppType::extension), QStringLiteral("LinksExportAppType.extension"));
    EXPECT_EQ(appOAuthProviderFromName(QStringLiteral("apple")), AppOAuthProvider::apple);
    // An unknown provider name gives no value, unlike an unknown export app type, which throws.
    EXPECT_EQ(appOAuthProviderFromName(QStringLiteral("facebook")), std::nullopt);
}

// Wire names match case-sensitively, so "Mobile" is refused although "mobile" is known.
TEST(DomainValuesTest, ExportAppTypeFromWire) {
    EXPECT_EQ(linksExportAppTypeFromWire(QStringLiteral("web")), LinksExportAppType::web);
    EXPECT_EQ(linksExportAppTypeFromWire(QStringLiteral("mobile")), LinksExportAppType::mobile);
    // A try block is used because the content of the error is checked too: it names the wire field
    // and carries the rejected text unchanged.
    try {
        linksExportAppTypeFromWire(QStringLiteral("Mobile"));
        FAIL() << "expected an ArgumentError";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("app_type"));
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported app_type"));
        EXPECT_EQ(e.invalidValue(), QStringLiteral("Mobile"));
    }
}

// The order of cancel() and bind() must not matter, since a request may be cancelled before there
// is anything to abort.
TEST(DomainValuesTest, RequestCancelRunsTheActionWhicheverComesFirst) {
    int runs = 0;
    RequestCancel cancelFirst;
    // With no action bound, the cancellation is only remembered; the bind() that follows runs its
    // action at once, taking the count from 0 to 1.
    cancelFirst.cancel();
    EXPECT_EQ(runs, 0);
    cancelFirst.bind([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(cancelFirst.isCancelled());

    // Both objects count into the same variable, so the numbers go on from 1: binding adds nothing
    // and the first cancel() makes it 2.
    RequestCancel bindFirst;
    bindFirst.bind([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(bindFirst.isCancelled());
    bindFirst.cancel();
    EXPECT_EQ(runs, 2);
    // A second cancel() runs the action again, so a bound action must tolerate being called more
    // than once.
    bindFirst.cancel();
    EXPECT_EQ(runs, 3);
}

// Follows one status through three stages: untouched, running with its fields filled, then updated
// twice.
TEST(DomainValuesTest, SyncStatusUpdates) {
    const SyncStatusEntity initial;
    EXPECT_FALSE(initial.isSyncing());
    EXPECT_EQ(initial.lastSyncAt(), std::nullopt);
    EXPECT_EQ(initial.syncFailedPhases(), std::nullopt);

    // Filling the optional fields first makes it visible which of them the next update keeps and
    // which it drops.
    const SyncStatusEntity running = initial.copyWith({.isSyncing = true,
                                                       .lastSyncAt = kTime,
                                                       .lastSyncKind = SyncStatusEntity::kKindFull,
                                                       .currentPhase = QStringLiteral("links"),
                                                       .progress = 0.5,
                                                       .errorMessage = QStringLiteral("old error"),
                                                       .syncFailedPhases = QStringList{"workspace:w1"}});
    // Kept unless given: running flag, times, kind, error, failed phases; phase and progress are the
    // update's.
    const SyncStatusEntity next = running.copyWith({.currentPhase = QStringLiteral("tags")});
    EXPECT_TRUE(next.isSyncing());
    EXPECT_EQ(next.lastSyncAt(), kTime);
    EXPECT_EQ(next.lastSyncKind(), QStringLiteral("full"));
    EXPECT_EQ(next.errorMessage(), QStringLiteral("old error"));
    EXPECT_EQ(next.syncFailedPhases(), QStringList{"workspace:w1"});
    EXPECT_EQ(next.currentPhase(), QStringLiteral("tags"));
    // The 0.5 is gone because the update gave no progress; a caller who wants to keep it must pass
    // it again.
    EXPECT_EQ(next.progress(), std::nullopt);

    // Leaving out the error or the failed phases keeps them, so removing them takes explicit
    // flags. The phase "tags" needs no flag: it disappears because this update does not name one.
    const SyncStatusEntity cleared =
        next.copyWith({.isSyncing = false, .clearErrorMessage = true, .clearSyncFailedPhases = true});
    EXPECT_FALSE(cleared.isSyncing());
    EXPECT_EQ(cleared.errorMessage(), std::nullopt);
    EXPECT_EQ(cleared.syncFailedPhases(), std::nullopt);
    EXPECT_EQ(cleared.currentPhase(), std::nullopt);
    EXPECT_EQ(cleared.lastSyncAt(), kTime);
}

// The two flags after the source type are the user's defaults for files and for links, in that
// order. Matching is exact, so "Image" and an empty type fall to the links default.
TEST(DomainValuesTest, CapturePrivacy) {
    struct Case {
        QString sourceType;
        bool expected;
    };
    // Files default private, links default public: the answer tells which default was taken.
    const Case cases[] = {
        {"document_pdf", true},
        {"document_text", true},
        {"document_markdown", true},
        {"image", true},
        {"website", false},
        {"clipboard", false},
        {"Image", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CapturePrivacy::initialIsPrivateFor(c.sourceType, true, false), c.expected)
            << c.sourceType.toStdString();
    // With the defaults swapped the answers swap too, which shows that the setting is returned and
    // not a fixed answer for each type.
    EXPECT_FALSE(CapturePrivacy::initialIsPrivateFor("image", false, true));
    EXPECT_TRUE(CapturePrivacy::initialIsPrivateFor("website", false, true));
}
