import QtQuick
import Quillmere

// The round icon of a link: a document symbol for stored documents, the picture for stored images, the
// brand mark for YouTube and TikTok, the site's favicon for other web links, else a coloured letter. The
// letter stays while a favicon loads or when it cannot be had.
//
// A list shows many of these at once, so the icon is one circle whose colour follows the kind, and the parts
// only some kinds draw (the stored picture, the brand mark) exist only while they are shown.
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

    readonly property var facts: LinkRules.icon(url, title, sourceType, localMediaPath, isPrivate)
    readonly property string kind: facts.kind
    readonly property bool brand: kind === "youtube" || kind === "tiktok"
    readonly property bool inCategory: categoryId.length > 0
    readonly property color letterBackground: inCategory ? Theme.appColors.accentSurface : facts.letterColor
    readonly property color letterForeground: inCategory ? Theme.appColors.accentText
                                            : facts.letterOnSurface ? "#000000" : "#ffffff"

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: width / 2
    // The letter's circle lies under a favicon too: a site without one gives a transparent picture. A stored
    // picture draws its own circle.
    color: kind === "letter" || kind === "favicon" ? letterBackground
         : kind === "document" ? Theme.scheme.secondaryContainer
         : kind === "youtube" ? (Theme.dark ? LinkStyle.youtubeBackgroundDark : LinkStyle.youtubeBackgroundLight)
         : kind === "tiktok" ? (Theme.dark ? LinkStyle.tiktokBackgroundDark : LinkStyle.tiktokBackgroundLight)
         : "transparent"
    Accessible.role: Accessible.Graphic
    Accessible.name: kind === "document" ? facts.documentWord
                   : kind === "youtube" ? "YouTube"
                   : kind === "tiktok" ? "TikTok"
                   : facts.domainOrTitle
    // The stored picture names itself.
    Accessible.ignored: kind === "image"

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

    Image {
        id: favicon
        objectName: "favicon"
        asynchronous: true
        anchors.fill: parent
        visible: icon.kind === "favicon" && status === Image.Ready
        source: icon.kind === "favicon" ? LinkRules.faviconSource(icon.facts.domain) : ""
        // The engine asks the provider for this size times the device pixel ratio (kept within 16..256).
        sourceSize.width: icon.size
        sourceSize.height: icon.size
        // The provider crops the favicon to a circle.
        fillMode: Image.PreserveAspectCrop
        smooth: true
        Accessible.ignored: true
    }

    // A document's symbol on the secondary container colour.
    Icon {
        objectName: "documentGlyph"
        anchors.centerIn: parent
        visible: icon.kind === "document"
        name: visible ? icon.facts.documentGlyph : ""
        size: icon.size / 2
        color: Theme.scheme.onSecondaryContainer
    }

    Loader {
        objectName: "iconPartLoader"
        anchors.fill: parent
        active: icon.kind === "image" || icon.brand
        sourceComponent: icon.kind === "image" ? storedPicture : brandMark
    }

    // A stored picture, decoded at twice the icon's size.
    Component {
        id: storedPicture
        Rectangle {
            objectName: "imageThumbnail"
            radius: width / 2
            // Also without a stored file to read (no source): never an empty circle.
            readonly property bool missing: picture.status === Image.Error || picture.status === Image.Null
            color: missing ? Theme.scheme.secondaryContainer : "transparent"
            Accessible.role: Accessible.Graphic
            // The picture of the link, named after it where it has a title.
            Accessible.name: icon.title.length > 0
                             ? L10n.catalog.format("linkCardThumbnailSemanticLabel", [icon.title])
                             : L10n.catalog.typeLabelPicture
            Icon {
                anchors.centerIn: parent
                visible: parent.missing
                name: "image"
                size: icon.size / 2
                color: Theme.scheme.onSecondaryContainer
            }
            Image {
                id: picture
                objectName: "storedPicture"
                asynchronous: true
                anchors.fill: parent
                // The provider crops the picture to a circle.
                source: LinkRules.mediaSource(icon.localMediaPath, true)
                sourceSize.width: icon.size * 2
                sourceSize.height: icon.size * 2
                fillMode: Image.PreserveAspectCrop
            }
        }
    }

    // A brand: its mark on the brand's circle.
    Component {
        id: brandMark
        Item {
            BrandMark {
                anchors.centerIn: parent
                kind: icon.kind
                size: icon.size * LinkStyle.brandMarkScale
                layered: icon.kind === "tiktok"
                color: icon.kind === "youtube"
                       ? (Theme.dark ? LinkStyle.youtubeMarkDark : LinkStyle.youtubeMarkLight)
                       : (Theme.dark ? LinkStyle.tiktokMarkDark : LinkStyle.tiktokMarkLight)
            }
        }
    }
}
