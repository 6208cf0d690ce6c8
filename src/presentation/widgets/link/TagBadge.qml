import QtQuick
import Quillmere

// One tag of a link: the first tag is highlighted (primary colours), the others use the tag colours.
Rectangle {
    id: badge
    objectName: "tagBadge"

    property string label
    property bool highlighted: false

    implicitWidth: text.implicitWidth + 12
    implicitHeight: LinkStyle.badgeHeight
    radius: LinkStyle.badgeRadius
    color: highlighted ? Theme.scheme.primary : Theme.appColors.chipBackground
    Accessible.role: Accessible.StaticText
    Accessible.name: L10n.catalog.format("tagBadgeSemanticLabel", [label])

    Text {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, badge.width - 12)
        text: badge.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.fontFamily
        font.pixelSize: LinkStyle.badgeFontSize
        font.weight: badge.highlighted ? Font.DemiBold : Font.Normal
        color: badge.highlighted ? Theme.scheme.onPrimary : Theme.appColors.chipText
        Accessible.ignored: true
    }
}
