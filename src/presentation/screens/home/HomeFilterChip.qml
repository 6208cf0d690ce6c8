import QtQuick
import QtQuick.Controls
import Quillmere

// A chip of the home filter bar: a pill with an optional glyph before the label, filled with the accent
// colour when selected, outlined otherwise. The whole chip takes the tap.
AbstractButton {
    id: chip

    property string iconName
    property color iconColor: selected ? Theme.scheme.onPrimary : Theme.scheme.onSurfaceVariant
    property bool selected: false

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font: Theme.type.labelLarge.font
    leftPadding: iconName.length > 0 ? 10 : 14
    rightPadding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected

    contentItem: Row {
        spacing: 6
        Icon {
            visible: chip.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: chip.iconName
            size: 16
            color: chip.iconColor
        }
        Text {
            objectName: "homeChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            font: chip.font
            color: chip.selected ? Theme.scheme.onPrimary : Theme.scheme.onSurfaceVariant
        }
    }

    background: Rectangle {
        radius: height / 2
        color: chip.selected ? Theme.scheme.primary : "transparent"
        border.width: chip.selected ? 0 : 1
        border.color: chip.visualFocus ? Theme.scheme.primary : Theme.scheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.scheme.onSurface
            opacity: chip.pressed ? 0.12 : chip.hovered ? 0.06 : 0
        }
    }
}
