import QtQuick
import Quillmere

// The sections of a loaded link under the hero, down to the summary's label: picture, badge row and title.
// The summary's pieces follow in the page's list, then `DetailSections`.
Column {
    id: body
    objectName: "detailBody"

    required property var viewModel
    readonly property var vm: viewModel

    spacing: 16

    LinkImageThumbnail {
        objectName: "imageThumbnail"
        visible: body.vm.imageSource.toString().length > 0
        source: body.vm.imageSource
        boxWidth: body.width
        semanticLabel: L10n.catalog.homeContextMenuOpen
        onClicked: body.vm.open()
    }

    // Files and pictures carry their kind and dates here instead of on the hero.
    Row {
        objectName: "bodyBadgeRow"
        visible: body.vm.mode !== LinkDetailViewModel.Link
        spacing: 10
        DetailTypeBadge {
            id: bodyBadge
            anchors.verticalCenter: parent.verticalCenter
            iconName: body.vm.typeIcon
            brand: body.vm.typeBrand
            label: body.vm.typeLabel
            badgeColor: body.vm.typeColor
        }
        DetailTimestamps {
            anchors.verticalCenter: parent.verticalCenter
            availableWidth: body.width - bodyBadge.width - parent.spacing
            created: body.vm.createdText
            updated: body.vm.updatedText
        }
    }

    // Title: the link's round icon (and the privacy key under it) beside the title and its source.
    Item {
        objectName: "titleSection"
        width: body.width
        implicitHeight: Math.max(iconColumn.height, textColumn.height)
        Column {
            id: iconColumn
            spacing: 6
            LinkIcon {
                objectName: "titleIcon"
                url: body.vm.url
                title: body.vm.title
                sourceType: body.vm.sourceType
                localMediaPath: body.vm.localMediaPath
                categoryId: body.vm.categoryId
                isPrivate: body.vm.isPrivate
                size: DetailStyle.iconSize
            }
            Icon {
                objectName: "privateKey"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: body.vm.isPrivate
                name: "key"
                size: 18
                color: Theme.scheme.error
                label: L10n.catalog.privateLinkIconSemanticLabel
            }
        }
        Column {
            id: textColumn
            x: iconColumn.width + 12
            width: parent.width - x
            spacing: 4
            Text {
                objectName: "translatedFrom"
                width: parent.width
                visible: text.length > 0
                text: body.vm.translatedFrom
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.labelMedium.font
                color: Theme.scheme.primary
            }
            Text {
                objectName: "detailTitle"
                width: parent.width
                text: body.vm.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.serifFamily
                font.pixelSize: DetailStyle.titleSize
                font.weight: Font.Medium
                lineHeight: 1.2
                color: body.vm.titleIsInvalid ? Theme.scheme.error : Theme.scheme.onSurface
            }
            Item {
                objectName: "sourceRow"
                width: parent.width
                implicitHeight: sourceText.implicitHeight
                visible: body.vm.sourceLine.length > 0
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: body.vm.mode === LinkDetailViewModel.Link ? "open_in_new" : "insert_drive_file"
                    size: 14
                    color: Theme.scheme.primary
                }
                Text {
                    id: sourceText
                    objectName: "sourceLine"
                    x: 18
                    width: parent.width - x
                    text: body.vm.sourceLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Theme.monoFamily
                    font.pixelSize: DetailStyle.sourceSize
                    color: Theme.scheme.primary
                }
            }
        }
    }

    // The summary's label (its pieces follow in the page's list).
    DetailSectionLabel {
        objectName: "summarySection"
        width: body.width
        visible: body.vm.hasSummary
        text: L10n.catalog.detailSummaryLabel
    }
}
