import QtQuick
import Quillmere

// One piece of a summary or content: sanitised rich text from Markdown (selectable; links in it open through
// the view model, which accepts web addresses only), or plain text with the section's line height.
// A page makes many of these as it scrolls, so a piece is kept light: a rich piece is the picture the worker
// painted of it, and the page's one pointer watch (`DetailTextPointer`) makes it live where the pointer rests.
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
    // A rich piece is shown as the picture the worker painted of its text until the pointer rests on it: then
    // a text editor takes its place, for selecting and for links. Pictures are what keep a long text fluid.
    property bool live: false
    // What the page's pointer watch looks for.
    readonly property bool detailTextBlock: true
    readonly property int pixelSize: Math.round(DetailStyle.bodySize * (viewModel ? viewModel.fontScale : 1))
    // Lines of the source: a table row or a line of code takes a line however short it is.
    required property int lines
    readonly property real estimatedHeight: {
        const perLine = Math.max(20, block.width / (block.pixelSize * 0.5))
        return Math.max(Math.ceil(block.length / perLine), block.lines) * block.pixelSize * block.lineHeight
    }
    implicitHeight: block.pending ? estimatedHeight : (piece.item ? piece.item.implicitHeight : 0)

    // The loader takes its width from the piece: given one itself, it would ask the editor for its natural
    // width, which lays the whole piece out again unwrapped.
    Loader {
        id: piece
        active: !block.pending
        sourceComponent: !block.rich ? plainPiece : (block.live ? richPiece : paintedPiece)
    }

    // The picture the worker painted of the piece.
    component PiecePicture: MarkdownPieceView {
        width: block.width
        height: implicitHeight
        blocks: block.blocks
        index: block.index
        revision: block.revision
    }

    Component {
        id: paintedPiece
        PiecePicture {
            objectName: "detailTextPiece"
            Accessible.role: Accessible.StaticText
            Accessible.name: plainText
        }
    }
    // The piece under a resting pointer: its picture, as before, with an editor over it that is laid out as
    // the picture but draws only a selection, for selecting and for links.
    Component {
        id: richPiece
        Item {
            width: block.width
            implicitHeight: edit.implicitHeight
            PiecePicture {
                Accessible.ignored: true
            }
            TextEdit {
                id: edit
                objectName: "detailTextPiece"
                readonly property int revision: block.revision
                function present() { if (block.blocks) block.blocks.present(edit.textDocument, block.index) }
                onRevisionChanged: present()
                Component.onCompleted: present()
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                font.family: Theme.fontFamily
                font.pixelSize: block.pixelSize
                color: "transparent"
                selectionColor: Theme.scheme.primaryContainer
                selectedTextColor: Theme.scheme.onPrimaryContainer
                onLinkActivated: (link) => { if (block.viewModel) block.viewModel.openContentLink(link) }
                HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
            }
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
