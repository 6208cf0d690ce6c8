import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A list row of the profile: a leading icon, the title and subtitle, and a chevron when it leads on.
ItemDelegate {
    id: tile

    property string iconName
    property string subtitle
    property color tint: Theme.scheme.onSurface
    property bool chevron: true
    // Its action is running: a small ring in place of the icon.
    property bool busy: false

    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8

    contentItem: RowLayout {
        spacing: 16
        Icon {
            visible: !tile.busy
            name: tile.iconName
            size: 22
            color: tile.tint === Theme.scheme.onSurface ? Theme.scheme.onSurfaceVariant : tile.tint
        }
        BusyIndicator {
            objectName: tile.objectName + "Busy"
            visible: tile.busy
            running: visible
            implicitWidth: 22
            implicitHeight: 22
            padding: 0
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.type.bodyLarge.font
                color: tile.tint
            }
            Label {
                Layout.fillWidth: true
                visible: tile.subtitle.length > 0
                text: tile.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
        }
        Icon { visible: tile.chevron; name: "chevron_right"; size: 22 }
    }
}
