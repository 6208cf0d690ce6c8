import QtQuick
import Quillmere

// A thin rule between groups.
Item {
    readonly property var style: Theme.divider

    implicitHeight: style.space
    implicitWidth: 100

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: parent.style.thickness
        color: parent.style.color
    }
}
