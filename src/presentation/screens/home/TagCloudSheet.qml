import QtQuick
import QtQuick.Controls
import Quillmere

// The tag cloud as a bottom sheet: the tags with links (and the selected one), sized by their link counts;
// a tap filters by that one tag (or clears it) and closes the sheet.
AppBottomSheet {
    id: sheet
    objectName: "tagCloudSheet"

    property var filters

    // Choosing a tag rebuilds the chips, the chosen one with them: the sheet, not the chip, finishes the
    // choice.
    function choose(tagId) {
        filters.chooseTag(tagId)
        close()
    }

    Column {
        width: sheet.availableWidth
        spacing: Theme.gap

        Item {
            width: parent.width
            height: 40
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.catalog.filterSectionTags
                textFormat: Text.PlainText
                font: Theme.type.titleMedium.font
                color: Theme.scheme.onSurface
            }
            HomeIconButton {
                objectName: "tagCloudClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                label: L10n.catalog.clipboardPromptDismissTooltip
                onClicked: sheet.close()
            }
        }

        Text {
            objectName: "tagCloudMessage"
            visible: text.length > 0
            width: parent.width
            text: !sheet.filters ? "" : sheet.filters.tagCloudState === "failed" ? L10n.catalog.filterCouldNotLoadTags
                  : sheet.filters.tagCloud.length === 0 ? L10n.catalog.filterNoTagsYet : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurfaceVariant
        }

        Flickable {
            width: parent.width
            height: Math.min(cloud.implicitHeight, 320)
            contentHeight: cloud.implicitHeight
            clip: true
            Flow {
                id: cloud
                objectName: "tagCloud"
                width: parent.width
                spacing: Theme.gridUnit * 2
                Repeater {
                    model: sheet.filters ? sheet.filters.tagCloud : []
                    delegate: AbstractButton {
                        id: tagChip
                        required property var modelData
                        objectName: "tagCloudChip_" + modelData.id
                        hoverEnabled: true
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 5
                        bottomPadding: 5
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name
                        contentItem: Row {
                            id: tagRow
                            spacing: 4
                            Text {
                                text: tagChip.modelData.name
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: tagChip.modelData.fontSize
                                font.weight: tagChip.modelData.selected ? Font.DemiBold : Font.Normal
                                color: tagChip.modelData.selected ? Theme.scheme.onPrimaryContainer : Theme.scheme.onSurface
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                visible: tagChip.modelData.linkCount > 0
                                text: String(tagChip.modelData.linkCount)
                                textFormat: Text.PlainText
                                font: Theme.type.labelSmall.font
                                color: Theme.appColors.mutedText
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: tagChip.modelData.selected ? Theme.scheme.primaryContainer
                                 : tagChip.hovered ? Theme.scheme.surfaceContainerHigh : Theme.scheme.surfaceContainer
                        }
                        onClicked: sheet.choose(modelData.id)
                    }
                }
            }
        }

        AppButton {
            objectName: "tagCloudReset"
            visible: sheet.filters && sheet.filters.hasTagFilter
            flat: true
            text: L10n.catalog.filterResetAll
            onClicked: {
                sheet.filters.resetTags()
                sheet.close()
            }
        }
    }
}
