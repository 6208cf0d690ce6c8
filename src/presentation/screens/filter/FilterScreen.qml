import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The filter screen: every control narrows the home list at once; Apply closes, Reset All clears.
Page {
    id: page
    objectName: "filterScreen"

    required property FilterViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }

    header: Rectangle {
        implicitHeight: 64
        color: Theme.appBar.background
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.gridUnit * 2
            anchors.rightMargin: Theme.gridUnit * 2
            spacing: Theme.gridUnit
            ToolButton {
                objectName: "filterBack"
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.navigationBack
                Accessible.name: L10n.catalog.navigationBack
                contentItem: Icon { name: "arrow_back"; color: Theme.scheme.onSurface }
                onClicked: page.viewModel.apply()
            }
            Text {
                Layout.fillWidth: true
                text: L10n.catalog.filterTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.appBar.titleFont
                color: Theme.appBar.titleColor
            }
            AppButton {
                id: reset
                objectName: "filterResetAll"
                flat: true
                hoverEnabled: true
                text: L10n.catalog.filterResetAll
                contentItem: Text {
                    text: reset.text
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge.font
                    color: Theme.scheme.error
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: page.viewModel.resetAll()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.scheme.outlineVariant
            visible: flick.contentY > 0
        }
    }

    component SwitchRow: ItemDelegate {
        id: switchRow
        property bool isOn: false
        signal flipped()
        Layout.fillWidth: true
        hoverEnabled: true
        leftPadding: Theme.gridUnit * 4
        rightPadding: Theme.gridUnit * 4
        contentItem: RowLayout {
            spacing: Theme.gap
            Text {
                Layout.fillWidth: true
                text: switchRow.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
            }
            AppSwitch {
                objectName: switchRow.objectName + "Switch"
                checked: switchRow.isOn
                onToggled: {
                    switchRow.flipped()
                    checked = Qt.binding(() => switchRow.isOn)
                }
            }
        }
        background: Rectangle {
            radius: Theme.listTile.radius
            color: switchRow.down ? Theme.scheme.surfaceContainerHigh
                                  : switchRow.hovered ? Theme.scheme.surfaceContainerLow : "transparent"
        }
        onClicked: flipped()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.pageMargin
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 2 * Theme.pageMargin, Theme.readableWidth)
            x: (flick.width - width) / 2
            y: Theme.pageMargin
            spacing: Theme.gridUnit * 2

            SwitchRow {
                objectName: "filterFavorites"
                text: L10n.catalog.filterFavoritesOnly
                isOn: page.viewModel.favoritesOnly
                onFlipped: page.viewModel.toggleFavorites()
            }
            AppDivider { Layout.fillWidth: true }
            SwitchRow {
                objectName: "filterPrivate"
                text: L10n.catalog.filterPrivateLinksOnly
                isOn: page.viewModel.privateOnly
                onFlipped: page.viewModel.togglePrivateOnly()
            }
            AppDivider { Layout.fillWidth: true }

            FilterSectionTitle {
                Layout.fillWidth: true
                Layout.topMargin: Theme.gridUnit * 2
                text: page.viewModel.sectionTitle(L10n.catalog.filterSectionContentType)
            }
            Flow {
                objectName: "filterContentTypes"
                Layout.fillWidth: true
                spacing: Theme.gridUnit * 2
                Repeater {
                    model: page.viewModel.contentTypes
                    delegate: FilterScreenChip {
                        required property string key
                        required property string label
                        required property bool selected
                        required property string iconName
                        objectName: "contentType_" + (key.length > 0 ? key : "all")
                        text: label
                        leadingIcon: iconName
                        checked: selected
                        onClicked: page.viewModel.chooseContentType(key)
                    }
                }
            }
            AppDivider { Layout.fillWidth: true }

            // Categories
            FilterSectionTitle {
                Layout.fillWidth: true
                Layout.topMargin: Theme.gridUnit * 2
                text: page.viewModel.sectionTitle(L10n.catalog.filterSectionCategory)
            }
            BusyIndicator {
                objectName: "filterCategoriesLoading"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 40
                Layout.preferredWidth: 40
                visible: page.viewModel.categorySection === "loading"
                running: visible
            }
            Text {
                objectName: "filterCategoriesError"
                Layout.fillWidth: true
                visible: page.viewModel.categorySection === "error"
                text: L10n.catalog.filterCouldNotLoadCategories
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.error
            }
            FilterQuickSearch {
                objectName: "filterCategorySearch"
                Layout.fillWidth: true
                visible: page.viewModel.categorySearchVisible
                placeholderText: L10n.catalog.filterCategorySearchHint
                maximumLength: page.viewModel.maxSearchLength
                onEdited: (text) => page.viewModel.categorySearch = text
            }
            Text {
                objectName: "filterNoCategoriesMatch"
                Layout.fillWidth: true
                visible: page.viewModel.categorySection === "noMatch"
                text: L10n.catalog.filterNoCategoriesMatch
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
            Flow {
                objectName: "filterCategories"
                Layout.fillWidth: true
                visible: page.viewModel.categorySection === "chips" || page.viewModel.categorySection === "empty"
                spacing: Theme.gridUnit * 2
                Repeater {
                    model: page.viewModel.categories
                    delegate: FilterScreenChip {
                        required property string key
                        required property string label
                        required property bool selected
                        objectName: "category_" + (key.length > 0 ? key : "all")
                        text: label
                        checked: selected
                        onClicked: page.viewModel.chooseCategory(key)
                    }
                }
            }
            AppDivider { Layout.fillWidth: true }

            // Tags
            FilterSectionTitle {
                Layout.fillWidth: true
                Layout.topMargin: Theme.gridUnit * 2
                text: page.viewModel.sectionTitle(L10n.catalog.filterSectionTags)
            }
            BusyIndicator {
                objectName: "filterTagsLoading"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 40
                Layout.preferredWidth: 40
                visible: page.viewModel.tagSection === "loading"
                running: visible
            }
            Text {
                objectName: "filterTagsError"
                Layout.fillWidth: true
                visible: page.viewModel.tagSection === "error"
                text: L10n.catalog.filterCouldNotLoadTags
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.error
            }
            Text {
                objectName: "filterNoTagsYet"
                Layout.fillWidth: true
                visible: page.viewModel.tagSection === "empty"
                text: L10n.catalog.filterNoTagsYet
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurfaceVariant
            }
            FilterQuickSearch {
                objectName: "filterTagSearch"
                Layout.fillWidth: true
                visible: page.viewModel.tagSearchVisible
                placeholderText: L10n.catalog.filterTagSearchHint
                maximumLength: page.viewModel.maxSearchLength
                onEdited: (text) => page.viewModel.tagSearch = text
            }
            Text {
                objectName: "filterNoTagsMatch"
                Layout.fillWidth: true
                visible: page.viewModel.tagSection === "noMatch"
                text: L10n.catalog.filterNoTagsMatch
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
            Flow {
                objectName: "filterTags"
                Layout.fillWidth: true
                visible: page.viewModel.tagSection === "chips"
                spacing: Theme.gridUnit * 2
                Repeater {
                    model: page.viewModel.tags
                    delegate: FilterScreenChip {
                        required property string key
                        required property string label
                        required property bool selected
                        required property real fontSize
                        objectName: "tag_" + key
                        text: label
                        checked: selected
                        labelSize: fontSize
                        onClicked: page.viewModel.chooseTag(key)
                    }
                }
            }

            AppElevatedButton {
                id: applyButton
                objectName: "filterApply"
                Layout.fillWidth: true
                Layout.topMargin: Theme.gridUnit * 4
                text: L10n.catalog.filterApplyButton
                contentItem: RowLayout {
                    spacing: Theme.gridUnit * 2
                    Item { Layout.fillWidth: true }
                    Icon { name: "check"; size: 18; color: applyButton.style.foreground }
                    Text {
                        text: applyButton.text
                        textFormat: Text.PlainText
                        font: applyButton.font
                        color: applyButton.style.foreground
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: page.viewModel.apply()
            }
            Text {
                objectName: "filterActiveCount"
                Layout.fillWidth: true
                visible: page.viewModel.activeFilterCount > 0
                text: page.viewModel.activeFilterText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
        }
    }

    Keys.onEscapePressed: page.viewModel.apply()
}
