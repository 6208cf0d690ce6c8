import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere

// A yes-or-no confirmation. resolved() carries true (confirm), false (cancel) or null (dismissed by a click
// outside or Escape); callers treat everything but true as a refusal. languageChanged() tells whoever opened
// it that the interface language changed while it is open, so that worded texts can follow.
Dialog {
    id: dialog
    objectName: "adaptiveConfirmDialog"

    property string message
    property string confirmLabel
    property string cancelLabel
    property bool isDestructive: false
    property var choice: null
    signal resolved(var result)
    signal languageChanged()

    Connections {
        target: L10n
        function onCatalogChanged() { dialog.languageChanged() }
    }

    function choose(value) {
        choice = value
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.dialog.background
        radius: Theme.dialog.radius
    }

    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        visible: text.length > 0
        padding: 24
        bottomPadding: 0
        wrapMode: Text.Wrap
        font: Theme.dialog.titleFont
        color: Theme.dialog.titleColor
    }

    contentItem: Label {
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.dialog.contentFont
        color: Theme.dialog.contentColor
    }

    footer: DialogButtonBox {
        background: null
        // A popup lives in the window's overlay, outside the root view that sets the Material colours, so the
        // buttons name theirs.
        AppButton {
            id: cancelButton
            objectName: "cancelButton"
            flat: true
            text: dialog.cancelLabel
            Material.accent: Theme.scheme.primary
            Material.foreground: Theme.scheme.primary
            contentItem: Label {
                text: cancelButton.text
                font: Theme.type.labelLarge.font
                color: Theme.scheme.primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.choose(false)
        }
        AppButton {
            id: confirmButton
            objectName: "confirmButton"
            highlighted: true
            Material.accent: dialog.isDestructive ? Theme.scheme.error : Theme.scheme.primary
            Material.foreground: dialog.isDestructive ? Theme.scheme.onError : Theme.scheme.onPrimary
            text: dialog.confirmLabel
            contentItem: Label {
                text: confirmButton.text
                font: Theme.type.labelLarge.font
                color: dialog.isDestructive ? Theme.scheme.onError : Theme.scheme.onPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.choose(true)
        }
    }

    onClosed: resolved(choice)
}
