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
    readonly property bool brand: youtube || kind === "tiktok"

    // The glyph and the label side by side, 5 from either edge: anchored to the badge itself, since every row of
    // a list carries one.
    implicitWidth: LinkStyle.badgeGlyphSize + 3 + label.implicitWidth + 10
    implicitHeight: LinkStyle.badgeHeight
    radius: LinkStyle.badgeRadius
    color: Theme.scheme.surfaceContainerHigh
    Accessible.role: Accessible.StaticText
    Accessible.name: facts.label

    Icon {
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        visible: !badge.brand
        name: visible ? badge.facts.glyph : ""
        size: LinkStyle.badgeGlyphSize
        color: Theme.scheme.onSurface
    }
    Loader {
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        active: badge.brand
        visible: active
        sourceComponent: BrandMark {
            kind: badge.kind === "tiktok" ? "tiktok" : "youtube"
            size: LinkStyle.badgeGlyphSize
            color: badge.youtube ? LinkStyle.youtubeRed : Theme.scheme.onSurface
            layered: false
        }
    }
    Text {
        id: label
        objectName: "typeLabel"
        x: 5 + LinkStyle.badgeGlyphSize + 3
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
