import QtQuick
import QtQuick.Controls
import Quillmere

// The home screen: app bar, update banner, inline search, filter bar and sync line over the list of the
// active workspace (or the search results), the workspace footer at the bottom, the add button and the
// clipboard offer floating above.
Item {
    id: page
    objectName: "homeScreen"

    required property HomeViewModel vm
    // Whether this is the page shown: its keys act only then.
    property bool shownPage: true
    // Develop builds reach the theme gallery from the menu.
    property bool showThemeGallery: false
    // The screenshot program shows views that come and go too fast to catch: a list state ("loading",
    // "error"), a failure text and an update's version.
    property string previewState
    property string previewError
    property string previewUpdate

    readonly property string shownState: previewState.length > 0 ? previewState : vm.listState
    readonly property bool guest: vm.guest
    // What lies under the list, bottom up: the dock (the workspace footer, or for the guest a band of the
    // same height) with the add button at its right end, then the read-aloud bar and the clipboard offer
    // while they are shown. The list ends above them all, so nothing floats over a card.
    readonly property real dockHeight: 48
    readonly property real readerHeight: readerLoader.item ? readerLoader.item.height : 0
    readonly property real offerHeight: clipboardPrompt.visible ? clipboardPrompt.height : 0

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                page.vm.onResumed()
        }
    }
    Component.onCompleted: if (Qt.application.state === Qt.ApplicationActive) vm.onResumed()

    Connections {
        target: page.vm
        function onFocusSearch() { searchBar.focusField() }
    }

    Shortcut {
        sequences: [StandardKey.Find]
        enabled: page.shownPage
        onActivated: {
            if (!page.vm.searchOpen)
                page.vm.toggleSearch()
            else
                searchBar.focusField()
        }
    }
    Shortcut {
        sequences: [StandardKey.New]
        enabled: page.shownPage
        onActivated: page.vm.addLink()
    }
    // The pull, from the keyboard.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: page.shownPage
        onActivated: page.vm.refresh()
    }

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top

        HomeAppBar {
            width: parent.width
            appName: page.vm.appName
            linkCount: page.vm.linkCount
            filtersChanged: page.vm.filtersChanged
            searchOpen: page.vm.searchOpen
            viewMode: page.vm.viewMode
            online: page.vm.online
            showBack: page.vm.returnPending
            canSync: !page.vm.guest
            showThemeGallery: page.showThemeGallery
            onBackRequested: page.vm.goBackToSharingApp()
            onFilterRequested: page.vm.openFilter()
            onSearchRequested: page.vm.toggleSearch()
            onViewModeRequested: mode => page.vm.setViewMode(mode)
            onRefreshRequested: page.vm.refresh()
            onAccountRequested: page.vm.openAccount()
            onSettingsRequested: page.vm.openSettings()
            onThemeGalleryRequested: AppShell.router.push("/dev/theme-gallery")
            onQuitRequested: Qt.quit()
        }
        Item {
            width: parent.width
            height: updateBanner.shown ? updateBanner.implicitHeight + Theme.gridUnit * 2 : 0
            visible: updateBanner.shown
            AppUpdateBanner {
                id: updateBanner
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.pageMargin - Theme.gridUnit
                anchors.rightMargin: Theme.pageMargin - Theme.gridUnit
                height: implicitHeight
                shown: page.vm.updateBannerShown || page.previewUpdate.length > 0
                latestVersion: page.previewUpdate.length > 0 ? page.previewUpdate : page.vm.latestVersion
                updateAvailable: page.vm.updateActionShown || page.previewUpdate.length > 0
                onUpdateRequested: page.vm.update()
                onReleaseNotesRequested: page.vm.openReleaseNotes()
                onDismissRequested: page.vm.dismissUpdate()
            }
        }
        InlineSearchBar {
            id: searchBar
            width: parent.width
            height: implicitHeight
            open: page.vm.searchOpen
            text: page.vm.searchText
            onEdited: text => page.vm.setSearchText(text)
            onCloseRequested: if (page.vm.searchOpen) page.vm.toggleSearch()
        }
        LinkFilterBar {
            width: parent.width
            height: implicitHeight
            filters: page.vm.filterBar
            onTagCloudRequested: tagCloud.open()
        }
        SyncProgressLine {
            width: parent.width
            syncing: page.vm.syncing
            refreshing: page.vm.refreshing
        }
    }

    Item {
        id: listArea
        objectName: "homeListArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.dockHeight + page.readerHeight + page.offerHeight

        component Fade: Item {
            property bool current: false
            anchors.fill: parent
            opacity: current ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.crossFadeMs } }
        }

        Fade {
            current: page.shownState === "loading"
            LinkListSkeleton {
                objectName: "homeSkeleton"
                anchors.fill: parent
                clip: true
                viewMode: ["compact", "normal", "detailed"][Math.max(0, Math.min(2, page.vm.viewMode))]
            }
        }
        Fade {
            current: page.shownState === "error"
            ErrorDisplay {
                objectName: "homeError"
                anchors.fill: parent
                message: page.previewError.length > 0 ? page.previewError : page.vm.errorText
                onRetry: page.vm.retry()
            }
        }
        Fade {
            current: page.shownState === "searchEmpty"
            Flickable {
                id: searchEmptyScroll
                anchors.fill: parent
                contentHeight: height + 1
                EmptyState {
                    objectName: "homeSearchEmpty"
                    width: searchEmptyScroll.width
                    height: searchEmptyScroll.height
                    iconName: "search_off"
                    message: L10n.catalog.homeSearchEmptyState
                }
            }
            QuietRefresh { target: searchEmptyScroll; onRefresh: page.vm.refresh() }
        }
        Fade {
            current: page.shownState === "empty"
            HomeShareEmptyState {
                id: onboarding
                anchors.fill: parent
                guest: page.guest
                onPasteRequested: page.vm.addLink()
                onHelpRequested: page.vm.openShareHelp()
            }
            QuietRefresh { target: onboarding; onRefresh: page.vm.refresh() }
        }
        Fade {
            current: page.shownState === "ready"
            Loader {
                id: listLoader
                objectName: "homeListLoader"
                anchors.fill: parent
                sourceComponent: page.vm.viewMode > 1 ? detailedList : page.vm.viewMode === 1 ? normalList : compactList
            }
        }
    }

    Component {
        id: compactList
        LinkListCompact {
            windowedModel: page.vm.links
            consentGranted: page.vm.consentGranted
            offline: page.vm.offlineMode
            onLinkClicked: linkId => page.vm.openLink(linkId)
            onLinkLongPressed: (linkId, position) => page.vm.longPressLink(linkId, position)
            onLinkMenuRequested: (linkId, position) => page.vm.showLinkMenu(linkId, position)
            onRefresh: page.vm.refresh()
        }
    }
    Component {
        id: normalList
        LinkListNormal {
            windowedModel: page.vm.links
            consentGranted: page.vm.consentGranted
            offline: page.vm.offlineMode
            onLinkClicked: linkId => page.vm.openLink(linkId)
            onLinkLongPressed: (linkId, position) => page.vm.longPressLink(linkId, position)
            onLinkMenuRequested: (linkId, position) => page.vm.showLinkMenu(linkId, position)
            onRefresh: page.vm.refresh()
        }
    }
    Component {
        id: detailedList
        LinkListDetailed {
            windowedModel: page.vm.links
            consentGranted: page.vm.consentGranted
            offline: page.vm.offlineMode
            onLinkClicked: linkId => page.vm.openLink(linkId)
            onLinkLongPressed: (linkId, position) => page.vm.longPressLink(linkId, position)
            onLinkMenuRequested: (linkId, position) => page.vm.showLinkMenu(linkId, position)
            onRefresh: page.vm.refresh()
        }
    }

    WorkspaceListFooter {
        id: footer
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        panelWidth: page.width
        trailingSpace: addButton.width + Theme.pageMargin
        guest: page.guest
        label: page.vm.workspaceLabel
        team: page.vm.teamWorkspace
        onSwitchRequested: page.vm.openWorkspaceSwitcher()
    }

    AppFloatingActionButton {
        id: addButton
        objectName: "homeAddButton"
        anchors.right: parent.right
        anchors.rightMargin: Theme.pageMargin
        anchors.bottom: parent.bottom
        // In the dock's line, beside the workspace switch: it covers no card.
        anchors.bottomMargin: (page.dockHeight - height) / 2
        width: 40
        height: 40
        contentItem: Icon {
            name: "add"
            size: 22
            color: addButton.style.foreground
        }
        Accessible.role: Accessible.Button
        Accessible.name: L10n.catalog.homeAddLinkTooltip
        // The tip is the window's shared one: it goes as soon as another page covers this one, although
        // the pointer still rests where the button was.
        ToolTip.visible: hovered && (page.StackView.view === null || page.StackView.status === StackView.Active)
        ToolTip.text: L10n.catalog.homeAddLinkTooltip
        onClicked: page.vm.addLink()
    }

    Loader {
        id: readerLoader
        objectName: "homeReaderLoader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.dockHeight
        active: page.vm.reader !== null
        sourceComponent: ArticleReaderBar {
            reader: page.vm.reader
        }
    }

    ClipboardPrompt {
        id: clipboardPrompt
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.dockHeight + page.readerHeight
        height: implicitHeight
        offered: page.vm.clipboardOffered
        type: page.vm.clipboardType
        preview: page.vm.clipboardPreview
        onAcceptRequested: page.vm.acceptClipboard()
        onDismissRequested: page.vm.dismissClipboard()
    }

    TagCloudSheet {
        id: tagCloud
        filters: page.vm.filterBar
    }
}
