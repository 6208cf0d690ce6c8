import QtQuick
import QtQuick.Controls
import Quillmere

// A filter chip with an optional leading icon and a label size of its own (the tag cloud's sizes); the
// selected chip's label is bold, the others medium.
FilterChip {
    id: chip

    property string leadingIcon
    property real labelSize: 0

    checkable: false
    leftPadding: checked || leadingIcon.length > 0 ? 8 : 12

    contentItem: Row {
        spacing: 6
        Icon {
            visible: chip.checked || chip.leadingIcon.length > 0
            name: chip.checked ? "check" : chip.leadingIcon
            size: 18
            color: chip.checked ? Theme.scheme.onSecondaryContainer : Theme.scheme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "filterChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            font.family: chip.font.family
            font.pixelSize: chip.labelSize > 0 ? chip.labelSize : chip.font.pixelSize
            font.weight: chip.checked ? Font.Bold : Font.Medium
            color: chip.checked ? Theme.scheme.onSecondaryContainer : Theme.scheme.onSurfaceVariant
        }
    }
}
