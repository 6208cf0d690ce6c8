import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The export card, the import card and, for a signed-in user, a second file card; progress, errors and the
// summary dialog below.
ColumnLayout {
    id: section
    objectName: "linksExportImportSection"
    required property var viewModel
    readonly property bool busy: viewModel.busy

    spacing: Theme.gap

    // Export
    AppCard {
        objectName: "exportCard"
        Layout.fillWidth: true
        contentItem: ColumnLayout {
            spacing: 8
            CardTitle { text: L10n.catalog.linksExportCardTitle }
            CardBody { text: L10n.catalog.linksExportCardBody }
            AppElevatedButton {
                objectName: "exportButton"
                text: L10n.catalog.linksExportButton
                enabled: !section.busy
                onClicked: section.viewModel.exportLinks()
            }
            CheckBox {
                objectName: "includePrivateBox"
                text: L10n.catalog.linksExportIncludePrivate
                checked: section.viewModel.includePrivate
                enabled: !section.busy
                onToggled: {
                    const chosen = checked
                    checked = Qt.binding(() => section.viewModel.includePrivate)
                    section.viewModel.setIncludePrivate(chosen)
                }
            }
        }
    }

    // Import from a file or an address
    AppCard {
        objectName: "importCard"
        Layout.fillWidth: true
        contentItem: ColumnLayout {
            spacing: 8
            CardTitle { text: L10n.catalog.linksImportCardTitle }
            CardBody { text: L10n.catalog.linksImportCardBody }
            SegmentedControl {
                objectName: "importModeControl"
                Layout.fillWidth: true
                visible: !section.viewModel.isGuest
                segments: [{ value: true, label: L10n.catalog.editorModeFile },
                           { value: false, label: L10n.catalog.linkShareExportHeadingUrl }]
                selectedValue: section.viewModel.fileMode
                onChosen: value => section.viewModel.setFileMode(value)
            }
            TonalButton {
                objectName: "pickFileButton"
                iconName: "folder_open"
                visible: section.viewModel.fileMode
                text: L10n.catalog.linksImportPickFile
                enabled: !section.busy
                onClicked: section.viewModel.pickImportFile()
            }
            CardBody {
                objectName: "importFileLabel"
                visible: section.viewModel.fileMode && text.length > 0
                text: section.viewModel.importFileText
            }
            AppTextField {
                objectName: "importUrlField"
                Layout.fillWidth: true
                visible: !section.viewModel.fileMode
                enabled: !section.busy
                label: L10n.catalog.linksImportUrlHint
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: section.viewModel.urlText
                onTextEdited: section.viewModel.setUrlText(text)
            }
            CardBody {
                objectName: "guestImportNote"
                visible: section.viewModel.isGuest
                text: L10n.catalog.linksImportUrlGuestHint
            }
            CheckBox {
                objectName: "processPrivateBox"
                visible: !section.viewModel.isGuest
                text: L10n.catalog.linksImportProcessPrivate
                checked: section.viewModel.processPrivate
                enabled: !section.busy
                onToggled: section.viewModel.setProcessPrivate(checked)
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: section.viewModel.showsWorkspaceSelector
                spacing: 4
                CardBody { text: L10n.catalog.linksImportWorkspaceLabel }
                SettingsComboBox {
                    objectName: "importWorkspaceBox"
                    Layout.fillWidth: true
                    model: section.viewModel.workspaceLabels
                    selectedIndex: section.viewModel.workspaceIndex
                    enabled: !section.busy
                    onActivated: index => section.viewModel.chooseWorkspace(index)
                }
            }
            CardBody {
                objectName: "chooseSourceHint"
                visible: !section.viewModel.canImport
                text: L10n.catalog.linksImportChooseSourceHint
            }
            AppElevatedButton {
                objectName: "importButton"
                text: L10n.catalog.linksImportButton
                enabled: !section.busy && section.viewModel.canImport
                onClicked: section.viewModel.runImport()
            }
        }
    }

    // A second export file (signed in only)
    AppCard {
        objectName: "otherImportCard"
        Layout.fillWidth: true
        visible: !section.viewModel.isGuest
        contentItem: ColumnLayout {
            spacing: 8
            CardTitle { text: L10n.catalog.linksImportOtherCardTitle }
            CardBody { text: L10n.catalog.linksImportOtherCardBody }
            TonalButton {
                objectName: "pickOtherFileButton"
                iconName: "folder_open"
                text: L10n.catalog.linksImportPickOtherFile
                enabled: !section.busy
                onClicked: section.viewModel.pickOtherImportFile()
            }
            CardBody {
                visible: text.length > 0
                text: section.viewModel.otherFileText
            }
            AppElevatedButton {
                objectName: "importOtherButton"
                text: L10n.catalog.linksImportButton
                enabled: section.viewModel.canImportOther
                onClicked: section.viewModel.runOtherImport()
            }
        }
    }

    ColumnLayout {
        objectName: "busyRow"
        Layout.fillWidth: true
        visible: section.busy
        spacing: 4
        ProgressBar { Layout.fillWidth: true; indeterminate: true }
        CardBody { text: section.viewModel.busyText }
    }
    Label {
        objectName: "importErrorLine"
        Layout.fillWidth: true
        visible: text.length > 0
        text: section.viewModel.errorLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium.font
        color: Theme.scheme.error
    }

    Connections {
        target: section.viewModel
        function onSummaryDialogRequested() { summaryDialog.open() }
    }

    Dialog {
        id: summaryDialog
        objectName: "importSummaryDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        title: L10n.catalog.linksImportSummaryTitle
        width: Math.min(parent ? parent.width - 48 : 400, 420)
        padding: 24
        topPadding: 16
        // The popup sets its dimmer fully opaque: the see-through part is in the colour itself.
        Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }
        background: Rectangle {
            color: Theme.dialog.background
            radius: Theme.dialog.radius
        }
        header: Text {
            text: summaryDialog.title
            textFormat: Text.PlainText
            padding: 24
            bottomPadding: 0
            wrapMode: Text.Wrap
            font: Theme.dialog.titleFont
            color: Theme.dialog.titleColor
        }
        contentItem: ColumnLayout {
            spacing: 4
            // Only the count is the model: lines rebuilt under the layout when they are worded again could be
            // laid out after they were deleted.
            Repeater {
                model: section.viewModel.summaryLines.length
                delegate: Text {
                    required property int index
                    text: section.viewModel.summaryLines[index] || ""
                    textFormat: Text.PlainText
                    font: Theme.dialog.contentFont
                    color: Theme.dialog.contentColor
                }
            }
        }
        footer: Item {
            implicitHeight: closeButton.implicitHeight + 24
            TonalButton {
                id: closeButton
                objectName: "summaryCloseButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.top: parent.top
                text: L10n.catalog.teamSettingsDissolveDoneClose
                onClicked: summaryDialog.close()
            }
        }
        onClosed: section.viewModel.closeSummary()
    }

    component CardTitle: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.titleMedium.font
        color: Theme.scheme.onSurface
    }
    component CardBody: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium.font
        color: Theme.scheme.onSurfaceVariant
    }
}
