// The state objects the screens bind to are types of the application's QML module, and their properties
// follow the state.

#include "core/services/secure_storage_service.h"
#include "domain/entities/user_entity.h"
#include "fakes/in_memory_secure_storage.h"
#include "presentation/state/current_user.h"
#include "presentation/state/pending_invite.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Compiles the QML text and returns its root object, or null with the compile errors in the test
// output. ASSERT_ macros need a function returning void, so this one only EXPECTs and each caller
// asserts on the result. Callers declare the engine before the object, so that the object is
// destroyed first.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

// A property of an unknown type stops the whole text from compiling, so create() returns null and
// the printed error names the type. The properties stay null: the test needs the types to be
// registered, not to be creatable from QML.
TEST(StateRegistration, EveryStateTheScreensBindToIsAKnownType) {
    QQmlEngine engine;
    const std::unique_ptr<QObject> holder = create(engine, R"(
import QtQml
import Quillmere
QtObject {
    property ActiveWorkspace activeWorkspace
    property LinkListState linkList
    property LinkListModel linkListModel
    property DisplayPreferences displayPreferences
    property SyncStatusState syncStatus
    property SyncConflictsState syncConflicts
    property LinkState link
    property TeamMembersModel teamMembers
    property CurrentUser currentUser
    property AuthStateNotifier authState
    property UserSettingsNotifier userSettings
    property AppUpdate appUpdate
    property AppUpdateDismissedVersionNotifier dismissedUpdate
    property UpdateBannerState updateBanner
    property TagCategoryState tagsAndCategories
    property TagActionsNotifier tagActions
    property WorkspaceLists workspaceLists
    property LinkMoveCopyController moveCopy
    property InviteFlowController invites
    property Settings settingsFacts
    property SyncActions syncActions
    property ConflictActions conflictActions
    property AuthActions authActions
    property UserIdentities userIdentities
    property PendingInvite pendingInvite
}
)");
    ASSERT_TRUE(holder);
}

TEST(StateRegistration, TheCurrentUsersPropertiesFollowSignInAndOut) {
    QQmlEngine engine;
    // The bindings guard against a null user, because they are evaluated once before the test sets
    // one. Later changes reach them only through the properties' change signals, which is what
    // this test relies on.
    const std::unique_ptr<QObject> view = create(engine, R"(
import QtQml
import Quillmere
QtObject {
    property CurrentUser user
    readonly property string shownId: user ? user.userId : "none"
    readonly property bool signedIn: user ? user.authenticated : false
    readonly property bool guest: user ? user.guest : false
}
)");
    ASSERT_TRUE(view);
    qm::CurrentUser user;
    view->setProperty("user", QVariant::fromValue(&user));
    // An empty id, not "none": this shows that the view received the object and left the guard's
    // fallback.
    EXPECT_EQ(view->property("shownId").toString(), QString());
    EXPECT_TRUE(view->property("guest").toBool()) << "nobody counts as the guest";
    EXPECT_FALSE(view->property("signedIn").toBool());

    user.setId(QStringLiteral("user-1"));
    EXPECT_EQ(view->property("shownId").toString(), QStringLiteral("user-1"));
    EXPECT_TRUE(view->property("signedIn").toBool());
    EXPECT_FALSE(view->property("guest").toBool());

    // The guest id is a set id, yet it must count as guest and not as signed in.
    user.setId(qm::kGuestUserId);
    EXPECT_TRUE(view->property("guest").toBool());
    EXPECT_FALSE(view->property("signedIn").toBool());
}

TEST(StateRegistration, AScreenParksAndClearsTheInviteThroughItsInvokables) {
    QQmlEngine engine;
    const std::unique_ptr<QObject> view = create(engine, R"(
import QtQml
import Quillmere
QtObject {
    property PendingInvite invite
    readonly property string token: invite ? invite.parkedInviteToken : ""
    readonly property bool join: invite ? invite.autoJoin : false
    readonly property string error: invite ? invite.errorMessage : ""
    function park(token, join) { invite.startPark(token, join) }
    function clear() { invite.startClear() }
}
)");
    ASSERT_TRUE(view);
    // Declared before the invite that uses it, so it is destroyed after it.
    qmtest::InMemorySecureStorage storage;
    qm::PendingInvite invite(storage);
    view->setProperty("invite", QVariant::fromValue(&invite));

    // A QML function with untyped parameters takes them as QVariant, so the arguments must be
    // passed as such. The spaces around abc test that the token is trimmed before it is shown and
    // stored.
    QMetaObject::invokeMethod(view.get(), "park", Q_ARG(QVariant, QStringLiteral("  abc ")), Q_ARG(QVariant, true));
    // The call only starts the work, so the test runs the event loop until the token appears or
    // the wait times out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("token").toString() == QStringLiteral("abc"); }));
    EXPECT_TRUE(view->property("join").toBool());
    EXPECT_EQ(storage.values().value(qm::SecureStorageKeys::pendingInviteToken), QStringLiteral("abc"));

    // A store that refuses: the screen sees the failure and the invite stays parked.
    storage.failures().failNext(QStringLiteral("remove"),
                                std::make_exception_ptr(qm::SecureStorageException::deleteFailed(
                                    qm::SecureStorageKeys::pendingInviteToken, QStringLiteral("locked"))));
    // This removal meets the failure set up above, so the error text is the signal to wait for.
    QMetaObject::invokeMethod(view.get(), "clear");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->property("error").toString().isEmpty(); }));
    EXPECT_EQ(view->property("token").toString(), QStringLiteral("abc"));

    // The failure applied to one removal only. The second attempt succeeds and must also reset the
    // error and the join flag, and leave nothing in the store.
    QMetaObject::invokeMethod(view.get(), "clear");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("token").toString().isEmpty(); }));
    EXPECT_TRUE(view->property("error").toString().isEmpty());
    EXPECT_FALSE(view->property("join").toBool());
    EXPECT_TRUE(storage.values().isEmpty());
}

} // namespace
