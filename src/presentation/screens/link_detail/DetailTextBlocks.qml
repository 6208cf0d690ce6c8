import QtQuick
import Quillmere

// One piece of a summary or content: sanitised rich text from Markdown (selectable; links in it open through
// the view model, which accepts web addresses only), or plain text with the section's line height.
Item {
    id: block

    required property string text
    required property bool rich
    property var viewModel
    property real lineHeight: 1.4
    readonly property int pixelSize: Math.round(DetailStyle.bodySize * (viewModel ? viewModel.fontScale : 1))

    implicitHeight: piece.item ? piece.item.implicitHeight : 0

    Loader {
        id: piece
        width: block.width
        sourceComponent: block.rich ? richPiece : plainPiece
    }

    Component {
        id: richPiece
        TextEdit {
            objectName: "detailTextPiece"
            width: block.width
            text: block.text
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.RichText
            font.family: Theme.fontFamily
            font.pixelSize: block.pixelSize
            color: Theme.contentBodyForeground
            selectionColor: Theme.scheme.primaryContainer
            selectedTextColor: Theme.scheme.onPrimaryContainer
            onLinkActivated: (link) => { if (block.viewModel) block.viewModel.openContentLink(link) }
            HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
        }
    }
    Component {
        id: plainPiece
        Text {
            objectName: "detailTextPiece"
            width: block.width
            text: block.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: block.lineHeight
            font.family: Theme.fontFamily
            font.pixelSize: block.pixelSize
            color: Theme.contentBodyForeground
        }
    }
}
