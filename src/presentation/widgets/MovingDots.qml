import QtQuick
import Quillmere

// 18 dots across the strip: dot i sits at x = i·w/18 + w/36 with radius 0.6 + 1.4·((i/18 + t) mod 1), t
// running from 0 to 1 every 900 ms.
Item {
    id: dots

    property real phase: 0
    property bool running: true
    property color color: Theme.scheme.primary

    implicitHeight: 3

    Repeater {
        model: 18
        delegate: Rectangle {
            required property int index
            readonly property real r: 0.6 + 1.4 * ((index / 18 + dots.phase) % 1)
            x: index * dots.width / 18 + dots.width / 36 - r
            y: dots.height / 2 - r
            width: 2 * r
            height: 2 * r
            radius: r
            color: dots.color
            antialiasing: true
        }
    }

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 900
        loops: Animation.Infinite
        running: dots.running
    }
}
