import QtQuick
import Quillmere

// The round icon of a link: a document symbol for stored documents, the picture for stored images, the
// brand mark for YouTube and TikTok, the site's favicon for other web links, else a coloured letter. The
// letter stays while a favicon loads or when it cannot be had.
//
// A list shows many of these at once, so the icon is one circle whose colour follows the kind, one symbol and
// one picture, and the brand mark exists only while it is shown.
Rectangle {
    id: icon
    objectName: "linkIcon"

    property string url
    property string title
    property string sourceType
    property string localMediaPath
    property string categoryId
    property bool isPrivate: false
    property real size: LinkStyle.iconSize

    // What the icon shows (LinkRules.icon); a list row gives it from its card row instead of the values above.
    property var facts: LinkRules.icon(url, title, sourceType, localMediaPath, isPrivate)
    readonly property string kind: facts.kind
    readonly property bool brand: kind === "youtube" || kind === "tiktok"
    readonly property bool inCategory: categoryId.length > 0
    readonly property color letterBackground: inCategory ? Theme.appColors.accentSurface : facts.letterColor
    readonly property color letterForeground: inCategory ? Theme.appColors.accentText
                                            : facts.letterOnSurface ? "#000000" : "#ffffff"

    // The stored picture could not be read, or there is none to read: the picture's symbol instead, never an
    // empty circle.
    readonly property bool pictureMissing: kind === "image"
                                           && (picture.status === Image.Error || picture.status === Image.Null)

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: width / 2
    // The letter's circle lies under a favicon too: a site without one gives a transparent picture.
    color: kind === "letter" || kind === "favicon" ? letterBackground
         : kind === "document" || pictureMissing ? Theme.scheme.secondaryContainer
         : kind === "youtube" ? (Theme.dark ? LinkStyle.youtubeBackgroundDark : LinkStyle.youtubeBackgroundLight)
         : kind === "tiktok" ? (Theme.dark ? LinkStyle.tiktokBackgroundDark : LinkStyle.tiktokBackgroundLight)
         : "transparent"
    Accessible.role: Accessible.Graphic
    // A stored picture is named after its link where it has a title.
    Accessible.name: kind === "document" ? facts.documentWord
                   : kind === "youtube" ? "YouTube"
                   : kind === "tiktok" ? "TikTok"
                   : kind !== "image" ? facts.domainOrTitle
                   : title.length > 0 ? L10n.catalog.format("linkCardThumbnailSemanticLabel", [title])
                   : L10n.catalog.typeLabelPicture

    Text {
        objectName: "letter"
        anchors.centerIn: parent
        visible: icon.kind === "letter" || icon.kind === "favicon"
        text: icon.facts.letter
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(1, Math.round(icon.size * LinkStyle.letterScale))
        font.weight: Font.DemiBold
        color: icon.letterForeground
    }

    // A document's symbol, or a missing picture's.
    Icon {
        objectName: "iconGlyph"
        anchors.centerIn: parent
        visible: icon.kind === "document" || icon.pictureMissing
        name: icon.kind === "document" ? icon.facts.documentGlyph : visible ? "image" : ""
        size: icon.size / 2
        color: Theme.scheme.onSecondaryContainer
    }

    // The site's favicon, or the stored picture decoded at twice the icon's size: one image for both, so that a
    // list row reused for a link of the other kind only changes its source.
    Image {
        id: picture
        objectName: "iconPicture"
        asynchronous: true
        anchors.fill: parent
        visible: icon.kind === "image" || (icon.kind === "favicon" && status === Image.Ready)
        source: icon.facts.source
        // The engine asks the favicon provider for this size times the device pixel ratio (kept within 16..256).
        sourceSize.width: icon.kind === "image" ? icon.size * 2 : icon.size
        sourceSize.height: icon.kind === "image" ? icon.size * 2 : icon.size
        // The providers crop the picture to a circle.
        fillMode: Image.PreserveAspectCrop
        smooth: true
        Accessible.ignored: true
    }

    // A brand: its mark on the brand's circle.
    Loader {
        objectName: "brandMarkLoader"
        anchors.centerIn: parent
        active: icon.brand
        visible: active
        sourceComponent: BrandMark {
            kind: icon.kind
            size: icon.size * LinkStyle.brandMarkScale
            layered: icon.kind === "tiktok"
            color: icon.kind === "youtube"
                   ? (Theme.dark ? LinkStyle.youtubeMarkDark : LinkStyle.youtubeMarkLight)
                   : (Theme.dark ? LinkStyle.tiktokMarkDark : LinkStyle.tiktokMarkLight)
        }
    }
}
