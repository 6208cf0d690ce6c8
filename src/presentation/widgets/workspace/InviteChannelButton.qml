import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An invite tile, 88 high, sharing its row equally with its neighbours: the Lucide icon in the primary
// colour above the label (two lines at most).
AbstractButton {
    id: tile
    objectName: "inviteChannelButton"

    property string iconName

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 88
    implicitWidth: 96
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    leftPadding: 8
    rightPadding: 8

    contentItem: Item {
      ColumnLayout {
        anchors.centerIn: parent
        width: parent.width
        spacing: 6
        LucideIcon {
            Layout.alignment: Qt.AlignHCenter
            iconName: tile.iconName
            size: 24
            color: Theme.scheme.primary
        }
        Text {
            Layout.fillWidth: true
            text: tile.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.labelMedium.font
            color: Theme.scheme.onSurface
        }
      }
    }

    background: Rectangle {
        radius: 12
        color: Theme.scheme.surfaceContainerLow
        border.width: tile.visualFocus ? 2 : 1
        border.color: tile.visualFocus ? Theme.scheme.primary : Theme.scheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.scheme.onSurface
            opacity: tile.pressed ? 0.12 : tile.hovered ? 0.06 : 0
        }
    }
}
