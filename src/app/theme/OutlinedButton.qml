import QtQuick
import QtQuick.Controls
import Quillmere

// A secondary action: a hairline outline, the label (and an optional icon) in the primary colour, or in the
// error colour for a destructive action.
AppButton {
    id: button

    property string iconName
    property bool destructive: false
    readonly property color tint: destructive ? Theme.scheme.error : Theme.scheme.primary

    hoverEnabled: true
    font: Theme.elevatedButton.font
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 40

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8
            Icon {
                visible: button.iconName.length > 0
                name: button.iconName
                size: 18
                color: button.tint
                opacity: button.enabled ? 1 : 0.38
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: button.text
                font: button.font
                color: button.enabled ? button.tint : Theme.scheme.onSurface
                opacity: button.enabled ? 1 : 0.38
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: button.visualFocus ? button.tint
                                         : button.enabled ? Theme.scheme.outline : Theme.scheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.tint
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
