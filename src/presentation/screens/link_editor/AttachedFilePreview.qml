import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The card of an attached file: its kind's icon, its name, its size and extension, and a remove button.
AppCard {
    id: card
    objectName: "attachedFilePreview"
    // Lined up with the form's fields.
    leftInset: 0
    rightInset: 0
    property string fileName
    property string sizeText
    property string extensionLabel
    signal removeRequested()

    readonly property string iconName: {
        const ext = extensionLabel.toLowerCase()
        if (ext === "pdf") return "picture_as_pdf"
        if (ext === "txt" || ext === "text") return "description"
        if (ext === "md" || ext === "markdown") return "code"
        if (ext === "png" || ext === "jpg" || ext === "jpeg") return "image"
        return "insert_drive_file"
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: Theme.input.radius
            color: Theme.scheme.secondaryContainer
            Icon { anchors.centerIn: parent; name: card.iconName; color: Theme.scheme.onSecondaryContainer }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "attachedFileName"
                Layout.fillWidth: true
                text: card.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Theme.type.titleSmall.font
                color: Theme.scheme.onSurface
            }
            Text {
                objectName: "attachedFileMeta"
                Layout.fillWidth: true
                text: card.sizeText.length > 0 ? card.sizeText + " • " + card.extensionLabel : card.extensionLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodySmall.font
                color: Theme.appColors.mutedText
            }
        }
        RoundButton {
            objectName: "removeAttachmentButton"
            flat: true
            implicitWidth: 36
            implicitHeight: 36
            // The hover and press circle fills the button, not a smaller circle inside it.
            topInset: 0
            bottomInset: 0
            leftInset: 0
            rightInset: 0
            contentItem: Icon { name: "close"; size: 18 }
            ToolTip.visible: hovered
            ToolTip.text: L10n.catalog.dialogRemove
            Accessible.name: L10n.catalog.dialogRemove
            onClicked: card.removeRequested()
        }
    }
}
