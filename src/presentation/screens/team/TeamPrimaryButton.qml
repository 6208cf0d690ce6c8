import QtQuick
import QtQuick.Controls
import Quillmere

// The main button of a team page: full width, 48 high, filled in the primary colour (or the error colour
// when `destructive`); while `busy` a small spinner takes the label's place.
AbstractButton {
    id: button

    property bool busy: false
    property bool destructive: false
    readonly property color fill: destructive ? Theme.scheme.error : Theme.scheme.primary
    readonly property color ink: destructive ? Theme.scheme.onError : Theme.scheme.onPrimary

    implicitHeight: TeamFlowStyle.buttonHeight
    implicitWidth: Math.max(160, label.implicitWidth + 48)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: Item {
        Text {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            visible: !button.busy
            text: button.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.type.labelLarge.font
            color: button.enabled ? button.ink : Theme.scheme.onSurface
            opacity: button.enabled ? 1 : 0.38
        }
        BusyIndicator {
            objectName: "buttonSpinner"
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 22
            height: 22
            padding: 0
        }
    }

    background: Rectangle {
        radius: TeamFlowStyle.buttonRadius
        color: button.enabled ? button.fill : Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g,
                                                     Theme.scheme.onSurface.b, 0.12)
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.scheme.onSurface
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: !button.enabled ? 0 : button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
