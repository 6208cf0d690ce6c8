import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import Quillmere

// The application's one text button. It shows the catalogue's text as written (never upper-cased) and draws
// a plain background: a flat button only its hover and press tint, a destructive one the error fill, a
// highlighted one its accent colour, any other one the tonal fill. No elevation layer, whose shader does not
// run on the software scene graph. The label takes the colour that stands on that fill (the style would pick
// its own text colour for a highlighted button), and the background fills the whole button: the style's
// insets would draw it shorter than the buttons beside it.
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
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    topPadding: 8
    bottomPadding: 8
    icon.color: labelColor
    font.family: Theme.type.labelLarge.font.family
    font.weight: Theme.type.labelLarge.font.weight
    font.capitalization: Font.MixedCase
    hoverEnabled: true

    contentItem: IconLabel {
        spacing: button.spacing
        mirrored: button.mirrored
        display: button.display
        icon: button.icon
        text: button.text
        font: button.font
        color: button.labelColor
    }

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
