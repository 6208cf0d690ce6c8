import QtQuick
import Quillmere

// The frame of every input field and closed drop-down: the theme's filled box, with an edge that thickens in
// the primary colour on focus and turns to the error colour on an error. No layer or shader effect.
Rectangle {
    property bool focused: false
    property bool error: false
    property bool hovered: false
    readonly property var style: Theme.input

    // The theme's translucent fill laid over the page surface once, so the field is a solid surface of its
    // own wherever it stands.
    readonly property color fill: Qt.tint(Theme.scheme.surface, style.fillColor)

    implicitHeight: 48
    color: hovered && !focused ? Qt.tint(fill, Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g,
                                                     Theme.scheme.onSurface.b, 0.04))
                               : fill
    radius: style.radius
    border.color: error ? style.errorBorderColor : focused ? style.focusedBorderColor : style.borderColor
    border.width: focused ? (error ? style.focusedErrorBorderWidth : style.focusedBorderWidth)
                          : (error ? style.errorBorderWidth : style.borderWidth)
}
