import QtQuick
import Quillmere

// A full-width panel at the bottom of a screen: the anchored panel background with a one-line top border in
// the outline-variant colour; its colours change over 200 ms.
Rectangle {
    id: panel
    objectName: "anchoredPanel"

    default property alias content: holder.data
    property real padding: 12

    color: Theme.anchoredPanelBackground
    implicitHeight: holder.childrenRect.height + 2 * padding + 1
    Behavior on color { ColorAnimation { duration: 200 } }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.scheme.outlineVariant
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: panel.padding
        anchors.topMargin: panel.padding + 1
    }
}
