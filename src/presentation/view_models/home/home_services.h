#pragma once

#include "presentation/view_models/home/link_card_context.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class ActiveWorkspace;
class AddLinkSessionNotifier;
class AppDatabase;
class AppUpdate;
class AppUpdateDismissedVersionNotifier;
class ClipboardDetection;
class Clock;
class ConnectivityState;
class CurrentUser;
class DisplayPreferences;
class LinkEntity;
class LinkListState;
class Navigator;
class ScreenServices;
class ShareBehaviourNotifier;
class ShareIntakeReactions;
class SyncStatusState;
class TagCategoryState;
class UpdateBannerState;
class UserSettingsNotifier;
struct ArticleReaderServices;
struct SharePrefillSaveRequest;
struct SharedMediaRecord;

// What the home screen does that reaches past its state objects: the syncs, the share intake, one link's
// actions and the sheets of other screens. The application does them (see the home factory of the routes).
struct HomeActions {
    // The resume's sync: an automatic trigger, held back while automatic sync is off on this device.
    std::function<QCoro::Task<void>()> backgroundSync;
    // The pull's own sync, whatever the automatic-sync switch. Completes with the run's failure: none when
    // it went well or did not run, the error text the run stored ("TypeName: message") when it failed, an
    // empty text when it ended with workspaces it could not sync.
    std::function<QCoro::Task<std::optional<QString>>()> userSync;
    std::function<QCoro::Task<void>()> clipboardCheck;
    std::function<QCoro::Task<void>(SharePrefillSaveRequest)> saveFromPrefill;
    // A file handed to the share intake, as a file dropped onto the window is; its outcome arrives as a
    // share result (saved, opened in the editor, too large, failed).
    std::function<QCoro::Task<void>(SharedMediaRecord)> storeSharedFile;
    std::function<QString()> defaultSaveWorkspaceId;
    std::function<bool(const QString& sourceType)> initialIsPrivateFor;
    std::function<QCoro::Task<void>(QString linkId)> toggleFavorite;
    // Deletes the link (as its detail page does); false when it could not be deleted.
    std::function<QCoro::Task<bool>(QString linkId)> deleteLink;
    std::function<QCoro::Task<void>(QString linkId)> shareLink;
    std::function<QCoro::Task<void>()> returnToSharingApp;
    // Whether leaving for the program that shared can do anything here; the back arrow shows only then.
    std::function<bool()> canReturnToSharingApp;
    std::function<void()> openWorkspaceSwitcher;
    // The stored link of an id (none when it is gone), for the long press.
    std::function<QCoro::Task<std::optional<LinkEntity>>(QString linkId)> loadLink;
    // What a read-aloud bar needs; without a speech engine no link is read aloud.
    std::function<ArticleReaderServices(QString linkId)> readerServices;
    std::function<QCoro::Task<void>(QString linkId)> markRead;
};

// What the home screen is built from: the state objects it reads and changes only through their own calls,
// the way to other pages, and its actions.
struct HomeServices {
    ScreenServices& screen;
    std::shared_ptr<Navigator> navigator;
    Clock& clock;
    LinkListState& lists;
    TagCategoryState& catalogue;
    DisplayPreferences& display;
    CurrentUser& user;
    ConnectivityState& connectivity;
    ShareIntakeReactions& shareIntake;
    ClipboardDetection& clipboard;
    UpdateBannerState& updateBanner;
    AppUpdate& appUpdate;
    AppUpdateDismissedVersionNotifier& dismissedUpdate;
    ActiveWorkspace& activeWorkspace;
    ShareBehaviourNotifier& shareBehaviour;
    AddLinkSessionNotifier& addLinkSession;
    // What the cards resolve beyond their rows.
    LinkCardContext::Sources cards;
    // The signed-in side's state, asked for at every read: none while there is no account side to have it.
    std::function<SyncStatusState*()> syncStatus;
    std::function<UserSettingsNotifier*()> userSettings;
    // The signed-in user's id now; none for the guest.
    std::function<std::optional<QString>()> signedInUserId;
    // The library's database, to count the whole list shown; none while there is no database.
    std::function<AppDatabase*()> database;
    HomeActions actions;
};

} // namespace qm
