import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// One row of a list: a title and an optional subtitle.
ItemDelegate {
    id: tile

    property string subtitle
    readonly property var style: Theme.listTile

    leftPadding: style.paddingHorizontal
    rightPadding: style.paddingHorizontal
    topPadding: style.paddingVertical + style.minVerticalPadding
    bottomPadding: style.paddingVertical + style.minVerticalPadding

    contentItem: ColumnLayout {
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: tile.text
            font: tile.style.titleFont
            color: tile.style.titleColor
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            visible: tile.subtitle.length > 0
            text: tile.subtitle
            font: tile.style.subtitleFont
            color: tile.style.subtitleColor
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        radius: tile.style.radius
        color: tile.down || tile.hovered ? Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g,
                                                   Theme.scheme.onSurface.b, tile.down ? 0.12 : 0.08)
                                         : "transparent"
    }
}
