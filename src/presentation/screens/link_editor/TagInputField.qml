import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The tag picker: the chosen tags as removable chips, the input, and suggestions from the catalogue once two
// letters are typed. `model` (a TagInputModel) holds every rule.
ColumnLayout {
    id: field
    property var model
    spacing: 8

    // The scrolling form that holds the field, if any.
    property Item scrollArea: null
    Component.onCompleted: {
        for (let item = field.parent; item; item = item.parent) {
            if (item.contentItem !== undefined && item.contentY !== undefined && item.flicking !== undefined) {
                scrollArea = item
                break
            }
        }
    }
    // The form grows with the suggestions only once its layout has run: scroll again then.
    Connections {
        target: field.scrollArea
        function onContentHeightChanged() { Qt.callLater(field.revealSuggestions) }
    }

    // The suggestions open under the field and lengthen the form: the form that holds the field scrolls so
    // that they show, keeping the field itself in view.
    function revealSuggestions() {
        const form = field.scrollArea
        if (!form || !suggestionBox.visible || !input.activeFocus)
            return
        const margin = Theme.gridUnit * 2
        const bottom = suggestionBox.mapToItem(form.contentItem, 0, suggestionBox.height).y + margin
        const top = input.mapToItem(form.contentItem, 0, 0).y - margin
        let y = form.contentY
        if (bottom > y + form.height)
            y = bottom - form.height
        if (top < y)
            y = top
        form.contentY = Math.max(form.originY, Math.min(y, form.originY + form.contentHeight - form.height))
    }

    Text {
        text: L10n.catalog.filterSectionTags
        textFormat: Text.PlainText
        font: Theme.type.titleSmall.font
        color: Theme.scheme.onSurface
    }

    Flow {
        objectName: "tagChips"
        Layout.fillWidth: true
        spacing: 8
        visible: field.model && field.model.chips.length > 0
        Repeater {
            model: field.model ? field.model.chips : []
            delegate: Rectangle {
                id: chip
                required property var modelData
                objectName: "tagChip_" + modelData.name
                radius: height / 2
                color: Theme.appColors.chipBackground
                implicitHeight: 32
                implicitWidth: Math.min(chipRow.implicitWidth + 20, field.width)
                RowLayout {
                    id: chipRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 6
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: chip.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.labelLarge.font
                        color: Theme.appColors.chipText
                    }
                    ToolButton {
                        objectName: "removeTag"
                        implicitWidth: 24
                        implicitHeight: 24
                        padding: 0
                        contentItem: Icon { name: "close"; size: 16; color: Theme.appColors.chipText }
                        Accessible.name: L10n.catalog.dialogRemove + " " + chip.modelData.name
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.catalog.dialogRemove
                        onClicked: field.model.remove(chip.modelData.id)
                    }
                }
            }
        }
    }

    AppTextField {
        id: input
        objectName: "tagInput"
        Layout.fillWidth: true
        label: L10n.catalog.tagAddLabel
        placeholderText: activeFocus ? (text.length === 0 ? L10n.catalog.tagAddHint : "") : (floating ? "" : label)
        maximumLength: field.model ? field.model.maxLength : 64
        leftPadding: 40
        Icon { x: 12; anchors.verticalCenter: parent.verticalCenter; name: "sell"; size: 18 }
        onTextEdited: field.model.setQuery(text)
        onAccepted: { field.model.submit(text); input.forceActiveFocus() }
        Connections {
            target: field.model
            function onInputCleared() { input.clear() }
            function onSuggestionsChanged() {
                if (!input.activeFocus && field.model.query !== input.text.trim())
                    input.text = field.model.query
            }
        }
    }

    Rectangle {
        id: suggestionBox
        objectName: "tagSuggestions"
        Layout.fillWidth: true
        visible: suggestions.count > 0
        onVisibleChanged: Qt.callLater(field.revealSuggestions)
        onHeightChanged: Qt.callLater(field.revealSuggestions)
        onYChanged: Qt.callLater(field.revealSuggestions)
        implicitHeight: Math.min(180, suggestions.contentHeight + 2)
        radius: Theme.input.radius
        color: Theme.scheme.surfaceContainerLow
        border.width: 1
        border.color: Theme.scheme.outlineVariant
        ListView {
            id: suggestions
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: field.model ? field.model.suggestions : []
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "tagSuggestion" + index
                width: ListView.view.width
                height: 40
                hoverEnabled: !modelData.chosen
                onClicked: field.model.pick(modelData.id)
                contentItem: RowLayout {
                    spacing: 10
                    Icon { name: row.modelData.chosen ? "check" : "sell"; size: 18 }
                    Text {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        font: Theme.type.bodyMedium.font
                        color: Theme.scheme.onSurface
                        text: row.modelData.before
                        // The matched part is drawn over a highlight behind it.
                        Text {
                            x: parent.contentWidth
                            text: row.modelData.match
                            textFormat: Text.PlainText
                            font.family: Theme.type.bodyMedium.font.family
                            font.pixelSize: Theme.type.bodyMedium.font.pixelSize
                            font.weight: Font.Bold
                            color: Theme.scheme.primary
                            Text {
                                x: parent.contentWidth
                                text: row.modelData.after
                                textFormat: Text.PlainText
                                font: Theme.type.bodyMedium.font
                                color: Theme.scheme.onSurface
                            }
                        }
                    }
                    Text {
                        visible: row.modelData.chosen
                        text: L10n.catalog.tagExistingMatch
                        textFormat: Text.PlainText
                        font: Theme.type.labelSmall.font
                        color: Theme.appColors.mutedText
                    }
                }
            }
        }
    }
}
