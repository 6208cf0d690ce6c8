import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Develop builds only: every themed control in one place, to check the light and the dark theme by eye.
Page {
    id: page
    objectName: "themeGalleryPage"

    background: Rectangle { color: Theme.scheme.surface }

    header: AppBar {
        title: "Theme gallery"
        scrolledUnder: !flick.atYBeginning
        AppButton {
            objectName: "themeModeButton"
            flat: true
            text: Theme.dark ? "Light" : "Dark"
            onClicked: Theme.mode = Theme.dark ? Theme.Light : Theme.Dark
        }
        AppButton {
            flat: true
            text: "Back"
            visible: AppShell.router !== null
            onClicked: AppShell.router.pop()
        }
    }

    footer: AppNavigationBar {
        destinations: [{ icon: "\u2302", label: "Home" }, { icon: "\u2315", label: "Search" },
                       { icon: "\u2699", label: "Settings" }]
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
                text: "Cards"
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            AppCard {
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: 4
                    Label { text: "A saved link"; font: Theme.type.titleMedium.font; color: Theme.scheme.onSurface }
                    Label {
                        Layout.fillWidth: true
                        text: "Body text in the content foreground colour, as on the link screens."
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium.font
                        color: Theme.contentBodyForeground
                    }
                    RowLayout {
                        spacing: 6
                        Label {
                            text: "Reading"
                            font: Theme.type.labelMedium.font
                            color: Theme.appColors.accentText
                            leftPadding: 8; rightPadding: 8; topPadding: 2; bottomPadding: 2
                            background: Rectangle { color: Theme.appColors.accentSurface; radius: 6 }
                        }
                        Label {
                            text: "#tag"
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
                text: "Inputs"
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            AppSearchBar {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                placeholderText: "Search links…"
            }
            AppTextField {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                label: "Title"
            }
            AppTextField {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                label: "URL"
                text: "not a url"
                error: true
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: "Chips and switches"
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                Repeater {
                    model: ["All", "Articles", "Videos", "Images"]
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
                AppSwitch { text: "On"; checked: true }
                AppSwitch { text: "Off" }
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: "List"
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            AppListTile {
                Layout.fillWidth: true
                text: "Sync"
                subtitle: "Last full sync: Just now"
            }
            AppListTile {
                Layout.fillWidth: true
                text: "Language"
                subtitle: "System"
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: "Actions"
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
                    text: "Show snack bar"
                    onClicked: snack.show("Saved: A saved link", "Undo")
                }
                AppElevatedButton {
                    objectName: "showSheet"
                    text: "Open sheet"
                    onClicked: sheet.open()
                }
                AppElevatedButton {
                    objectName: "showDialog"
                    text: "Open dialog"
                    onClicked: dialog.open()
                }
                AppElevatedButton { text: "Disabled"; enabled: false }
            }
            RowLayout {
                Layout.leftMargin: 16
                spacing: 12
                Repeater {
                    model: [["success", Theme.appColors.success], ["warning", Theme.appColors.warning],
                            ["inactive", Theme.appColors.inactive], ["error", Theme.scheme.error]]
                    RowLayout {
                        required property var modelData
                        spacing: 4
                        Rectangle { width: 10; height: 10; radius: 5; color: parent.modelData[1] }
                        Label {
                            text: parent.modelData[0]
                            font: Theme.type.bodySmall.font
                            color: Theme.appColors.mutedText
                        }
                    }
                }
            }

            Label {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: "Screen kit"
                font: Theme.type.titleSmall.font
                color: Theme.appColors.mutedText
            }
            Text {
                Layout.leftMargin: 16
                text: "Quillmere"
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
                FilterChip { text: "Unread"; checked: true }
                FilterChip { text: "Private" }
                FilterChip { text: "With files" }
                TonalButton { text: "Add"; iconName: "add" }
                TonalButton { text: "Retry"; enabled: false }
            }
            SegmentedControl {
                objectName: "gallerySegments"
                Layout.leftMargin: 16
                Layout.preferredWidth: 360
                segments: [{ value: "compact", label: "Compact" }, { value: "normal", label: "Normal" },
                           { value: "detailed", label: "Detailed" }]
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
        onClicked: snack.show("The floating action button was pressed")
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
                text: "Workspace"
                font: Theme.type.titleMedium.font
                color: Theme.scheme.onSurface
            }
            AppListTile { Layout.fillWidth: true; text: "Personal"; subtitle: "12 links" }
            AppListTile { Layout.fillWidth: true; text: "Team"; subtitle: "3 members" }
        }
    }

    AdaptiveConfirmDialog {
        id: dialog
        title: "Delete link"
        message: "The link and its files are removed from this device."
        confirmLabel: "Delete"
        cancelLabel: "Cancel"
        isDestructive: true
    }
}
