import QtQuick
import QtQuick.Controls
import Quillmere

// The home app bar: an optional back arrow, the application name, the link count, the connectivity dot, and
// the filter, search and "more" buttons. A pure view of its values; actions are signals.
Rectangle {
    id: bar

    objectName: "homeAppBar"

    property string appName: "Quillmere"
    property int linkCount: 0
    property bool filtersChanged: false
    property bool searchOpen: false
    property int viewMode: 1
    property bool online: false
    property bool showBack: false
    // A guest's library lives on this device only: there is nothing for the menu's Refresh to sync.
    property bool canSync: true
    // Develop builds add the theme gallery to the menu.
    property bool showThemeGallery: false

    signal backRequested()
    signal filterRequested()
    signal searchRequested()
    signal viewModeRequested(int mode)
    // The list is pulled again (the menu's Refresh, as F5).
    signal refreshRequested()
    signal accountRequested()
    signal settingsRequested()
    signal themeGalleryRequested()
    // The program ends (the menu's Quit, as Ctrl+Q).
    signal quitRequested()

    implicitHeight: 56
    color: Theme.scheme.surface

    Row {
        id: titleGroup
        anchors.left: parent.left
        anchors.leftMargin: bar.showBack ? Theme.gridUnit : Theme.pageMargin - Theme.gridUnit
        anchors.right: actions.left
        anchors.rightMargin: Theme.gridUnit * 2
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.gridUnit * 2

        HomeIconButton {
            objectName: "homeBackButton"
            visible: bar.showBack
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            label: L10n.catalog.homeBackTooltip
            onClicked: bar.backRequested()
        }
        Text {
            id: name
            objectName: "homeAppName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, titleGroup.width - countPill.width - dot.width - 2 * titleGroup.spacing
                            - (bar.showBack ? 36 + titleGroup.spacing : 0))
            text: bar.appName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.serifFamily
            font.pixelSize: Theme.type.titleLarge.font.pixelSize + 2
            font.weight: Font.DemiBold
            color: Theme.scheme.onSurface
        }
        Rectangle {
            id: countPill
            objectName: "homeLinkCount"
            anchors.verticalCenter: parent.verticalCenter
            width: countText.implicitWidth + 14
            height: 20
            radius: 10
            color: Theme.scheme.secondaryContainer
            Text {
                id: countText
                objectName: "homeLinkCountText"
                anchors.centerIn: parent
                text: String(bar.linkCount)
                textFormat: Text.PlainText
                font: Theme.type.labelMedium.font
                color: Theme.scheme.onSecondaryContainer
            }
        }
        ConnectivityIndicator {
            id: dot
            anchors.verticalCenter: parent.verticalCenter
            online: bar.online
        }
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: Theme.gridUnit * 2
        anchors.verticalCenter: parent.verticalCenter

        HomeIconButton {
            objectName: "homeFilterButton"
            iconName: "tune"
            label: L10n.catalog.filterSemanticLabel
            highlighted: bar.filtersChanged
            dot: bar.filtersChanged
            onClicked: bar.filterRequested()
        }
        HomeIconButton {
            objectName: "homeSearchButton"
            iconName: "search"
            label: L10n.catalog.searchSemanticLabelShort
            highlighted: bar.searchOpen
            onClicked: bar.searchRequested()
        }
        HomeIconButton {
            id: moreButton
            objectName: "homeMoreButton"
            iconName: "more_vert"
            label: L10n.catalog.homeMoreTooltip
            menuOpen: menu.visible
            onClicked: menu.open()

            AppMenu {
                id: menu
                objectName: "homeMoreMenu"
                y: moreButton.height
                x: moreButton.width - width

                // Fixed rows whose texts follow the language: a model rebuilt on a language switch appends its
                // rows again after the others. A row left out is disabled as well as hidden, so the arrow keys
                // pass over it as they pass over the separators.

                AppMenuItem {
                    objectName: "menuRefresh"
                    visible: bar.canSync
                    enabled: bar.canSync
                    height: visible ? implicitHeight : 0
                    text: L10n.catalog.homeRefresh
                    iconName: "refresh"
                    onTriggered: bar.refreshRequested()
                }
                MenuSeparator {
                    visible: bar.canSync
                    height: visible ? implicitHeight : 0
                    contentItem: Rectangle { implicitHeight: 1; color: Theme.scheme.outline }
                }
                AppMenuItem {
                    objectName: "menuCompact"
                    marked: bar.viewMode === 0
                    onTriggered: bar.viewModeRequested(0)
                    text: L10n.catalog.viewModeCompact
                    iconName: "view_headline"
                }
                AppMenuItem {
                    objectName: "menuNormal"
                    marked: bar.viewMode === 1
                    onTriggered: bar.viewModeRequested(1)
                    text: L10n.catalog.viewModeNormal
                    iconName: "view_list"
                }
                AppMenuItem {
                    objectName: "menuDetailed"
                    marked: bar.viewMode === 2
                    onTriggered: bar.viewModeRequested(2)
                    text: L10n.catalog.viewModeDetailed
                    iconName: "view_agenda"
                }
                MenuSeparator {
                    contentItem: Rectangle { implicitHeight: 1; color: Theme.scheme.outline }
                }
                AppMenuItem {
                    objectName: "menuAccount"
                    text: L10n.catalog.accountHubTitle
                    iconName: "person_outline"
                    onTriggered: bar.accountRequested()
                }
                AppMenuItem {
                    objectName: "menuSettings"
                    text: L10n.catalog.settingsTitle
                    iconName: "settings"
                    onTriggered: bar.settingsRequested()
                }
                MenuSeparator {
                    contentItem: Rectangle { implicitHeight: 1; color: Theme.scheme.outline }
                }
                AppMenuItem {
                    objectName: "menuQuit"
                    text: L10n.catalog.homeQuit
                    iconName: "logout"
                    onTriggered: bar.quitRequested()
                }
                AppMenuItem {
                    objectName: "menuThemeGallery"
                    visible: bar.showThemeGallery
                    enabled: bar.showThemeGallery
                    height: visible ? implicitHeight : 0
                    text: L10n.catalog.homeThemeGallery
                    iconName: "palette"
                    onTriggered: bar.themeGalleryRequested()
                }
            }
        }
    }
}
