import QtQuick
import Quillmere

// The round icon of a link: a document symbol for stored documents, the picture for stored images, the
// brand mark for YouTube and TikTok, the site's favicon for other web links, else a coloured letter. The
// letter stays while a favicon loads or when it cannot be had.
Item {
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
    readonly property bool inCategory: categoryId.length > 0
    readonly property color letterBackground: inCategory ? Theme.appColors.accentSurface : facts.letterColor
    readonly property color letterForeground: inCategory ? Theme.appColors.accentText
                                            : facts.letterOnSurface ? "#000000" : "#ffffff"

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    // The letter circle: the fallback of the favicon.
    Rectangle {
        objectName: "letterCircle"
        anchors.fill: parent
        radius: width / 2
        // Under a favicon too: a site without one gives a transparent picture.
        visible: icon.kind === "letter" || icon.kind === "favicon"
        color: icon.letterBackground
        Accessible.role: Accessible.Graphic
        Accessible.name: icon.facts.domainOrTitle
        Text {
            objectName: "letter"
            anchors.centerIn: parent
            text: icon.facts.letter
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(1, Math.round(icon.size * LinkStyle.letterScale))
            font.weight: Font.DemiBold
            color: icon.letterForeground
        }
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

    // A document: a circle in the secondary container colour with the type's symbol.
    Rectangle {
        objectName: "documentIcon"
        anchors.fill: parent
        visible: icon.kind === "document"
        radius: width / 2
        color: Theme.scheme.secondaryContainer
        Accessible.role: Accessible.Graphic
        Accessible.name: icon.facts.documentWord
        Icon {
            anchors.centerIn: parent
            name: icon.facts.documentGlyph
            size: icon.size / 2
            color: Theme.scheme.onSecondaryContainer
        }
    }

    // A stored picture, decoded at twice the icon's size.
    Loader {
        id: pictureLoader
        anchors.fill: parent
        active: icon.kind === "image"
        sourceComponent: Item {
            objectName: "imageThumbnail"
            Accessible.role: Accessible.Graphic
            // The picture of the link, named after it where it has a title.
            Accessible.name: icon.title.length > 0
                             ? L10n.catalog.format("linkCardThumbnailSemanticLabel", [icon.title])
                             : L10n.catalog.typeLabelPicture
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                // Also without a stored file to read (no source): never an empty circle.
                visible: picture.status === Image.Error || picture.status === Image.Null
                color: Theme.scheme.secondaryContainer
                Icon {
                    anchors.centerIn: parent
                    name: "image"
                    size: icon.size / 2
                    color: Theme.scheme.onSecondaryContainer
                }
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

    // A brand: the mark on the brand's circle.
    Rectangle {
        objectName: "brandIcon"
        anchors.fill: parent
        visible: icon.kind === "youtube" || icon.kind === "tiktok"
        radius: width / 2
        readonly property bool youtube: icon.kind === "youtube"
        color: youtube ? (Theme.dark ? LinkStyle.youtubeBackgroundDark : LinkStyle.youtubeBackgroundLight)
                       : (Theme.dark ? LinkStyle.tiktokBackgroundDark : LinkStyle.tiktokBackgroundLight)
        Accessible.role: Accessible.Graphic
        Accessible.name: youtube ? "YouTube" : "TikTok"
        Loader {
            anchors.centerIn: parent
            active: parent.visible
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
}
