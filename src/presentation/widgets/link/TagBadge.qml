import QtQuick
import Quillmere

// One tag of a link: the first tag is highlighted (primary colours), the others use the tag colours; with
// `category` set, the name of the link's category in the category colours.
Rectangle {
    id: badge
    objectName: "tagBadge"

    property string label
    property bool highlighted: false
    property bool category: false
    // What assistive technologies read; a row that has it worked out already gives it.
    property string accessibleName: L10n.catalog.format(category ? "categoryBadgeSemanticLabel"
                                                                 : "tagBadgeSemanticLabel", [label])

    implicitWidth: text.implicitWidth + 12
    implicitHeight: LinkStyle.badgeHeight
    radius: LinkStyle.badgeRadius
    color: category ? Theme.appColors.accentSurface : highlighted ? Theme.scheme.primary : Theme.appColors.chipBackground
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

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
        font.weight: badge.highlighted && !badge.category ? Font.DemiBold : Font.Normal
        color: badge.category ? Theme.appColors.accentText
             : badge.highlighted ? Theme.scheme.onPrimary : Theme.appColors.chipText
        Accessible.ignored: true
    }
}
