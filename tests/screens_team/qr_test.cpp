/*
 * Checks team invites as QR codes in both directions: a text is encoded, drawn and decoded again,
 * and decoded texts are then sorted into invites and other content. The first tests call free
 * functions and need no application. The later ones pass lists of decoded texts to the view
 * model's detect(), as a camera frame would, and follow its signals: an unusable code sets an
 * error, while the first invite is reported and ends the scan. They call start() first because the
 * view model is built from the container.
 */
#include "team_screens_fixture.h"
#include "support/language_switch.h"

#include "core/utils/team_invite_link.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/view_models/team/qr_code.h"
#include "presentation/view_models/team/qr_scan_view_model.h"

#include <QPainter>
#include <QSignalSpy>

using namespace qmtest;
using namespace qm;

namespace {

// A failed encoding is recorded and gives a null image, so the caller's comparison fails instead
// of an empty optional being dereferenced.
QImage qrImage(const QString& text, const QColor& ink = Qt::black, const QColor& paper = Qt::white) {
    const std::optional<QrMatrix> matrix = encodeQr(text);
    EXPECT_TRUE(matrix.has_value());
    return matrix ? renderQr(*matrix, 200, 8, ink, paper) : QImage();
}

TEST(QrCode, AnInviteLinkDrawnAsQrDecodesToTheSameLink) {
    const QString link = teamInviteDeepLink(QStringLiteral("Zq8-token_AbC.123~x"));
    const QImage image = qrImage(link);
    // The symbol is asked for at 200 with a margin of 8 on both sides: 200 + 2 * 8 = 216.
    EXPECT_EQ(image.size(), QSize(216, 216));
    EXPECT_EQ(decodeQrTexts(image), QStringList{link});
    // Tinted ink on a tinted page reads back, and so does a light code on a dark page.
    EXPECT_EQ(decodeQrTexts(qrImage(link, QColor(0xe6, 0xe1, 0xe5), QColor(0x1c, 0x1b, 0x1f))), QStringList{link});
    EXPECT_EQ(decodeQrTexts(qrImage(link, QColor(0x1c, 0x1b, 0x1f), QColor(0xfe, 0xf7, 0xff))), QStringList{link});
}

TEST(QrCode, TheSymbolIsLevelLAtTheSmallestVersion) {
    // 17 characters fit version 1 (21 modules) only at level L in byte mode.
    const std::optional<QrMatrix> small = encodeQr(QStringLiteral("https://q.app/j/1"));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size, 21);
    // Text that cannot be encoded gives no matrix rather than a shortened code. 4000 characters
    // are more than the largest QR version can hold in byte mode.
    EXPECT_FALSE(encodeQr(QString()).has_value());
    EXPECT_FALSE(encodeQr(QString(4000, QLatin1Char('x'))).has_value());
}

TEST(QrCode, OnlyThisApplicationsInviteLinksGiveATokenWhenScanned) {
    // Pairs a scanned text with the token expected from it, nullopt meaning refused. The token has
    // to follow "join" directly, after the application's scheme or its web base. The scheme may be
    // in capitals and a query is dropped, but a percent-encoded slash, an extra path part or a
    // bare token is refused.
    const struct {
        QString text;
        std::optional<QString> token;
    } rows[] = {
        {teamInviteDeepLink(QStringLiteral("tok-Beta_1")), QStringLiteral("tok-Beta_1")},
        {QStringLiteral("quillmere://join/tok-Beta_1"), QStringLiteral("tok-Beta_1")},
        {inviteWebBaseUrl() + QStringLiteral("/join/abc?auto=1"), QStringLiteral("abc")},
        {QStringLiteral("https://evil.example/join/tok-Beta_1"), std::nullopt},
        {QStringLiteral("evil://join/tok-Beta_1"), std::nullopt},
        {QStringLiteral("file://join/tok-Beta_1"), std::nullopt},
        {QStringLiteral("ftp://join/tok-Beta_1"), std::nullopt},
        {QStringLiteral("QUILLMERE://join/tok-Beta_1"), QStringLiteral("tok-Beta_1")},
        {QStringLiteral("http://quillmere.app/join/tok-Beta_1"), std::nullopt},
        {QStringLiteral("tok-Beta_1-bare-token"), std::nullopt},
        {QStringLiteral("https://example.com/"), std::nullopt},
        {inviteWebBaseUrl() + QStringLiteral("/join/a%2Fb"), std::nullopt},
        {inviteWebBaseUrl() + QStringLiteral("/other/join/abc"), std::nullopt},
        {QStringLiteral("WIFI:S:home;T:WPA;P:secret;;"), std::nullopt},
    };
    // The rows share one assertion, so the text is printed to tell which of them failed.
    for (const auto& row : rows)
        EXPECT_EQ(scannedInviteToken(row.text), row.token) << row.text.toStdString();
}

class QrScanTest : public TeamScreensTest {};

TEST_F(QrScanTest, AnotherCodeShowsTheErrorOnceAndALaterInviteStillCloses) {
    start();
    QrScanViewModel viewModel(container->screenServices(), container->currentUser());
    QSignalSpy scanned(&viewModel, &QrScanViewModel::scanned);
    QSignalSpy changed(&viewModel, &QrScanViewModel::changed);

    // A real frame: a code of another text.
    viewModel.detect(decodeQrTexts(qrImage(QStringLiteral("https://example.com/menu"))));
    EXPECT_EQ(viewModel.errorText(), QStringLiteral("Could not read that QR code. Try again or paste the link."));
    // The count after the first error is the baseline for the next check.
    const int afterFirst = changed.size();
    viewModel.detect({QStringLiteral("just text")});
    // The same error is already showing, so a second unusable code must not notify again; a camera
    // held on such a code would otherwise repeat the signal.
    EXPECT_EQ(changed.size(), afterFirst);
    EXPECT_TRUE(scanned.isEmpty());
    // A join address of a foreign scheme is not this application's invite.
    viewModel.detect(decodeQrTexts(qrImage(QStringLiteral("evil://join/tok-Beta_1"))));
    viewModel.detect({QStringLiteral("file://join/tok-Beta_1")});
    EXPECT_TRUE(scanned.isEmpty());
    EXPECT_FALSE(viewModel.isDone());

    // Empty texts are skipped; the first invite wins and later captures are ignored.
    const QString link = teamInviteDeepLink(QStringLiteral("tok-Beta_1"));
    // Position in the list decides: the empty and the plain text are passed over, "tok-Beta_1" is
    // taken, and "second" is dropped although it is a valid invite.
    viewModel.detect({QString(), QStringLiteral("nothing"), link, teamInviteDeepLink(QStringLiteral("second"))});
    ASSERT_EQ(scanned.size(), 1);
    EXPECT_EQ(scanned.at(0).at(0).toString(), QStringLiteral("tok-Beta_1"));
    EXPECT_TRUE(viewModel.isDone());
    viewModel.detect({teamInviteDeepLink(QStringLiteral("third"))});
    EXPECT_EQ(scanned.size(), 1);
}

TEST_F(QrScanTest, TheReadErrorIsWordedAgainWhenTheInterfaceLanguageChanges) {
    start();
    QrScanViewModel viewModel(container->screenServices(), container->currentUser());
    viewModel.detect({QStringLiteral("just text")});
    ASSERT_FALSE(viewModel.errorText().isEmpty());
    InterfaceLanguage language;
    // The helper returns the values read after the change and leaves the new language on, which is
    // why they can be compared with the current catalogue below.
    const QList<QVariant> german = expectWordedAgain(viewModel, {"errorText"}, language);
    EXPECT_EQ(german.at(0).toString(), qm::L10n::instance().current().workspaceJoinTeamScanFailed());
}

TEST_F(QrScanTest, AGuestScansNothingAndACameraFailureShows) {
    // An empty user id starts the application as a guest. Even a valid invite is then dropped, and
    // without an error text.
    start(QString());
    QrScanViewModel viewModel(container->screenServices(), container->currentUser());
    QSignalSpy scanned(&viewModel, &QrScanViewModel::scanned);
    viewModel.detect({teamInviteDeepLink(QStringLiteral("tok-Beta_1"))});
    EXPECT_TRUE(scanned.isEmpty());
    EXPECT_TRUE(viewModel.errorText().isEmpty());
    // A camera failure is kept apart from the reading of codes, so it is shown to a guest too.
    viewModel.reportCameraFailure();
    EXPECT_TRUE(viewModel.cameraFailed());
}

} // namespace
