import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "ContextMenu"
    width: 640
    height: 480
    visible: true
    when: windowShown

    Component {
        id: menuComponent
        ContextMenu {
            parent: testCase
            x: 40
            y: 40
            entries: [{ label: "Open", icon: "open_in_new" }, { label: "<i>Share</i>", icon: "" }, { label: "Delete", icon: "delete_outline" }]
        }
    }

    SignalSpy { id: spy; signalName: "resolved" }

    function test_entriesInOrderAndTheChoiceReported() {
        const menu = createTemporaryObject(menuComponent, testCase)
        spy.target = menu
        menu.open()
        tryCompare(menu, "opened", true)
        compare(menu.count, 3)
        const labels = []
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            compare(entry.objectName, "menuEntry" + i)
            compare(entry.height, 48)
            const label = findChild(entry, "menuLabel")
            compare(label.textFormat, Text.PlainText)
            labels.push(label.text)
        }
        compare(labels, ["Open", "<i>Share</i>", "Delete"])
        mouseClick(menu.itemAt(2))
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], 2)
        tryCompare(menu, "visible", false)
    }

    function test_aDismissalReportsNothing() {
        const menu = createTemporaryObject(menuComponent, testCase)
        spy.target = menu
        spy.clear()
        menu.open()
        tryCompare(menu, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(menu, "visible", false)
        compare(spy.count, 0)
    }

    Component {
        id: longMenuComponent
        ContextMenu {
            parent: testCase
            entries: [{ label: "Copy the link's full address to the clipboard", icon: "content_copy" }]
        }
    }

    function test_aLongEntryFitsAndTheMenuStaysInTheWindow() {
        // Opened at the right edge, as the detail page's menu button is.
        const menu = createTemporaryObject(longMenuComponent, testCase, { x: testCase.width - 40, y: 20 })
        menu.open()
        tryCompare(menu, "opened", true)
        const label = findChild(menu.itemAt(0), "menuLabel")
        const right = label.mapToItem(testCase, label.width, 0).x
        verify(menu.width > 200)
        verify(right <= menu.x + menu.width, "the label is cut by the menu's edge")
        verify(menu.x + menu.width <= testCase.width, "the menu leaves the window")
        verify(menu.x >= 0)
    }
}
