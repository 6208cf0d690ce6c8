import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "WorkspaceGuestGate"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: gateComponent
        WorkspaceGuestGate {
            Rectangle { objectName: "workspaceControl"; width: 120; height: 40 }
        }
    }

    function test_theGuestSeesNothingAndTheGateTakesNoSpace() {
        const gate = createTemporaryObject(gateComponent, testCase, { guest: true })
        const control = findChild(gate, "workspaceControl")
        verify(!control.visible)
        compare(gate.width, 0)
        compare(gate.height, 0)
        gate.guest = false
        verify(control.visible)
        compare(gate.width, 120)
        compare(gate.height, 40)
    }
}
