import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere

// The application's one text button. It shows the catalogue's text as written (never upper-cased) and draws
// a plain background: a flat button only its hover and press tint, a destructive one the error fill, a
// highlighted one its accent colour, any other one the tonal fill. No elevation layer, whose shader does not
// run on the software scene graph.
Button {
    id: button

    property bool destructive: false
    readonly property color labelColor: !enabled ? Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g,
                                                           Theme.scheme.onSurface.b, 0.38)
                                      : flat ? (destructive ? Theme.scheme.error : Theme.scheme.primary)
                                      : destructive ? Theme.scheme.onError
                                      : highlighted ? Theme.scheme.onPrimary : Theme.scheme.onSecondaryContainer

    Material.elevation: 0
    Material.foreground: labelColor
    font.family: Theme.type.labelLarge.font.family
    font.weight: Theme.type.labelLarge.font.weight
    font.capitalization: Font.MixedCase
    hoverEnabled: true

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: height / 2
        color: button.flat ? "transparent"
             : !button.enabled ? Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g, Theme.scheme.onSurface.b, 0.12)
             : button.destructive ? Theme.scheme.error
             : button.highlighted ? button.Material.accentColor : Theme.scheme.secondaryContainer
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.scheme.primary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.labelColor
            opacity: button.pressed ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
