import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmere

// The progress of a running dissolve; it cannot be dismissed by a click outside. Its one button closes it
// ("Cancel" while it runs, "Close" once it is done or stopped); closing it does not stop the dissolve. A
// dissolve that stopped (offline, or failed) holds its bar still and says why.
Dialog {
    id: dialog
    objectName: "dissolveProgressDialog"

    property TeamSettingsViewModel viewModel

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 440)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: viewModel !== null && viewModel.dissolveDialogOpen
    padding: 24
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }

    background: Rectangle {
        color: Theme.dialog.background
        radius: Theme.dialog.radius
    }

    header: Text {
        objectName: "dissolveProgressTitle"
        text: dialog.viewModel ? dialog.viewModel.dissolveTitle : ""
        textFormat: Text.PlainText
        padding: 24
        bottomPadding: 0
        wrapMode: Text.Wrap
        font: Theme.dialog.titleFont
        color: Theme.dialog.titleColor
    }

    contentItem: ColumnLayout {
        spacing: 12
        ProgressBar {
            id: bar
            objectName: "dissolveProgressBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: dialog.viewModel ? dialog.viewModel.dissolveFraction : 0
            indeterminate: value <= 0 && !(dialog.viewModel && dialog.viewModel.dissolveStopped)
            Material.accent: Theme.scheme.error
        }
        Text {
            objectName: "dissolveProgressDetail"
            Layout.fillWidth: true
            text: dialog.viewModel ? dialog.viewModel.dissolveDetail : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: stopped ? Theme.type.bodyMedium.font : Theme.type.bodySmall.font
            color: stopped ? Theme.scheme.error : Theme.appColors.mutedText
            readonly property bool stopped: dialog.viewModel !== null && dialog.viewModel.dissolveStopped
        }
    }

    footer: Item {
        implicitHeight: closeButton.implicitHeight + 24
        TeamTextButton {
            id: closeButton
            objectName: "dissolveProgressButton"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            text: dialog.viewModel ? dialog.viewModel.dissolveButtonLabel : ""
            onClicked: dialog.viewModel.closeDissolveDialog()
        }
    }
}
