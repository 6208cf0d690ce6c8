#pragma once

#include "presentation/base/view_model.h"

#include <QCoroTask>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace qm {

class AiConsentNotifier;
class AppModeState;
class DefaultSaveWorkspaceNotifier;
class DisplayPreferences;
class LinkListState;
class Settings;
class ShareBehaviourNotifier;
class SystemShare;
class UserSettingsNotifier;
class WorkspaceLists;

// What the settings screen reads and writes. Pointers may be null where the installation has no such
// state (no account: no user settings, no workspaces; no database: no list).
struct SettingsScreenServices {
    DisplayPreferences* display = nullptr;
    ShareBehaviourNotifier* shareBehaviour = nullptr;
    DefaultSaveWorkspaceNotifier* defaultSaveWorkspace = nullptr;
    AiConsentNotifier* consent = nullptr;
    UserSettingsNotifier* userSettings = nullptr;
    WorkspaceLists* workspaces = nullptr;
    LinkListState* linkList = nullptr;
    AppModeState* appMode = nullptr;
    SystemShare* share = nullptr;
    // True for the guest (or nobody signed in): no workspace choices.
    std::function<bool()> isGuest;
    // The full sync that follows turning the list language on; empty without an account.
    std::function<QCoro::Task<void>()> triggerFullSync;
    // The about block's facts, made for this screen; empty: the block shows its error row.
    std::function<std::unique_ptr<Settings>()> makeFacts;
    // The product's public web site ("https://…", no trailing slash).
    QString websiteBase;
};

// The settings screen: every control shows the value of its application state and writes a change through
// it at once. Also the privacy block (four switches and automatic sync) and the about block.
class SettingsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings route")
    // "offline", "online" or "syncing".
    Q_PROPERTY(QString appMode READ appMode NOTIFY appModeChanged)
    Q_PROPERTY(QString appModeLabel READ appModeLabel NOTIFY appModeChanged)
    // 0 direct add, 1 open the add-link editor.
    Q_PROPERTY(int shareBehaviour READ shareBehaviour NOTIFY shareBehaviourChanged)
    Q_PROPERTY(QStringList shareBehaviourLabels READ shareBehaviourLabels NOTIFY textsChanged)
    // The default save workspace tile: hidden for the guest and while the workspaces are unknown.
    Q_PROPERTY(bool showsDefaultSaveWorkspace READ showsDefaultSaveWorkspace NOTIFY workspacesChanged)
    Q_PROPERTY(QStringList defaultSaveWorkspaceLabels READ defaultSaveWorkspaceLabels NOTIFY workspacesChanged)
    Q_PROPERTY(int defaultSaveWorkspaceIndex READ defaultSaveWorkspaceIndex NOTIFY workspacesChanged)
    // "compact", "normal", "detailed".
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY viewModeChanged)
    Q_PROPERTY(QStringList linkSortLabels READ linkSortLabels NOTIFY textsChanged)
    Q_PROPERTY(int linkSortIndex READ linkSortIndex NOTIFY linkSortChanged)
    // 0 system, 1 light, 2 dark.
    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeModeChanged)
    Q_PROPERTY(QStringList languageLabels READ languageLabels NOTIFY textsChanged)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY languageChanged)
    Q_PROPERTY(bool listTextTranslated READ listTextTranslated NOTIFY userSettingsChanged)
    Q_PROPERTY(double fontSizeScale READ fontSizeScale NOTIFY fontSizeChanged)
    Q_PROPERTY(QString fontSizeLabel READ fontSizeLabel NOTIFY fontSizeChanged)
    // The preview's text size: 13 × the scale.
    Q_PROPERTY(double fontPreviewPixelSize READ fontPreviewPixelSize NOTIFY fontSizeChanged)
    // The privacy block shows only with loaded user settings.
    Q_PROPERTY(bool privacyVisible READ privacyVisible NOTIFY userSettingsChanged)
    Q_PROPERTY(bool aiProcessingOn READ aiProcessingOn NOTIFY userSettingsChanged)
    Q_PROPERTY(bool processPrivateEnabled READ processPrivateEnabled NOTIFY userSettingsChanged)
    Q_PROPERTY(bool processPrivateToggleable READ processPrivateToggleable NOTIFY userSettingsChanged)
    Q_PROPERTY(bool defaultLinksPrivate READ defaultLinksPrivate NOTIFY userSettingsChanged)
    Q_PROPERTY(bool defaultFilesPrivate READ defaultFilesPrivate NOTIFY userSettingsChanged)
    Q_PROPERTY(bool autoSyncEnabled READ autoSyncEnabled NOTIFY userSettingsChanged)
    // The about block: "loading", "failed" or "ready".
    Q_PROPERTY(QString aboutState READ aboutState NOTIFY aboutChanged)
    Q_PROPERTY(QString aboutErrorText READ aboutErrorText NOTIFY aboutChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY aboutChanged)
    Q_PROPERTY(QString environmentLabel READ environmentLabel NOTIFY aboutChanged)
    Q_PROPERTY(bool isProduction READ isProduction NOTIFY aboutChanged)
    Q_PROPERTY(bool backendReachable READ backendReachable NOTIFY aboutChanged)
    Q_PROPERTY(QString apiBaseAddress READ apiBaseAddress NOTIFY aboutChanged)
    // "API Version: …", "Checking version…" or empty.
    Q_PROPERTY(QString backendVersionText READ backendVersionText NOTIFY aboutChanged)
    Q_PROPERTY(bool backendVersionKnown READ backendVersionKnown NOTIFY aboutChanged)
    // The read-aloud block's own view model (a TtsSettingsViewModel), or null.
    Q_PROPERTY(QObject* readAloud READ readAloud CONSTANT)
public:
    static constexpr double kFontPreviewSize = 13.0;

    SettingsViewModel(const ScreenServices& screen, SettingsScreenServices services, QObject* parent = nullptr);
    SettingsViewModel(Prompter& prompter, PlatformActions& platform, SettingsScreenServices services,
                      QObject* parent = nullptr);
    ~SettingsViewModel() override;

    QString appMode() const;
    QString appModeLabel() const;
    int shareBehaviour() const;
    QStringList shareBehaviourLabels() const;
    bool showsDefaultSaveWorkspace() const;
    QStringList defaultSaveWorkspaceLabels() const;
    int defaultSaveWorkspaceIndex() const;
    QString viewMode() const;
    QStringList linkSortLabels() const;
    int linkSortIndex() const;
    int themeMode() const;
    QStringList languageLabels() const;
    int languageIndex() const;
    bool listTextTranslated() const;
    double fontSizeScale() const;
    QString fontSizeLabel() const;
    double fontPreviewPixelSize() const { return kFontPreviewSize * fontSizeScale(); }
    bool privacyVisible() const;
    bool aiProcessingOn() const;
    bool processPrivateEnabled() const;
    bool processPrivateToggleable() const;
    bool defaultLinksPrivate() const;
    bool defaultFilesPrivate() const;
    bool autoSyncEnabled() const;
    QString aboutState() const;
    QString aboutErrorText() const;
    QString versionText() const;
    QString environmentLabel() const;
    bool isProduction() const;
    bool backendReachable() const;
    QString apiBaseAddress() const;
    QString backendVersionText() const;
    bool backendVersionKnown() const;
    QObject* readAloud() const { return m_readAloud; }
    // Takes the read-aloud block's view model (made together with this one, before the page binds).
    void setReadAloud(QObject* viewModel);

    Q_INVOKABLE void setShareBehaviour(int index);
    Q_INVOKABLE void chooseDefaultSaveWorkspace(int index);
    Q_INVOKABLE void setViewMode(const QString& mode);
    Q_INVOKABLE void chooseLinkSort(int index);
    Q_INVOKABLE void setThemeMode(int mode);
    Q_INVOKABLE void chooseLanguage(int index);
    Q_INVOKABLE void setListTextTranslated(bool on);
    Q_INVOKABLE void setFontSizeScale(double scale);
    Q_INVOKABLE void setAiProcessing(bool on);
    Q_INVOKABLE void setProcessPrivate(bool on);
    Q_INVOKABLE void setDefaultLinksPrivate(bool on);
    Q_INVOKABLE void setDefaultFilesPrivate(bool on);
    Q_INVOKABLE void setAutoSync(bool on);
    Q_INVOKABLE void openReleaseNotes();
    // `anchor` is the share button's rectangle in scene coordinates.
    Q_INVOKABLE void shareApp(QRectF anchor);
    Q_INVOKABLE void refreshBackendVersion();
    Q_INVOKABLE void openCategories();

    // The site's pages: "/<lang>/journal/release-notes" and "/<lang>/apps", lang one of en de fr it es.
    static QString siteLanguage(const QString& interfaceLanguage);
    QString releaseNotesAddress() const;
    QString appPageAddress() const;

    // The awaited forms of the actions, for tests.
    QCoro::Task<void> applyListTextMode(bool on);
    QCoro::Task<void> applyAiProcessing(bool on);
    QCoro::Task<void> applyShareApp(QRectF anchor);

Q_SIGNALS:
    void appModeChanged();
    void shareBehaviourChanged();
    void workspacesChanged();
    void viewModeChanged();
    void linkSortChanged();
    void themeModeChanged();
    void languageChanged();
    void fontSizeChanged();
    void userSettingsChanged();
    void aboutChanged();
    // The interface language changed: every label computed here is read again.
    void textsChanged();
    // Push a route ("/categories").
    void navigateRequested(const QString& path);

private:
    void connectSources();
    void failed(const QString& tag, std::function<QCoro::Task<void>()> action);
    QString currentInterfaceLanguage() const;

    SettingsScreenServices m;
    std::unique_ptr<Settings> m_facts;
    QObject* m_readAloud = nullptr;
};

} // namespace qm
