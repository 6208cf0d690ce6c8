import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The link's category: "None", then the workspace's categories with their colour dots.
ColumnLayout {
    id: selector
    property var choices: []
    property int currentIndex: 0
    // The workspace's categories are still on their way, or could not be read.
    property bool loading: false
    property bool failed: false
    signal chosen(int index)
    spacing: 6

    // The view model gives each category's parsed colour, or nothing when its stored text does not read.
    function dotColor(text) {
        return text && text.length > 0 ? text : Theme.scheme.outline
    }

    Text {
        text: L10n.catalog.filterSectionCategory
        textFormat: Text.PlainText
        font: Theme.type.titleSmall.font
        color: Theme.scheme.onSurface
    }
    ProgressBar {
        objectName: "categoryLoading"
        Layout.fillWidth: true
        visible: selector.loading && !selector.failed
        indeterminate: true
        implicitHeight: 4
    }
    Text {
        objectName: "categoryLoadFailed"
        Layout.fillWidth: true
        visible: selector.failed
        text: L10n.catalog.categorySelectorLoadFailed
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium.font
        color: Theme.scheme.error
    }
    AppComboBox {
        id: box
        objectName: "categoryBox"
        visible: !selector.loading && !selector.failed
        Layout.fillWidth: true
        implicitHeight: 48
        model: selector.choices
        textRole: "name"
        selectedIndex: selector.currentIndex
        onActivated: (index) => selector.chosen(index)
        Accessible.name: L10n.catalog.filterSectionCategory
        contentItem: RowLayout {
            spacing: 10
            Item { implicitWidth: 4 }
            Icon { name: "folder_open"; size: 20 }
            Rectangle {
                visible: box.currentIndex > 0
                implicitWidth: 10; implicitHeight: 10; radius: 5
                color: selector.dotColor(box.currentIndex > 0 ? selector.choices[box.currentIndex].color : "")
            }
            Text {
                objectName: "categoryCurrent"
                Layout.fillWidth: true
                text: box.displayText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: box.font
                color: Theme.scheme.onSurface
            }
        }
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : box.width
            implicitHeight: 48
            highlighted: box.highlightedIndex === index
            hoverEnabled: true
            background: Rectangle {
                color: Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g, Theme.scheme.onSurface.b,
                               entry.down ? 0.12 : entry.highlighted || entry.hovered ? 0.08 : 0)
            }
            contentItem: RowLayout {
                spacing: 10
                Rectangle {
                    implicitWidth: 10; implicitHeight: 10; radius: 5
                    opacity: entry.index > 0 ? 1 : 0
                    color: selector.dotColor(entry.modelData.color)
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: entry.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: box.font
                    color: Theme.scheme.onSurface
                }
            }
        }
    }
}
