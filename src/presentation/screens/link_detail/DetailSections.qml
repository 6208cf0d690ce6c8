import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The sections of a loaded link between its summary and its content, a row of the page's list: actions,
// notices, tags, privacy, file, extracted links, processing state and the content's label.
Column {
    id: body
    objectName: "detailSections"

    required property var viewModel
    readonly property var vm: viewModel

    topPadding: 16
    bottomPadding: 8
    spacing: 16

    // The keyboard's place on a button: the hero buttons' ring, drawn just outside the button so that it shows
    // on the filled one too.
    component FocusRing: Rectangle {
        property bool shown: false
        objectName: "focusRing"
        visible: shown
        anchors.fill: parent
        anchors.margins: -3
        radius: DetailStyle.buttonRadius + 3
        color: "transparent"
        border.width: 2
        border.color: Theme.scheme.primary
    }

    // Open, edit and delete.
    RowLayout {
        width: body.width
        spacing: 10
        visible: body.vm.showOpenButton || body.vm.canWrite
        AbstractButton {
            id: openButton
            objectName: "openButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            visible: body.vm.showOpenButton
            text: body.vm.openLabel
            hoverEnabled: true
            // Reached by Tab only: a click leaves the keys with the page (Space would open the link again).
            focusPolicy: Qt.TabFocus
            onClicked: body.vm.open()
            background: Rectangle {
                radius: DetailStyle.buttonRadius
                color: Theme.scheme.primary
                opacity: openButton.hovered ? 0.9 : 1
                FocusRing { shown: openButton.visualFocus }
            }
            contentItem: Item {
                implicitHeight: 24
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon { id: openIcon; name: body.vm.openIcon; size: 18; color: Theme.scheme.onPrimary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        id: openText
                        anchors.verticalCenter: parent.verticalCenter
                        text: openButton.text
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge.font
                        color: Theme.scheme.onPrimary
                    }

                }
            }
        }
        AbstractButton {
            id: editButton
            objectName: "editButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            visible: body.vm.canWrite
            text: L10n.catalog.detailEdit
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            onClicked: body.vm.edit()
            background: Rectangle {
                radius: DetailStyle.buttonRadius
                color: editButton.hovered ? Theme.scheme.surfaceContainerHigh : Theme.scheme.surface
                border.width: 1
                border.color: Theme.scheme.outline
                FocusRing { shown: editButton.visualFocus }
            }
            contentItem: Item {
                implicitHeight: 24
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon { id: editIcon; name: "edit"; size: 18; color: Theme.scheme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        id: editText
                        anchors.verticalCenter: parent.verticalCenter
                        text: editButton.text
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge.font
                        color: Theme.scheme.primary
                    }

                }
            }
        }
        AbstractButton {
            id: deleteButton
            objectName: "deleteButton"
            visible: body.vm.canWrite
            implicitWidth: 44
            implicitHeight: 44
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.name: L10n.catalog.dialogDelete
            ToolTip.visible: hovered
            ToolTip.text: L10n.catalog.dialogDelete
            onClicked: body.vm.deleteLink()
            background: Rectangle {
                radius: DetailStyle.buttonRadius
                color: deleteButton.hovered ? Theme.scheme.errorContainer : Theme.scheme.surface
                border.width: 1
                border.color: Theme.scheme.outlineVariant
                FocusRing { shown: deleteButton.visualFocus }
            }
            contentItem: Icon { name: "delete"; size: 20; color: Theme.scheme.error }
        }
    }

    // Content access notice.
    Rectangle {
        objectName: "contentAccessNotice"
        width: body.width
        visible: body.vm.contentAccessText.length > 0
        radius: DetailStyle.boxRadius
        color: Theme.scheme.tertiaryContainer
        implicitHeight: accessText.implicitHeight + 20
        Accessible.role: Accessible.StaticText
        Accessible.name: body.vm.contentAccessText
        Icon {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            name: "lock"
            size: 18
            color: Theme.scheme.onTertiaryContainer
        }
        Text {
            id: accessText
            x: 36
            y: 10
            width: parent.width - x - 10
            text: body.vm.contentAccessText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.onTertiaryContainer
            Accessible.ignored: true
        }
    }

    DetailChipRow {
        objectName: "tagsRow"
        width: body.width
        visible: body.vm.tags.length > 0
        model: body.vm.tags
        tags: true
    }

    // Privacy.
    ColumnLayout {
        objectName: "metaGrid"
        width: body.width
        visible: body.vm.isPrivate
        spacing: 6
        DetailSectionLabel { text: L10n.catalog.detailPrivateLinkMetaLabel }
        RowLayout {
            spacing: 8
            Icon { name: "key"; size: 18; color: Theme.scheme.error }
            ColumnLayout {
                spacing: 2
                Text {
                    text: body.vm.mode === LinkDetailViewModel.Link ? L10n.catalog.privateLinkTitle
                                                                    : L10n.catalog.privateNotSentToAi
                    textFormat: Text.PlainText
                    font: Theme.type.titleSmall.font
                    color: Theme.scheme.onSurface
                }
                Text {
                    visible: body.vm.mode === LinkDetailViewModel.Link
                    text: L10n.catalog.privateLinkNoAiHelper
                    textFormat: Text.PlainText
                    font: Theme.type.bodySmall.font
                    color: Theme.appColors.mutedText
                }
                Row {
                    visible: body.vm.mode !== LinkDetailViewModel.Link
                    spacing: 8
                    AppButton { flat: true; focusPolicy: Qt.TabFocus; text: L10n.catalog.linkShareModeDocument; onClicked: body.vm.share() }
                    AppButton { flat: true; focusPolicy: Qt.TabFocus; text: L10n.catalog.actionSummarize; onClicked: body.vm.reProcess() }
                }
            }
        }
    }

    // The document's file.
    Rectangle {
        objectName: "fileRow"
        width: body.width
        visible: body.vm.showFileRow
        radius: DetailStyle.boxRadius
        color: Theme.scheme.surface
        border.width: 1
        border.color: Theme.scheme.outlineVariant
        implicitHeight: fileRowLayout.implicitHeight + 24
        RowLayout {
            id: fileRowLayout
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Icon { name: body.vm.fileIcon; size: 28; color: Theme.scheme.primary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: body.vm.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.type.titleSmall.font
                    color: Theme.scheme.onSurface
                }
                Text {
                    objectName: "fileInfo"
                    visible: text.length > 0
                    text: body.vm.fileInfo
                    textFormat: Text.PlainText
                    font: Theme.type.bodySmall.font
                    color: Theme.appColors.mutedText
                }
            }
        }
    }

    // Extracted links.
    Column {
        objectName: "extractedSection"
        width: body.width
        visible: body.vm.extractedUrls.length > 0
        spacing: 8
        DetailSectionLabel { width: parent.width; text: L10n.catalog.detailExtractedUrlsLabel }
        DetailChipRow {
            id: extracted
            objectName: "extractedRow"
            width: parent.width
            model: body.vm.extractedUrls
            tags: false
            onActivated: (index) => body.vm.openExtractedUrl(index)
        }
    }

    // Processing state, with why a pending link waits.
    ProcessingStateBadge {
        objectName: "processingState"
        processingState: body.vm.processingState
        errorText: body.vm.processingError
        mode: "label"
        consentGranted: body.vm.aiConsentGranted
        offline: body.vm.offlineMode
    }

    // The content's label (its pieces follow in the page's list), or the placeholder.
    Column {
        objectName: "contentSection"
        width: body.width
        visible: body.vm.showContentSection
        spacing: 8
        Rectangle { width: parent.width; height: 1; color: Theme.scheme.outlineVariant }
        DetailSectionLabel { width: parent.width; text: L10n.catalog.linkShareExportHeadingContent }
        Text {
            objectName: "contentPlaceholder"
            width: parent.width
            visible: text.length > 0
            text: body.vm.contentPlaceholder
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.4
            font.family: Theme.fontFamily
            font.pixelSize: Math.round(DetailStyle.bodySize * body.vm.fontScale)
            color: Theme.contentBodyForeground
        }
    }
}
