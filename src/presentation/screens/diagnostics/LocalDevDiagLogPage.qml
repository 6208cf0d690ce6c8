import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The diagnostics log viewer: newest first, filtered by category chips and a search text; selection, copy,
// export and clear along the bottom.
Page {
    id: page
    objectName: "diagLogPage"

    required property LocalDevDiagLogViewModel viewModel
    // The page's keys act only while it is the page shown.
    readonly property bool shownPage: StackView.view === null || StackView.status === StackView.Active
    // Ctrl+F takes the log's own search field; the window answers its other keys.
    readonly property var ownKeys: ["find"]

    background: Rectangle { color: Theme.scheme.surface }

    header: AppBar {
        title: L10n.catalog.devDiagTitle
        backVisible: true
        scrolledUnder: !list.atYBeginning
        AppButton {
            objectName: "diagSelectButton"
            visible: page.viewModel.enabled
            flat: true
            font.capitalization: Font.MixedCase
            text: page.viewModel.selectionMode ? L10n.catalog.devDiagExitSelect : L10n.catalog.devDiagSelect
            onClicked: page.viewModel.setSelectionMode(!page.viewModel.selectionMode)
        }
    }

    Text {
        objectName: "diagUnavailable"
        visible: !page.viewModel.enabled
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.catalog.devDiagUnavailable
        font: Theme.type.bodyLarge.font
        color: Theme.scheme.onSurfaceVariant
    }

    ColumnLayout {
        visible: page.viewModel.enabled
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 8

        AppSearchBar {
            id: search
            objectName: "diagSearchField"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            placeholderText: L10n.catalog.devDiagSearchHint
            text: page.viewModel.searchText
            onTextEdited: page.viewModel.searchText = text
            Keys.onEscapePressed: page.viewModel.clearSearch()
            ToolButton {
                objectName: "diagSearchClear"
                visible: search.text.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon.width: 18
                contentItem: Icon { name: "close"; size: 18; color: Theme.scheme.onSurfaceVariant }
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.clearSearchTooltip
                onClicked: page.viewModel.clearSearch()
            }
        }

        ListView {
            objectName: "diagCategoryChips"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.preferredHeight: 36
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            header: Item {
                width: allChip.width + 8
                height: allChip.height
                FilterChip {
                    id: allChip
                    objectName: "diagChipAll"
                    text: L10n.catalog.filterAll
                    checked: page.viewModel.category < 0
                    onClicked: page.viewModel.chooseAll()
                }
            }
            model: page.viewModel.categories
            delegate: FilterChip {
                required property int index
                required property var modelData
                objectName: "diagChip" + index
                text: modelData.label
                checked: page.viewModel.category === index
                onClicked: page.viewModel.chooseCategory(index)
            }
        }

        ListView {
            id: list
            objectName: "diagEntryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.viewModel.entries
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: row
                required property var entryId
                required property string heading
                required property string message
                required property string detail
                required property bool isError
                required property bool selected
                width: ListView.view.width
                hoverEnabled: true
                leftPadding: Theme.pageMargin
                rightPadding: Theme.pageMargin
                topPadding: 8
                bottomPadding: 8
                background: Rectangle {
                    color: row.isError ? Theme.scheme.errorContainer : "transparent"
                    opacity: row.isError ? 0.35 : 1
                    Rectangle {
                        anchors.fill: parent
                        color: Theme.scheme.onSurface
                        opacity: row.hovered ? 0.05 : 0
                    }
                }
                onClicked: page.viewModel.tapEntry(entryId)
                onPressAndHold: page.viewModel.longPressEntry(entryId)
                contentItem: RowLayout {
                    spacing: 12
                    CheckBox {
                        objectName: "diagEntryCheck"
                        visible: page.viewModel.selectionMode
                        checked: row.selected
                        onClicked: page.viewModel.toggleSelected(row.entryId)
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: row.heading
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.type.labelMedium.font
                            color: Theme.scheme.onSurfaceVariant
                        }
                        TextEdit {
                            Layout.fillWidth: true
                            text: row.message
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            font: Theme.type.bodyMedium.font
                            color: Theme.scheme.onSurface
                            selectionColor: Theme.scheme.primaryContainer
                            selectedTextColor: Theme.scheme.onPrimaryContainer
                        }
                        TextEdit {
                            Layout.fillWidth: true
                            visible: row.detail.length > 0
                            text: row.detail
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: Theme.monoFamily
                            font.pixelSize: Theme.type.bodySmall.font.pixelSize
                            color: Theme.scheme.onSurfaceVariant
                            selectionColor: Theme.scheme.primaryContainer
                            selectedTextColor: Theme.scheme.onPrimaryContainer
                        }
                    }
                }
            }

            Text {
                objectName: "diagEmpty"
                visible: list.count === 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.catalog.devDiagEmpty
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurfaceVariant
            }
        }

        AppDivider { Layout.fillWidth: true }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.bottomMargin: 12
            spacing: 8

            AppElevatedButton {
                objectName: "diagCopySelected"
                visible: page.viewModel.showCopySelected
                Layout.fillWidth: true
                text: L10n.catalog.devDiagCopySelected
                onClicked: page.viewModel.copySelected()
            }
            RowLayout {
                visible: !page.viewModel.showCopySelected
                Layout.fillWidth: true
                spacing: 8
                OutlinedButton {
                    objectName: "diagCopyFiltered"
                    Layout.fillWidth: true
                    iconName: "content_copy"
                    text: L10n.catalog.devDiagCopyFiltered
                    enabled: page.viewModel.hasFiltered
                    onClicked: page.viewModel.copyFiltered()
                }
                OutlinedButton {
                    objectName: "diagShareFile"
                    Layout.fillWidth: true
                    iconName: "ios_share"
                    text: L10n.catalog.linkShareModeDocument
                    enabled: page.viewModel.hasFiltered
                    onClicked: page.viewModel.shareFiltered()
                }
            }
            OutlinedButton {
                objectName: "diagClear"
                Layout.fillWidth: true
                destructive: true
                iconName: "delete_outline"
                text: L10n.catalog.devDiagClear
                enabled: !page.viewModel.logEmpty
                onClicked: page.viewModel.clearLog()
            }
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: page.shownPage
        onActivated: search.forceActiveFocus()
    }
}
