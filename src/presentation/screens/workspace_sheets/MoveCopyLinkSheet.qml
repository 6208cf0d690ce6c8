import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Moves a link into another workspace, or copies it there. Closes with true after a success, with false or
// nothing otherwise. Nothing for a guest.
TeamBottomSheet {
    id: sheet
    objectName: "moveCopyLinkSheet"

    required property MoveCopyLinkViewModel viewModel
    readonly property MoveCopyLinkViewModel vm: viewModel

    result: false
    bottomPadding: 28

    Connections {
        target: sheet.vm
        function onFinished(succeeded) { sheet.finish(succeeded) }
    }

    contentItem: ColumnLayout {
        spacing: 12
        visible: !sheet.vm.guest

        Text {
            objectName: "moveCopyTitle"
            Layout.fillWidth: true
            text: sheet.vm.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.serifFamily
            font.pixelSize: Theme.type.titleLarge.font.pixelSize + 2
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
        }

        WorkspaceSelectorDropdown {
            objectName: "moveCopyTarget"
            Layout.fillWidth: true
            choices: sheet.vm.choices
            selectedIndex: sheet.vm.selectedIndex
            closedLabel: sheet.vm.closedLabel
            closedIsTeam: sheet.vm.closedIsTeam
            enabled: !sheet.vm.submitting
            onChosen: workspaceId => sheet.vm.choose(workspaceId)
        }
        Text {
            objectName: "moveCopyBlockedNote"
            Layout.fillWidth: true
            visible: sheet.vm.blockedNote.length > 0
            text: sheet.vm.blockedNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.appColors.mutedText
        }

        // A file: kept out of AI in the target, or not.
        RowLayout {
            objectName: "keepOutOfAiRow"
            Layout.fillWidth: true
            visible: sheet.vm.fileCapture
            spacing: 8
            CheckBox {
                objectName: "keepOutOfAiBox"
                Layout.alignment: Qt.AlignTop
                checked: sheet.vm.keepOutOfAi
                enabled: !sheet.vm.submitting
                onToggled: sheet.vm.keepOutOfAi = checked
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: L10n.catalog.keepOutOfAiTitle
                    textFormat: Text.PlainText
                    font: Theme.type.bodyLarge.font
                    color: Theme.scheme.onSurface
                }
                Text {
                    Layout.fillWidth: true
                    text: L10n.catalog.keepOutOfAiHelper
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.bodySmall.font
                    color: Theme.appColors.mutedText
                }
            }
        }
        Text {
            objectName: "moveCopyPrivateWarning"
            Layout.fillWidth: true
            visible: sheet.vm.showPrivateWarning
            text: L10n.catalog.moveCopyPrivateWarning
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.appColors.mutedText
        }
        // Offline nothing can be sent: the button waits for the connection.
        RowLayout {
            objectName: "moveCopyOffline"
            Layout.fillWidth: true
            visible: !sheet.vm.online
            spacing: 8
            Icon { name: "cloud_off"; size: 18; color: Theme.scheme.error }
            Text {
                Layout.fillWidth: true
                text: L10n.catalog.moveRequiresOnline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.error
            }
        }

        TeamPrimaryButton {
            objectName: "moveCopyButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: sheet.vm.buttonLabel
            busy: sheet.vm.submitting
            enabled: sheet.vm.canSubmit
            onClicked: sheet.vm.submit()
        }
        TeamOutlinedButton {
            objectName: "moveCopyCancel"
            Layout.fillWidth: true
            text: L10n.catalog.teamSettingsDissolveProgressCancel
            onClicked: sheet.vm.cancel()
        }
    }
}
