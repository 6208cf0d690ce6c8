import QtQuick
import QtQuick.Controls
import Quillmere

// A selectable chip of a filter row: outlined when off, tinted with a check mark when on.
AbstractButton {
    id: chip

    readonly property var style: Theme.chip

    checkable: true
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font: style.labelFont
    leftPadding: checked ? 8 : 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32

    contentItem: Row {
        spacing: 6
        Icon {
            objectName: "filterChipCheck"
            visible: chip.checked
            name: "check"
            size: 16
            color: Theme.scheme.onSecondaryContainer
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "filterChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            font: chip.font
            color: chip.checked ? Theme.scheme.onSecondaryContainer : Theme.scheme.onSurfaceVariant
        }
    }

    background: Rectangle {
        radius: 8
        color: chip.checked ? Theme.scheme.secondaryContainer : "transparent"
        border.width: chip.checked ? 0 : 1
        border.color: chip.visualFocus ? Theme.scheme.primary : Theme.scheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.scheme.onSurface
            opacity: chip.pressed ? 0.12 : chip.hovered ? 0.08 : 0
        }
    }
}
