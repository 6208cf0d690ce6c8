import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Join a team by pasting an invite link or token, or by scanning its QR code (only with a camera). A valid
// one closes the dialog and opens the invite page. Nothing for a guest.
Dialog {
    id: dialog
    objectName: "joinTeamDialog"

    required property JoinTeamViewModel viewModel
    readonly property JoinTeamViewModel vm: viewModel
    signal resolved(var result)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 480)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 16
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }

    background: Rectangle {
        color: Theme.dialog.background
        radius: Theme.dialog.radius
    }

    header: Text {
        objectName: "joinTeamTitle"
        text: L10n.catalog.workspaceJoinTeam
        textFormat: Text.PlainText
        padding: 24
        bottomPadding: 0
        font: Theme.dialog.titleFont
        color: Theme.dialog.titleColor
    }

    Connections {
        target: dialog.vm
        function onCloseRequested() { dialog.close() }
    }

    contentItem: ColumnLayout {
        spacing: 12
        visible: !dialog.vm.guest
        AppTextField {
            id: input
            objectName: "joinTeamInput"
            Layout.fillWidth: true
            placeholderText: L10n.catalog.workspaceJoinTeamHint
            maximumLength: dialog.vm.maxInputLength
            error: dialog.vm.errorText.length > 0
            focus: true
            onTextEdited: dialog.vm.textEdited()
            onAccepted: dialog.vm.submit(text)
        }
        Text {
            objectName: "joinTeamError"
            Layout.fillWidth: true
            visible: dialog.vm.errorText.length > 0
            text: dialog.vm.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.error
        }
        TeamOutlinedButton {
            objectName: "joinTeamScan"
            Layout.fillWidth: true
            visible: dialog.vm.canScan
            iconName: "qr-code"
            text: L10n.catalog.workspaceJoinTeamScanQr
            onClicked: TeamSheets.openQrScanFor(dialog.vm)
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8
            TeamTextButton {
                objectName: "joinTeamCancel"
                text: L10n.catalog.teamSettingsDissolveProgressCancel
                onClicked: dialog.close()
            }
            AppElevatedButton {
                objectName: "joinTeamContinue"
                text: L10n.catalog.workspaceJoinTeamContinue
                enabled: !dialog.vm.guest
                onClicked: dialog.vm.submit(input.text)
            }
        }
    }

    onOpened: input.forceActiveFocus()
    onClosed: resolved(null)
}
