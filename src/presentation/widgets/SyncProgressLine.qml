import QtQuick
import Quillmere

// The thin line under the filter bar; while a sync or a pull-to-refresh runs it becomes a row of dots that
// grow and shrink in a wave across the strip.
Item {
    id: line
    objectName: "syncProgressLine"

    property bool syncing: false
    property bool refreshing: false
    readonly property bool active: syncing || refreshing

    implicitHeight: 3
    implicitWidth: 200

    Rectangle {
        objectName: "syncDivider"
        visible: !line.active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.scheme.outlineVariant
    }

    MovingDots {
        objectName: "syncDots"
        visible: line.active
        anchors.fill: parent
        running: line.active && line.visible
    }
}
