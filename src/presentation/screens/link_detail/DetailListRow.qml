import QtQuick
import Quillmere

// One row of the detail page's list (`DetailListModel`): a piece of the summary or of the content, or the
// sections between them.
Item {
    id: row

    required property int part
    required property var blocks
    required property int piece
    required property bool pending
    required property int length
    required property int revision
    required property int lines
    property var viewModel

    implicitHeight: content.item ? content.item.implicitHeight : 0
    // A row scrolled out of view waits, where it was, to come back as another one: disabled meanwhile, so that
    // a selection dragged over the pieces shown does not reach it (hiding it would make the list lay out again).
    ListView.onPooled: row.enabled = false
    ListView.onReused: row.enabled = true

    Loader {
        id: content
        sourceComponent: row.part === DetailListModel.Sections ? sections : textPiece
    }
    Component {
        id: textPiece
        DetailTextBlocks {
            width: row.width
            index: row.piece
            pending: row.pending
            length: row.length
            revision: row.revision
            lines: row.lines
            blocks: row.blocks
            viewModel: row.viewModel
            // The summary is set a little tighter than the content.
            lineHeight: row.part === DetailListModel.Summary ? 1.4 : 1.5
        }
    }
    Component {
        id: sections
        DetailSections {
            width: row.width
            viewModel: row.viewModel
        }
    }
}
