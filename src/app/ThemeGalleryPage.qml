import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Develop builds only, reached by its address: every themed control in one place, to check the light and the
// dark theme by eye. The specimen texts are the catalogue's, so the page reads in the interface language.
Page {
    id: page
    objectName: "themeGalleryPage"

    background: Rectangle { color: Theme.scheme.surface }

    header: AppBar {
        title: L10n.catalog.homeThemeGallery
        scrolledUnder: !flick.atYBeginning
        AppButton {
            objectName: "themeModeButton"
            flat: true
            text: Theme.dark ? L10n.catalog.themeModeLight : L10n.catalog.themeModeDark
            onClicked: Theme.mode = Theme.dark ? Theme.Light : Theme.Dark
        }
        AppButton {
            flat: true
            text: L10n.catalog.navigationBack
            visible: AppShell.router !== null
            onClicked: AppShell.router.pop()
        }
    }

    footer: AppNavigationBar {
        destinations: [{ icon: "\u2302", label: L10n.catalog.workspaceMyLinks },
                       { icon: "\u2315", label: L10n.catalog.searchSemanticLabelShort },
                       { icon: "\u2699", label: L10n.catalog.settingsTitle }]
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 8

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 16
                text: L10n.catalog.filterContentLinks
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            AppCard {
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: 4
                    Label { text: L10n.catalog.appTitle; font: Theme.type.titleMedium.font; color: Theme.scheme.onSurface }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.catalog.authTagline
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium.font
                        color: Theme.contentBodyForeground
                    }
                    RowLayout {
                        spacing: 6
                        Label {
                            text: L10n.catalog.filterContentVideos
                            font: Theme.type.labelMedium.font
                            color: Theme.appColors.accentText
                            leftPadding: 8; rightPadding: 8; topPadding: 2; bottomPadding: 2
                            background: Rectangle { color: Theme.appColors.accentSurface; radius: 6 }
                        }
                        Label {
                            text: "#" + L10n.catalog.filterSectionTags
                            font: Theme.type.labelMedium.font
                            color: Theme.appColors.chipText
                            leftPadding: 8; rightPadding: 8; topPadding: 2; bottomPadding: 2
                            background: Rectangle { color: Theme.appColors.chipBackground; radius: 6 }
                        }
                    }
                }
            }

            AppDivider { Layout.fillWidth: true; Layout.topMargin: 8 }

            Label {
                Layout.leftMargin: 16
                text: L10n.catalog.filterSemanticLabel
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            AppSearchBar {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                placeholderText: L10n.catalog.homeSearchHint
            }
            AppTextField {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                label: L10n.catalog.editorTitleLabel
            }
            AppTextField {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                label: L10n.catalog.linkShareExportHeadingUrl
                text: "example"
                error: true
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: L10n.catalog.filterSectionContentType
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                Repeater {
                    model: [L10n.catalog.filterAll, L10n.catalog.filterContentLinks, L10n.catalog.filterContentVideos,
                            L10n.catalog.filterContentImages]
                    AppChip {
                        required property string modelData
                        required property int index
                        text: modelData
                        checkable: true
                        checked: index === 1
                    }
                }
            }
            RowLayout {
                Layout.leftMargin: 16
                spacing: 24
                AppSwitch { text: L10n.catalog.common_on; checked: true }
                AppSwitch { text: L10n.catalog.common_off }
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: L10n.catalog.settingsTitle
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            AppListTile {
                Layout.fillWidth: true
                text: L10n.catalog.devDiagFilterSync
                subtitle: L10n.catalog.format("syncLastFullSyncSubtitle", [L10n.catalog.relativeTimeNow])
            }
            AppListTile {
                Layout.fillWidth: true
                text: L10n.catalog.settingsLanguage
                subtitle: L10n.catalog.themeModeSystem
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: L10n.catalog.actionShare
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                AppElevatedButton {
                    objectName: "showSnackBar"
                    text: L10n.catalog.shareSheetCopyLink
                    onClicked: snack.show(L10n.catalog.shareSheetCopied)
                }
                AppElevatedButton {
                    objectName: "showSheet"
                    text: L10n.catalog.editorWorkspaceSection
                    onClicked: sheet.open()
                }
                AppElevatedButton {
                    objectName: "showDialog"
                    text: L10n.catalog.dialogDelete
                    onClicked: dialog.open()
                }
                AppElevatedButton { text: L10n.catalog.retryButton; enabled: false }
            }
            RowLayout {
                Layout.leftMargin: 16
                spacing: 12
                Repeater {
                    // The status colours: success, warning, inactive, error.
                    model: [Theme.appColors.success, Theme.appColors.warning, Theme.appColors.inactive,
                            Theme.scheme.error]
                    Rectangle {
                        required property color modelData
                        width: 10; height: 10; radius: 5
                        color: modelData
                    }
                }
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: L10n.catalog.settingsSectionAppearance
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            Text {
                Layout.leftMargin: 16
                text: L10n.catalog.appTitle
                textFormat: Text.PlainText
                font.family: Theme.serifFamily
                font.pixelSize: Theme.type.headlineMedium.font.pixelSize
                color: Theme.scheme.onSurface
            }
            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                FilterChip { text: L10n.catalog.filterSectionFavorites; checked: true }
                FilterChip { text: L10n.catalog.filterPrivateLinks }
                FilterChip { text: L10n.catalog.filterFileCaptures }
                TonalButton { text: L10n.catalog.clipboardPromptAdd; iconName: "add" }
                TonalButton { text: L10n.catalog.retryButton; enabled: false }
            }
            SegmentedControl {
                objectName: "gallerySegments"
                Layout.leftMargin: 16
                Layout.preferredWidth: 360
                segments: [{ value: "compact", label: L10n.catalog.viewModeCompact },
                           { value: "normal", label: L10n.catalog.viewModeNormal },
                           { value: "detailed", label: L10n.catalog.viewModeDetailed }]
                selectedValue: "normal"
                onChosen: value => selectedValue = value
            }
            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                spacing: 12
                Repeater {
                    model: ["link", "image", "description", "qr_code_2", "ios_share", "people_outline", "lock_outline",
                            "sync", "delete_outline", "radio_button_unchecked"]
                    Icon { required property string modelData; name: modelData; color: Theme.scheme.primary }
                }
            }
            SyncProgressLine {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                syncing: true
            }
            Text {
                Layout.leftMargin: 16
                text: "https://example.com/a-link?id=42"
                textFormat: Text.PlainText
                font.family: Theme.monoFamily
                font.pixelSize: Theme.type.bodySmall.font.pixelSize
                color: Theme.scheme.onSurfaceVariant
            }
        }
    }

    AppFloatingActionButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: "+"
        onClicked: snack.show(L10n.catalog.clipboardPromptAdd)
    }

    AppSnackBar {
        id: snack
        bottomOffset: page.footer.height + 16
    }

    AppBottomSheet {
        id: sheet
        height: 220
        contentItem: ColumnLayout {
            Label {
                text: L10n.catalog.editorWorkspaceSection
                font: Theme.type.titleMedium.font
                color: Theme.scheme.onSurface
            }
            AppListTile {
                Layout.fillWidth: true
                text: L10n.catalog.workspaceMyLinks
                subtitle: L10n.catalog.format("categoriesLinkCountPlural", [12])
            }
            AppListTile {
                Layout.fillWidth: true
                text: L10n.catalog.appTitle
                subtitle: L10n.catalog.format("categoriesLinkCountPlural", [3])
            }
        }
    }

    AdaptiveConfirmDialog {
        id: dialog
        title: L10n.catalog.dialogDeleteLinkTitle
        message: L10n.catalog.dialogDeleteLinkContent
        confirmLabel: L10n.catalog.dialogDelete
        cancelLabel: L10n.catalog.teamSettingsDissolveProgressCancel
        isDestructive: true
    }
}
