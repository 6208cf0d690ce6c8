import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A full-width outlined button 48 high, with an optional Lucide icon before its label.
AbstractButton {
    id: button

    property string iconName

    implicitHeight: TeamFlowStyle.buttonHeight
    implicitWidth: Math.max(160, row.implicitWidth + 48)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8
            LucideIcon {
                visible: button.iconName.length > 0
                iconName: button.iconName
                size: 18
                color: Theme.scheme.primary
            }
            Text {
                Layout.fillWidth: true
                text: button.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.labelLarge.font
                color: Theme.scheme.primary
                opacity: button.enabled ? 1 : 0.38
            }
        }
    }

    background: Rectangle {
        radius: TeamFlowStyle.buttonRadius
        color: "transparent"
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.scheme.primary : Theme.scheme.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.scheme.primary
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
