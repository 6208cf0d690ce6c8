import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A short message floating above the bottom of the window, with an optional action. show() replaces what is
// shown; it hides itself after `duration` milliseconds.
Popup {
    id: snack

    property string text
    property string actionText
    property int duration: 4000
    // Pages with a bottom bar lift the snack bar above it.
    property real bottomOffset: 16
    readonly property var style: Theme.snackBar
    signal actionTriggered()

    function show(message, action) {
        text = message
        actionText = action || ""
        open()
        hideTimer.restart()
    }

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - bottomOffset : 0
    width: parent ? Math.min(parent.width - 32, 560) : 400
    padding: 0
    closePolicy: Popup.NoAutoClose
    modal: false
    focus: false

    Timer {
        id: hideTimer
        interval: snack.duration
        onTriggered: snack.close()
    }

    background: Rectangle {
        radius: snack.style.radius
        color: snack.style.background
    }

    contentItem: RowLayout {
        spacing: 8
        Label {
            objectName: "snackText"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            text: snack.text
            wrapMode: Text.Wrap
            font: snack.style.contentFont
            color: snack.style.contentColor
        }
        AppButton {
            objectName: "snackAction"
            visible: snack.actionText.length > 0
            flat: true
            text: snack.actionText
            Layout.rightMargin: 8
            contentItem: Label {
                text: parent.text
                font: Theme.type.labelLarge.font
                color: snack.style.actionColor
            }
            background: null
            onClicked: {
                snack.actionTriggered()
                snack.close()
            }
        }
    }
}
