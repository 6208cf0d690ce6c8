import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// One member of a team: the initials in a circle, the name over the role line (the role, and the address in
// angle brackets when there is one) and, when the member can be removed, a round "x" target.
RowLayout {
    id: row
    objectName: "memberRow"

    property string label
    // What the initials are made from (the member's name or address); the label when not given.
    property string initialsName: label
    property string roleLabel
    property string email
    property bool removable: false
    property string removeTooltip
    signal removeRequested()

    spacing: 12

    Rectangle {
        Layout.preferredWidth: 36
        Layout.preferredHeight: 36
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        radius: 18
        color: Theme.scheme.primaryContainer
        Text {
            anchors.centerIn: parent
            objectName: "memberInitials"
            text: WorkspaceFlowText.initials(row.initialsName)
            textFormat: Text.PlainText
            font: Theme.type.labelLarge.font
            color: Theme.scheme.onPrimaryContainer
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "memberLabel"
            Layout.fillWidth: true
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.type.bodyLarge.font
            color: Theme.scheme.onSurface
        }
        Text {
            objectName: "memberRoleLine"
            Layout.fillWidth: true
            text: WorkspaceFlowText.roleLine(row.roleLabel, row.email)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.type.bodySmall.font
            color: Theme.appColors.mutedText
        }
    }

    RoundButton {
        objectName: "memberRemove"
        visible: row.removable
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        flat: true
        hoverEnabled: true
        // The hover and press circle fills the button, not a smaller circle inside it.
        topInset: 0
        bottomInset: 0
        leftInset: 0
        rightInset: 0
        ToolTip.visible: hovered && row.removeTooltip.length > 0
        ToolTip.text: row.removeTooltip
        Accessible.name: row.removeTooltip
        contentItem: LucideIcon { iconName: "x"; size: 18; color: Theme.scheme.onSurfaceVariant }
        onClicked: row.removeRequested()
    }
}
