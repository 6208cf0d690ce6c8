import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// One category: its icon in a pale circle of its colour, its name and its link count. Read-only.
Item {
    id: tile
    objectName: "categoryTile"

    // The roles of a category row.
    required property string name
    required property string icon
    required property color tint
    required property color tintBackground
    required property string linkCountText

    implicitHeight: Math.max(72, row.implicitHeight + 2 * Theme.gap)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.gridUnit * 4
        anchors.rightMargin: Theme.gridUnit * 4
        spacing: Theme.gridUnit * 4
        Rectangle {
            objectName: "categoryCircle"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: width / 2
            color: tile.tintBackground
            Icon {
                objectName: "categoryIcon"
                anchors.centerIn: parent
                name: tile.icon
                size: 20
                color: tile.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "categoryName"
                Layout.fillWidth: true
                text: tile.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.titleMedium.font
                color: Theme.scheme.onSurface
            }
            Text {
                objectName: "categoryCount"
                Layout.fillWidth: true
                text: tile.linkCountText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
        }
    }
}
