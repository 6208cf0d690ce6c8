import QtQuick
import QtQuick.Controls
import Quillmere

// A sheet that slides up from the bottom edge, with rounded top corners and a drag handle.
Drawer {
    id: sheet

    readonly property var style: Theme.bottomSheet

    edge: Qt.BottomEdge
    width: parent ? parent.width : 400
    topPadding: style.showDragHandle ? 36 : 16
    leftPadding: 16
    rightPadding: 16
    bottomPadding: 16
    // The theme's own dim: the style's default is a light veil in the dark theme.
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }

    background: Item {
        // Only the top corners are round: the rectangle runs on past the bottom edge.
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + sheet.style.topRadius
            radius: sheet.style.topRadius
            color: sheet.style.background
        }
        Rectangle {
            visible: sheet.style.showDragHandle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 22 - height
            width: 32
            height: 4
            radius: 2
            color: sheet.style.dragHandleColor
        }
    }
}
