import QtQuick
import Quillmere

// Pull-to-refresh without an indicator of its own: pulling the target list past its top by `threshold` and
// letting go runs refresh(); the sync progress line shows the progress. A mouse wheel turned on upward at the
// list's top pulls too.
Item {
    id: quiet

    property Flickable target
    property real threshold: 72
    // How far the wheel turns on upward at the top before it pulls, in the wheel's units (120 a notch).
    property real wheelThreshold: 360
    signal refresh()

    visible: false

    Connections {
        target: quiet.target
        function onDragEnded() {
            if (quiet.target.verticalOvershoot < -quiet.threshold
                    || quiet.target.contentY - quiet.target.originY < -quiet.threshold)
                quiet.refresh()
        }
    }

    // Lies over the list and takes only the upward wheel at its top: every other turn of the wheel, every
    // button and the hover pass on to the list and its rows as before.
    MouseArea {
        id: wheelCatcher
        objectName: "quietRefreshWheel"
        parent: quiet.target
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        acceptedButtons: Qt.NoButton
        // The upward turn gathered at the top; a pause or any other movement starts it again.
        property real gathered: 0
        // One spin of the wheel pulls once, however long it goes on: a further pull takes a pause first.
        property bool spent: false

        onWheel: wheel => {
            const list = quiet.target
            if (wheel.angleDelta.y <= 0 || !list.atYBeginning || list.moving) {
                gathered = 0
                wheel.accepted = false
                return
            }
            gathered += wheel.angleDelta.y
            pause.restart()
            if (!spent && gathered >= quiet.wheelThreshold) {
                gathered = 0
                spent = true
                quiet.refresh()
            }
        }

        Timer {
            id: pause
            interval: 700
            onTriggered: {
                wheelCatcher.gathered = 0
                wheelCatcher.spent = false
            }
        }
    }
}
