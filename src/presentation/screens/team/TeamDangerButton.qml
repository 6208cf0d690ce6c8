import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A full-width outlined tile of the danger zone: the Lucide icon and the label in the error colour; disabled,
// both in the on-surface colour at 38 %, clicks do nothing and the hint shows as a tooltip.
AbstractButton {
    id: tile

    property string iconName
    property string disabledHint

    implicitHeight: 52
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 16
    rightPadding: 16
    Accessible.name: text
    Accessible.description: enabled ? "" : disabledHint

    // The tooltip needs hover events while the tile is disabled.
    HoverHandler { id: hover }
    ToolTip.visible: !tile.enabled && tile.disabledHint.length > 0 && hover.hovered
    ToolTip.text: tile.disabledHint

    contentItem: RowLayout {
        spacing: 12
        LucideIcon {
            iconName: tile.iconName
            size: 20
            color: tile.enabled ? Theme.scheme.error : Theme.scheme.onSurface
            opacity: tile.enabled ? 1 : 0.38
        }
        Text {
            Layout.fillWidth: true
            text: tile.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.type.labelLarge.font
            color: tile.enabled ? Theme.scheme.error : Theme.scheme.onSurface
            opacity: tile.enabled ? 1 : 0.38
        }
    }

    background: Rectangle {
        radius: TeamFlowStyle.tileRadius
        color: "transparent"
        border.width: tile.visualFocus ? 2 : 1
        border.color: tile.enabled ? Theme.scheme.error : Theme.scheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.scheme.error
            opacity: !tile.enabled ? 0 : tile.down ? 0.12 : tile.hovered ? 0.06 : 0
        }
    }
}
