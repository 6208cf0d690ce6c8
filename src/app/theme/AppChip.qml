import QtQuick
import QtQuick.Controls
import Quillmere

// A chip: a small rounded label that can be selected (checkable).
AbstractButton {
    id: chip

    readonly property var style: Theme.chip

    font: style.labelFont
    leftPadding: style.paddingHorizontal
    rightPadding: style.paddingHorizontal
    topPadding: style.paddingVertical
    bottomPadding: style.paddingVertical
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)

    contentItem: Label {
        text: chip.text
        font: chip.font
        color: chip.checked ? Theme.scheme.onPrimaryContainer : chip.style.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: chip.style.radius
        color: chip.checked ? chip.style.selectedColor : chip.style.background
        border.color: chip.style.borderColor
        border.width: 1
    }
}
