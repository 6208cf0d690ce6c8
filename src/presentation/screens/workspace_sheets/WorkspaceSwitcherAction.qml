import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// One action of the switcher's bottom row, sharing the width equally: the Lucide icon above the label (two
// lines at most); the primary colour when enabled, the on-surface colour at 38 % when not.
AbstractButton {
    id: action

    property string iconName

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 64
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    padding: 4

    contentItem: ColumnLayout {
        spacing: 4
        LucideIcon {
            Layout.alignment: Qt.AlignHCenter
            iconName: action.iconName
            size: 22
            color: action.enabled ? Theme.scheme.primary : Theme.scheme.onSurface
            opacity: action.enabled ? 1 : 0.38
        }
        Text {
            Layout.fillWidth: true
            text: action.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.labelMedium.font
            color: action.enabled ? Theme.scheme.primary : Theme.scheme.onSurface
            opacity: action.enabled ? 1 : 0.38
        }
    }

    background: Rectangle {
        radius: TeamFlowStyle.tileRadius
        color: Theme.scheme.primary
        opacity: !action.enabled ? 0 : action.down ? 0.12 : action.hovered || action.visualFocus ? 0.08 : 0
    }
}
