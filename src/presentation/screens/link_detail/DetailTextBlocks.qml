import QtQuick
import Quillmere

// One piece of a summary or content, Markdown or plain text written as the Markdown that shows it: the picture
// the worker painted of it, selectable over the pieces of its text (links in it open through the view model,
// which accepts web addresses only). A page makes many of these as it scrolls, so a piece is kept light.
Item {
    id: block

    required property int index
    // A piece is painted away from the window; until it arrives the block keeps about its height.
    required property bool pending
    required property int length
    // A new look of the piece is ready.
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

    Loader {
        id: piece
        active: !block.pending
        sourceComponent: paintedPiece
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
}
