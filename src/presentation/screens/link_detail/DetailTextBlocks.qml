import QtQuick
import Quillmere

// One piece of a summary or content: sanitised rich text from Markdown (selectable over the pieces of its
// text; links in it open through the view model, which accepts web addresses only), or plain text with the
// section's line height. A page makes many of these as it scrolls, so a piece is kept light: a rich piece is
// the picture the worker painted of it, which selects and follows links by itself.
Item {
    id: block

    required property int index
    required property string text
    required property bool rich
    // A rich piece is converted away from the window; until it arrives the block keeps about its height.
    required property bool pending
    required property int length
    // A new look of a rich piece is ready.
    required property int revision
    // The pieces this one belongs to.
    property var blocks
    property var viewModel
    property real lineHeight: 1.4
    readonly property int pixelSize: Math.round(DetailStyle.bodySize * (viewModel ? viewModel.fontScale : 1))
    // Lines of the source: a table row or a line of code takes a line however short it is.
    required property int lines
    readonly property real estimatedHeight: {
        const perLine = Math.max(20, block.width / (block.pixelSize * 0.5))
        return Math.max(Math.ceil(block.length / perLine), block.lines) * block.pixelSize * block.lineHeight
    }
    implicitHeight: block.pending ? estimatedHeight : (piece.item ? piece.item.implicitHeight : 0)

    // The loader takes its width from the piece: given one itself, it would ask a plain piece for its natural
    // width, which lays the whole piece out again unwrapped.
    Loader {
        id: piece
        active: !block.pending
        sourceComponent: block.rich ? paintedPiece : plainPiece
    }

    Component {
        id: paintedPiece
        // The picture the worker painted of the piece.
        MarkdownPieceView {
            objectName: "detailTextPiece"
            width: block.width
            height: implicitHeight
            blocks: block.blocks
            index: block.index
            revision: block.revision
            selectionColor: Theme.scheme.primary
            Accessible.role: Accessible.StaticText
            Accessible.name: plainText
            onLinkActivated: (link) => { if (block.viewModel) block.viewModel.openContentLink(link) }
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
