import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "ConfirmDialog"
    width: 640
    height: 480
    visible: true
    when: windowShown

    Component {
        id: dialogComponent
        ConfirmDialog {
            parent: testCase
            title: "Delete Link"
            message: "<b>Sure?</b>"
            confirmLabel: "Delete"
            cancelLabel: "Cancel"
        }
    }

    SignalSpy { id: spy; signalName: "resolved" }

    function openDialog(properties) {
        const dialog = createTemporaryObject(dialogComponent, testCase, properties || {})
        spy.target = dialog
        spy.clear()
        dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function test_cancelComesBeforeConfirm() {
        const dialog = openDialog()
        const cancel = findChild(dialog.footer, "cancelButton")
        const confirm = findChild(dialog.footer, "confirmButton")
        verify(cancel.mapToItem(null, 0, 0).x < confirm.mapToItem(null, 0, 0).x)
        compare(cancel.text, "Cancel")
        compare(confirm.text, "Delete")
        compare(findChild(dialog.contentItem.parent, "confirmMessage").textFormat, Text.PlainText)
        compare(dialog.header.textFormat, Text.PlainText)
    }

    function test_answers_data() {
        return [
            { tag: "confirm", act: "confirmButton", expected: true },
            { tag: "cancel", act: "cancelButton", expected: false },
            { tag: "escape", act: "escape", expected: false },
            { tag: "outside", act: "outside", expected: false },
        ]
    }

    function test_answers(data) {
        const dialog = openDialog()
        if (data.act === "escape")
            keyClick(Qt.Key_Escape)
        else if (data.act === "outside")
            mouseClick(testCase, 5, 5)
        else
            mouseClick(findChild(dialog.footer, data.act))
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], data.expected)
    }

    function test_destructiveConfirmUsesTheErrorColour() {
        const dialog = openDialog({ destructive: true })
        const background = findChild(dialog.footer, "confirmBackground")
        verify(Qt.colorEqual(background.color, Theme.scheme.error))
        dialog.destructive = false
        verify(Qt.colorEqual(background.color, Theme.scheme.primary))
    }
}
