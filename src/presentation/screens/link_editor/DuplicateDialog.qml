import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// "Link already exists": Cancel, View existing or Re-process. answered(action): 0 re-process, 1 view existing,
// 2 cancel, -1 dismissed.
Dialog {
    id: dialog
    objectName: "duplicateDialog"
    property string message
    property bool done: false
    signal answered(int action)

    function show(titleText, messageText) {
        title = titleText
        message = messageText
        done = false
        open()
    }
    function answer(action) {
        if (done)
            return
        done = true
        answered(action)
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 480, 520)
    modal: true
    padding: 24
    onClosed: answer(-1)
    background: Rectangle {
        color: Theme.scheme.surfaceContainerHigh
        radius: 16
    }
    header: Text {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: 0
        font: Theme.type.titleLarge.font
        color: Theme.scheme.onSurface
    }

    contentItem: Text {
        objectName: "duplicateMessage"
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium.font
        color: Theme.scheme.onSurface
    }
    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        padding: 16
        background: Item {}
        AppButton {
            objectName: "duplicateCancel"
            flat: true
            text: L10n.catalog.teamSettingsDissolveProgressCancel
            onClicked: dialog.answer(2)
        }
        AppButton {
            objectName: "duplicateViewExisting"
            text: L10n.catalog.duplicateDialogViewExisting
            onClicked: dialog.answer(1)
        }
        TonalButton {
            objectName: "duplicateReprocess"
            text: L10n.catalog.duplicateDialogReprocess
            onClicked: dialog.answer(0)
        }
    }
}
