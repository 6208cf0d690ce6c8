import QtQuick
import Quillmere

// The surface of every menu, drop-down list and dialog: a plain filled rectangle with a hairline edge. It
// uses no layer or shader effect, so it draws the same on the software scene graph as on a GPU.
Rectangle {
    implicitWidth: 200
    implicitHeight: 48
    radius: 8
    color: Theme.scheme.surfaceContainer
    border.width: 1
    // The dark scheme's outline variant is the container's own colour: its edge would vanish.
    border.color: Theme.dark ? Theme.scheme.outline : Theme.scheme.outlineVariant
}
