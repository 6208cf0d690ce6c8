import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A modal bottom sheet with a title and one row per choice (`entries`: {label, icon}), separated by thin
// dividers. resolved(index) for the row chosen, resolved(null) when dismissed (Escape, a click outside).
Popup {
    id: sheet
    objectName: "choiceSheet"

    property string title
    property var entries: []
    property var choice: null
    signal resolved(var index)

    function choose(index) {
        choice = index
        close()
    }

    // Moves the keys to the row at `index` (kept within the rows), shown as the keys' row.
    function focusRow(index) {
        const row = rows.itemAt(Math.max(0, Math.min(rows.count - 1, index)))
        if (row)
            row.button.forceActiveFocus(Qt.TabFocusReason)
    }

    // The rows' labels worded anew (the interface language changed while the sheet is open), in the rows'
    // order. The rows stay as they are, with the focus where it was.
    function relabel(labels) {
        for (let i = 0; i < labels.length && i < rows.count; ++i)
            rows.itemAt(i).label = labels[i]
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 640) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    leftPadding: 0
    rightPadding: 0

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: sheet.parent ? sheet.parent.height - sheet.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 150; easing.type: Easing.InCubic }
    }
    topPadding: 28
    bottomPadding: 8
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + Theme.bottomSheet.topRadius
            radius: Theme.bottomSheet.topRadius
            color: Theme.bottomSheet.background
            // On the dark dimmed window the sheet's edge needs a line to stand out.
            border.width: Theme.dark ? 1 : 0
            border.color: Theme.scheme.outlineVariant
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 32
            height: 4
            radius: 2
            color: Theme.bottomSheet.dragHandleColor
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        // Opened with the pointer or the keys, the arrows reach the rows: Down the first, Up the last.
        focus: true
        Keys.onDownPressed: sheet.focusRow(0)
        Keys.onUpPressed: sheet.focusRow(rows.count - 1)
        Text {
            objectName: "sheetTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
            visible: sheet.title.length > 0
            text: sheet.title
            textFormat: Text.PlainText
            font: Theme.type.titleMedium.font
            color: Theme.scheme.onSurface
            elide: Text.ElideRight
        }
        Repeater {
            id: rows
            model: sheet.entries
            delegate: ColumnLayout {
                id: row
                required property var modelData
                required property int index
                property string label: row.modelData.label
                readonly property Item button: choiceRow
                Layout.fillWidth: true
                spacing: 0
                ItemDelegate {
                    id: choiceRow
                    objectName: "sheetChoice" + row.index
                    Layout.fillWidth: true
                    text: row.label
                    implicitHeight: 52
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    contentItem: Row {
                        spacing: 16
                        leftPadding: 8
                        Icon {
                            visible: (row.modelData.icon || "").length > 0
                            name: row.modelData.icon || ""
                            size: 22
                            color: Theme.scheme.onSurfaceVariant
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: choiceRow.text
                            textFormat: Text.PlainText
                            font: Theme.type.bodyLarge.font
                            color: Theme.scheme.onSurface
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    background: Rectangle {
                        color: Theme.scheme.onSurface
                        opacity: choiceRow.down ? 0.12 : choiceRow.hovered || choiceRow.visualFocus ? 0.08 : 0
                    }
                    onClicked: sheet.choose(row.index)
                    // Enter picks the row as Space does; the arrows go from row to row.
                    Keys.onReturnPressed: sheet.choose(row.index)
                    Keys.onEnterPressed: sheet.choose(row.index)
                    Keys.onDownPressed: sheet.focusRow(row.index + 1)
                    Keys.onUpPressed: sheet.focusRow(row.index - 1)
                }
                Rectangle {
                    objectName: "sheetDivider" + row.index
                    visible: row.index < sheet.entries.length - 1
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.scheme.outlineVariant
                }
            }
        }
    }

    onClosed: resolved(choice)
}
