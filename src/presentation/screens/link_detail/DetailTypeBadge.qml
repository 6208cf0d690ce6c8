import QtQuick
import Quillmere

// The link's kind as a small dark badge: its glyph (the drawn brand mark for YouTube and TikTok) and a fixed
// English label, in white.
Rectangle {
    id: badge
    objectName: "typeBadge"

    property string iconName
    // "youtube", "tiktok" or empty.
    property string brand
    property string label
    property color badgeColor

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 26
    radius: DetailStyle.badgeRadius
    color: badgeColor
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Loader {
            objectName: "typeBrandMark"
            anchors.verticalCenter: parent.verticalCenter
            active: badge.brand.length > 0
            visible: active
            sourceComponent: BrandMark {
                kind: badge.brand
                size: 12
                color: DetailStyle.onHero
                layered: false
            }
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.brand.length === 0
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
            Accessible.ignored: true
        }
    }
}
