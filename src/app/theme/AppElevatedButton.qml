import QtQuick
import QtQuick.Controls
import Quillmere

// The main action of a screen: filled in the primary colour.
AppButton {
    id: button

    readonly property var style: Theme.elevatedButton

    font: style.font
    leftPadding: style.paddingHorizontal
    rightPadding: style.paddingHorizontal
    topPadding: style.paddingVertical
    bottomPadding: style.paddingVertical
    implicitWidth: Math.max(style.minimumWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(style.minimumHeight, implicitContentHeight + topPadding + bottomPadding)

    contentItem: Label {
        text: button.text
        font: button.font
        // Disabled, the label is on surface at 38 %, readable on the faint disabled fill in both themes.
        color: button.enabled ? button.style.foreground : Theme.scheme.onSurface
        opacity: button.enabled ? 1 : 0.38
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: button.style.radius
        color: button.enabled ? button.style.background : Qt.rgba(Theme.scheme.onSurface.r,
                                                                  Theme.scheme.onSurface.g,
                                                                  Theme.scheme.onSurface.b, 0.12)
        // Pressed and hovered states darken the fill a little, as an overlay of the foreground colour.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.style.foreground
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
