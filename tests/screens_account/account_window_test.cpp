// The account's pages in the whole application's window, over the fake backends: what the person sees while
// a sign-out waits for the server, and where the notice of a session the server ended sits on the sign-in
// page.

#include "app_window_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QLocale>

#include <algorithm>
#include <functional>

namespace {

class AccountWindowTest : public qmtest::AppWindowTest {
protected:
    bool signIn() {
        const QString idToken = QStringLiteral("id-token-") + userId;
        hosted.acceptIdToken(idToken, userId);
        try {
            qmtest::runTask(qm::SupabaseClientService::client().auth().signInWithIdToken(
                QStringLiteral("google"), idToken, QString()));
        } catch (...) {
            return false;
        }
        return until([&] { return shell->container()->signedInUserId() == userId; });
    }
    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(root.get()); }
    QQuickItem* findShown(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    static QRectF sceneRect(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // A press and release at the item's centre, as the person's mouse does.
    void press(QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    // The popup of that name while it is open (popups live in the window's overlay).
    // The first scroll view among the item's descendants.
    static QQuickItem* scrollViewIn(QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->inherits("QQuickScrollView"))
                return child;
            if (QQuickItem* found = scrollViewIn(child))
                return found;
        }
        return nullptr;
    }
    // Scrolls the scroll view holding the item until the item is in the middle of the window, or as near as
    // the scroll view goes.
    void scrollTo(QQuickItem* scrollView, QQuickItem* item) {
        auto* flickable = qvariant_cast<QQuickItem*>(scrollView->property("contentItem"));
        const qreal end = std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
        const qreal delta = sceneRect(item).center().y() - window()->height() / 2.0;
        flickable->setProperty("contentY", std::clamp<qreal>(flickable->property("contentY").toReal() + delta, 0, end));
        QTest::qWait(50);
    }
    QObject* openPopup(const char* name) const {
        QObject* popup = window()->contentItem()->findChild<QObject*>(QString::fromLatin1(name));
        if (!popup)
            popup = root->findChild<QObject*>(QString::fromLatin1(name));
        return popup && popup->property("opened").toBool() ? popup : nullptr;
    }
    // An item of that name anywhere in the window's items, the overlay's included.
    QQuickItem* findInWindow(const QString& name) const {
        const std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
            if (!item)
                return nullptr;
            if (item->objectName() == name)
                return item;
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = search(child))
                    return found;
            }
            return nullptr;
        };
        QQuickItem* top = window()->contentItem();
        return search(top->parentItem() ? top->parentItem() : top);
    }
};

// While the server holds the sign-out's answer, the Sign Out row says "Signing out…" and neither it nor the
// other account actions can be pressed; a second press opens no second question. The answer then signs out.
TEST_F(AccountWindowTest, ASignOutTheServerHoldsUpShowsTheRowBusyAndTakesNoSecondPress) {
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    ASSERT_NO_FATAL_FAILURE(startApplication(QSize(900, 700)));
    ASSERT_TRUE(signIn());
    qm::Router* router = shell->router();
    router->push(QStringLiteral("/account"));
    ASSERT_TRUE(until([&] { return findShown("signOutEntry") && findShown("deleteAccountEntry"); }));
    QQuickItem* signOut = find("signOutEntry");
    QQuickItem* deleteAccount = find("deleteAccountEntry");
    scrollTo(scrollViewIn(find("profileBody")->parentItem()), signOut);
    // The rows are in the window, where the mouse presses them.
    const QRectF shown(0, 0, window()->width(), window()->height());
    ASSERT_TRUE(shown.contains(sceneRect(signOut).center()));
    ASSERT_TRUE(shown.contains(sceneRect(deleteAccount).center()));
    EXPECT_EQ(signOut->property("text").toString(), QStringLiteral("Sign Out"));
    EXPECT_TRUE(signOut->isEnabled());

    bool held = false;
    hosted.beforeAnswering(QStringLiteral("/auth/v1/logout"), [&] {
        held = true;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return signOut->property("text").toString() == QStringLiteral("Signing out\u2026"); }, 5000))
            << signOut->property("text").toString().toStdString();
        EXPECT_FALSE(signOut->isEnabled());
        EXPECT_FALSE(deleteAccount->isEnabled());
        QQuickItem* ring = find("signOutEntryBusy");
        EXPECT_TRUE(ring && ring->isVisible());
        // Pressed again while it waits: nothing opens.
        press(signOut);
        press(deleteAccount);
        QTest::qWait(50);
        EXPECT_EQ(openPopup("confirmDialog"), nullptr);
        EXPECT_EQ(openPopup("deleteAccountDialog"), nullptr);
    });
    QMetaObject::invokeMethod(signOut, "clicked");
    ASSERT_TRUE(until([&] { return openPopup("confirmDialog") != nullptr; }));
    QQuickItem* confirm = findInWindow(QStringLiteral("confirmButton"));
    ASSERT_TRUE(confirm);
    press(confirm);
    ASSERT_TRUE(until([&] { return held && !shell->container()->signedInUserId().has_value(); }));
    EXPECT_EQ(hosted.requestCount(QStringLiteral("POST"), QStringLiteral("/auth/v1/logout")), 1);
}

// The server no longer knows the session (the fake was started again): the notice that says so stays until it
// is closed, and on the sign-in page it covers none of the page's controls, at the program's window size and
// in smaller windows.
TEST_F(AccountWindowTest, TheSignedOutNoticeCoversNoControlOfTheSignInPage) {
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    ASSERT_NO_FATAL_FAILURE(startApplication(QSize(1100, 760)));
    ASSERT_TRUE(signIn());
    hosted.revokeUserTokens(userId);
    try {
        qmtest::runTask(qm::SupabaseClientService::client().auth().refreshSession());
    } catch (...) {
        // Refused: the session is over.
    }
    const QString signedOut = qm::L10n::instance().current().authSessionRejectedNotice();
    QQuickItem* notice = nullptr;
    ASSERT_TRUE(until([&] {
        notice = findShown("snackBarHost");
        return notice && notice->findChild<QQuickItem*>(QStringLiteral("snackText"))->property("text").toString() == signedOut;
    }));
    ASSERT_TRUE(until([&] { return !shell->container()->signedInUserId().has_value(); }));
    if (shell->router()->currentLocation() != QStringLiteral("/auth"))
        shell->router()->push(QStringLiteral("/auth"));
    ASSERT_TRUE(until([&] { return findShown("continueAsGuestButton") != nullptr; }));

    QQuickItem* page = find("authScreen");
    ASSERT_TRUE(page);
    QQuickItem* scrollView = scrollViewIn(page);
    ASSERT_TRUE(scrollView);
    auto* flickable = qvariant_cast<QQuickItem*>(scrollView->property("contentItem"));
    ASSERT_TRUE(flickable && flickable->property("contentY").isValid());
    // The part of the item the window shows: clipped by every ancestor that clips, and by the window.
    const auto shownRect = [&](QQuickItem* item) {
        QRectF rect = sceneRect(item).intersected(QRectF(0, 0, window()->width(), window()->height()));
        for (QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (ancestor->clip())
                rect = rect.intersected(sceneRect(ancestor));
        }
        return rect;
    };

    // The program's window, and smaller ones in which the page scrolls: at its top and scrolled to its end.
    for (const QSize size : {QSize(1100, 760), QSize(900, 560), QSize(720, 480)}) {
        window()->resize(size);
        ASSERT_TRUE(until([&] { return window()->height() == size.height() && window()->width() == size.width(); }));
        QTest::qWait(50);
        for (const bool atEnd : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(atEnd ? QStringLiteral("scrolled to the end") : QStringLiteral("at the top"))
                             .toStdString());
            const qreal end = std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
            flickable->setProperty("contentY", atEnd ? end : 0.0);
            QTest::qWait(50);
            // The notice is still there (it stays until closed), and no control the page shows is under it.
            ASSERT_TRUE(notice->isVisible());
            const QRectF noticeRect = sceneRect(notice);
            QList<QQuickItem*> controls;
            const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
                for (QQuickItem* child : item->childItems()) {
                    if (!child->isVisible())
                        continue;
                    if (child->inherits("QQuickAbstractButton"))
                        controls << child;
                    else
                        collect(child);
                }
            };
            collect(page);
            ASSERT_TRUE(controls.contains(find("continueAsGuestButton")));
            for (QQuickItem* control : controls) {
                const QRectF rect = shownRect(control);
                if (rect.isEmpty())
                    continue;
                EXPECT_FALSE(noticeRect.intersects(rect))
                    << control->objectName().toStdString() << ": notice " << noticeRect.y() << "+"
                    << noticeRect.height() << ", control " << rect.y() << "+" << rect.height();
            }
        }
    }
}

} // namespace
