import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Where the user changes how the application behaves: every control shows its setting and writes a change
// at once. There is no save button.
Page {
    id: page
    objectName: "settingsScreen"
    required property SettingsViewModel viewModel
    // The scrolling list, for moving to a section.
    readonly property alias flickable: flick

    background: Rectangle { color: Theme.scheme.surface }

    header: SettingsPageBar {
        title: L10n.catalog.settingsTitle
        scrolledUnder: !flick.atYBeginning
        onBackRequested: if (AppShell.router) AppShell.router.pop()
    }

    Connections {
        target: page.viewModel
        function onNavigateRequested(path) { if (AppShell.router) AppShell.router.push(path) }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width, Theme.readableWidth)
            x: (flick.width - width) / 2
            spacing: 8

            // The application mode: a state icon and a chip; not tappable.
            RowLayout {
                objectName: "appModeTile"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                spacing: 12
                readonly property color stateColor: page.viewModel.appMode === "online" ? Theme.scheme.primary
                                                  : page.viewModel.appMode === "syncing" ? Theme.scheme.tertiary
                                                  : Theme.scheme.onSurfaceVariant
                Icon {
                    name: page.viewModel.appMode === "online" ? "cloud_done"
                        : page.viewModel.appMode === "syncing" ? "sync" : "cloud_off"
                    size: 24
                    color: parent.stateColor
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.catalog.settingsAppMode
                    textFormat: Text.PlainText
                    font: Theme.type.bodyLarge.font
                    color: Theme.scheme.onSurface
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "appModeChip"
                    text: page.viewModel.appModeLabel
                    textFormat: Text.PlainText
                    font: Theme.type.labelMedium.font
                    color: parent.stateColor
                    leftPadding: 10; rightPadding: 10; topPadding: 4; bottomPadding: 4
                    background: Rectangle {
                        color: Theme.scheme.surface
                        radius: Theme.chip.radius
                        border.width: 1
                        border.color: parent.color
                    }
                }
            }
            AppDivider { Layout.fillWidth: true }

            SettingsSectionHeader { Layout.fillWidth: true; title: L10n.catalog.settingsSectionSavingLinks }
            SettingsDropdownTile {
                objectName: "shareBehaviourTile"
                Layout.fillWidth: true
                icon: "share"
                title: L10n.catalog.settingsSectionShareBehaviour
                labels: page.viewModel.shareBehaviourLabels
                currentIndex: page.viewModel.shareBehaviour
                onActivated: index => page.viewModel.setShareBehaviour(index)
            }
            SettingsDropdownTile {
                objectName: "defaultSaveWorkspaceTile"
                Layout.fillWidth: true
                visible: page.viewModel.showsDefaultSaveWorkspace
                icon: "bookmark_border"
                title: L10n.catalog.settingsSectionDefaultSaveWorkspace
                labels: page.viewModel.defaultSaveWorkspaceLabels
                currentIndex: page.viewModel.defaultSaveWorkspaceIndex
                hint: L10n.catalog.settingsDefaultSaveWorkspaceHint
                onActivated: index => page.viewModel.chooseDefaultSaveWorkspace(index)
            }
            AppDivider { Layout.fillWidth: true; Layout.topMargin: 8 }

            PrivacySettingsSection { Layout.fillWidth: true; viewModel: page.viewModel }
            AppDivider { Layout.fillWidth: true; visible: page.viewModel.privacyVisible }

            SettingsSectionHeader { Layout.fillWidth: true; title: L10n.catalog.settingsSectionLibrary }
            SettingsSelectionTile {
                objectName: "viewModeTile"
                Layout.fillWidth: true
                icon: "view_list"
                title: L10n.catalog.settingsDefaultListView
                segments: [{ value: "compact", label: L10n.catalog.viewModeCompact },
                           { value: "normal", label: L10n.catalog.viewModeNormal },
                           { value: "detailed", label: L10n.catalog.viewModeDetailed }]
                selectedValue: page.viewModel.viewMode
                onChosen: value => page.viewModel.setViewMode(value)
            }
            SettingsDropdownTile {
                objectName: "linkSortTile"
                Layout.fillWidth: true
                Layout.topMargin: 8
                icon: "sort"
                title: L10n.catalog.filterSectionSortBy
                labels: page.viewModel.linkSortLabels
                currentIndex: page.viewModel.linkSortIndex
                onActivated: index => page.viewModel.chooseLinkSort(index)
            }
            AppDivider { Layout.fillWidth: true; Layout.topMargin: 8 }

            SettingsSectionHeader { Layout.fillWidth: true; title: L10n.catalog.settingsSectionAppearance }
            SettingsSelectionTile {
                objectName: "themeTile"
                Layout.fillWidth: true
                icon: "brightness_6"
                title: L10n.catalog.settingsTheme
                segments: [{ value: 0, label: L10n.catalog.themeModeSystem },
                           { value: 1, label: L10n.catalog.themeModeLight },
                           { value: 2, label: L10n.catalog.themeModeDark }]
                selectedValue: page.viewModel.themeMode
                onChosen: value => page.viewModel.setThemeMode(value)
            }
            SettingsDropdownTile {
                objectName: "languageTile"
                Layout.fillWidth: true
                Layout.topMargin: 8
                icon: "language"
                title: L10n.catalog.settingsLanguage
                labels: page.viewModel.languageLabels
                currentIndex: page.viewModel.languageIndex
                onActivated: index => page.viewModel.chooseLanguage(index)
            }
            ItemDelegate {
                objectName: "listTextModeTile"
                Layout.fillWidth: true
                hoverEnabled: true
                leftPadding: 16
                rightPadding: 16
                onClicked: page.viewModel.setListTextTranslated(!page.viewModel.listTextTranslated)
                Accessible.role: Accessible.CheckBox
                Accessible.checked: page.viewModel.listTextTranslated
                Accessible.name: L10n.catalog.settingsListTextMode
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "translate"; size: 22 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: L10n.catalog.settingsListTextMode
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.type.bodyLarge.font
                            color: Theme.scheme.onSurface
                        }
                        Label {
                            objectName: "listTextModeSubtitle"
                            Layout.fillWidth: true
                            text: page.viewModel.listTextTranslated ? L10n.catalog.settingsListTextTranslated
                                                                    : L10n.catalog.settingsListTextOriginal
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.type.bodyMedium.font
                            color: Theme.scheme.onSurfaceVariant
                        }
                    }
                    Text {
                        objectName: "listTextModeState"
                        text: page.viewModel.listTextTranslated ? L10n.catalog.common_on : L10n.catalog.common_off
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge.font
                        color: Theme.scheme.onSurfaceVariant
                        Accessible.ignored: true
                    }
                    AppSwitch {
                        checked: page.viewModel.listTextTranslated
                        focusPolicy: Qt.NoFocus
                        onToggled: {
                            const chosen = checked
                            checked = Qt.binding(() => page.viewModel.listTextTranslated)
                            page.viewModel.setListTextTranslated(chosen)
                        }
                    }
                }
            }
            ColumnLayout {
                objectName: "fontSizeTile"
                Layout.fillWidth: true
                spacing: 4
                SettingsRowHeader {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    icon: "format_size"
                    title: L10n.catalog.settingsFontSize
                }
                Label {
                    objectName: "fontSizePreview"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: L10n.catalog.settingsFontSizePreview
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: page.viewModel.fontPreviewPixelSize
                    color: Theme.scheme.onSurface
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 8
                    Icon { name: "text_fields"; size: 16 }
                    Slider {
                        id: fontSlider
                        objectName: "fontSizeSlider"
                        Layout.fillWidth: true
                        from: 0.8
                        to: 1.6
                        stepSize: 0.1
                        snapMode: Slider.SnapAlways
                        value: page.viewModel.fontSizeScale
                        onMoved: page.viewModel.setFontSizeScale(value)
                        ToolTip {
                            parent: fontSlider.handle
                            visible: fontSlider.pressed
                            text: page.viewModel.fontSizeLabel
                        }
                    }
                    Icon { name: "text_fields"; size: 26 }
                }
            }
            AppDivider { Layout.fillWidth: true; Layout.topMargin: 8 }

            TtsSettingsSection {
                Layout.fillWidth: true
                visible: page.viewModel.readAloud !== null
                viewModel: page.viewModel.readAloud
            }
            AppDivider { Layout.fillWidth: true; Layout.topMargin: 8 }

            SettingsSectionHeader { Layout.fillWidth: true; title: L10n.catalog.settingsSectionOrganize }
            ItemDelegate {
                objectName: "categoriesRow"
                Layout.fillWidth: true
                hoverEnabled: true
                leftPadding: 16
                rightPadding: 16
                onClicked: page.viewModel.openCategories()
                Accessible.name: L10n.catalog.categoriesTitle
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "category"; size: 22 }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.catalog.categoriesTitle
                        textFormat: Text.PlainText
                        font: Theme.type.bodyLarge.font
                        color: Theme.scheme.onSurface
                        elide: Text.ElideRight
                    }
                    Icon { name: "chevron_right"; size: 22 }
                }
            }
            AppDivider { Layout.fillWidth: true }

            SettingsSectionHeader { Layout.fillWidth: true; title: L10n.catalog.settingsSectionAbout }
            AboutSettingsSection { Layout.fillWidth: true; viewModel: page.viewModel }
        }
    }
}
