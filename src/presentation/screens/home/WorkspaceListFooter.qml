import QtQuick
import QtQuick.Controls
import Quillmere

// The panel under the list that names the active workspace and offers the switch; hidden for the guest.
WorkspaceGuestGate {
    id: gate
    objectName: "workspaceListFooter"

    property string label
    property bool team: false
    property real panelWidth: 400
    // Room kept free at the right end (the home screen's add button sits there).
    property real trailingSpace: 0

    signal switchRequested()

    AnchoredPanel {
        width: gate.panelWidth
        height: 48
        padding: 0
        Row {
            anchors.left: parent.left
            anchors.leftMargin: Theme.pageMargin - Theme.gridUnit
            anchors.right: switchButton.left
            anchors.rightMargin: Theme.gridUnit * 2
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.gridUnit * 2
            LucideIcon {
                objectName: "footerIcon"
                anchors.verticalCenter: parent.verticalCenter
                iconName: gate.team ? "users" : "user"
                size: 18
            }
            Text {
                objectName: "footerLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 18 - parent.spacing
                text: gate.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.labelLarge.font
                color: Theme.scheme.onSurface
            }
        }
        AppButton {
            id: switchButton
            objectName: "footerSwitch"
            anchors.right: parent.right
            anchors.rightMargin: Theme.gridUnit * 2 + gate.trailingSpace
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: L10n.catalog.workspaceFooterSwitch
            onClicked: gate.switchRequested()
        }
    }
}
