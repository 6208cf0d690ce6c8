/*
 * Tests two small guards that protect local data while processing results come in. One remembers
 * which links had their title set by the user and keeps that list in the preferences; the other
 * remembers the last fully merged server snapshot per link, so that the same snapshot is not
 * applied again. The lock works in memory until bind gives it a store, and the merge guard is used
 * up by the first match.
 */
#include "core/storage/preference_store.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/title_edit_lock.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
QDateTime utc(int h, int m, int s, int ms) {
    return QDateTime(QDate(2026, 3, 1), QTime(h, m, s, ms), Qt::UTC);
}
} // namespace

TEST(TitleEditLock, MarksSurviveARestartInInsertionOrder) {
    const QString file = qmtest::tempRoot() + QStringLiteral("/prefs.ini");
    {
        // The block ends the life of the first store before the same file is opened again, so the
        // second half reads what was really written.
        SettingsPreferenceStore store(file);
        store.setStringList(TitleEditLock::preferenceKey, {QStringLiteral("b")});
        store.sync();
        TitleEditLock lock;
        lock.bind(store);
        EXPECT_TRUE(lock.isSet(QStringLiteral("b")));
        lock.mark(QStringLiteral("a"));
        // Marking "b" again neither adds a duplicate nor moves it behind "a".
        lock.mark(QStringLiteral("b"));
        EXPECT_EQ(lock.ids(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    }
    SettingsPreferenceStore reopened(file);
    // The key is spelled out here instead of using the constant, so a renamed constant, which
    // would orphan lists already stored, fails the test.
    EXPECT_EQ(reopened.getStringList(QStringLiteral("title_user_set_ids")),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    TitleEditLock restarted;
    restarted.bind(reopened);
    EXPECT_TRUE(restarted.isSet(QStringLiteral("a")));
    EXPECT_FALSE(restarted.isSet(QStringLiteral("c")));
}

TEST(TitleEditLock, MarkBeforeBindHoldsForThisRunAndIsKeptOnBind) {
    const QString file = qmtest::tempRoot() + QStringLiteral("/prefs.ini");
    SettingsPreferenceStore store(file);
    TitleEditLock lock;
    lock.mark(QStringLiteral("early"));
    EXPECT_TRUE(lock.isSet(QStringLiteral("early")));
    EXPECT_FALSE(store.containsKey(TitleEditLock::preferenceKey));
    lock.bind(store);
    lock.mark(QStringLiteral("late"));
    EXPECT_EQ(store.getStringList(TitleEditLock::preferenceKey),
              (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
}

// Times count as the same within 1 ms in either direction; 2 ms is already a different snapshot.
// The instant is compared and not its notation, and an invalid time does not match a valid one.
TEST(ProcessingLinkMergeGuard, SameUtcSnapshotTable) {
    struct Case {
        QDateTime a, b;
        bool same;
    };
    const Case cases[] = {
        {utc(12, 0, 0, 0), utc(12, 0, 0, 1), true},
        {utc(12, 0, 0, 1), utc(12, 0, 0, 0), true},
        {utc(12, 0, 0, 0), utc(12, 0, 0, 2), false},
        {utc(12, 0, 0, 0), utc(12, 0, 0, 0).toOffsetFromUtc(7200), true},
        {utc(12, 0, 0, 0), QDateTime(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessingLinkMergeGuard::sameUtcSnapshot(c.a, c.b), c.same)
            << c.a.toString(Qt::ISODateWithMs).toStdString();
}

TEST(ProcessingLinkMergeGuard, SkipsTheSameSnapshotOnceThenAppliesLaterChanges) {
    ProcessingLinkMergeGuard guard;
    const QDateTime merged = utc(12, 0, 0, 0).toOffsetFromUtc(3600);
    guard.registerTerminalFullMerge(QStringLiteral("l1"), merged, false);
    ASSERT_TRUE(guard.lookup(QStringLiteral("l1")));
    EXPECT_EQ(guard.lookup(QStringLiteral("l1"))->timeSpec(), Qt::UTC);

    EXPECT_FALSE(guard.shouldSkipRedundantRemoteApply(QStringLiteral("l1"), utc(12, 0, 5, 0)));
    EXPECT_TRUE(guard.lookup(QStringLiteral("l1"))) << "a different snapshot keeps the entry";
    // One millisecond off is still a match, and the match removes the entry. The exact time two
    // lines below is therefore no longer skipped.
    EXPECT_TRUE(guard.shouldSkipRedundantRemoteApply(QStringLiteral("l1"), utc(12, 0, 0, 1)));
    EXPECT_FALSE(guard.lookup(QStringLiteral("l1")));
    EXPECT_FALSE(guard.shouldSkipRedundantRemoteApply(QStringLiteral("l1"), utc(12, 0, 0, 0)));
}

TEST(ProcessingLinkMergeGuard, DroppedCategoryForgetsAndNewerMergeReplaces) {
    ProcessingLinkMergeGuard guard;
    guard.registerTerminalFullMerge(QStringLiteral("l1"), utc(12, 0, 0, 0), false);
    guard.registerTerminalFullMerge(QStringLiteral("l1"), utc(12, 1, 0, 0), false);
    EXPECT_EQ(guard.lookup(QStringLiteral("l1")), utc(12, 1, 0, 0));
    // The last argument reports that the server's category was dropped. The local row then differs
    // from the server's, so the entry is removed instead of replaced, and a later apply is not
    // skipped.
    guard.registerTerminalFullMerge(QStringLiteral("l1"), utc(12, 2, 0, 0), true);
    EXPECT_FALSE(guard.lookup(QStringLiteral("l1")));
    EXPECT_TRUE(guard.isEmpty());
}
