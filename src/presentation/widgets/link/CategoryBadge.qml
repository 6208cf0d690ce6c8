import QtQuick
import Quillmere

// The name of a link's category in a small box of the category colours.
Rectangle {
    id: badge
    objectName: "categoryBadge"

    property string name

    implicitWidth: label.implicitWidth + 12
    implicitHeight: LinkStyle.badgeHeight
    radius: LinkStyle.badgeRadius
    color: Theme.appColors.accentSurface
    Accessible.role: Accessible.StaticText
    Accessible.name: L10n.catalog.format("categoryBadgeSemanticLabel", [name])

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, badge.width - 12)
        text: badge.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.fontFamily
        font.pixelSize: LinkStyle.badgeFontSize
        color: Theme.appColors.accentText
        Accessible.ignored: true
    }
}
