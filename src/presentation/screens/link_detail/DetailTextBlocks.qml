import QtQuick
import Quillmere

// One piece of a summary or content: sanitised rich text from Markdown (selectable; links in it open through
// the view model, which accepts web addresses only), or plain text with the section's line height.
Item {
    id: block

    required property string text
    required property bool rich
    // A rich piece is converted away from the window; until it arrives the block keeps about its height.
    required property bool pending
    required property int length
    property var viewModel
    property real lineHeight: 1.4
    readonly property int pixelSize: Math.round(DetailStyle.bodySize * (viewModel ? viewModel.fontScale : 1))
    readonly property real estimatedHeight: {
        const perLine = Math.max(20, block.width / (block.pixelSize * 0.5))
        return Math.ceil(block.length / perLine) * block.pixelSize * block.lineHeight
    }

    implicitHeight: block.pending ? estimatedHeight : (piece.item ? piece.item.implicitHeight : 0)

    Loader {
        id: piece
        width: block.width
        active: !block.pending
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
