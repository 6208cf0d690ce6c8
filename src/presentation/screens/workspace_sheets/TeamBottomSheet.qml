import QtQuick
import QtQuick.Controls
import Quillmere

// The frame of the team flow's bottom sheets: modal, on the anchored-panel colour with rounded top corners,
// at most a readable width wide. finish(value) closes it with a result; Escape or a click outside closes it
// with none. resolved(result) follows every close.
Popup {
    id: sheet

    property var result: null
    // The sheet's share of the window's height; 0: as high as its content.
    property real heightFraction: 0
    signal resolved(var result)

    function finish(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, TeamFlowStyle.sheetWidth) : 400
    height: heightFraction > 0 && parent ? parent.height * heightFraction : implicitHeight
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    leftPadding: 24
    rightPadding: 24
    topPadding: 28
    bottomPadding: 24
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: sheet.parent ? sheet.parent.height - sheet.height : 0; duration: Theme.animationMs; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: Theme.animationMs; easing.type: Easing.InCubic }
    }

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + Theme.bottomSheet.topRadius
            radius: Theme.bottomSheet.topRadius
            color: Theme.anchoredPanelBackground
            border.width: Theme.dark ? 1 : 0
            border.color: Theme.scheme.outlineVariant
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 32
            height: 4
            radius: 2
            color: Theme.bottomSheet.dragHandleColor
        }
    }

    onClosed: resolved(result)
}
