import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// One search result: the title and the address, on a hoverable row; a click opens the link.
ItemDelegate {
    id: row
    objectName: "searchResultRow"

    property string title
    property string address

    hoverEnabled: true
    leftPadding: Theme.pageMargin
    rightPadding: Theme.pageMargin
    topPadding: Theme.gap
    bottomPadding: Theme.gap

    contentItem: ColumnLayout {
        spacing: Theme.gridUnit
        Text {
            objectName: "searchResultTitle"
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
            font: Theme.type.titleMedium.font
            color: Theme.scheme.onSurface
        }
        Text {
            objectName: "searchResultAddress"
            Layout.fillWidth: true
            visible: row.address.length > 0
            text: row.address
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.family: Theme.monoFamily
            font.pixelSize: Theme.type.bodySmall.font.pixelSize
            color: Theme.scheme.onSurfaceVariant
        }
    }

    background: Rectangle {
        color: row.down ? Theme.scheme.surfaceContainerHigh
                        : row.hovered || row.visualFocus ? Theme.scheme.surfaceContainerLow : "transparent"
    }
}
