import QtQuick
import Quillmere

// "+N" for the tags (and category) that did not fit on the row.
Rectangle {
    id: badge
    objectName: "tagOverflowBadge"

    property int count

    implicitWidth: text.implicitWidth + 12
    implicitHeight: LinkStyle.badgeHeight
    radius: LinkStyle.badgeRadius
    color: Theme.appColors.chipBackground
    border.width: 0.5
    border.color: Qt.rgba(Theme.appColors.chipText.r, Theme.appColors.chipText.g, Theme.appColors.chipText.b, 0.3)
    Accessible.role: Accessible.StaticText
    // Fixed English, as the tag rows of every language announce it.
    Accessible.name: count + " more tags"

    Text {
        id: text
        anchors.centerIn: parent
        text: "+" + badge.count
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: LinkStyle.badgeFontSize
        color: Theme.appColors.chipText
        Accessible.ignored: true
    }
}
