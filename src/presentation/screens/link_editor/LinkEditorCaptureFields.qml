import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The capture itself: the link-or-file control, the address or the file, the title and the content.
ColumnLayout {
    id: fields
    property LinkEditorViewModel viewModel
    property bool filling: false
    // The content the field was last filled with: the field reads it back in its own way (no-break spaces
    // as spaces, "\r\n" as "\n"), so it is compared with what was filled, not with the field's text.
    property string filledDescription
    property bool descriptionFilled: false
    // What the title field takes, set before the field is filled, so a longer stored title is not cut.
    property int titleLimit: viewModel ? viewModel.maxTitle : 200
    spacing: 16

    function copyFromModel() {
        if (!viewModel)
            return
        filling = true
        titleLimit = viewModel.titleLimit
        if (titleField.text !== viewModel.title) titleField.text = viewModel.title
        if (urlField.text !== viewModel.url) urlField.text = viewModel.url
        if (descriptionArea.text !== viewModel.description
                && !(descriptionFilled && viewModel.description === filledDescription)) {
            descriptionArea.text = viewModel.description
            filledDescription = viewModel.description
            descriptionFilled = true
            viewModel.descriptionShown(descriptionArea.text)
        }
        filling = false
    }
    Component.onCompleted: {
        copyFromModel()
        // A new entry starts at the address, ready for typing or pasting.
        if (viewModel && !viewModel.editMode && !viewModel.fileMode)
            Qt.callLater(() => urlField.forceActiveFocus())
    }
    Connections {
        target: fields.viewModel
        function onFieldsFilled() { fields.copyFromModel() }
    }

    SegmentedControl {
        objectName: "modeControl"
        Layout.fillWidth: true
        visible: fields.viewModel && fields.viewModel.showModeControl
        segments: [{ value: false, label: L10n.catalog.editorModeLink, icon: "link" },
                   { value: true, label: L10n.catalog.editorModeFile, icon: "attach_file" }]
        selectedValue: fields.viewModel ? fields.viewModel.fileMode : false
        onChosen: (value) => fields.viewModel.setFileMode(value)
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: fields.viewModel && !fields.viewModel.fileMode
        spacing: 4
        AppTextField {
            id: urlField
            objectName: "urlField"
            Layout.fillWidth: true
            label: L10n.catalog.linkShareExportHeadingUrl
            placeholderText: activeFocus ? (text.length === 0 ? L10n.catalog.editorUrlHint : "") : (floating ? "" : label)
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            font.family: Theme.monoFamily
            leftPadding: 40
            error: fields.viewModel && fields.viewModel.urlError.length > 0
            Icon { x: 12; anchors.verticalCenter: parent.verticalCenter; name: "link"; size: 18 }
            onTextEdited: fields.viewModel.editUrl(text)
            onAccepted: { fields.viewModel.urlCompleted(); titleField.forceActiveFocus() }
            onActiveFocusChanged: if (!activeFocus && text.length > 0) fields.viewModel.urlCompleted()
        }
        Text {
            objectName: "urlError"
            visible: text.length > 0
            Layout.fillWidth: true
            leftPadding: 12
            text: fields.viewModel ? fields.viewModel.urlError : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.error
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: fields.viewModel && fields.viewModel.fileMode
        spacing: 6
        AttachedFilePreview {
            Layout.fillWidth: true
            visible: fields.viewModel && fields.viewModel.hasAttachment
            fileName: fields.viewModel ? fields.viewModel.fileName : ""
            sizeText: fields.viewModel ? fields.viewModel.sizeText : ""
            extensionLabel: fields.viewModel ? fields.viewModel.extensionLabel : ""
            onRemoveRequested: fields.viewModel.removeAttachment()
        }
        RowLayout {
            Layout.fillWidth: true
            visible: fields.viewModel && !fields.viewModel.hasAttachment
            spacing: 8
            FileUploadArea {
                Layout.fillWidth: true
                onClicked: fields.viewModel.pickFile()
                onDropped: (fileUrl) => fields.viewModel.dropFile(fileUrl)
            }
            FileCameraButton {
                Layout.fillHeight: true
                visible: fields.viewModel && fields.viewModel.cameraAvailable
                onClicked: cameraDialog.active = true
            }
        }
        Text {
            objectName: "attachmentNote"
            visible: fields.viewModel && fields.viewModel.hasAttachment && fields.viewModel.showAttachmentNote
            Layout.fillWidth: true
            leftPadding: 4
            text: fields.viewModel && fields.viewModel.isPrivate ? L10n.catalog.editorAttachmentPrivacyNoteOn
                                                                  : L10n.catalog.editorAttachmentPrivacyNoteOff
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.appColors.mutedText
        }
    }

    // The camera runs only while its dialog is open.
    Loader {
        id: cameraDialog
        visible: false // takes no place in the column; the dialog shows over the window
        active: false
        sourceComponent: CameraCaptureDialog {
            onTaken: (path) => fields.viewModel.photoTaken(path)
            onFailed: fields.viewModel.cameraFailed()
            onClosed: cameraDialog.active = false
        }
        onLoaded: item.open()
    }

    AppTextField {
        id: titleField
        objectName: "titleField"
        Layout.fillWidth: true
        label: L10n.catalog.editorTitleLabel
        placeholderText: activeFocus ? (text.length === 0 && fields.viewModel ? fields.viewModel.titleHint : "")
                                     : (floating ? "" : label)
        maximumLength: fields.titleLimit
        leftPadding: 40
        Icon { x: 12; anchors.verticalCenter: parent.verticalCenter; name: "title"; size: 18 }
        // Only typing counts as the user's title; moving the cursor does not.
        onTextEdited: fields.viewModel.editTitle(text)
        onAccepted: descriptionArea.forceActiveFocus()
    }
    // The limit shows as the title nears it, so a long pasted title is not cut without a sign; a stored
    // title over it shows by how much.
    Text {
        objectName: "titleCounter"
        readonly property int limit: fields.viewModel ? fields.viewModel.maxTitle : 200
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: -12
        visible: titleField.length >= limit - 20
        text: titleField.length + " / " + limit
        textFormat: Text.PlainText
        font: Theme.type.bodySmall.font
        color: titleField.length >= limit ? Theme.scheme.error : Theme.appColors.mutedText
    }
    Text {
        objectName: "titleLimitNote"
        visible: text.length > 0
        Layout.fillWidth: true
        Layout.topMargin: -12
        leftPadding: 12
        text: fields.viewModel ? fields.viewModel.titleLimitNote : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall.font
        color: Theme.scheme.error
    }

    Text {
        Layout.bottomMargin: -10
        leftPadding: 4
        text: L10n.catalog.linkShareExportHeadingContent
        textFormat: Text.PlainText
        font.family: Theme.input.labelFont.family
        font.pixelSize: Theme.type.labelSmall.font.pixelSize
        color: Theme.input.labelColor
    }
    ScrollView {
        id: descriptionScroll
        Layout.fillWidth: true
        readonly property real lineHeight: descriptionArea.font.pixelSize * 1.5
        Layout.preferredHeight: Math.max(3 * lineHeight, Math.min(5 * lineHeight, descriptionArea.contentHeight))
                                + descriptionArea.topPadding + descriptionArea.bottomPadding
        TextArea {
            id: descriptionArea
            objectName: "descriptionField"
            placeholderText: L10n.catalog.editorDescriptionHint
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: Theme.input.labelFont
            color: Theme.scheme.onSurface
            selectionColor: Theme.scheme.primary
            selectedTextColor: Theme.scheme.onPrimary
            leftPadding: 40
            Accessible.name: L10n.catalog.linkShareExportHeadingContent
            background: AppFieldFrame {
                focused: descriptionArea.activeFocus
                error: fields.viewModel && fields.viewModel.descriptionError.length > 0
                Icon { x: 12; y: 12; name: "notes"; size: 18 }
            }
            // Text over the limit is kept whole; the editor says so below and does not save it.
            // The model keeps what the field stands for (its no-break spaces and line ends), so this text
            // is not filled again when the model's fields are.
            onTextChanged: {
                if (!fields.filling && fields.viewModel) {
                    fields.viewModel.editDescription(text)
                    fields.filledDescription = fields.viewModel.description
                    fields.descriptionFilled = true
                }
            }
        }
    }
    Text {
        objectName: "descriptionError"
        visible: text.length > 0
        Layout.fillWidth: true
        Layout.topMargin: -12
        leftPadding: 12
        text: fields.viewModel ? fields.viewModel.descriptionError : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall.font
        color: Theme.scheme.error
    }
}
