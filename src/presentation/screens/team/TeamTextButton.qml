import QtQuick
import QtQuick.Controls
import Quillmere

// A quiet text button of the team flow's dialogs: the label in the primary colour, a faint round hover.
AbstractButton {
    id: button

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 40
    implicitWidth: label.implicitWidth + 24
    Accessible.name: text

    contentItem: Text {
        id: label
        text: button.text
        textFormat: Text.PlainText
        font: Theme.type.labelLarge.font
        color: Theme.scheme.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: height / 2
        color: Theme.scheme.primary
        opacity: button.pressed ? 0.12 : button.hovered || button.visualFocus ? 0.08 : 0
    }
}
