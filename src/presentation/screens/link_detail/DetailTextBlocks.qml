import QtQuick
import Quillmere

// One piece of a summary or content: sanitised rich text from Markdown, or plain text. Links in it open
// through the view model, which accepts web addresses only.
Item {
    id: block

    required property string text
    required property bool rich
    property var viewModel

    implicitHeight: edit.implicitHeight

    TextEdit {
        id: edit
        objectName: "detailTextPiece"
        width: block.width
        text: block.text
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: block.rich ? TextEdit.RichText : TextEdit.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(DetailStyle.bodySize * (block.viewModel ? block.viewModel.fontScale : 1))
        color: Theme.contentBodyForeground
        selectionColor: Theme.scheme.primaryContainer
        selectedTextColor: Theme.scheme.onPrimaryContainer
        onLinkActivated: (link) => { if (block.viewModel) block.viewModel.openContentLink(link) }
        HoverHandler { cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
    }
}
