import QtQuick
import QtQuick.Controls
import Quillmere

// An icon-only button of the home app bar (36 × 48 tap area) with a tooltip; `highlighted` draws the
// glyph in the accent colour.
AbstractButton {
    id: button

    property string iconName
    property string label
    property bool highlighted: false
    property bool dot: false
    // Set while the button's own menu is open: the tip would lie over its first row.
    property bool menuOpen: false

    implicitWidth: 36
    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    ToolTip.visible: hovered && label.length > 0 && !menuOpen
    ToolTip.text: label
    ToolTip.delay: 600

    contentItem: Item {
        Icon {
            id: glyph
            anchors.centerIn: parent
            name: button.iconName
            size: 22
            color: button.highlighted ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
        }
        Rectangle {
            objectName: "filterDot"
            visible: button.dot
            width: 7
            height: 7
            radius: 3.5
            color: Theme.scheme.primary
            anchors.right: glyph.right
            anchors.top: glyph.top
        }
    }
    background: Rectangle {
        anchors.centerIn: parent
        width: 34
        height: 34
        radius: 17
        color: Theme.scheme.onSurface
        opacity: button.pressed ? 0.12 : (button.hovered || button.visualFocus) ? 0.06 : 0
    }
}
