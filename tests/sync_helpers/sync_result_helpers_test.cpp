/*
 * Checks the small decisions a sync run is built from, with no database or network: which time
 * becomes the next cursor, which errors mean that access to a workspace is lost, how deep full
 * syncs are nested and what a result records about failed phases. Most checks are tables of inputs
 * and expected answers.
 */
#include "core/errors/quillmere_api_exception.h"
#include "data/sync/full_sync_depth.h"
#include "data/sync/sync_constants.h"
#include "data/sync/sync_result.h"
#include "data/sync/workspace_access_revoked.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qm;

namespace {
QDateTime utc(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2026, 3, 1), QTime(h, m, s, ms), Qt::UTC);
}

// Status and code are both set because detection depends on the pair; the exception pointer keeps
// the concrete type for whoever rethrows it.
std::exception_ptr apiError(int status, const char* code) {
    QuillmereApiException::Fields fields;
    fields.statusCode = status;
    fields.code = QString::fromLatin1(code);
    return std::make_exception_ptr(QuillmereApiException(QStringLiteral("denied"), fields));
}
} // namespace

TEST(SyncConstants, MaxDateTimeTable) {
    const QDateTime early = utc(10, 0, 0);
    const QDateTime late = utc(11, 0, 0);
    // 10:00 UTC written as 11:00 at +01:00. QDateTime compares instants, so the two are equal and
    // the offset alone tells which argument came back.
    const QDateTime sameAsEarlyOtherZone = early.toOffsetFromUtc(3600);
    struct Case {
        std::optional<QDateTime> a, b, expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {early, std::nullopt, early},
        {std::nullopt, late, late},
        {late, early, late},
        {early, late, late},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncConstants::maxDateTime(c.a, c.b), c.expected);
    // Equal instants: the second argument, recognisable by its offset.
    const auto equal = SyncConstants::maxDateTime(early, sameAsEarlyOtherZone);
    ASSERT_TRUE(equal);
    EXPECT_EQ(equal->offsetFromUtc(), 3600);
}

// The cases fit one rule: take the server time, or the run start without one, subtract two
// minutes, then return the latest of that, the newest row and the previous cursor. With the server
// at 12:05 the base is 12:03; a row from 12:04 lifts it to 12:04, a row from 9:00 does not, and a
// previous cursor of 13:00 stays.
TEST(SyncConstants, WatermarkTable) {
    const QDateTime runStart = utc(12, 0, 0);
    const QDateTime server = utc(12, 5, 0);
    struct Case {
        const char* name;
        std::optional<QDateTime> newest, previous, serverTime;
        QDateTime expected;
    };
    const Case cases[] = {
        {"nothing known: run start minus the margin", std::nullopt, std::nullopt, std::nullopt,
         utc(11, 58, 0)},
        {"server time wins over the run start", std::nullopt, std::nullopt, server, utc(12, 3, 0)},
        {"a newer remote row", utc(12, 4, 0), std::nullopt, server, utc(12, 4, 0)},
        {"an older remote row", utc(9, 0, 0), std::nullopt, server, utc(12, 3, 0)},
        {"the cursor never goes back", utc(9, 0, 0), utc(13, 0, 0), server, utc(13, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncConstants::syncCursorWatermark(c.newest, c.previous, c.serverTime, runStart),
                  c.expected)
            << c.name;
}

// An API error counts as a revocation when status 403 and the revocation code come together;
// either one alone is not enough. An empty exception pointer must answer false, since rethrowing
// it to look inside would be undefined behaviour.
TEST(WorkspaceAccessRevoked, DetectionTable) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool revoked;
    };
    const Case cases[] = {
        {"own exception", std::make_exception_ptr(WorkspaceAccessRevokedException(QStringLiteral("w"))),
         true},
        {"403 revoked", apiError(403, "workspace_access_revoked"), true},
        {"403 other code", apiError(403, "forbidden"), false},
        {"404 revoked code", apiError(404, "workspace_access_revoked"), false},
        {"other failure", std::make_exception_ptr(std::runtime_error("x")), false},
        {"nothing", std::exception_ptr{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWorkspaceAccessRevoked(c.error), c.revoked) << c.name;
}

// The workspace passed by the caller wins, even over an exception that already names "other", so a
// handler sees the workspace that was being synced.
TEST(WorkspaceAccessRevoked, RethrowCarriesTheGivenWorkspace) {
    const auto other = std::make_exception_ptr(WorkspaceAccessRevokedException(QStringLiteral("other")));
    for (const std::exception_ptr& error : {other, apiError(403, "workspace_access_revoked")}) {
        try {
            rethrowIfWorkspaceRevoked(error, QStringLiteral("team-1"));
        } catch (const WorkspaceAccessRevokedException& e) {
            EXPECT_EQ(e.workspaceId(), QStringLiteral("team-1"));
            EXPECT_EQ(e.toString(), QStringLiteral("WorkspaceAccessRevokedException(workspaceId: team-1)"));
            EXPECT_STREQ(e.what(), "WorkspaceAccessRevokedException(workspaceId: team-1)");
            // Skips the failure below, which is reached when the call returns without throwing.
            continue;
        }
        ADD_FAILURE() << "no revocation thrown";
    }
}

// Errors that are not revocations still leave the function as exceptions, with their own type, so
// later handlers can tell them apart.
TEST(WorkspaceAccessRevoked, RethrowPassesOtherErrorsUnchanged) {
    EXPECT_THROW(rethrowIfWorkspaceRevoked(apiError(403, "forbidden"), QStringLiteral("w")),
                 QuillmereApiException);
    EXPECT_THROW(
        rethrowIfWorkspaceRevoked(std::make_exception_ptr(std::logic_error("bug")), QStringLiteral("w")),
        std::logic_error);
}

TEST(FullSyncDepth, ScopeRestoresTheCountAlsoOnThrow) {
    // Compares against the starting count, so the test does not depend on that being zero.
    const int before = fullSyncDepth();
    {
        FullSyncDepthScope outer;
        EXPECT_EQ(fullSyncDepth(), before + 1);
        try {
            FullSyncDepthScope inner;
            EXPECT_EQ(fullSyncDepth(), before + 2);
            // Unwinding destroys the inner scope before the handler runs, taking the count from
            // before + 2 to before + 1 while the outer scope still holds its own.
            throw std::runtime_error("failed full sync");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(fullSyncDepth(), before + 1);
    }
    EXPECT_EQ(fullSyncDepth(), before);
}

// Each call returns a changed copy: phases are listed in call order, the pulled count is carried
// along and the starting result stays successful.
TEST(SyncResult, FailedPhaseKeepsOrderAndClearsSuccess) {
    SyncResult result;
    result.pulled = 3;
    const SyncResult failed =
        result.withFailedPhase(QStringLiteral("tags")).withFailedPhase(QStringLiteral("links"));
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.failedPhases, (QStringList{QStringLiteral("tags"), QStringLiteral("links")}));
    EXPECT_EQ(failed.pulled, 3);
    EXPECT_TRUE(result.success);
}
