import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "WorkspaceSelectorDropdown"
    width: 480
    height: 400
    visible: true
    when: windowShown

    Component {
        id: boxComponent
        WorkspaceSelectorDropdown {
            choices: [{ id: "me", label: "My Links", team: false, disabled: false },
                      { id: "t1", label: "Recipes — current", team: true, disabled: true },
                      { id: "t2", label: "<b>Books</b>", team: true, disabled: false }]
            selectedIndex: 1
            closedLabel: "Recipes — current"
            closedIsTeam: true
        }
    }

    SignalSpy { id: spy; signalName: "chosen" }

    function test_aDisabledChoiceCannotBePickedAndAnotherOneIsReported() {
        const box = createTemporaryObject(boxComponent, testCase)
        spy.target = box
        compare(findChild(box, "closedLabel").text, "Recipes — current")
        mouseClick(box)
        const menu = findChild(box, "workspaceSelectorMenu")
        tryCompare(menu, "opened", true)
        compare(menu.count, 3)
        verify(menu.itemAt(1).marked)
        verify(!menu.itemAt(1).enabled)
        compare(findChild(menu.itemAt(2), "menuLabel").textFormat, Text.PlainText)
        mouseClick(menu.itemAt(1))
        compare(spy.count, 0)
        mouseClick(menu.itemAt(2))
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], "t2")
    }
}
