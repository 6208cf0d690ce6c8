// The newcomer's road through the whole application: the root view over the real container and database
// files, the router and the QML pages, offscreen, against the fake backends on loopback. A guest saves a
// link, opens the sign-in screen and presses Google; the browser (a test launcher) follows the fake's
// authorize redirect and hands the callback address to the application's link channel, as the host's
// single-instance forwarding does. The account hub then shows the new user, the guest's link is theirs, and
// the fake API has received it.

#include "app_window_fixture.h"

namespace {

using namespace std::chrono_literals;

class NewcomerRoadTest : public qmtest::AppWindowTest {};

TEST_F(NewcomerRoadTest, AGuestSignsInWithGoogleAndTheirLinkIsSyncedToTheAccount) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    qm::Router* router = shell->router();
    qm::AppContainer* container = shell->container();
    ASSERT_TRUE(container);

    // A guest saves a link: it is shared into the application.
    shareHost.send(QStringLiteral(R"([{"path":"http://127.0.0.1:9/newcomer/first-link","type":"url"}])"));
    const auto guestRows = [&] {
        return qmtest::runTask(container->database()->appDatabase()->select(
            QStringLiteral("SELECT user_id FROM links WHERE url = ?"),
            {QStringLiteral("http://127.0.0.1:9/newcomer/first-link")}));
    };
    ASSERT_TRUE(until([&] { return guestRows().rowCount() == 1; }));

    // The sign-in screen, then the Google button.
    router->push(QStringLiteral("/auth"));
    ASSERT_TRUE(until([&] { return find("googleSignInButton") != nullptr; }));
    QQuickItem* google = find("googleSignInButton");
    ASSERT_TRUE(google->isEnabled());
    QMetaObject::invokeMethod(google, "clicked");

    // The browser followed the sign-in service's redirect back into the application.
    ASSERT_TRUE(until([&] { return !browser.callbacks.isEmpty(); }));
    EXPECT_TRUE(browser.opened.at(0).path().endsWith(QStringLiteral("/auth/v1/authorize")));
    EXPECT_TRUE(browser.callbacks.at(0).startsWith(QStringLiteral("app.quillmere.dev://login-callback?")) &&
                browser.callbacks.at(0).contains(QStringLiteral("code=")))
        << qPrintable(browser.callbacks.at(0));

    // Signed in, the application leaves the sign-in screen.
    ASSERT_TRUE(until([&] { return container->signedInUserId() == userId && router->currentLocation() == "/"; }));

    // The guest's link is the account's now, and the server has it.
    ASSERT_TRUE(until([&] {
        const qm::SqlResult rows = guestRows();
        return rows.rowCount() == 1 && qm::sqlValueText(rows.at(0, 0)) == userId;
    }));
    ASSERT_TRUE(until([&] {
        for (const QJsonObject& link : api.state().links) {
            if (link.value(QStringLiteral("url")).toString() == QStringLiteral("http://127.0.0.1:9/newcomer/first-link"))
                return true;
        }
        return false;
    }, 30000));
    EXPECT_GE(api.callCount(qmtest::FakeApiBackend::key("POST", QStringLiteral("/links/batch"))), 1);

    // The account hub shows who signed in.
    router->push(QStringLiteral("/account"));
    ASSERT_TRUE(until([&] {
        QQuickItem* name = find("profileName");
        return name && name->isVisible() && name->property("text").toString() == QStringLiteral("Nia Newcomer");
    }));
    QQuickItem* email = find("profileEmail");
    ASSERT_TRUE(email);
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("newcomer@example.com"));
}

// No browser on the machine: the sign-in screen says so and shows the address with a button that copies it.
// Opened elsewhere, the address leads to the callback, which a second start of the program forwards to this
// one; the sign-in that waited completes and the screen leaves.
TEST_F(NewcomerRoadTest, WithNoBrowserTheSignInScreenShowsTheAddressAndASecondStartCompletesTheSignIn) {
    browser.available = false;
    ASSERT_NO_FATAL_FAILURE(startApplication());
    qm::Router* router = shell->router();
    qm::AppContainer* container = shell->container();
    router->push(QStringLiteral("/auth"));
    ASSERT_TRUE(until([&] { return find("googleSignInButton") != nullptr; }));
    QQuickItem* notice = find("browserUnavailableNotice");
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());
    QMetaObject::invokeMethod(find("googleSignInButton"), "clicked");

    ASSERT_TRUE(until([&] { return notice->isVisible(); }));
    ASSERT_EQ(browser.opened.size(), 1);
    const QString address = browser.opened.at(0).toString(QUrl::FullyEncoded);
    QQuickItem* sentence = find("browserUnavailableText");
    ASSERT_TRUE(sentence);
    EXPECT_TRUE(sentence->isVisible());
    EXPECT_EQ(sentence->property("text").toString(),
              QStringLiteral("No browser could be opened. Open this address in a browser to finish signing in:"));
    QQuickItem* shown = find("signInAddress");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->property("text").toString(), address);
    EXPECT_GT(shown->height(), 0);
    QQuickItem* copy = find("copySignInAddressButton");
    ASSERT_TRUE(copy && copy->isVisible());
    QMetaObject::invokeMethod(copy, "clicked");
    EXPECT_EQ(browser.clipboardText(), address);

    // Elsewhere: the sign-in service answers the address with the callback.
    QNetworkAccessManager elsewhere;
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(elsewhere.get(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    const QString callback = QString::fromUtf8(reply->rawHeader("Location"));
    ASSERT_TRUE(callback.startsWith(QStringLiteral("app.quillmere.dev://login-callback?"))) << qPrintable(callback);

    // A second start forwards it to this instance.
    linkHost.openUrl(callback);
    ASSERT_TRUE(until([&] { return container->signedInUserId() == userId && router->currentLocation() == "/"; }));
    EXPECT_FALSE(container->browserSignInHandoff().hasAddress());
}

} // namespace
