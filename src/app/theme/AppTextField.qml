import QtQuick
import QtQuick.Controls
import Quillmere

// A filled text input with an outlined border that thickens in the primary colour on focus. The label sits
// inside the empty field and floats onto the border, at the start, once the field has focus or text.
TextField {
    id: field

    property string label
    property bool error: false
    readonly property var style: Theme.input
    readonly property bool floating: activeFocus || text.length > 0

    font: style.labelFont
    color: Theme.scheme.onSurface
    selectionColor: Theme.scheme.primary
    selectedTextColor: Theme.scheme.onPrimary
    placeholderTextColor: style.hintColor
    placeholderText: floating || label.length === 0 ? "" : label
    leftPadding: style.paddingHorizontal
    rightPadding: style.paddingHorizontal
    topPadding: style.paddingVertical
    bottomPadding: style.paddingVertical
    implicitHeight: Math.max(48, contentHeight + topPadding + bottomPadding)
    verticalAlignment: TextInput.AlignVCenter

    background: AppFieldFrame {
        focused: field.activeFocus
        error: field.error

        Label {
            objectName: "floatingLabel"
            visible: field.floating && field.label.length > 0
            text: field.label
            x: field.style.paddingHorizontal - 4
            y: -height / 2
            leftPadding: 4
            rightPadding: 4
            font.family: field.style.labelFont.family
            font.pixelSize: 12
            color: field.error ? field.style.errorBorderColor
                               : field.activeFocus ? field.style.focusedBorderColor : field.style.labelColor
            background: Rectangle { color: Theme.scheme.surface }
        }
    }
}
