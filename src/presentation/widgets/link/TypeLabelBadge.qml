import QtQuick
import Quillmere

// What a link is (link, YouTube, TikTok, video, picture, text, PDF, Markdown): a glyph and a short label.
Rectangle {
    id: badge
    objectName: "typeLabelBadge"

    property string sourceType
    property string url
    property string localMediaPath
    // The resolved type may be given by a caller that has it already: { kind, label, glyph }.
    property var facts: LinkRules.contentType(L10n.catalog, sourceType, url, localMediaPath)

    readonly property string kind: facts.kind
    readonly property bool youtube: kind === "youtube"

    implicitWidth: row.implicitWidth + 10
    implicitHeight: LinkStyle.badgeHeight
    radius: LinkStyle.badgeRadius
    color: Theme.scheme.surfaceContainerHigh
    Accessible.role: Accessible.StaticText
    Accessible.name: facts.label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        Item {
            width: LinkStyle.badgeGlyphSize
            height: LinkStyle.badgeGlyphSize
            anchors.verticalCenter: parent.verticalCenter
            BrandMark {
                visible: badge.kind === "youtube" || badge.kind === "tiktok"
                kind: badge.kind === "tiktok" ? "tiktok" : "youtube"
                size: LinkStyle.badgeGlyphSize
                color: badge.youtube ? LinkStyle.youtubeRed : Theme.scheme.onSurface
                layered: false
            }
            Icon {
                visible: badge.kind !== "youtube" && badge.kind !== "tiktok"
                name: badge.facts.glyph
                size: LinkStyle.badgeGlyphSize
                color: Theme.scheme.onSurface
            }
        }
        Text {
            objectName: "typeLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.facts.label
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: LinkStyle.badgeFontSize
            font.weight: Font.DemiBold
            color: badge.youtube ? LinkStyle.youtubeRed : Theme.appColors.mutedText
            Accessible.ignored: true
        }
    }
}
