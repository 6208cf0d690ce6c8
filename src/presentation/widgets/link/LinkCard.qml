import QtQuick
import QtQuick.Controls
import Quillmere

// One row of a link list in one of three layouts (viewMode 0 compact, 1 normal, 2 or more detailed): the
// link's icon, title, status badges and, by layout, its meta line, address, age, category and tags, and in
// the detailed layout a banner picture or document banner. A pure view of the values given (a list gives them
// all at once as `listRow`); a tap emits
// clicked(), a long press (only when longPressEnabled) emits longPressed with the global press position, and
// a right click, the Menu key or Shift+F10 (only when menuEnabled) emit menuRequested with a global position.
FocusScope {
    id: card
    objectName: "linkCard"

    // The link, as a list row gives it.
    property string linkId
    property string title
    property string url
    property string sourceType
    property string localMediaPath
    property string remoteMediaPath
    // The name the file had where it was picked or shared; empty when this device does not know it.
    property string originalFileName
    property bool isPrivate: false
    property var createdAt
    // What holds the list's clock (a WindowedLinkModel, whose `now` reads it): the age is worded against it
    // whenever the card changes and again whenever the clock moves on. Without one, against the moment the
    // card is built.
    property var ageClock: null
    property string processingState
    property string processingError
    property var tags: []
    // Absent (undefined or null) when the link syncs; a text, possibly empty, when it is blocked.
    property var syncBlockedReason
    property string categoryId
    // Resolved by the list.
    property string categoryName
    property string saverInitials
    property int viewMode: 1
    // The processing badge's pending reason.
    property bool consentGranted: true
    property bool offline: false
    property bool longPressEnabled: false
    property bool menuEnabled: false
    // The row as a list gives it (LinkRules.row of the values above, the WindowedLinkModel's `card` role):
    // when set, the card shows it and the single values above are not read. Every binding of the card
    // depends on this one value, so a reused row evaluates each of them once.
    property var listRow: null

    signal clicked()
    signal longPressed(point position)
    signal menuRequested(point position)

    // The menu from the keyboard opens beside the row's icon.
    function requestMenuFromKeyboard() {
        if (menuEnabled)
            menuRequested(mapToGlobal(LinkStyle.rowPadding + LinkStyle.iconSize, height / 2))
    }

    readonly property bool compact: viewMode <= 0
    readonly property bool detailed: viewMode > 1
    readonly property var facts: listRow ? listRow : LinkRules.row(L10n.catalog, {
        title: title, url: url, sourceType: sourceType, localMediaPath: localMediaPath,
        remoteMediaPath: remoteMediaPath, originalFileName: originalFileName, isPrivate: isPrivate,
        createdAt: createdAt, processingState: processingState, processingError: processingError, tags: tags,
        syncBlockedReason: syncBlockedReason, categoryId: categoryId, categoryName: categoryName,
        saverInitials: saverInitials
    })
    readonly property string ageText: ageClock && ageClock.now !== undefined
                                      ? LinkRules.age(L10n.catalog, facts.createdAt, ageClock.now)
                                      : LinkRules.age(L10n.catalog, facts.createdAt)
    readonly property bool hasTagsRow: facts.categoryName.length > 0 || facts.tags.length > 0
    readonly property bool hasBanner: detailed && (facts.document || facts.localMediaPath.length > 0)

    // Where the icon and the texts start: under the detailed layout's banner, if any.
    readonly property real bodyTop: LinkStyle.rowPadding + (bannerLoader.active ? bannerLoader.height + 8 : 0)
    // The compact layout's age is set as a label, the others' as the address beside it.
    readonly property font metaFont: Qt.font({ family: Theme.fontFamily, pixelSize: LinkStyle.metaFontSize })

    implicitHeight: bodyTop + Math.max(linkIcon.height, textColumn.implicitHeight) + LinkStyle.rowPadding
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: facts.accessibleLabel
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    Keys.onSpacePressed: card.clicked()
    Keys.onMenuPressed: card.requestMenuFromKeyboard()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            card.requestMenuFromKeyboard()
            event.accepted = true
        }
    }

    Rectangle {
        objectName: "cardBackground"
        anchors.fill: parent
        color: pressArea.pressed ? Theme.scheme.surfaceContainerHigh
             : pressArea.containsMouse || card.activeFocus ? Theme.scheme.surfaceContainerLow
             : "transparent"
        border.width: card.activeFocus ? 2 : 0
        border.color: Theme.scheme.primary
    }

    MouseArea {
        id: pressArea
        objectName: "cardPressArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: card.menuEnabled ? Qt.LeftButton | Qt.RightButton : Qt.LeftButton
        pressAndHoldInterval: 500
        property point pressPosition
        property bool hasPressPosition: false
        onPressed: mouse => {
            pressPosition = mapToGlobal(mouse.x, mouse.y)
            hasPressPosition = true
            card.forceActiveFocus(Qt.MouseFocusReason)
        }
        onPressAndHold: mouse => {
            if (mouse.button === Qt.LeftButton && card.longPressEnabled && hasPressPosition)
                card.longPressed(pressPosition)
            else
                mouse.accepted = false
        }
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                card.menuRequested(mapToGlobal(mouse.x, mouse.y))
            else
                card.clicked()
        }
    }

    // Placed by anchors and coordinates rather than nested rows and columns: a list has many cards, and each
    // item of one costs on every frame the list moves.
    // The detailed layout's banner.
    Loader {
        id: bannerLoader
        objectName: "bannerLoader"
        x: LinkStyle.rowPadding
        y: LinkStyle.rowPadding
        width: card.width - 2 * LinkStyle.rowPadding
        active: card.hasBanner
        visible: active
        sourceComponent: card.facts.document ? documentBanner : thumbnail
    }

    LinkIcon {
        id: linkIcon
        x: LinkStyle.rowPadding
        y: card.bodyTop
        facts: card.facts.icon
        title: card.facts.title
        categoryId: card.facts.categoryId
        size: LinkStyle.iconSize
    }

    Column {
        id: textColumn
        x: linkIcon.x + linkIcon.width + LinkStyle.rowPadding
        y: card.bodyTop
        width: card.width - x - LinkStyle.rowPadding
        spacing: 3

        // Title and status group.
        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, statusGroup.implicitHeight)
            Text {
                id: titleText
                objectName: "cardTitle"
                anchors.left: parent.left
                anchors.right: statusGroup.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: card.facts.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.type.titleSmall.font.family
                font.pixelSize: Theme.type.titleSmall.font.pixelSize
                font.weight: card.detailed ? Font.Normal : Theme.type.titleSmall.font.weight
                color: card.facts.invalid ? Theme.scheme.error : Theme.scheme.onSurface
                Accessible.ignored: true
            }
            Row {
                id: statusGroup
                objectName: "statusGroup"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                // Only links the backend has still to enrich (or could not) carry the badge: made only for them.
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: card.facts.processingShown
                    visible: active
                    sourceComponent: ProcessingStateBadge {
                        processingState: card.facts.processingState
                        errorText: card.facts.processingError
                        mode: card.detailed ? "label" : "dot"
                        consentGranted: card.consentGranted
                        offline: card.offline
                    }
                }
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: card.facts.isPrivate
                    visible: active
                    sourceComponent: Icon {
                        objectName: "privateKey"
                        name: "vpn_key"
                        size: LinkStyle.keyIconSize
                        color: Theme.scheme.error
                        label: card.facts.fileCapture ? L10n.catalog.privateNotSentToAi
                                                      : L10n.catalog.privateLinkIconSemanticLabel
                    }
                }
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: card.facts.saverInitials.length > 0
                    visible: active
                    sourceComponent: AvatarChip { initials: card.facts.saverInitials }
                }
                TypeLabelBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    facts: ({ kind: card.facts.typeKind, label: card.facts.typeLabel,
                              glyph: card.facts.typeGlyph })
                }
            }
        }

        // Sync blocked: made only for the links that are.
        Loader {
            width: parent.width
            active: card.facts.syncBlocked
            visible: active
            sourceComponent: Text {
                objectName: "syncBlockedLine"
                width: textColumn.width
                text: card.facts.syncBlockedText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font: Theme.type.bodySmall.font
                color: Theme.scheme.error
            }
        }

        // The second line and the age: compact, the meta text (site, category, tags); otherwise the address,
        // or a file's name.
        Item {
            objectName: "secondLine"
            width: parent.width
            height: Math.max(lineText.implicitHeight, ageText.implicitHeight)
            Text {
                id: lineText
                objectName: "lineText"
                anchors.left: parent.left
                anchors.right: ageText.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: card.compact ? card.facts.meta : card.facts.fileCapture ? card.facts.fileName : card.facts.url
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: card.compact || card.facts.fileCapture ? Theme.fontFamily : Theme.monoFamily
                font.pixelSize: !card.compact && card.facts.fileCapture ? Theme.type.labelSmall.font.pixelSize
                                                                        : LinkStyle.metaFontSize
                color: card.compact ? Theme.appColors.mutedText
                     : card.facts.fileCapture ? Theme.scheme.onSurfaceVariant : Theme.scheme.primary
            }
            Text {
                id: ageText
                objectName: "ageText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.ageText
                textFormat: Text.PlainText
                font: card.compact ? Theme.type.labelSmall.font : card.metaFont
                color: card.compact ? Theme.scheme.onSurface : Theme.scheme.onSurfaceVariant
            }
        }

        Loader {
            objectName: "tagsLoader"
            width: parent.width
            active: !card.compact && card.hasTagsRow
            visible: active
            sourceComponent: CategoryAndTags {
                width: textColumn.width
                link: card.facts
                detailed: card.detailed
            }
        }
    }

    Component {
        id: documentBanner
        Rectangle {
            objectName: "documentBanner"
            height: LinkStyle.bannerHeight
            radius: Theme.gridUnit * 2
            color: Theme.scheme.secondaryContainer
            Column {
                anchors.centerIn: parent
                spacing: 4
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: card.facts.document ? card.facts.icon.documentGlyph : ""
                    size: LinkStyle.bannerIconSize
                    color: Theme.scheme.onSecondaryContainer
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.facts.icon.documentWord
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge.font
                    color: Theme.scheme.onSecondaryContainer
                }
            }
        }
    }

    Component {
        id: thumbnail
        Item {
            objectName: "thumbnailBanner"
            height: LinkStyle.bannerHeight
            clip: true
            Accessible.role: Accessible.Graphic
            Accessible.name: picture.status === Image.Error
                             ? L10n.catalog.linkCardImageUnavailable
                             : L10n.catalog.format("linkCardThumbnailSemanticLabel", [card.facts.title])
            Image {
                id: picture
                asynchronous: true
                anchors.fill: parent
                source: card.facts.bannerSource
                sourceSize.height: LinkStyle.bannerHeight * 2
                fillMode: Image.PreserveAspectCrop
            }
            Rectangle {
                objectName: "imageUnavailable"
                anchors.fill: parent
                visible: picture.status === Image.Error
                color: Theme.scheme.surfaceContainerHighest
                Icon {
                    anchors.centerIn: parent
                    name: "hide_image"
                    size: LinkStyle.bannerHeight * 0.4
                    color: Theme.scheme.onSurfaceVariant
                }
            }
        }
    }
}
