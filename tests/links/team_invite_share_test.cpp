/*
 * Tests sharing a team invite through the system's share sheet or a mail program, and the desktop
 * version that uses the clipboard instead. A fake share object records what it is given and then
 * answers or throws as the test has set it. The helpers turn each of these outcomes into a bool,
 * so an exception from the platform side does not reach their caller.
 */
#include "core/errors/app_exception.h"
#include "presentation/helpers/system_share.h"
#include "presentation/helpers/team_invite_share.h"

#include "fake_team_invite_messages.h"
#include "support/run_task.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace qm;

namespace {

class FakeSystemShare final : public SystemShare {
public:
    // The arguments are recorded before the failure switch is looked at, so they can be checked
    // even after a call that throws. The exception leaves through the task and reaches whoever
    // awaits it.
    QCoro::Task<ShareSheetResult> shareText(QString text, QString subject, QRectF anchor) override {
        sharedText = text;
        sharedSubject = subject;
        sharedAnchor = anchor;
        if (fail)
            throw NetworkException(QStringLiteral("share sheet crashed"));
        co_return sheetResult;
    }
    QCoro::Task<bool> openExternalUrl(QUrl url) override {
        opened = url;
        if (fail)
            throw NetworkException(QStringLiteral("no launcher"));
        co_return launcherAnswer;
    }
    ShareSheetResult sheetResult = ShareSheetResult::success;
    bool launcherAnswer = true;
    // Makes both methods throw, whatever their prepared answers are.
    bool fail = false;
    QString sharedText;
    QString sharedSubject;
    QRectF sharedAnchor;
    QUrl opened;
};

const QString kLink = QStringLiteral("https://quillmere.app/join/tok");

} // namespace

TEST(ShareTeamInviteLink, SharesTextWithSubjectAndAnchor) {
    FakeSystemShare share;
    const linkstest::FakeTeamInviteMessages messages;
    const QRectF anchor(10, 20, 30, 40);
    EXPECT_TRUE(
        qmtest::runTask(shareTeamInviteLink(&share, anchor, kLink, &messages, QStringLiteral("Crew"))));
    EXPECT_EQ(share.sharedSubject, QStringLiteral("Join Team Crew with Quillmere Shared Library"));
    // The shared text repeats the subject as its first line and puts the link on the second.
    EXPECT_EQ(share.sharedText, QStringLiteral("Join Team Crew with Quillmere Shared Library\n") + kLink);
    EXPECT_EQ(share.sharedAnchor, anchor);

    // Closing the sheet without choosing a target still returns true: the sheet was shown. An
    // unavailable sheet and a thrown exception return false.
    share.sheetResult = ShareSheetResult::dismissed;
    EXPECT_TRUE(
        qmtest::runTask(shareTeamInviteLink(&share, anchor, kLink, &messages, QStringLiteral("Crew"))));
    share.sheetResult = ShareSheetResult::unavailable;
    EXPECT_FALSE(
        qmtest::runTask(shareTeamInviteLink(&share, anchor, kLink, &messages, QStringLiteral("Crew"))));
    share.fail = true;
    EXPECT_FALSE(
        qmtest::runTask(shareTeamInviteLink(&share, anchor, kLink, &messages, QStringLiteral("Crew"))));
}

TEST(EmailTeamInviteLink, OpensTheMailtoAddressAndReturnsTheLauncherAnswer) {
    FakeSystemShare share;
    const linkstest::FakeTeamInviteMessages messages;
    EXPECT_TRUE(qmtest::runTask(
        emailTeamInviteLink(&share, kLink, QStringLiteral("Ada"), &messages, QStringLiteral("Crew"))));
    // Compared in encoded form, because the readable form of a QUrl may show escapes such as %20
    // decoded.
    const QByteArray encoded = share.opened.toEncoded();
    EXPECT_TRUE(encoded.startsWith("mailto:?subject=Join%20Team%20Crew")) << encoded.toStdString();
    EXPECT_TRUE(encoded.contains("&body=Hi%2C%0A%0AAda")) << encoded.toStdString();

    // An answer of false from the launcher is passed on, and an exception gives the same result,
    // so the caller cannot tell the two apart.
    share.launcherAnswer = false;
    EXPECT_FALSE(qmtest::runTask(
        emailTeamInviteLink(&share, kLink, QStringLiteral("Ada"), &messages, QStringLiteral("Crew"))));
    share.fail = true;
    EXPECT_FALSE(qmtest::runTask(
        emailTeamInviteLink(&share, kLink, QStringLiteral("Ada"), &messages, QStringLiteral("Crew"))));
}

TEST(DesktopSystemShare, FallsBackToTheClipboard) {
    DesktopSystemShare share;
    // Copying counts as success. The subject does not appear in the copied text.
    EXPECT_EQ(qmtest::runTask(share.shareText(QStringLiteral("invite text"), QStringLiteral("s"), {})),
              ShareSheetResult::success);
    // The clipboard belongs to QGuiApplication, so the test program needs an instance of it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("invite text"));
}
