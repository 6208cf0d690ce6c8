import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A yes-or-no question. resolved(true) only for the confirm button; the cancel button, Escape and a click
// outside all answer false (a click outside only while dismissOnOutsideClick). The confirm button takes the error colour when the step is destructive.
Dialog {
    id: dialog
    objectName: "confirmDialog"

    property string message
    property string confirmLabel
    property string cancelLabel
    property bool destructive: false
    property bool dismissOnOutsideClick: true
    property bool choice: false
    signal resolved(var result)

    function choose(value) {
        choice = value
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 440)
    modal: true
    focus: true
    closePolicy: dismissOnOutsideClick ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.CloseOnEscape
    padding: 24
    topPadding: 16

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }

    background: Rectangle {
        color: Theme.dialog.background
        radius: Theme.dialog.radius
    }

    header: Text {
        objectName: "confirmTitle"
        text: dialog.title
        textFormat: Text.PlainText
        visible: text.length > 0
        padding: 24
        bottomPadding: 0
        wrapMode: Text.Wrap
        font: Theme.dialog.titleFont
        color: Theme.dialog.titleColor
    }

    contentItem: Text {
        objectName: "confirmMessage"
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.dialog.contentFont
        color: Theme.dialog.contentColor
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24
        RowLayout {
            id: buttons
            objectName: "confirmButtons"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8
            AbstractButton {
                id: cancelButton
                objectName: "cancelButton"
                text: dialog.cancelLabel
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                implicitHeight: 40
                implicitWidth: cancelText.implicitWidth + 24
                contentItem: Text {
                    id: cancelText
                    text: cancelButton.text
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge.font
                    color: Theme.scheme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: height / 2
                    color: Theme.scheme.primary
                    opacity: cancelButton.pressed ? 0.12 : cancelButton.hovered || cancelButton.visualFocus ? 0.08 : 0
                }
                onClicked: dialog.choose(false)
            }
            AbstractButton {
                id: confirmButton
                objectName: "confirmButton"
                text: dialog.confirmLabel
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                readonly property color fill: dialog.destructive ? Theme.scheme.error : Theme.scheme.primary
                readonly property color ink: dialog.destructive ? Theme.scheme.onError : Theme.scheme.onPrimary
                implicitHeight: 40
                implicitWidth: confirmText.implicitWidth + 48
                contentItem: Text {
                    id: confirmText
                    text: confirmButton.text
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge.font
                    color: confirmButton.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    objectName: "confirmBackground"
                    radius: height / 2
                    color: confirmButton.fill
                    border.width: confirmButton.visualFocus ? 2 : 0
                    border.color: Theme.scheme.onSurface
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: confirmButton.ink
                        opacity: confirmButton.pressed ? 0.12 : confirmButton.hovered ? 0.08 : 0
                    }
                }
                onClicked: dialog.choose(true)
            }
        }
    }

    onOpened: confirmButton.forceActiveFocus()
    onClosed: resolved(choice)
}
