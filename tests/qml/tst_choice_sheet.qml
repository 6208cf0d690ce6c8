import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere

// The sheet of choices with the keys, however it was opened: the arrows reach and walk the rows, Enter and
// Space pick the row the keys are on, Escape picks nothing.
TestCase {
    id: testCase
    name: "ChoiceSheet"
    width: 640
    height: 480
    visible: true
    when: windowShown

    Component {
        id: sheetComponent
        ChoiceSheet {
            title: "Share"
            entries: [{ label: "Copy link", icon: "content_copy" }, { label: "Send by e-mail", icon: "mail_outline" },
                      { label: "Save as", icon: "save_alt" }]
        }
    }

    SignalSpy { id: spy; signalName: "resolved" }

    function openedSheet() {
        const sheet = createTemporaryObject(sheetComponent, testCase)
        spy.target = sheet
        spy.clear()
        sheet.open()
        tryCompare(sheet, "opened", true)
        return sheet
    }

    function row(sheet, index) {
        return findChild(sheet.contentItem, "sheetChoice" + index)
    }

    function keyRow(sheet) {
        for (let i = 0; i < sheet.entries.length; ++i) {
            if (row(sheet, i).activeFocus)
                return i
        }
        return -1
    }

    function test_theArrowsWalkTheRowsAndTheKeyPicksTheOneTheyAreOn_data() {
        return [
            { tag: "Enter", keys: [Qt.Key_Down, Qt.Key_Down], expected: 1, pick: Qt.Key_Return },
            { tag: "keypad Enter", keys: [Qt.Key_Down], expected: 0, pick: Qt.Key_Enter },
            { tag: "Space", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Down, Qt.Key_Up], expected: 1, pick: Qt.Key_Space },
            { tag: "Up first goes to the last row", keys: [Qt.Key_Up], expected: 2, pick: Qt.Key_Return },
            { tag: "past the last row stays there", keys: [Qt.Key_Up, Qt.Key_Down], expected: 2, pick: Qt.Key_Return },
            { tag: "before the first row stays there", keys: [Qt.Key_Down, Qt.Key_Up], expected: 0, pick: Qt.Key_Return },
        ]
    }

    function test_theArrowsWalkTheRowsAndTheKeyPicksTheOneTheyAreOn(data) {
        const sheet = openedSheet()
        compare(keyRow(sheet), -1, "no row has the keys before an arrow is pressed")
        for (const key of data.keys)
            keyClick(key)
        compare(keyRow(sheet), data.expected)
        verify(row(sheet, data.expected).visualFocus, "the keys' row is shown as such")
        keyClick(data.pick)
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], data.expected)
        tryCompare(sheet, "visible", false)
    }

    // Opened with the pointer: the keys work from there on as well.
    function test_afterAClickOnTheSheetTheArrowsStillReachTheRows() {
        const sheet = openedSheet()
        mouseClick(findChild(sheet.contentItem, "sheetTitle"))
        keyClick(Qt.Key_Down)
        compare(keyRow(sheet), 0)
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], null)
    }
}
