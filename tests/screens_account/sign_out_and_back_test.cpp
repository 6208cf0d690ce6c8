// Signing out and in again over the application's container, the application's own account on the fake
// hosted backend and the fake API: what the sign-out keeps on the device reaches the server at the next
// sign-in, the guest's list never shows the signed-out account's links, the notice of a session the server
// refused goes once the person is signed in again, and a text the program copied is not offered as a link.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "data/database/daos/links_dao.h"
#include "data/processing/processing_link_store.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_fault.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/screen_services.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_errors.h"
#include "support/container_fixture.h"
#include "support/prompt_window.h"
#include "support/run_task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qmtest::runTask;

class SignOutAndBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        personal = fx.api.personalWorkspaceId(userId);
        runTask(fx.container().database()->open());
        fx.container().authMigration().start();
    }

    bool idle() {
        return fx.until([&] { return fx.container().authMigration().isIdle(); });
    }
    // Runs to the end, moving the clock on through the waits (a refused push's back-off included).
    bool finish(QCoro::Task<void> run) {
        const bool ended = fx.until([&] { return run.isReady(); }, 60000);
        if (ended)
            runTask(std::move(run));
        return ended;
    }
    bool signIn() { return fx.signInHosted(userId) && idle(); }
    bool signOut() { return finish(fx.container().authActions().signOut()) && idle(); }

    qm::AppDatabase& db() { return *fx.container().database()->appDatabase(); }
    std::optional<qm::LinkEntry> row(const QString& id) { return runTask(db().linksDao().getLinkRowById(id)); }

    void seedServerLink(const QString& id, const QString& title) {
        fx.api.seedLink(QJsonObject{{"id", id},
                                    {"user_id", userId},
                                    {"workspace_id", personal},
                                    {"url", "https://server.example/" + id},
                                    {"title", title}});
    }

    qmtest::ContainerFixture fx;
    QString userId;
    QString personal;
};

// What the sign-out keeps, and only that, is what the next sign-in sends: a write of the program's own (a
// processing state) leaves a confirmed link confirmed, so the sign-out removes it like any other and the
// sign-in brings the server's copy back; a change of the person's that the server never took stays and
// reaches the server when the account signs in again.
TEST_F(SignOutAndBackTest, TheSignOutKeepsExactlyWhatTheNextSignInSends) {
    struct Case {
        const char* name;
        bool personsChange;
    };
    const Case cases[] = {{"a processing state written after the last sync", false},
                          {"the person's edit the server refused", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("kept-%1").arg(++n);
        seedServerLink(id, QStringLiteral("On the server"));
        ASSERT_TRUE(signIn());
        std::optional<qm::LinkEntry> synced = row(id);
        ASSERT_TRUE(synced && synced->syncedAt);
        fx.clock.advance(5s);

        if (c.personsChange) {
            const std::optional<qm::LinkEntity> link = runTask(fx.container().linkRepository().getLinkById(id, userId));
            ASSERT_TRUE(link);
            fx.api.setStickyFault(QStringLiteral("*"), qmtest::FakeFault::status(503));
            ASSERT_TRUE(runTask(fx.container().linkRepository().updateLink(
                link->copyWith({.title = QStringLiteral("Edited here"), .updatedAt = fx.clock.now().toUTC()}))));
        } else {
            ASSERT_TRUE(runTask(fx.container().processingStore()->setProcessingState(id, QStringLiteral("failed"),
                                                                                       QStringLiteral("timeout"))));
            const std::optional<qm::LinkEntry> processed = row(id);
            ASSERT_TRUE(processed && processed->syncedAt);
            ASSERT_GT(processed->updatedAt, *processed->syncedAt);
        }

        ASSERT_TRUE(signOut());
        fx.api.clearAllFaults();
        EXPECT_EQ(row(id).has_value(), c.personsChange) << "kept on the device for the next sign-in";

        ASSERT_TRUE(signIn());
        const std::optional<qm::LinkEntry> back = row(id);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->syncedAt.has_value()) << "confirmed by the server again";
        const QString expected = c.personsChange ? QStringLiteral("Edited here") : QStringLiteral("On the server");
        EXPECT_EQ(back->title, expected);
        EXPECT_EQ(fx.api.link(id).value("title").toString(), expected);
        ASSERT_TRUE(signOut());
    }
}

// From the moment the account is signed out, the list the guest's home shows holds none of the account's
// links: not while the sign-out clears them, not while the guest's own list loads.
TEST_F(SignOutAndBackTest, NoListAfterTheSignOutShowsTheAccountsLinks) {
    fx.api.seedManyLinks(userId, personal, 30);
    ASSERT_TRUE(signIn());
    qm::LinkListModel& list = fx.container().linkListState().list();
    ASSERT_TRUE(fx.until([&] { return list.rowCount() > 0 && !list.isLoading(); }));
    QSet<QString> accounts;
    for (int i = 0; i < list.rowCount(); ++i)
        accounts.insert(list.linkAt(i).id());
    ASSERT_FALSE(accounts.isEmpty());

    bool signedOut = false;
    QStringList shown; // the account's links a state of the list held after the sign-out
    auto look = [&](const char* when) {
        if (!signedOut)
            return;
        for (int i = 0; i < list.rowCount(); ++i)
            if (accounts.contains(list.linkAt(i).id()))
                shown << QStringLiteral("%1: %2").arg(QLatin1String(when), list.linkAt(i).id());
    };
    QObject watcher;
    qm::CurrentUser& user = fx.container().currentUser();
    QObject::connect(&user, &qm::CurrentUser::changed, &watcher, [&] {
        if (user.isAuthenticated())
            return;
        signedOut = true;
        // What the window draws next: after every other reaction to the change has run.
        QTimer::singleShot(0, &watcher, [&] { look("the first turn after the sign-out"); });
    });
    QObject::connect(&list, &QAbstractItemModel::modelReset, &watcher, [&] { look("reset"); });
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, &watcher, [&] { look("rows inserted"); });
    QObject::connect(&list, &QAbstractItemModel::rowsRemoved, &watcher, [&] { look("rows removed"); });
    QObject::connect(&list, &QAbstractItemModel::dataChanged, &watcher, [&] { look("data changed"); });
    QObject::connect(&list, &qm::LinkListModel::countChanged, &watcher, [&] { look("count changed"); });
    QObject::connect(&list, &qm::LinkListModel::loadingChanged, &watcher, [&] { look("loading changed"); });

    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signedOut);
    ASSERT_TRUE(fx.until([&] { return !list.isLoading(); }));
    look("settled");
    EXPECT_TRUE(shown.isEmpty()) << shown.mid(0, 5).join(u'\n').toStdString();
    EXPECT_EQ(list.rowCount(), 0);
}

// The server refuses the session: the window says so until the person closes the notice, or signs in again,
// which takes it away (also from among the notices still waiting their turn).
TEST_F(SignOutAndBackTest, TheSignedOutNoticeGoesOnceThePersonIsSignedInAgain) {
    qmtest::PromptWindow window;
    ASSERT_TRUE(window.ready());
    qm::SnackBarQueue& notices = *window.host()->snackBars();
    const QString signedOutText = qm::L10n::instance().current().authSessionRejectedNotice();
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting behind another notice" : "shown");
        ASSERT_TRUE(signIn());
        if (waiting) {
            qm::SnackBarMessage another;
            another.text = QStringLiteral("Another notice");
            notices.enqueueUntilDismissed(std::move(another));
        }
        fx.hosted->revokeUserTokens(userId);
        EXPECT_THROW(runTask(fx.hostedClient->auth().refreshSession()), qm::AuthException);
        ASSERT_TRUE(idle());
        ASSERT_FALSE(fx.container().signedInUserId().has_value());
        ASSERT_TRUE(notices.isShowing());
        EXPECT_EQ(notices.text(), waiting ? QStringLiteral("Another notice") : signedOutText);
        EXPECT_EQ(notices.pendingCount(), waiting ? 1 : 0);
        // Signed out, and still so after a while: the notice holds and stays.
        fx.clock.advance(30s);
        QTest::qWait(20);
        EXPECT_TRUE(notices.isShowing());

        ASSERT_TRUE(signIn());
        EXPECT_EQ(notices.pendingCount(), 0);
        if (waiting) {
            EXPECT_EQ(notices.text(), QStringLiteral("Another notice"));
            notices.dismiss();
        }
        EXPECT_FALSE(notices.isShowing()) << notices.text().toStdString();
        ASSERT_TRUE(signOut());
    }
}

// A text the program put on the clipboard itself (the sign-in address it copied, a link it shared by
// copying) is not offered as a link to add at the next return to the window; one the person copied is.
TEST_F(SignOutAndBackTest, ATextTheProgramCopiedIsNotOfferedAsALink) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard);
    qm::ClipboardDetection& offer = fx.container().clipboardDetection();
    struct Case {
        const char* name;
        std::function<void(const QString&)> copy;
    };
    const Case cases[] = {
        {"the copy button", [&](const QString& text) { fx.container().screenServices().platform().copyText(text); }},
        {"a share that copies the text",
         [](const QString& text) {
             qm::DesktopSystemShare share;
             EXPECT_EQ(runTask(share.shareText(text, QString(), QRectF())), qm::ShareSheetResult::success);
         }},
        {"a share that copies files and the text",
         [](const QString& text) {
             qm::DesktopOutboundSharePlatform share;
             EXPECT_EQ(runTask(share.shareFiles({}, text)), qm::ShareSheetResult::success);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString address =
            QStringLiteral("http://127.0.0.1:9/auth/v1/authorize?provider=google&code_challenge=c%1").arg(n);
        c.copy(address);
        ASSERT_EQ(clipboard->text(), address);
        runTask(offer.checkOnResume());
        EXPECT_FALSE(offer.offered()) << offer.url().toStdString();
        // Again at the next return: still the program's own.
        runTask(offer.checkOnResume());
        EXPECT_FALSE(offer.offered());

        const QString elsewhere = QStringLiteral("https://elsewhere.example/page-%1").arg(n);
        clipboard->setText(elsewhere);
        runTask(offer.checkOnResume());
        EXPECT_TRUE(offer.offered());
        EXPECT_EQ(offer.url(), elsewhere);
        offer.dismiss();
    }
}

// Another installation on this desktop copied its sign-in address (the hosted backend's authorize address
// with a one-time challenge) or the callback address it was handed: neither is a link the person brought, so
// neither is offered, although this program did not copy it. Addresses that only look alike are offered.
TEST_F(SignOutAndBackTest, TheProgramsSignInAddressesAreNeverOfferedWhoeverCopiedThem) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard);
    qm::ClipboardDetection& offer = fx.container().clipboardDetection();
    const QString base = fx.hosted->url().toString();
    ASSERT_TRUE(base.startsWith(QStringLiteral("http://")));
    const QString sameServer = QStringLiteral("HTTP") + base.mid(4);
    const struct Case {
        const char* name;
        QString text;
        bool offered;
    } cases[] = {
        {"the browser sign-in's authorize address",
         base + "/auth/v1/authorize?provider=google&redirect_to=app.quillmere.dev%3A%2F%2Flogin-callback"
                "&code_challenge=Zq1&code_challenge_method=s256&prompt=select_account",
         false},
        {"the same in a sentence, the scheme written in capitals",
         "Open this address: " + sameServer + "/auth/v1/authorize?provider=apple&code_challenge=Zq2", false},
        {"an identity link's authorize address", base + "/auth/v1/authorize/?provider=google&link_token=lt-3",
         false},
        {"the callback address carrying an address of its own",
         "app.quillmere.dev://login-callback?code=c-4&next=https://example.com/after", false},
        {"the callback address in capitals", "APP.QUILLMERE.DEV://Login-Callback?error=x&back=https://example.com/e",
         false},
        {"another server's authorize address", "https://elsewhere.example/auth/v1/authorize?code_challenge=Zq5",
         true},
        {"another address of the hosted backend", base + "/storage/v1/object/public/covers/6.png", true},
        {"a page named like the callback", "https://example.com/login-callback?code=7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard->setText(c.text);
        runTask(offer.checkOnResume());
        EXPECT_EQ(offer.offered(), c.offered) << offer.url().toStdString();
        offer.dismiss();
    }
}

} // namespace
