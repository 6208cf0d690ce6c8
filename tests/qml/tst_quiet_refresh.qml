import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "QuietRefresh"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component {
        id: listComponent
        Item {
            property alias list: list
            property alias refresher: refresher
            width: 400
            height: 400
            ListView {
                id: list
                objectName: "refreshList"
                anchors.fill: parent
                model: 40
                delegate: Rectangle { width: ListView.view.width; height: 40; color: index % 2 ? "#eee" : "#ddd" }
            }
            QuietRefresh {
                id: refresher
                objectName: "quietRefresh"
                target: list
            }
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    function makeList() {
        const root = createTemporaryObject(listComponent, testCase)
        verify(root)
        const refresher = findChild(root, "quietRefresh")
        verify(refresher)
        return { root: root, list: findChild(root, "refreshList"), refresher: refresher }
    }

    // A drag of the list by `dy` pixels in small steps, as a hand would move.
    function pull(list, dy) {
        const x = list.width / 2
        let y = 40
        mousePress(list, x, y)
        const steps = 12
        for (let i = 1; i <= steps; ++i) {
            mouseMove(list, x, y + dy * i / steps, 16)
        }
        mouseRelease(list, x, y + dy, Qt.LeftButton, Qt.NoModifier, 16)
        tryCompare(list, "moving", false)
    }

    function test_pullingPastTheThresholdAtTheTopRefreshesOnce() {
        const t = makeList()
        const spy = signalSpy.createObject(testCase, { target: t.refresher, signalName: "refresh" })
        pull(t.list, 260)
        compare(spy.count, 1)
        verify(!t.refresher.visible) // it draws nothing: the sync line shows the progress
    }

    function test_aShortPullDoesNotRefresh() {
        const t = makeList()
        const spy = signalSpy.createObject(testCase, { target: t.refresher, signalName: "refresh" })
        pull(t.list, 40)
        compare(spy.count, 0)
    }

    function test_scrollingWithinTheListDoesNotRefresh() {
        const t = makeList()
        t.list.positionViewAtIndex(20, ListView.Beginning)
        const spy = signalSpy.createObject(testCase, { target: t.refresher, signalName: "refresh" })
        pull(t.list, 260) // moves the list back up, but does not pass its top
        compare(spy.count, 0)
        // Pulling up, away from the top, never refreshes.
        t.list.positionViewAtBeginning()
        pull(t.list, -260)
        compare(spy.count, 0)
    }

    function test_aRefresherWithoutAListDoesNothing() {
        const t = makeList()
        t.refresher.target = null
        const spy = signalSpy.createObject(testCase, { target: t.refresher, signalName: "refresh" })
        pull(t.list, 260)
        compare(spy.count, 0)
    }
}
