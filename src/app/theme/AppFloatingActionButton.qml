import QtQuick
import QtQuick.Controls
import Quillmere

// The floating action button: a primary square with rounded corners; `text` is its glyph.
AbstractButton {
    id: fab

    readonly property var style: Theme.floatingActionButton

    implicitWidth: 56
    implicitHeight: 56
    font.pixelSize: 24

    contentItem: Label {
        text: fab.text
        font: fab.font
        color: fab.style.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: fab.style.radius
        color: fab.style.background
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: fab.style.foreground
            opacity: fab.down ? 0.12 : fab.hovered ? 0.08 : 0
        }
    }
}
