import QtQuick
import Quillmere

// The link's kind as a small dark badge: its glyph and a fixed English label.
Rectangle {
    id: badge
    objectName: "typeBadge"

    property string iconName
    property string label
    property color badgeColor

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 26
    radius: DetailStyle.badgeRadius
    color: badgeColor

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: badge.iconName
            size: 12
            color: DetailStyle.onHero
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.label
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: DetailStyle.smallSize
            font.weight: Font.DemiBold
            color: DetailStyle.onHero
        }
    }
}
